/*
 * Drives the trash through the vault's own calls and then checks both sides of it on disk: the
 * items in .vellumix/trash and their entries in .vellumix/trash.json. Trashing moves an item under
 * its ID and records where it came from; restoring uses that record to put it back. Several tests
 * change either side by hand between calls, to fix what happens when the two disagree. Listings
 * run newest first, which the tests rely on when they pick an item by index.
 */
#include <gtest/gtest.h>

#include "base/fs.h"
#include "local_vault_fixture.h"

namespace vellumix::vault {
namespace {

class TrashTest : public LocalVaultTest {
 protected:
  // Reads the file as it stands, whereas Listed() goes through the vault and may rewrite it, so
  // the order of the two matters in a test.
  std::string TrashList() { return dir_.Read(".vellumix/trash.json"); }
  std::vector<TrashItem> Listed() { return v().ListTrash().value(); }
  // Writes each file (its path as content), trashes it, gives the listing.
  std::vector<TrashItem> TrashFiles(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) {
      dir_.Write(rel, rel);
      EXPECT_TRUE(v().Trash(rel)) << rel;
    }
    return Listed();
  }
};

TEST_F(TrashTest, TrashListAndRestore) {
  dir_.Write("notes/plan.excalidraw", "plan");
  ASSERT_TRUE(v().Trash("notes/plan.excalidraw"));
  EXPECT_TRUE(v().List("notes").value().empty());
  auto items = Listed();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].original_path, "notes/plan.excalidraw");
  EXPECT_EQ(items[0].name, "plan.excalidraw");
  EXPECT_FALSE(items[0].dir);
  EXPECT_EQ(items[0].size, 4);
  EXPECT_TRUE(items[0].id.ends_with("_plan.excalidraw"));
  // The ID doubles as the item's name inside the trash folder.
  EXPECT_EQ(dir_.Read(".vellumix/trash/" + items[0].id), "plan");

  // The file's layout: one member a line, two-space indent, no final newline.
  Json want = Json::array({ToJson(items[0])});
  EXPECT_EQ(TrashList(), ToFileJson(want).value());
  EXPECT_TRUE(TrashList().starts_with("[\n  {\n    \"id\": \""));
  EXPECT_TRUE(TrashList().ends_with("\n  }\n]"));

  EXPECT_EQ(v().RestoreTrash(items[0].id).value(), "notes/plan.excalidraw");
  EXPECT_EQ(dir_.Read("notes/plan.excalidraw"), "plan");
  EXPECT_EQ(TrashList(), "[]");
}

TEST_F(TrashTest, SameNamesFromTwoFoldersGoBackToTheirOwnFolders) {
  auto items = TrashFiles({"a/x.excalidraw", "b/x.excalidraw"});
  ASSERT_EQ(items.size(), 2u);
  // The base names are equal, so the ID has to tell the two apart or one would overwrite the
  // other.
  EXPECT_NE(items[0].id, items[1].id);
  EXPECT_EQ(items[0].original_path, "b/x.excalidraw") << "newest first";
  for (const auto& item : items) ASSERT_TRUE(v().RestoreTrash(item.id).has_value());
  EXPECT_EQ(dir_.Read("a/x.excalidraw"), "a/x.excalidraw");
  EXPECT_EQ(dir_.Read("b/x.excalidraw"), "b/x.excalidraw");
}

