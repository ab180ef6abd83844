/*
 * Runs ScanJson on fixed texts and compares its success, its exact error wording, and the kinds,
 * keys and raw spans it reports for a top-level object. The raw spans tie the functions together:
 * a member's span goes straight to DecodeJsonString, and ScanArrayShape gets only arrays that
 * ScanJson has accepted. The tests share no state.
 */
#include "base/json_scan.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(ScanJsonTest, AcceptsValidTexts) {
  for (const char* text : {
           "0", "-0.5e+10", "1E3", "true", "false", "null", "\"\"", " [ ] ", "{}",
           R"({"a":[1,{"b":null}],"c":"\u00e9\n\"\\\/","d":-12.25})",
           "[\"中文\", \"\U0001F600\"]", "[[[[[]]]]]", "\t\r\n{\"k\" : 1 }\n",
       }) {
    auto r = ScanJson(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << r.error().message();
  }
}

// Text that stops too early gets the end-of-input message, while a wrong byte is named: "-"
// against "-a". In "[01]" the 0 is already a whole number, so the 1 is reported as coming after an
// array element. The byte order mark's first byte, 0xEF, is shown as the character U+00EF, so the
// message holds C3 AF. The 10001 open brackets must fail on depth, not on the missing closing
// brackets.
TEST(ScanJsonTest, RefusesInvalidTextsWithReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"[01]", "invalid character '1' after array element"},
      {"-", "unexpected end of JSON input"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "unexpected end of JSON input"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"tru", "unexpected end of JSON input"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"\"a\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"tab\there\"", "invalid character '\\t' in string literal"},
      {"\"bad \xff\"", "invalid UTF-8 in string literal"},
      {"[1] [2]", "invalid character '[' after top-level value"},
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value"},
      {std::string(10001, '['), "exceeded max depth"},
  };
  for (const auto& [text, want] : cases) {
    auto r = ScanJson(text);
    // Stops at the first accepted text, since there is no error to read below.
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), want) << text;
  }
}

TEST(ScanJsonTest, ReportsTopLevelMembersAsSpans) {
  auto r = ScanJson(R"( {"type":"excalidraw","elements":[1, [2]],"t\u0079pe":null} )");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, JsonKind::kObject);
  ASSERT_EQ(r->members.size(), 3u);
  EXPECT_EQ(r->members[0].key, "type");
  EXPECT_EQ(r->members[0].kind, JsonKind::kString);
  EXPECT_EQ(DecodeJsonString(r->members[0].raw), "excalidraw");
  // The span is the source text from bracket to bracket, inner blank included.
  EXPECT_EQ(r->members[1].raw, "[1, [2]]");
  EXPECT_EQ(r->members[2].key, "type") << "keys are decoded";
  EXPECT_EQ(r->members[2].kind, JsonKind::kNull);
}

// Only commas at the outer level count, and first comes without the blanks around it. Brackets,
// commas and escaped quotes inside strings must be passed over. In the case with two backslashes,
// the quote after them closes the string; taking it as escaped would shift every later string
// boundary.
TEST(ScanArrayShapeTest, CountsElementsAndGivesTheFirst) {
  struct Case {
    std::string raw;
    size_t count;
    std::string first;
  };
  const Case cases[] = {
      {"[]", 0, ""},
      {"[ \n\t ]", 0, ""},
      {"[1]", 1, "1"},
      {"[ 1 , 2 ]", 2, "1"},
      {R"([ {"a":[1,2],"b":"],"} , [3,[4]], "x\"," ])", 3, R"({"a":[1,2],"b":"],"})"},
      {R"(["\\", "]"])", 2, R"("\\")"},
      {"[[[]],[]]", 2, "[[]]"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ScanJson(c.raw)) << c.raw;
    JsonArrayShape shape = ScanArrayShape(c.raw);
    EXPECT_EQ(shape.count, c.count) << c.raw;
    EXPECT_EQ(shape.first, c.first) << c.raw;
  }
}

TEST(DecodeJsonStringTest, Escapes) {
  EXPECT_EQ(DecodeJsonString(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t");
  // The two surrogate escapes join into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(DecodeJsonString(R"("\u4e2d\ud83d\ude00")"), "中\U0001F600");
  EXPECT_EQ(DecodeJsonString(R"("\ud800x")"), "\uFFFDx") << "a lone surrogate";
}

}  // namespace
}  // namespace vellumix
