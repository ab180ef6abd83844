/*
 * Exercises the two kinds of library data kept under the vault's .vellumix folder: the single
 * active library and the named packages beside it. Each test works through one sequence of saves,
 * reads and deletes on the same vault, so later checks depend on the files earlier steps left.
 * Many checks read the disk directly, to tell what was stored from what the vault reports.
 */
#include <gtest/gtest.h>

#include "base/fs.h"
#include "local_vault_fixture.h"

namespace vellumix::vault {
namespace {

TEST_F(LocalVaultTest, ActiveLibraryRoundTrip) {
  EXPECT_EQ(v().GetActiveLibrary().value(), "[]");
  EXPECT_FALSE(dir_.Exists(".vellumix")) << "reading creates nothing";
  // The byte-order mark and outer white space are cut off, while the JSON text between them is
  // stored byte for byte.
  ASSERT_TRUE(v().SaveActiveLibrary("\xEF\xBB\xBF\n\n [{\"id\":1}] \n"));
  EXPECT_EQ(dir_.Read(".vellumix/library.json"), R"([{"id":1}])");
  EXPECT_EQ(v().GetActiveLibrary().value(), R"([{"id":1}])");
  // Blank, cut-off and doubled JSON are refused before the write, so the earlier library must
  // still be on disk afterwards.
  for (const char* bad : {"", "  ", "[1,", "{} {}"}) {
    EXPECT_EQ(v().SaveActiveLibrary(bad).error().message(), "invalid JSON data for library") << bad;
  }
  EXPECT_EQ(dir_.Read(".vellumix/library.json"), R"([{"id":1}])");
  // A blank file on disk reads as an empty library, not as an error.
  dir_.Write(".vellumix/library.json", " \n ");
  EXPECT_EQ(v().GetActiveLibrary().value(), "[]");
}

TEST_F(LocalVaultTest, PackagesSaveListReadDelete) {
  EXPECT_TRUE(v().ListLibraryPackages().value().empty());
  auto dir = v().EnsureLibrariesDir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, dir_ / ".vellumix/libraries");

  const std::string shapes_json = R"({"name":"b","libraryItems":[1,2,3,4]})";
  // The reported size is that of the trimmed text, without the added space and newline.
  auto shapes = v().SaveLibraryPackage("shapes", " " + shapes_json + "\n");
  ASSERT_TRUE(shapes.has_value()) << shapes.error().message();
  EXPECT_EQ(shapes->filename, "shapes.excalidrawlib");
  EXPECT_EQ(shapes->title, "b");
  EXPECT_EQ(shapes->item_count, 4);
  EXPECT_EQ(shapes->size, static_cast<int64_t>(shapes_json.size()));
  EXPECT_EQ(v().SaveLibraryPackage("other.JSON", R"({"title":"A","name":"z","items":[1]})")
                .value()
                .filename,
            "other.JSON");
  // A bare array carries no title, so this package is listed under its file stem, "c".
  ASSERT_TRUE(v().SaveLibraryPackage("c", "\xEF\xBB\xBF [1] ").has_value());
  dir_.Write(".vellumix/libraries/notes.txt", "[1]");
  // A folder must stay out of the list even with a package extension, as must the .txt file above.
  ASSERT_TRUE(fs::Mkdir(dir_ / ".vellumix/libraries/sub.json", 0755));

  auto list = v().ListLibraryPackages().value();
  std::vector<std::string> titles;
  for (const auto& p : list) titles.push_back(p.title);
  // The order follows titles: by file name, c.excalidrawlib would come before other.JSON, whose
  // title is "A".
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "b", "c"}));

  EXPECT_EQ(v().ReadLibraryPackage("c.excalidrawlib").value(), "[1]");
  EXPECT_EQ(v().SaveLibraryPackage("a:b", "[]").error().message(),
            R"(name "a:b" contains a character Windows does not allow)");
  EXPECT_EQ(v().SaveLibraryPackage("x", "{").error().message(),
            "invalid JSON data for library package");
  for (const char* bad : {"../x", "a\\b", ".", "..", ""}) {
    EXPECT_EQ(v().ReadLibraryPackage(bad).error().message(), "invalid package filename") << bad;
    EXPECT_EQ(v().DeleteLibraryPackage(bad).error().message(), "invalid package filename") << bad;
  }
  ASSERT_TRUE(v().DeleteLibraryPackage("c.excalidrawlib"));
  EXPECT_TRUE(IsNotExist(v().DeleteLibraryPackage("c.excalidrawlib").error()));
  EXPECT_EQ(v().ListLibraryPackages().value().size(), 2u);
}

}  // namespace
}  // namespace vellumix::vault
