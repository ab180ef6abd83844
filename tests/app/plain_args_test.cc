/*
 * Holds a one-pass reader of call arguments against the general parser, which serves as the
 * reference. General() turns the general parser's outcome into one string, so that the tests can
 * compare decoded texts directly where the one-pass reader accepts the input, and other inputs
 * check that it declines. The dispatcher tests then send whole calls through the app, where the
 * error messages and the stored bytes have to come out as expected.
 */
#include <future>

#include "app/app_fixture.h"
#include "app/args.h"
#include "app/dispatcher.h"

namespace vellumix::testing {
namespace {

// What the general parser makes of an arguments text: the decoded texts, or
// the message of its first failure.
std::string General(std::string_view args_json) {
  auto args = app::SplitArgs(args_json);
  if (!args) return "error: " + args.error().message();
  std::string out;
  for (const auto& a : *args) {
    std::string s;
    if (auto st = app::DecodeArg(&a, s); !st) return "error: " + st.error().message();
    // Brackets keep the item boundaries visible: two empty texts give "[][]", one gives "[]" and
    // no arguments give "".
    out += "[" + s + "]";
  }
  return out;
}

TEST(PlainArgsTest, OnePassGivesWhatTheGeneralParserGives) {
  const char* const texts[] = {
      R"([])",
      R"( [ "a" , null , "b" ] )",
      R"(["\"q\" \\ \/ \n \u2028 \ud83d\ude00 中", ""])",
      "[\"raw \xe4\xb8\xad\"]",
  };
  for (const char* t : texts) {
    auto plain = app::SplitPlainArgs(t);
    ASSERT_TRUE(plain) << t;
    std::string out;
    for (auto& a : *plain) {
      std::string s;
      ASSERT_TRUE(app::DecodePlainArg(&a, s)) << t;
      out += "[" + s + "]";
    }
    EXPECT_EQ(out, General(t)) << t;
  }
}

TEST(PlainArgsTest, LeavesEverythingElseToTheGeneralParser) {
  // Numbers, records, nesting and every fault: the general parser's own
  // messages (or values) must stay what they are.
  const char* const texts[] = {
      R"([1])",           R"([{"a":1}])",  R"([["a"]])",     R"(["\ud800"])",   R"(["\udc00x"])",
      "[\"bad \xff\"]",   "[\"tab\t\"]",   R"(["a",])",      R"(["a" "b"])",    R"(["a")",
      R"({})",            R"(null)",       R"()",            "\xef\xbb\xbf[\"bom\"]", R"(["a"] x)",
      R"([nul])",
  };
  for (const char* t : texts) EXPECT_FALSE(app::SplitPlainArgs(t)) << t;
}

class PlainArgsDispatchTest : public AppTest {
 protected:
  // The callback holds the promise by reference, so the wait below must end before this returns. A
  // call that never answers hangs the test.
  std::string Call(const std::string& method, const std::string& args) {
    app::Dispatcher d(*app_);
    std::promise<Result<std::string>> answer;
    d.Call(method, args, [&](Result<std::string> r) { answer.set_value(std::move(r)); });
    auto r = answer.get_future().get();
    return r ? *r : "error: " + r.error().message();
  }
};

TEST_F(PlainArgsDispatchTest, WrongKindsFailAsBeforeAndTheOperationDoesNotRun) {
  Start();
  EXPECT_EQ(Call("Read", "[true]"),
            "error: invalid argument 1: json: cannot unmarshal bool into value of type string");
  // Built by hand, so that the decoder's own check of the kind is tested without a split before
  // it.
  app::PlainArg text{JsonKind::kString, "x"};
  portable::WebDAVConfig w;
  EXPECT_EQ(app::DecodePlainArg(&text, w).error().message(),
            "json: cannot unmarshal string into value of type WebDAVConfig");
  EXPECT_EQ(Call("Read", R"(["\ud800"])"), "error: " + app::SplitArgs(R"(["\ud800"])").error().message());
  EXPECT_TRUE(shell_->Dialogs().empty());
}

TEST_F(PlainArgsDispatchTest, LargeTextsRoundTripExactly) {
  StartWithVault();
  // Long enough for the word-at-a-time paths, with every kind of escape.
  std::string content;
  // Each round is 28 bytes of UTF-8, 56,000 in all. As 28 is no multiple of 8, the rounds do not
  // all line up alike with 8-byte words.
  for (int i = 0; i < 2000; ++i) content += "{\"k\":\"v\\n\u2028 中 😀 <&>\"}\t";
  auto encoded = ToPageJson(Json(content)).value();
  EXPECT_TRUE(Call("ForceSave", R"(["a.excalidraw",)" + encoded + "]").starts_with(R"({"fingerprint")"));
  EXPECT_EQ(dir_.Read("stick/Notes/a.excalidraw"), content);
  // Searches for the encoded text itself, so the reply must use the very same escapes, not just
  // decode to an equal value.
  EXPECT_NE(Call("Read", R"(["a.excalidraw"])").find(R"(,"data":)" + encoded + ","), std::string::npos);
}

}  // namespace
}  // namespace vellumix::testing
