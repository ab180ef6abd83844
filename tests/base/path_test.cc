/*
 * Checks the path functions on plain strings, with no file system access needed for the expected
 * results.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

// A ".." removes the name before it, stays when none is left, and vanishes at the root:
// "a/../../x" gives "../x", but "/../x" gives "/x".
TEST(PathTest, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"/", "/"},         {"a//b/./c/", "a/b/c"}, {"a/..", "."},
      {"../x", "../x"},   {"a/../../x", "../x"}, {"/../x", "/x"},   {"//x", "/x"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(path::Clean(in), want) << in;
}

TEST(PathTest, Rel) {
  EXPECT_EQ(path::Rel("/v", "/v").value(), ".");
  EXPECT_EQ(path::Rel("/v", "/v/a/b").value(), "a/b");
  EXPECT_EQ(path::Rel("/v", "/w").value(), "../w");
  EXPECT_EQ(path::Rel("/v/a", "/v").value(), "..");
  // An absolute base and a relative target have no common start.
  EXPECT_FALSE(path::Rel("/v", "w").has_value());
}

TEST(PathTest, BaseDirExt) {
  EXPECT_EQ(path::Base("/a/b/"), "b");
  EXPECT_EQ(path::Dir("/a/b"), "/a");
  EXPECT_EQ(path::Dir("b"), ".");
  EXPECT_EQ(path::Ext("a/b.c.excalidraw"), ".excalidraw");
  EXPECT_EQ(path::Ext(".hidden"), ".hidden");
  EXPECT_EQ(path::Ext("a.d/noext"), "");
}

}  // namespace
}  // namespace vellumix
