/*
 * Covers App's operations on drawings over a FakeVault: how vault errors become save states, and
 * how the remembered last file follows what happens to drawings. Tests make a change through App,
 * then compare the returned value with config.json and with the files in the vault folder.
 * FailNext makes one coming vault call fail, so a test sets it right before the call it is meant
 * for.
 */
#include "app/app_fixture.h"
#include "app/errors.h"
#include "support/log_capture.h"
#include "vault/errors.h"

namespace vellumix::testing {
namespace {

using DrawingOpsTest = AppTest;

TEST_F(DrawingOpsTest, EveryVaultOperationNeedsAnOpenVault) {
  app::App& app = Start();
  std::vector<Error> errors;
  // Takes results of different types and keeps just the error. A call that wrongly succeeds is
  // stored as "no error", so the comparison below fails for it instead of passing unseen.
  auto collect = [&](const auto& r) { errors.push_back(r ? Error("no error") : r.error()); };
  collect(app.List(""));
  collect(app.Tree());
  collect(app.Read("a.excalidraw"));
  collect(app.Save("a.excalidraw", "{}", ""));
  collect(app.ForceSave("a.excalidraw", "{}"));
  collect(app.CreateDrawing("", "a"));
  collect(app.Rename("a", "b"));
  collect(app.Trash("a"));
  collect(app.EmptyTrash());
  collect(app.GetActiveLibrary());
  collect(app.ImportDrawingsDialog(""));
  collect(app.RevealVault());
  for (const auto& e : errors) EXPECT_EQ(e.message(), "还没有打开资料库");
  EXPECT_TRUE(shell_->Dialogs().empty()) << "no dialog without a vault";
}

TEST_F(DrawingOpsTest, SaveOutcomes) {
  app::App& app = StartWithVault();
  // The empty third argument says that the file is expected to be new.
  auto first = app.Save("a.excalidraw", "{\"v\":1}", "");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->state, "saved");
  EXPECT_EQ(first->fingerprint, "fp:{\"v\":1}");

  // The disk holds "fp:{"v":1}" in both cases. "fp:old" does not match it, and "" claims that
  // there is no file yet; both are "stale", with different texts.
  struct Case {
    const char* name;
    std::string expected;
    const char* state;
    const char* error;
  } cases[] = {
      {"changed elsewhere", "fp:old", "stale", "检测到外部修改，本次未覆盖。"},
      {"new file over an existing one", "", "stale", "存在同名文件，本次未覆盖。"},
  };
  for (const auto& c : cases) {
    auto r = app.Save("a.excalidraw", "{\"v\":2}", c.expected);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->state, c.state) << c.name;
    EXPECT_EQ(r->error, c.error) << c.name;
    // No fingerprint comes back from a refused save, so the page cannot take it for the version
    // now on disk.
    EXPECT_EQ(r->fingerprint, "") << c.name;
  }
  // An error that is neither a changed file nor a taken name gives "failed" with the vault's own
  // text, and Save itself still returns a value.
  vault_->FailNext("Save", Error("unsupported file kind \".txt\""));
  auto failed = app.Save("a.txt", "x", "");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->state, "failed");
  EXPECT_EQ(failed->error, "unsupported file kind \".txt\"");
  // After three refused saves the first content is untouched.
  EXPECT_EQ(dir_.Read("stick/Notes/a.excalidraw"), "{\"v\":1}");
}

TEST_F(DrawingOpsTest, ForceSaveKeepsTheConflictCopyEvenWhenItFails) {
  app::App& app = StartWithVault();
  // The fake hands out this name on each ForceSave, before it decides whether to fail.
  vault_->SetConflict("a (conflict).excalidraw");
  auto saved = app.ForceSave("a.excalidraw", "{}");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state, "saved");
  EXPECT_EQ(saved->conflict, "a (conflict).excalidraw");
  EXPECT_EQ(saved->fingerprint, "fp:{}");

  // A changed file is no reason for "stale" here: every failure is "failed",
  // and the page still learns where the disk version was kept.
  vault_->FailNext("ForceSave", Errorf("write: %w", vault::ErrFileChanged));
  auto failed = app.ForceSave("a.excalidraw", "{}");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->state, "failed");
  EXPECT_EQ(failed->error, "write: the file changed on disk");
  EXPECT_EQ(failed->conflict, "a (conflict).excalidraw");
  EXPECT_EQ(failed->fingerprint, "");
}

