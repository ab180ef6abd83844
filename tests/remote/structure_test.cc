// Listing, the tree, creating, importing, renaming and moving on a remote
// vault.
#include <chrono>
#include <functional>
#include <thread>

#include "remote/remote_fixture.h"

namespace vellumix::vault {
namespace {

// Keeps the order of the listing and marks a folder with a trailing slash, so one comparison
// checks order, path and kind: a folder "only text" becomes "only text/".
std::vector<std::string> paths(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.path + (e.dir ? "/" : ""));
  return out;
}

TEST_P(RemoteVaultTest, ListAndTree) {
  server_->PutFile("Vault/b 图.excalidraw", Scene("b"));
  server_->PutFile("Vault/A.mindmap", "{}");
  server_->PutFile("Vault/notes.txt", "x");
  server_->PutFile("Vault/~$lock.excalidraw", "x");
  server_->PutFile("Vault/子 夹/c #1.excalidraw", Scene("c"));
  server_->PutFile("Vault/only text/readme.md", "x");
  auto v = open();
  ASSERT_TRUE(v);
  auto list = v->List("");
  ASSERT_TRUE(list) << list.error().message();
  // Folders come before files, and notes.txt and the ~$ lock file are left out. "only text" is
  // still listed although nothing in it would be.
  EXPECT_EQ(paths(*list), (std::vector<std::string>{"only text/", "子 夹/", "A.mindmap", "b 图.excalidraw"}));
  // Slashes around the folder argument are accepted, and the path that comes back is relative to
  // the vault root without a leading slash.
  EXPECT_EQ(paths(*v->List("/子 夹/")), (std::vector<std::string>{"子 夹/c #1.excalidraw"}));
  EXPECT_TRUE(v->List("only text")->empty());
  auto missing = v->List("nowhere");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(webdav::ErrNotFound));

  auto tree = v->Tree();
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(tree->name, "Vault");
  ASSERT_EQ(tree->children.size(), 4u);
  EXPECT_EQ(tree->children[0].path, "only text");
  EXPECT_TRUE(tree->children[0].children.empty());
  EXPECT_EQ(tree->children[1].children.at(0).path, "子 夹/c #1.excalidraw");
  // The tree has the order of the listing, so index 3 is "b 图.excalidraw"; its size is the byte
  // length of the stored file.
  EXPECT_EQ(tree->children[3].size, static_cast<int64_t>(Scene("b").size()));
}

// The server's folder times tell a check for changes which folders to list
// again: what it finds is what a whole new tree finds.
TEST_P(RemoteVaultTest, AQuickTreeSeesWhatChanged) {
  server_->PutFile("Vault/a/1.excalidraw", Scene("1"));
  server_->PutFile("Vault/c/d/3.excalidraw", Scene("3"));
  auto v = open();
  ASSERT_TRUE(v);
  // A full tree is read before the first change, so that each quick tree below follows an earlier
  // look at the vault.
  ASSERT_TRUE(v->Tree());
  // The cases build on each other: a file added to a known folder, a file removed two levels down,
  // and a file that brings a new folder with it.
  const std::function<void()> changes[] = {
      [&] { server_->PutFile("Vault/a/2.excalidraw", Scene("2")); },
      [&] { server_->Remove("Vault/c/d/3.excalidraw"); },
      [&] { server_->PutFile("Vault/c/d/e/4.excalidraw", Scene("4")); },
  };
  for (const auto& change : changes) {
    // Folder times are whole seconds on some servers.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    change();
    auto quick = v->QuickTree();
    ASSERT_TRUE(quick) << quick.error().message();
    // The quick tree is taken before the full one, which gives the expected value. Comparing the
    // JSON covers the nested folders too.
    EXPECT_EQ(ToJson(*quick), ToJson(v->Tree().value()));
  }
}

TEST_P(RemoteVaultTest, Creating) {
  server_->PutFile("Vault/notes/.keep", "");
  auto v = open();
  ASSERT_TRUE(v);
  // The name is trimmed and given its extension, and the slash after the folder is dropped:
  // "notes/" and "  Plan " give notes/Plan.excalidraw.
  EXPECT_EQ(v->CreateDrawing("notes/", "  Plan ").value(), "notes/Plan.excalidraw");
  EXPECT_EQ(server_->ReadFile("Vault/notes/Plan.excalidraw"),
            R"({"type":"excalidraw","version":2,"elements":[],"appState":{},"files":{}})");
  // The extension is recognised in capitals and kept as typed, so no second one is added.
  EXPECT_EQ(v->CreateDrawing("", "Plan.EXCALIDRAW").value(), "Plan.EXCALIDRAW");
  // The clash is found after the extension is added: "Plan" meets the Plan.excalidraw made above.
  EXPECT_TRUE(v->CreateDrawing("notes", "Plan").error().Is(ErrNameTaken));
  EXPECT_EQ(v->CreateDrawing("", "   ").error().message(), "画作名称不能为空");
  // The reserved name is caught even with an extension behind it, and the message shows the
  // completed name.
  EXPECT_EQ(v->CreateDrawing("", "con").error().message(), "name \"con.excalidraw\" is reserved on Windows");
  EXPECT_EQ(v->CreateMindMap("", "Ideas").value(), "Ideas.mindmap");
  EXPECT_EQ(v->CreateMindMap("", "Ideas.SMM").value(), "Ideas.SMM");
  // Pins the new mind map by its length alone, so an edit to the initial content that changes its
  // size has to change this number.
  EXPECT_EQ(server_->ReadFile("Vault/Ideas.mindmap").size(), 127u);
  EXPECT_EQ(v->CreateMindMap("", "").error().message(), "思维导图名称不能为空");
  EXPECT_EQ(v->CreateFolder("notes", "子 文件夹").value(), "notes/子 文件夹");
  EXPECT_TRUE(v->CreateFolder("notes", "子 文件夹").error().Is(ErrNameTaken));
  // A new file is readable at once, from the copy kept when it was written.
  auto read = v->Read("notes/Plan.excalidraw");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fingerprint, fingerprint(server_->ReadFile("Vault/notes/Plan.excalidraw")));
}

