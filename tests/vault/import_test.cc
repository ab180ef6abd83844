/*
 * Checks how prepareImportedDrawing turns a suggested file name and raw content into a name stem
 * and a scene to store. The first test varies the name over one valid scene; the second varies the
 * content and matches the messages for refused input.
 */
#include "vault/import.h"

#include <gtest/gtest.h>

namespace vellumix::vault {
namespace {

constexpr std::string_view kScene = R"({"type":"excalidraw","elements":[]})";

TEST(PrepareImportedDrawingTest, CleansSuggestedNames) {
  // Only the last path element counts, with either kind of slash, and one known extension comes
  // off, so notes.json.excalidraw keeps its .json. Empty or Windows-reserved names fall back to
  // the default stem.
  const std::pair<std::string, std::string> cases[] = {
      {"Trip.JSON", "Trip"},
      {"  C:\\Users\\me\\plan.Excalidraw  ", "plan"},
      {"/a/b/notes.json.excalidraw", "notes.json"},
      {"what: now?", "what_ now_"},
      {"tab\there", "tab_here"},
      {"bad\xFFname", "bad\uFFFDname"},
      {"ends with dots. . .", "ends with dots"},
      {"con.excalidraw", "导入画作"},
      {"...", "导入画作"},
      {"   ", "导入画作"},
      {"", "导入画作"},
      {"草稿 一", "草稿 一"},
  };
  for (const auto& [name, want] : cases) {
    auto got = prepareImportedDrawing(name, kScene);
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().message();
    EXPECT_EQ(got->stem, want) << name;
    EXPECT_EQ(got->content, kScene);
  }
}

TEST(PrepareImportedDrawingTest, RefusesLibrariesAndNonScenes) {
  // The byte-order mark must be gone from the returned content.
  std::string bom_scene = "\xEF\xBB\xBF" + std::string(kScene);
  EXPECT_EQ(prepareImportedDrawing("x", bom_scene).value().content, kScene);
  EXPECT_EQ(prepareImportedDrawing("x", R"({"type":"excalidrawlib"})").error().message(),
            "该文件是 Excalidraw 素材包 (.excalidrawlib)，请通过左下角「素材库」导入");
  EXPECT_EQ(prepareImportedDrawing("x", R"({"type":"excalidraw"})").error().message(),
            R"(不是有效的 Excalidraw 画作文件: missing "elements")");
  EXPECT_TRUE(prepareImportedDrawing("x", "[1,2]").error().message().starts_with(
      "不是有效的 Excalidraw 画作文件: "));
}

}  // namespace
}  // namespace vellumix::vault
