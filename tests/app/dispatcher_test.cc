/*
 * Sends calls to the Dispatcher as the page would, by method name and JSON argument text, and
 * checks the JSON or error that comes back. The fixture's Call makes one request and waits for its
 * answer, while the concurrency test keeps a single Dispatcher for two overlapping calls. The
 * argument decoder is also tested directly through SplitArgs, which parses the array, and
 * DecodeArg, which then fills one value. App state lives in the fixture, so it carries over from
 * one Call to the next although each uses a new Dispatcher.
 */
#include "app/dispatcher.h"

#include <future>
#include <thread>

#include "app/app_fixture.h"
#include "app/args.h"

namespace vellumix::testing {
namespace {

class DispatcherTest : public AppTest {
 protected:
  // Turns the callback style into a plain return value. The callback holds the local promise by
  // reference, so the method has to block in get() until the answer has arrived; a call that is
  // never answered would hang the test.
  Result<std::string> Call(const std::string& method, const std::string& args) {
    app::Dispatcher d(*app_);
    std::promise<Result<std::string>> answer;
    d.Call(method, args, [&](Result<std::string> r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
  }
  // Folds success and failure into one string, so that a single comparison covers both.
  std::string Text(const Result<std::string>& r) { return r ? *r : "error: " + r.error().message(); }
};

TEST_F(DispatcherTest, ResultsInThePageForm) {
  Start();
  // The whole text is compared, so member order counts, and so does the absence of errorKind and
  // the other failure members while nothing has failed.
  EXPECT_EQ(Text(Call("State", "[]")),
            R"({"version":"v1.0.10","vault":"","portable":false,"lastFile":"","error":"","isRemote":false})");
  // Empty argument text is accepted like an empty array.
  EXPECT_EQ(Text(Call("HasVault", "")), "false");
  EXPECT_EQ(Text(Call("Locations", "[]")),
            R"({"DataDir":")" + loc_.data_dir + R"(","ExeDir":")" + loc_.exe_dir + R"("})");
  // A call with no value to return answers null.
  EXPECT_EQ(Text(Call("ExpandWindow", "[]")), "null");
  EXPECT_EQ(Text(Call("DefaultVaultParent", "[]")), "\"" + loc_.exe_dir + "\"");
  EXPECT_TRUE(Text(Call("Platform", "[]")).starts_with("\"Vellumix v1.0.10 (linux/"));

  ASSERT_TRUE(app_->OpenVaultAt(vault_dir()));
  dir_.Write("stick/Notes/a.excalidraw", "<a>&\u2028");
  // The angle brackets and the ampersand go out as they are, while U+2028 is written as an escape:
  // the expected text is a raw string, so it holds the backslash and digits literally.
  EXPECT_EQ(Text(Call("Read", R"(["a.excalidraw"])")),
            R"({"path":")" + vault_dir() + R"(/a.excalidraw","rel":"a.excalidraw","data":"<a>&\u2028","fingerprint":"fp:<a>&\u2028"})");
  EXPECT_EQ(Text(Call("ListTrash", "[]")), "[]");
  // An empty expected fingerprint means a new file, and a.excalidraw exists. The refusal is a
  // normal result with state "stale", not a call error.
  EXPECT_EQ(Text(Call("Save", R"(["a.excalidraw","{}",""])")),
            R"({"fingerprint":"","conflict":"","state":"stale","error":"存在同名文件，本次未覆盖。"})");
  EXPECT_EQ(Text(Call("Trash", R"(["a.excalidraw"])")), "null");
}

TEST_F(DispatcherTest, ArgumentRules) {
  Start();
  // The answer is matched as a prefix, since the rest may vary, as with the parser's own message
  // for "[". Duplicate members are refused even in an argument the method does not use:
  // ExportLibraryDialog takes two, yet the third is still reported.
  struct Case {
    const char* method;
    const char* args;
    std::string answer;
  } cases[] = {
      {"State", "[1, {\"x\": 2}, null]", "{\"version\""},  // extra arguments are ignored
      {"ExportLibraryDialog", "[]", "\"\""},              // missing ones are empty
      {"ExportLibraryDialog", "[\"[]\", null]", "\"\""},  // null is empty too
      {"Read", "[5]", "error: invalid argument 1: json: cannot unmarshal number into value of type string"},
      {"ExportLibraryDialog", "[\"[]\", {\"name\": 1}]",
       "error: invalid argument 2: json: cannot unmarshal object into value of type string"},
      {"ExportLibraryDialog", "[\"[]\", \"x\", {\"a\": 1, \"a\": 2}]",
       "error: invalid argument 3: duplicate member \"a\""},
      {"State", "{}", "error: invalid arguments: json: cannot unmarshal object into value of type array"},
      {"State", "[", "error: invalid arguments: "},
      {"Nope", "[]", "error: unknown method \"App.Nope\""},
  };
  for (const auto& c : cases) {
    std::string got = Text(Call(c.method, c.args));
    EXPECT_TRUE(got.starts_with(c.answer)) << c.method << " " << c.args << " gave " << got;
  }
  // The calls that decoded ran (and asked for a suggested name); the ones
  // that failed decoding did not show a dialog.
  ASSERT_EQ(shell_->Dialogs().size(), 2u);
  EXPECT_EQ(shell_->Dialogs()[0].start, "library.excalidrawlib");
}

// The chooser's calls: the stored vault that failed, the recent list, and
// reopening, filling the form from and forgetting an entry.
TEST_F(DispatcherTest, StoredVaultAndRecentVaultCallsInThePageForm) {
  // The config has to be in place and the folder gone before Start, which is when the stored vault
  // is tried.
  WriteConfig(R"({"schemaVersion":1,"vaultRel":"../Notes","lastFile":"a.excalidraw"})");
  (void)fs::RemoveAll(vault_dir());
  Start();
  // A local entry's id is the word "local", a space and the vault's path.
  const std::string id = "local " + vault_dir();
  Json failed = Json::parse(Text(Call("State", "[]")));
  EXPECT_EQ(failed["error"], "未找到上次使用的资料库，请确认存储设备已连接或重新选择。");
  EXPECT_EQ(failed["errorKind"], "missing");
  EXPECT_TRUE(failed["errorDetail"].get<std::string>().starts_with("vault not found at ")) << failed;
  EXPECT_EQ(failed["failedVault"], id);
  EXPECT_EQ(Text(Call("RecentVaults", "[]")),
            R"([{"id":")" + id + R"(","name":"Notes","isRemote":false,"server":"","location":")" + vault_dir() +
                R"(","lastFile":"a.excalidraw","current":false}])");
  // Trying again while the folder is still missing is not a call error: the answer is a state that
  // names the failed vault again.
  EXPECT_EQ(Json::parse(Text(Call("ReopenStoredVault", "[]")))["failedVault"], id);

