/*
 * Fixes the JSON that records turn into, by comparing exact text: the compact page form and the
 * indented file form. Member names, their order and the date format are all part of what is
 * compared, so renaming or reordering a member fails here. One record is also read back from its
 * file form.
 */
#include "vault/records.h"

#include <gtest/gtest.h>

namespace vellumix::vault {
namespace {

TEST(RecordsTest, TreeNodeLeavesOutEmptyChildren) {
  TreeNode root{.name = "vault", .dir = true};
  // A time left unset prints as year 1, not 1970, and an empty child list is omitted rather than
  // written as "[]".
  EXPECT_EQ(ToPageJson(ToJson(root)).value(),
            R"({"name":"vault","path":"","dir":true,"size":0,"mod":"0001-01-01T00:00:00Z"})");
  // Time takes seconds since 1970, nanoseconds and an offset in seconds, so {0, 5, 0} prints as
  // ".000000005Z".
  root.children.push_back(TreeNode{.name = "a.excalidraw", .path = "a.excalidraw", .size = 3,
                                   .mod = Time{0, 5, 0}});
  EXPECT_EQ(ToPageJson(ToJson(root)).value(),
            R"({"name":"vault","path":"","dir":true,"size":0,"mod":"0001-01-01T00:00:00Z",)"
            R"("children":[{"name":"a.excalidraw","path":"a.excalidraw","dir":false,"size":3,)"
            R"("mod":"1970-01-01T00:00:00.000000005Z"}]})");
}

TEST(RecordsTest, MemberNamesAndOrder) {
  EXPECT_EQ(ToPageJson(ToJson(Drawing{"p", "r", "d", "f"})).value(),
            R"({"path":"p","rel":"r","data":"d","fingerprint":"f"})");
  EXPECT_EQ(ToPageJson(ToJson(LibraryPackage{"a.excalidrawlib", "A", 2, 10, Time{0, 0, 0}})).value(),
            R"({"filename":"a.excalidrawlib","title":"A","itemCount":2,"size":10,"mod":"1970-01-01T00:00:00Z"})");
  EXPECT_EQ(ToPageJson(ToJson(std::vector<Entry>{})).value(), "[]");
}

TEST(RecordsTest, TrashItemRoundTripsThroughFileForm) {
  TrashItem t{"123-a.excalidraw", "notes/a.excalidraw", "a.excalidraw", false,
              Time{1741079107, 120000000, 8 * 3600}, 42};
  std::string text = ToFileJson(ToJson(t)).value();
  // 1741079107 is 09:05:07 UTC; the offset of 8 * 3600 seconds shows it as 17:05:07+08:00.
  // Trailing zeros of the fraction are dropped, leaving ".12".
  EXPECT_EQ(text,
            "{\n  \"id\": \"123-a.excalidraw\",\n  \"originalPath\": \"notes/a.excalidraw\",\n"
            "  \"name\": \"a.excalidraw\",\n  \"dir\": false,\n"
            "  \"deletedAt\": \"2025-03-04T17:05:07.12+08:00\",\n  \"size\": 42\n}");
  auto back = TrashItemFromJson(Json::parse(text));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->id, t.id);
  EXPECT_EQ(back->deleted_at, t.deleted_at);
  EXPECT_EQ(back->size, 42);
  EXPECT_FALSE(TrashItemFromJson(Json::parse(R"({"id":5})")).has_value());
}

}  // namespace
}  // namespace vellumix::vault
