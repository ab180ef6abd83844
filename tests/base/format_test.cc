/*
 * Compares Quote and Sprintf with exact expected texts. Quote keeps printable characters, symbols
 * included, and escapes the rest.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

struct QuoteCase {
  // A std::string, so that a NUL can stand inside the text; that case gives its length, 5, because
  // a plain literal would end at "nul".
  std::string in;
  std::string want;
};

TEST(QuoteTest, Table) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"plain name.excalidraw", R"("plain name.excalidraw")"},
      {"计划 草图", R"("计划 草图")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b", R"("\x1b")"},
      {"\x7f", R"("\x7f")"},
      {"nbsp\u00a0", R"("nbsp\u00a0")"},            // a space other than U+0020
      {"zw\u200b", R"("zw\u200b")"},                // format character
      {"\U000F0000", R"("\U000f0000")"},            // private use, outside the BMP
      {"emoji \U0001F600", "\"emoji \U0001F600\""},  // a symbol prints as it is
      {"bad\xff\xfe", R"("bad\xff\xfe")"},
      {"cut\xe4\xb8", R"("cut\xe4\xb8")"},  // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
  };
  // Invalid UTF-8 is escaped byte by byte, so the original bytes stay readable: a sequence cut
  // after two bytes gives \xe4\xb8.
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(SprintfTest, Verbs) {
  EXPECT_EQ(Sprintf("%s|%d|%c|%v|%q|100%%", "t", 42, '/', "v", "q"), "t|42|/|v|\"q\"|100%");
  EXPECT_EQ(Sprintf("%d and %d", int64_t{-7}, size_t{3}), "-7 and 3");
  EXPECT_EQ(Sprintf("%c", Rune{U'冲'}), "冲");
  EXPECT_EQ(Sprintf("%v", Error("boom")), "boom");
  // A verb without an argument leaves a marker in the text instead of failing.
  EXPECT_EQ(Sprintf("missing %s"), "missing %!s(MISSING)");
}

}  // namespace
}  // namespace vellumix
