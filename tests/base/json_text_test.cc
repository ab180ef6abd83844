/*
 * Holds the one-pass string functions to the results of the general JSON code: PageString and
 * PageStringSize must agree with ToPageJson, and DecodeStrictString with Json::parse. On text they
 * can't handle they report failure without a message, so the caller can turn to the general code
 * for one. AsciiJson is checked by parsing its output back.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace vellumix {
namespace {

// Texts whose one-pass form must equal the general encoder's, byte for byte.
const char* const kTexts[] = {
    "",
    "plain ascii, long enough to take the eight-byte path",
    "quote \" backslash \\ slash / <a>&",
    "controls \b\f\n\r\t \x01\x1f\x7f end",
    "separators \u2028 and \u2029 and \u2027\u202a",
    "中文 and 😀 and é",
    "\"\"\"\"\"\"\"\"\\\\\\\\\\\\\\\\\n\n\n\n\n\n\n\n",
};

TEST(JsonTextTest, PageStringsMatchTheGeneralEncoder) {
  for (std::string_view s : kTexts) {
    auto expected = ToPageJson(Json(std::string(s)));
    ASSERT_TRUE(expected) << s;
    auto got = PageString(s);
    ASSERT_TRUE(got) << s;
    EXPECT_EQ(*got, *expected) << s;
    EXPECT_EQ(PageStringSize(s), expected->size()) << s;
  }
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after the a.
  std::string nul("a\0b", 3);
  EXPECT_EQ(PageString(nul), "\"a\\u0000b\"");
}

// Beyond stray and cut-off bytes, the cases are well-shaped sequences with forbidden values: ED A0
// 80 would be the surrogate U+D800, C0 AF a two-byte slash, and F4 90 80 80 would be U+110000, one
// past the last code point.
TEST(JsonTextTest, InvalidUtf8IsRefusedSoTheCallerCanReportIt) {
  const std::string bad[] = {"\xff", "ok \xc3", "\xed\xa0\x80 surrogate", "\xc0\xaf overlong",
                             "\xf4\x90\x80\x80 too large"};
  for (const auto& s : bad) {
    EXPECT_FALSE(PageString(s)) << s;
    EXPECT_FALSE(PageObject({{"data", s}})) << s;
    EXPECT_FALSE(ToPageJson(Json(s))) << "the general encoder refuses it too: " << s;
  }
}

TEST(JsonTextTest, ObjectsKeepMemberOrderAndRawValues) {
  EXPECT_EQ(PageObject({}), "{}");
  // The true on n marks its value as ready JSON, copied without quotes or escapes.
  EXPECT_EQ(PageObject({{"path", "a\"b"}, {"n", "[1,{}]", true}, {"data", "\u2028"}}),
            R"({"path":"a\"b","n":[1,{}],"data":"\u2028"})");
}

TEST(JsonTextTest, DecodesWhatAStrictParserAccepts) {
  struct Case {
    std::string token;
    std::string text;
  } cases[] = {
      {R"("")", ""},
      {R"("plain text that is longer than eight bytes")", "plain text that is longer than eight bytes"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u4e2d\u2028")", "Aé中\u2028"},
      {R"("\ud83d\ude00 pair")", "😀 pair"},
      {R"("\u0000")", std::string("\0", 1)},
      {"\"raw 中 😀\"", "raw 中 😀"},
  };
  for (const auto& c : cases) {
    // The tail proves that decoding stops at the closing quote: for the empty string, pos goes
    // from 0 to 2, the index of the comma.
    std::string text = c.token + ",next";
    size_t pos = 0;
    std::string out;
    ASSERT_TRUE(DecodeStrictString(text, pos, out)) << c.token;
    EXPECT_EQ(out, c.text) << c.token;
    EXPECT_EQ(pos, c.token.size()) << c.token;
    EXPECT_EQ(out, Json::parse(c.token).get<std::string>()) << c.token;
  }
}

TEST(JsonTextTest, GivesUpWhereTheGeneralParserHasItsOwnMessage) {
  const std::string refused[] = {
      R"("\ud800")",        R"("\ud800\u0041")", R"("\udc00")",   R"("\x")",  R"("\u12")",
      "\"tab\there\"",      "\"bad \xff\"",      "\"\xed\xa0\x80\"", R"("open)", R"(no quote)",
      R"("ends with \)",
  };
  for (const auto& t : refused) {
    size_t pos = 0;
    std::string out;
    EXPECT_FALSE(DecodeStrictString(t, pos, out)) << t;
  }
}

TEST(JsonTextTest, AsciiFormReadsBackAsTheSameValues) {
  // An empty result means the input can be used as it is.
  EXPECT_FALSE(AsciiJson(R"({"a":"plain"})")) << "ASCII text needs no copy";
  std::string json = ToPageJson(Json{{"data", "中文 😀 é \u2028 \"q\""}, {"n", 1}}).value();
  auto ascii = AsciiJson(json);
  ASSERT_TRUE(ascii);
  for (unsigned char c : *ascii) EXPECT_LT(c, 0x80);
  EXPECT_EQ(Json::parse(*ascii), Json::parse(json));
  EXPECT_NE(ascii->find("\\ud83d\\ude00"), std::string::npos) << *ascii;
}

}  // namespace
}  // namespace vellumix
