// The trash and the libraries of a remote vault.
#include <thread>

#include "base/fs.h"
#include "base/path.h"
#include "remote/remote_fixture.h"
#include "vault/history_vault.h"

namespace vellumix::vault {
namespace {

// Follows two items through the trash, a file and then the folder it came from, so that the later
// restore finds its parent folder gone.
TEST_P(RemoteVaultTest, TrashRestoreDeleteAndEmpty) {
  server_->PutFile("Vault/notes/a.excalidraw", Scene("a"));
  server_->PutFile("Vault/notes/b.excalidraw", Scene("b"));
  auto v = open();
  ASSERT_TRUE(v);
  // Reading first leaves a local copy under blobs, which trashing has to remove together with the
  // server's file.
  ASSERT_TRUE(v->Read("notes/a.excalidraw"));
  ASSERT_TRUE(v->Trash("notes/a.excalidraw"));
  EXPECT_FALSE(server_->Exists("Vault/notes/a.excalidraw"));
  EXPECT_FALSE(cache_.Exists("blobs/notes/a.excalidraw"));
  auto items = v->ListTrash();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  // Copied, because items is assigned again below while first.id is still needed.
  const TrashItem first = items->at(0);
  EXPECT_EQ(first.original_path, "notes/a.excalidraw");
  EXPECT_EQ(first.name, "a.excalidraw");
  // The id has no character other than a digit, and it is also the name of the item inside the
  // trash folder.
  EXPECT_EQ(first.id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash/" + first.id), Scene("a"));

  auto missing = v->Trash("notes/none.excalidraw");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(webdav::ErrNotFound));
  // No folder "a" exists here, so "a/.." is recognised as the root from the path alone.
  for (const char* root : {"", "/", ".", "a/.."}) {
    EXPECT_EQ(v->Trash(root).error().message(), "cannot trash the vault root") << root;
  }

  // The folder goes in as one entry with b.excalidraw inside it, which makes two entries and not
  // three.
  ASSERT_TRUE(v->Trash("notes"));
  items = v->ListTrash();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ(items->at(0).original_path, "notes");  // newest first
  EXPECT_TRUE(items->at(0).dir);

  // Restoring into a folder that is gone makes the folder again.
  EXPECT_EQ(v->RestoreTrash(first.id).value(), "notes/a.excalidraw");
  EXPECT_EQ(server_->ReadFile("Vault/notes/a.excalidraw"), Scene("a"));
  // items is still the list from before the restore, so index 0 is the trashed folder. Its place
  // is taken by the "notes" made for a.excalidraw.
  auto taken = v->RestoreTrash(items->at(0).id);  // "notes" exists again
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().message().starts_with("还原失败: ")) << taken.error().message();
  // The successful restore removed its entry, and the refused one kept its own, so the folder can
  // still be restored later.
  EXPECT_EQ(v->ListTrash()->size(), 1u);
  EXPECT_EQ(v->RestoreTrash("12345").error().message(), "回收站项不存在");