TEST_F(TrashTest, RestoreRecreatesFolderAndAvoidsTakenNames) {
  dir_.Write("gone/plan.excalidraw", "old");
  ASSERT_TRUE(v().Trash("gone/plan.excalidraw"));
  // Removes the parent folder too, so the restore has to create it again.
  ASSERT_TRUE(fs::RemoveAll(dir_ / "gone"));
  EXPECT_EQ(v().RestoreTrash(Listed()[0].id).value(), "gone/plan.excalidraw");

  // The place is taken: " (恢复)", then " (恢复 2)".
  const char* wants[] = {"gone/plan (恢复).excalidraw", "gone/plan (恢复 2).excalidraw"};
  // Round 0 leaves its restored copy in place, so in round 1 both the original name and the first
  // suffix are taken and the counter moves to 2.
  for (int round = 0; round < 2; ++round) {
    std::string trashed = "round " + std::to_string(round);
    dir_.Write("gone/plan.excalidraw", trashed);
    ASSERT_TRUE(v().Trash("gone/plan.excalidraw"));
    // Fills the original place between trashing and restoring; the restore must leave this newer
    // content alone.
    dir_.Write("gone/plan.excalidraw", "newer");
    EXPECT_EQ(v().RestoreTrash(Listed()[0].id).value(), wants[round]);
    EXPECT_EQ(dir_.Read(wants[round]), trashed);
    EXPECT_EQ(dir_.Read("gone/plan.excalidraw"), "newer");
  }

  dir_.Write("notes.old/a.excalidraw", "");
  ASSERT_TRUE(v().Trash("notes.old"));
  ASSERT_TRUE(fs::Mkdir(dir_ / "notes.old", 0755));
  // The suffix goes before the last dot for folders as well, so "notes.old" becomes "notes
  // (恢复).old".
  EXPECT_EQ(v().RestoreTrash(Listed()[0].id).value(), "notes (恢复).old");
  EXPECT_TRUE(dir_.Exists("notes (恢复).old/a.excalidraw"));
}

TEST_F(TrashTest, ItemsDeletedByHandDropOutOfTheList) {
  auto items = TrashFiles({"a.excalidraw", "b.excalidraw"});
  ASSERT_TRUE(fs::Remove(dir_ / (".vellumix/trash/" + items[0].id)));
  // This listing is what drops the stale entry from trash.json, so it must run before the file is
  // checked.
  EXPECT_EQ(Listed().size(), 1u);
  EXPECT_EQ(TrashList().find(items[0].id), std::string::npos) << "rewritten without it";

  ASSERT_TRUE(fs::Remove(dir_ / (".vellumix/trash/" + items[1].id)));
  // No listing comes between the removal and this call: the restore itself finds the item gone,
  // reports it and drops the entry.
  auto r = v().RestoreTrash(items[1].id);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("trashed file is missing on disk: ")) << r.error().message();
  EXPECT_EQ(TrashList(), "[]");
}

TEST_F(TrashTest, UnknownIdsAndRootAreRefused) {
  dir_.Write("a.excalidraw", "a");
  ASSERT_TRUE(v().Trash("a.excalidraw"));
  std::string before = TrashList();
  EXPECT_EQ(v().RestoreTrash("nope").error().message(), "trash item not found");
  EXPECT_EQ(v().DeleteTrash("nope").error().message(), "trash item not found");
  EXPECT_EQ(TrashList(), before);
  // "x/.." names the root only once it is resolved, so comparing the raw text with "" would miss
  // it.
  for (const char* root : {"", "/", ".", "x/.."}) {
    EXPECT_EQ(v().Trash(root).error().message(), "cannot trash the vault root") << root;
  }
  EXPECT_TRUE(IsNotExist(v().Trash("missing.excalidraw").error()));
  EXPECT_TRUE(Is(v().Trash("../x").error(), ErrOutsideVault));
}

TEST_F(TrashTest, DeleteAndEmpty) {
  dir_.Write("a/x.excalidraw", "a");
  dir_.Write("b.excalidraw", "b");
  ASSERT_TRUE(v().Trash("a"));
  ASSERT_TRUE(v().Trash("b.excalidraw"));
  auto items = Listed();
  // The folder was trashed first, so it is the older of the two and sits at index 1.
  EXPECT_TRUE(items[1].dir);
  ASSERT_TRUE(v().DeleteTrash(items[1].id));
  EXPECT_FALSE(dir_.Exists(".vellumix/trash/" + items[1].id));
  EXPECT_EQ(Listed().size(), 1u);
  ASSERT_TRUE(v().EmptyTrash());
  EXPECT_TRUE(fs::ReadDirNames(dir_ / ".vellumix/trash")->empty());
  EXPECT_EQ(TrashList(), "[]");
}