TEST_P(RemoteVaultTest, Importing) {
  server_->PutFile("Vault/in/Plan.excalidraw", Scene("1"));
  server_->PutFile("Vault/in/Plan (1).excalidraw", Scene("2"));
  server_->PutFile("Vault/file.excalidraw", Scene("f"));
  auto v = open();
  ASSERT_TRUE(v);
  // The import starts with the three bytes of a UTF-8 byte order mark, which must not reach the
  // stored file.
  auto imported = v->ImportDrawing("/in/", "Plan.excalidraw", "\xEF\xBB\xBF" + Scene("new"));
  ASSERT_TRUE(imported) << imported.error().message();
  // Plan.excalidraw and Plan (1).excalidraw are taken, so the import gets the next number, 2,
  // instead of failing with ErrNameTaken as creating does.
  EXPECT_EQ(*imported, "in/Plan (2).excalidraw");
  EXPECT_EQ(server_->ReadFile("Vault/in/Plan (2).excalidraw"), Scene("new"));
  // Importing does not make a missing target folder.
  EXPECT_TRUE(v->ImportDrawing("missing", "x", Scene("x")).error().Is(webdav::ErrNotFound));
  EXPECT_EQ(v->ImportDrawing("file.excalidraw", "x", Scene("x")).error().message(),
            "\"file.excalidraw\" 不是文件夹");
}

TEST_P(RemoteVaultTest, RenamingAndMoving) {
  server_->PutFile("Vault/a/b.excalidraw", Scene("b"));
  server_->PutFile("Vault/a/c.excalidraw", Scene("c"));
  server_->PutFile("Vault/ab/.keep", "");
  auto v = open();
  ASSERT_TRUE(v);
  auto read = v->Read("a/b.excalidraw");
  ASSERT_TRUE(read);
  // Changing only the case of a name must not count as a clash with the item itself.
  EXPECT_EQ(v->Rename("a/b.excalidraw", "B.excalidraw").value(), "a/B.excalidraw");
  EXPECT_EQ(server_->ReadFile("Vault/a/B.excalidraw"), Scene("b"));
  EXPECT_FALSE(server_->Exists("Vault/a/b.excalidraw"));
  // Renaming to the present name succeeds and gives back the same path.
  EXPECT_EQ(v->Rename("a/B.excalidraw", "B.excalidraw").value(), "a/B.excalidraw");
  EXPECT_TRUE(v->Rename("a/B.excalidraw", "c.excalidraw").error().Is(ErrNameTaken));
  // Four spellings of the root; "a/.." shows that the path is resolved before it is compared.
  for (const char* root : {"", "/", ".", "a/.."}) {
    EXPECT_EQ(v->Rename(root, "x").error().message(), "cannot rename the vault root") << root;
    EXPECT_EQ(v->Move(root, "ab").error().message(), "cannot move the vault root") << root;
  }

  // There is no folder a/b, yet the error names the move into itself and not a missing target.
  EXPECT_EQ(v->Move("a", "a/b").error().message(), "cannot move \"a\" into itself");
  // Moving an item to the folder it is already in succeeds and changes nothing.
  EXPECT_EQ(v->Move("a/c.excalidraw", "a").value(), "a/c.excalidraw");
  EXPECT_EQ(v->Move("ab", "a").value(), "a/ab");
  // A pending draft below a moved folder moves with it.
  ASSERT_TRUE(v->writeLocalDraft("a/c.excalidraw", Scene("draft"), read->fingerprint));
  EXPECT_EQ(v->Rename("a", "renamed").value(), "renamed");
  EXPECT_TRUE(server_->Exists("Vault/renamed/ab"));
  // The draft must no longer answer to the old path, which has no file behind it after the rename.
  EXPECT_FALSE(v->getLocalDraft("a/c.excalidraw"));
  EXPECT_EQ(v->getLocalDraft("renamed/c.excalidraw")->data, Scene("draft"));
  EXPECT_EQ(v->Read("renamed/B.excalidraw")->data, Scene("b"));
}

}  // namespace
}  // namespace vellumix::vault