  // The stick is back.
  ASSERT_TRUE(fs::MkdirAll(vault_dir(), 0755));
  dir_.Write("stick/Notes/a.excalidraw", "{}");
  Json opened = Json::parse(Text(Call("ReopenStoredVault", "[]")));
  EXPECT_EQ(opened["vault"], vault_dir());
  EXPECT_EQ(opened["lastFile"], "a.excalidraw");
  EXPECT_FALSE(opened.contains("errorKind"));
  // Json({id}).dump() builds the argument array with the id quoted and escaped.
  EXPECT_EQ(Json::parse(Text(Call("OpenRecentVault", Json({id}).dump())))["vault"], vault_dir());
  EXPECT_EQ(Text(Call("RecentVaultSettings", Json({id}).dump())), "error: 这不是服务器上的资料库");
  // Forgetting comes last because later lookups go by the list: the folder is still there, but its
  // id no longer opens anything.
  EXPECT_EQ(Text(Call("ForgetRecentVault", Json({id}).dump())), "null");
  EXPECT_EQ(Text(Call("OpenRecentVault", Json({id}).dump())), "error: 这个资料库已不在最近使用的列表中");
}

TEST_F(DispatcherTest, RecordArgumentsMatchMemberNamesExactly) {
  // "Endpoint" differs from "endpoint" only in case and must not fill the field; the unknown
  // member "extra" is skipped without an error.
  auto args = app::SplitArgs(
      R"([{"Endpoint":"wrong","endpoint":"https://nas","user":"u","extra":{"a":1},"insecureSkipVerify":true}])");
  ASSERT_TRUE(args);
  portable::WebDAVConfig w;
  ASSERT_TRUE(app::DecodeArg(&args->at(0), w));
  EXPECT_EQ(w, (portable::WebDAVConfig{.endpoint = "https://nas", .user = "u", .insecure_skip_verify = true}));
  // A missing argument resets the record to its defaults, so values from the previous decode do
  // not linger.
  ASSERT_TRUE(app::DecodeArg(nullptr, w));
  EXPECT_EQ(w, portable::WebDAVConfig{});

  auto wrong = app::SplitArgs(R"([{"path": 3}])");
  EXPECT_EQ(app::DecodeArg(&wrong->at(0), w).error().message(),
            "json: cannot unmarshal number into field \"path\" of type string");
  // The duplicate is found while splitting, before a target type is known, and the message counts
  // arguments from 1.
  EXPECT_EQ(app::SplitArgs(R"(["x", {"user":"a","user":"b"}])").error().message(),
            "invalid argument 2: duplicate member \"user\"");
  EXPECT_TRUE(app::SplitArgs(R"([{"a":{"k":1},"b":{"k":2}}])")) << "equal names in different objects";
}

TEST_F(DispatcherTest, ErrorsDropPartialResultsAndBadTextCannotBeEncoded) {
  StartWithVault();
  dir_.Write("in/a.excalidraw", "{}");
  // One file imports and one fails. The page gets only the error; the list of imported files is
  // dropped.
  shell_->QueueDialog({dir_ / "in/a.excalidraw", dir_ / "in/missing.excalidraw"});
  EXPECT_TRUE(Text(Call("ImportDrawingsDialog", "[\"\"]")).starts_with("error: 已成功导入 1 个画作"));

  // These two bytes are not valid UTF-8. The vault reads them without complaint, and the call
  // fails only when the result is turned into JSON.
  dir_.Write("stick/Notes/bad.excalidraw", "\xff\xfe");
  EXPECT_TRUE(Text(Call("Read", R"(["bad.excalidraw"])")).starts_with("error: cannot encode result: "));
}

TEST_F(DispatcherTest, CallsRunConcurrentlyAndAnswerInCompletionOrder) {
  Start();
  app::Dispatcher d(*app_);
  // A dialog that waits for a later call to answer first: only possible when
  // both run at once.
  std::promise<void> state_done;
  auto slow_window = std::make_shared<app::HeadlessWindow>(shell_, app::WindowSettings{});
  // Flush blocks in this handler until HasVault has answered. get_future works once per promise,
  // so the handler can serve a single page call.
  slow_window->SetPage([&](const std::string&, std::chrono::milliseconds) -> Result<std::string> {
    state_done.get_future().wait();
    return std::string("true");
  });
  app_->SetWindow(slow_window);
  std::mutex mu;
  std::vector<std::string> order;
  d.Call("Flush", "[]", [&](Result<std::string> r) {
    std::lock_guard lock(mu);
    order.push_back("Flush " + Text(r));
  });
  // The entry is added before state_done is set; the other way round, Flush could wake and record
  // itself first. The inner block gives up the lock before Flush is let go.
  d.Call("HasVault", "[]", [&](Result<std::string> r) {
    {
      std::lock_guard lock(mu);
      order.push_back("HasVault " + Text(r));
    }
    state_done.set_value();
  });
  // The callbacks use locals by reference, so both must be done before order is read here without
  // the lock.
  d.Wait();
  EXPECT_EQ(order, (std::vector<std::string>{"HasVault false", "Flush null"}));
}

}  // namespace
}  // namespace vellumix::testing
