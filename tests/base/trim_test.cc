/*
 * Checks that TrimSpace strips Unicode blanks such as U+3000 but keeps an invalid byte.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"

namespace vellumix {
namespace {

TEST(TrimSpaceTest, UnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace("  a b \t\n"), "a b");
  EXPECT_EQ(TrimSpace("\u3000名字\u00A0"), "名字");
  EXPECT_EQ(TrimSpace(" \xFF "), "\xFF");
  EXPECT_EQ(TrimSpace("   "), "");
}

}  // namespace
}  // namespace vellumix