TEST_F(DrawingOpsTest, LastFileFollowsReadsCreationsRenamesMovesAndTrash) {
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateFolder("", "notes"));
  auto created = app.CreateDrawing("notes", "a");
  ASSERT_TRUE(created);
  EXPECT_EQ(LastFileOnDisk(), "notes/a.excalidraw");

  // "note" is a textual prefix of "notes/a.excalidraw" but not its parent folder, so renaming it
  // must leave the last file alone. The same goes for trashing "notes2" below.
  ASSERT_TRUE(app.CreateFolder("", "note"));
  ASSERT_TRUE(app.Rename("note", "other")) << "a prefix without the slash";
  EXPECT_EQ(LastFileOnDisk(), "notes/a.excalidraw");
  ASSERT_TRUE(app.CreateFolder("", "notes2"));
  ASSERT_TRUE(app.Trash("notes2"));
  EXPECT_EQ(LastFileOnDisk(), "notes/a.excalidraw");

  // Renaming a parent folder rewrites the front of the remembered path: "notes/a.excalidraw"
  // becomes "ideas/a.excalidraw".
  ASSERT_TRUE(app.Rename("notes", "ideas"));
  EXPECT_EQ(LastFileOnDisk(), "ideas/a.excalidraw");
  ASSERT_TRUE(app.CreateFolder("", "archive"));
  ASSERT_TRUE(app.Move("ideas/a.excalidraw", "archive"));
  EXPECT_EQ(LastFileOnDisk(), "archive/a.excalidraw");
  // The value in memory has to agree with the one on disk.
  EXPECT_EQ(app.State().last_file, "archive/a.excalidraw");

  ASSERT_TRUE(app.CreateMindMap("", "m"));
  EXPECT_EQ(LastFileOnDisk(), "m.mindmap");
  ASSERT_TRUE(app.Read("archive/a.excalidraw"));
  EXPECT_EQ(LastFileOnDisk(), "archive/a.excalidraw");
  ASSERT_TRUE(app.ImportDrawing("", "i.excalidraw", "{}"));
  EXPECT_EQ(LastFileOnDisk(), "i.excalidraw");

  EXPECT_FALSE(app.Read("missing.excalidraw"));
  EXPECT_EQ(LastFileOnDisk(), "i.excalidraw") << "a failed read changes nothing";

  ASSERT_TRUE(app.Trash("i.excalidraw"));
  // Trashing the last file removes the key from the config; it is not left there as an empty
  // string.
  EXPECT_EQ(Config().contains("lastFile"), false);
}

TEST_F(DrawingOpsTest, LastFileCannotBeWrittenIsLoggedAndTheOperationStillSucceeds) {
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateDrawing("", "keep"));
  // With the data folder gone, config.json cannot be written (also as root).
  ASSERT_TRUE(fs::RemoveAll(loc_.data_dir));
  // The rows depend on their order. Read makes keep.excalidraw the last file again, so the rename
  // has a path to update, and the trash then works on the renamed k.excalidraw.
  struct Case {
    std::function<bool()> op;
    const char* line;
  } cases[] = {
      {[&] { return app.CreateDrawing("", "n").has_value(); }, "cannot remember the new drawing: "},
      {[&] { return app.CreateMindMap("", "m").has_value(); }, "cannot remember the new mind map: "},
      {[&] { return app.ImportDrawing("", "i.excalidraw", "{}").has_value(); },
       "cannot remember the imported drawing: "},
      {[&] { return app.Read("keep.excalidraw").has_value(); }, "cannot remember the last drawing: "},
      {[&] { return app.Rename("keep.excalidraw", "k.excalidraw").has_value(); },
       "cannot remember the renamed drawing: "},
      {[&] { return app.Trash("k.excalidraw").has_value(); }, "cannot update config after trash: "},
  };
  for (const auto& c : cases) {
    // A new capture per row, so a line logged by an earlier operation cannot satisfy this check.
    LogCapture log;
    EXPECT_TRUE(c.op()) << c.line;
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
  }
  // cfg kept the change: the next successful write stores it.
  ASSERT_TRUE(fs::MkdirAll(loc_.data_dir, 0755));
  // n.excalidraw was created by the first row, while the config could not be written. Reading it
  // is the first write with the folder back.
  ASSERT_TRUE(app.Read("n.excalidraw"));
  EXPECT_EQ(LastFileOnDisk(), "n.excalidraw");
}

TEST_F(DrawingOpsTest, VaultErrorsPassThroughAndLeaveTheLastFileAlone) {
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateDrawing("", "a"));
  // The error is wrapped with %w, so Is still finds ErrNameTaken beneath the added text.
  vault_->FailNext("Rename", Errorf("rename: %w", vault::ErrNameTaken));
  auto r = app.Rename("a.excalidraw", "b");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), vault::ErrNameTaken));
  vault_->FailNext("Trash", Error("trash failed"));
  EXPECT_EQ(app.Trash("a.excalidraw").error().message(), "trash failed");
  // Neither the failed rename nor the failed trash may move or clear the last file.
  EXPECT_EQ(LastFileOnDisk(), "a.excalidraw");
}

}  // namespace
}  // namespace vellumix::testing