  // Deleting an unknown id succeeds, whereas restoring one is an error.
  EXPECT_TRUE(v->DeleteTrash("no such id"));
  ASSERT_TRUE(v->DeleteTrash(items->at(0).id));
  // Removing the last entry writes "null" where EmptyTrash writes "[]". Code that reads the list
  // has to take both as empty, as the next Trash call does.
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash.json"), "null");
  ASSERT_TRUE(v->Trash("notes/a.excalidraw"));
  ASSERT_TRUE(v->EmptyTrash());
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash.json"), "[]");
  EXPECT_TRUE(v->ListTrash()->empty());
}

TEST_P(RemoteVaultTest, TrashNeverReachesOutsideItsFolder) {
  server_->PutFile("Vault/keep.excalidraw", Scene("keep"));
  // Joined to Vault/.vellumix/trash, this id climbs two levels and names Vault/keep.excalidraw, a
  // live drawing.
  server_->PutFile("Vault/.vellumix/trash.json",
                   R"([{"id":"../../keep.excalidraw","originalPath":"x.excalidraw","name":"x",)"
                   R"("isDir":false,"deletedAt":"2024-01-01T00:00:00Z","size":1}])");
  auto v = open();
  ASSERT_TRUE(v);
  // The entry is in trash.json, but its id is refused as if it were unknown.
  EXPECT_EQ(v->RestoreTrash("../../keep.excalidraw").error().message(), "回收站项不存在");
  // Emptying succeeds and drops the entry without deleting the file its id leads to.
  ASSERT_TRUE(v->EmptyTrash());
  EXPECT_EQ(server_->ReadFile("Vault/keep.excalidraw"), Scene("keep"));
}

TEST_P(RemoteVaultTest, TrashUploadsAPendingDraftFirst) {
  server_->PutFile("Vault/a.excalidraw", Scene("server"));
  auto v = open();
  ASSERT_TRUE(v);
  // The draft exists only locally; the server still holds the older content when Trash is called.
  ASSERT_TRUE(v->writeLocalDraft("a.excalidraw", Scene("unsent"), ""));
  ASSERT_TRUE(v->Trash("a.excalidraw"));
  auto items = v->ListTrash();
  ASSERT_EQ(items->size(), 1u);
  // The trashed copy has the draft's content, so restoring it later does not lose the unsent edit.
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash/" + items->at(0).id), Scene("unsent"));
  EXPECT_FALSE(v->getLocalDraft("a.excalidraw"));
}

// Someone removed the trash folder on the server: trashing fails and the
// item stays where it was; the next opening makes the folder again.
TEST_P(RemoteVaultTest, TrashFolderRemovedOnTheServer) {
  server_->PutFile("Vault/a.excalidraw", Scene("a"));
  server_->PutFile("Vault/b.excalidraw", Scene("b"));
  auto v = open();
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->Trash("b.excalidraw"));
  const std::string list = server_->ReadFile("Vault/.vellumix/trash.json");
  // Only the folder goes. trash.json lies beside it and still names b.excalidraw, so the list and
  // the contents now disagree.
  server_->Remove("Vault/.vellumix/trash");
  auto trashed = v->Trash("a.excalidraw");
  ASSERT_FALSE(trashed);
  EXPECT_EQ(server_->ReadFile("Vault/a.excalidraw"), Scene("a"));
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash.json"), list) << "trash.json is not changed by a failed trash";
  // b went with the folder: the list shows only what the trash holds.
  EXPECT_TRUE(v->ListTrash()->empty());
  EXPECT_TRUE(v->EmptyTrash());

  v = open();
  ASSERT_TRUE(v->Trash("a.excalidraw"));
  auto items = v->ListTrash();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(server_->ReadFile("Vault/.vellumix/trash/" + items->at(0).id), Scene("a"));
}

// History on the server: entries in the vault's metadata folder, carried by
// a rename, restored through the ordinary save.
TEST_P(RemoteVaultTest, HistoryRoundTrip) {
  server_->PutFile("Vault/a.excalidraw", Scene("v1"));
  auto remote = open();
  ASSERT_TRUE(remote);
  int64_t now = 1797424200;
  // The clock reads now by reference, so adding to now moves the time that the history sees.
  HistoryVault v(remote, RemoteHistoryStore(*remote), [&] { return Time{.unix_seconds = now}; });
  // Each save needs the fingerprint of the version it replaces and returns the one for the next
  // save, hence the chain through fp.
  std::string fp = v.Read("a.excalidraw")->fingerprint;
  fp = v.Save("a.excalidraw", Scene("v2"), fp).value();
  // Ten minutes is longer than the 5 minutes one entry stands for, so v1 and v2 each keep an entry
  // of their own.
  now += 600;
  fp = v.Save("a.excalidraw", Scene("v3"), fp).value();
  ASSERT_EQ(v.Rename("a.excalidraw", "b.excalidraw").value(), "b.excalidraw");
  auto entries = v.ListHistory("b.excalidraw");
  ASSERT_TRUE(entries) << entries.error().message();
  // Entries hold replaced versions, newest first: v2 at index 0 and v1 at index 1. The current v3
  // is not among them.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_TRUE(server_->Exists("Vault/.vellumix/history/b.excalidraw/" + entries->at(1).id));
  EXPECT_EQ(v.ReadHistory("b.excalidraw", entries->at(0).id)->data, Scene("v2"));
  // Restoring returns the fingerprint of the content now in place, as a save does.
  EXPECT_EQ(v.RestoreHistory("b.excalidraw", entries->at(1).id).value(), fingerprint(Scene("v1")));
  EXPECT_EQ(server_->ReadFile("Vault/b.excalidraw"), Scene("v1"));
  // The restored-over version is kept; it stands for its 5 minutes in
  // place of the older entry there, once it has been sent.
  const std::string pending = path::Join(cache_.path(), kPendingHistoryDir);
  (void)WaitFor([&] { return fs::ReadDirNames(pending).value_or(std::vector<std::string>{}).empty(); },
                std::chrono::seconds(5), std::chrono::milliseconds(50));
  entries = v.ListHistory("b.excalidraw");
  // Still two: the clock has not moved since v2 was kept, so v3 takes the place of v2 and v1
  // stays.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ(v.ReadHistory("b.excalidraw", entries->at(0).id)->data, Scene("v3"));
  EXPECT_TRUE(v.ListHistory("none.excalidraw")->empty());
}

