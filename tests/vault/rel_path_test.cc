/*
 * Checks how vault-relative paths are compared, cleaned and joined, using plain strings where ""
 * stands for the top of the vault.
 */
#include "vault/rel_path.h"

#include <gtest/gtest.h>

namespace vellumix::vault {
namespace {

TEST(RelPathTest, AtOrUnder) {
  struct Case {
    const char* rel;
    const char* base;
    bool want;
  };
  // A match must end at a slash or at the end of the path; a bare prefix test would put "ab" under
  // "a".
  const Case cases[] = {
      {"a", "a", true},
      {"a/b.excalidraw", "a", true},
      {"a/b/c", "a/b", true},
      {"ab", "a", false},  // a sibling whose name starts the same
      {"a.excalidraw", "a", false},
      {"a", "a/b", false},
      {"x/y", "", true},  // the top holds everything
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AtOrUnder(c.rel, c.base), c.want) << c.rel << " under " << c.base;
  }
}

TEST(RelPathTest, OuterSlashesDropped) {
  EXPECT_EQ(CleanRel("/a/b/"), "a/b");
  EXPECT_EQ(CleanRel("//"), "");
  EXPECT_EQ(CleanRel("a"), "a");
  // The parent is cleaned before joining, so "/" adds no leading slash.
  EXPECT_EQ(childPath("/a/b/", "c.excalidraw"), "a/b/c.excalidraw");
  EXPECT_EQ(childPath("/", "c.excalidraw"), "c.excalidraw");
  EXPECT_EQ(childPath("", "c"), "c");
}

}  // namespace
}  // namespace vellumix::vault
