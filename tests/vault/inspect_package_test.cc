/*
 * Runs inspectPackageData over the JSON layouts a package may have and checks the item count and
 * title it reports, with the file name's stem as the fallback title.
 */
#include "vault/inspect_package.h"

#include <gtest/gtest.h>

namespace vellumix::vault {
namespace {

TEST(InspectPackageDataTest, Shapes) {
  struct Case {
    std::string content;
    int64_t count;
    std::string title;
  };
  // A title beats a name, and an empty list gives way to a filled one, so library_items [] with
  // items [1,2] counts 2. An array of bare elements is one item, and a title is ignored when the
  // count is 0.
  const Case cases[] = {
      {R"({"name":"Arrows","libraryItems":[1,2,3,4]})", 4, "Arrows"},
      {R"({"title":"T","name":"N","library":[1]})", 1, "T"},
      {R"({"library_items":[],"items":[1,2]})", 2, "pack"},
      {R"({"name":"One","elements":[{"type":"rectangle"}]})", 1, "One"},
      {R"({"title":"Unused","libraryItems":[]})", 0, "pack"},
      {R"({"type":"excalidrawlib"})", 0, "pack"},
      {R"([{"id":1},{"id":2},{"id":3}])", 3, "pack"},
      {R"([{"type":"line","x":0},{"type":"text","x":1}])", 1, "pack"},
      {R"([])", 0, "pack"},
      {R"({"name":5,"items":[1]})", 0, "pack"},
      {"\xEF\xBB\xBF  [1,2]  ", 2, "pack"},
      {"not json", 0, "pack"},
  };
  for (const auto& c : cases) {
    auto got = inspectPackageData(c.content, "pack.excalidrawlib");
    EXPECT_EQ(got.item_count, c.count) << c.content;
    EXPECT_EQ(got.title, c.title) << c.content;
  }
}

}  // namespace
}  // namespace vellumix::vault