// The calls all change the one list in trash.json. If two of them read it and wrote it back
// without regard to each other, an entry would be lost and the count would fall short.
TEST_P(RemoteVaultTest, ConcurrentTrashAndRestoreLoseNoEntry) {
  for (int i = 0; i < 10; ++i) server_->PutFile("Vault/f" + std::to_string(i) + ".excalidraw", Scene("x"));
  auto v = open();
  ASSERT_TRUE(v);
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { EXPECT_TRUE(v->Trash("f" + std::to_string(i) + ".excalidraw")); });
  }
  for (auto& t : threads) t.join();
  auto items = v->ListTrash();
  ASSERT_EQ(items->size(), 10u);
  threads.clear();
  for (int i = 0; i < 5; ++i) {
    // The threads share items without a lock, which works because none of them changes it and it
    // outlives the join below.
    threads.emplace_back([&, i] { EXPECT_TRUE(v->RestoreTrash(items->at(static_cast<size_t>(i)).id)); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(v->ListTrash()->size(), 5u);
}

TEST_P(RemoteVaultTest, Libraries) {
  auto v = open();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->GetActiveLibrary().value(), "[]");
  EXPECT_TRUE(v->SaveActiveLibrary("not json").error().message().starts_with("素材库数据格式错误: "));
  // The data is checked before anything is written, so a refused save leaves no file behind.
  EXPECT_FALSE(server_->Exists("Vault/.vellumix/library.json"));
  ASSERT_TRUE(v->SaveActiveLibrary(R"([{"id":"1"}])"));
  EXPECT_EQ(v->GetActiveLibrary().value(), R"([{"id":"1"}])");

  const std::string pack = R"({"type":"excalidrawlib","version":2,"libraryItems":[{"id":"a","elements":[]}]})";
  auto saved = v->SaveLibraryPackage("pack.excalidrawlib", pack);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->filename, "pack.excalidrawlib");
  EXPECT_EQ(saved->size, static_cast<int64_t>(pack.size()));
  EXPECT_EQ(saved->item_count, 1);
  EXPECT_FALSE(v->SaveLibraryPackage("a/b.excalidrawlib", pack));
  // Put on the server directly to test the filter: the extension is matched without regard to
  // case, and the .txt file is left out.
  server_->PutFile("Vault/.vellumix/libraries/b.JSON", "[]");
  server_->PutFile("Vault/.vellumix/libraries/c.txt", "x");
  auto list = v->ListLibraryPackages();
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& p : *list) names.push_back(p.filename);
  // Sorted here so that the test does not depend on the order of the listing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.JSON", "pack.excalidrawlib"}));
  EXPECT_EQ(v->ReadLibraryPackage("pack.excalidrawlib").value(), pack);
  EXPECT_EQ(v->ReadLibraryPackage("../x").error().message(), "invalid package filename");
  EXPECT_EQ(v->DeleteLibraryPackage("..").error().message(), "invalid package filename");
  ASSERT_TRUE(v->DeleteLibraryPackage("pack.excalidrawlib"));
  EXPECT_FALSE(server_->Exists("Vault/.vellumix/libraries/pack.excalidrawlib"));
  // This path is the server's, with the vault folder in it, unlike the vault-relative paths other
  // calls return.
  EXPECT_EQ(v->EnsureLibrariesDir().value(), "/Vault/.vellumix/libraries");
}

}  // namespace
}  // namespace vellumix::vault