TEST_F(TrashTest, BrokenListCountsAsEmpty) {
  dir_.Write(".vellumix/trash.json", "{broken");
  EXPECT_TRUE(Listed().empty());
  dir_.Write("a.excalidraw", "a");
  // Trashing must start a new list over the unreadable one instead of failing.
  ASSERT_TRUE(v().Trash("a.excalidraw"));
  auto items = Listed();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "a.excalidraw");
}

// An edited list may hold any date, or none: the newest still comes first.
TEST_F(TrashTest, ListIsNewestFirstForAnyDate) {
  ASSERT_TRUE(fs::MkdirAll(dir_ / ".vellumix/trash", 0755));
  // Each ID needs an item on disk, since entries without one drop out of the listing.
  for (const char* id : {"old", "none", "far", "near"}) dir_.Write(std::string(".vellumix/trash/") + id, id);
  dir_.Write(".vellumix/trash.json", R"([
    {"id":"old","deletedAt":"1600-01-01T00:00:00Z"},
    {"id":"none"},
    {"id":"far","deletedAt":"9999-12-31T23:59:59.5Z"},
    {"id":"near","deletedAt":"2026-01-02T03:04:05Z"}])");
  std::vector<std::string> ids;
  for (const auto& item : Listed()) ids.push_back(item.id);
  // The years 1600 and 9999 do not fit a 64-bit count of nanoseconds since 1970, so such a sort
  // key would overflow. An entry with no date sorts below even 1600.
  EXPECT_EQ(ids, (std::vector<std::string>{"far", "near", "old", "none"}));
}

// trash.json is editable by anyone: IDs that are not one plain name never
// lead outside the trash folder.
TEST_F(TrashTest, HostileIdsNeverReachOutsideTheTrashFolder) {
  dir_.Write("victim.excalidraw", "precious");
  dir_.Write("folder/inner.excalidraw", "precious too");
  // Joined to the trash folder, "../../victim.excalidraw" would name the drawing at the top of the
  // vault, ".." the metadata folder, and "." or "" the trash folder itself.
  const char* ids[] = {"../../victim.excalidraw", "..", ".", "", "../../folder", "a/b", "..\\x"};
  auto write_list = [&] {
    Json list = Json::array();
    for (const char* id : ids) {
      TrashItem t;
      t.id = id;
      t.original_path = "restored.excalidraw";
      t.name = "restored.excalidraw";
      list.push_back(ToJson(t));
    }
    ASSERT_TRUE(fs::MkdirAll(dir_ / ".vellumix/trash", 0755));
    ASSERT_TRUE(fs::WriteAtomic(dir_ / ".vellumix/trash.json", ToFileJson(list).value()));
  };
  write_list();
  // The list is written once for the whole loop, so refusing one ID must keep the entries of those
  // still to come.
  for (const char* id : ids) {
    auto r = v().RestoreTrash(id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_TRUE(r.error().message().starts_with("trashed file is missing on disk: ")) << id;
  }
  // Earlier calls may have dropped entries, so the list is written afresh before each kind of
  // operation. Deleting such an ID succeeds but must touch no other file.
  write_list();
  for (const char* id : ids) EXPECT_TRUE(v().DeleteTrash(id)) << id;
  write_list();
  EXPECT_TRUE(Listed().empty());
  write_list();
  EXPECT_TRUE(v().EmptyTrash());
  EXPECT_EQ(dir_.Read("victim.excalidraw"), "precious");
  EXPECT_EQ(dir_.Read("folder/inner.excalidraw"), "precious too");
  // Every entry shares this original path, so a single restore that went through would show up
  // here.
  EXPECT_FALSE(dir_.Exists("restored.excalidraw"));
}

}  // namespace
}  // namespace vellumix::vault
