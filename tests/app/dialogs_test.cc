/*
 * Drives App's file dialogs through a scripted shell and checks what App does with the answer. A
 * test puts the picked paths in with QueueDialog before it makes the call; with nothing queued the
 * dialog counts as cancelled. The shell also records the dialogs it was asked for, so title,
 * button, filters and suggested name can be checked afterwards, even for a cancelled one. Results
 * are then compared with the files under the test folder and with the last file in config.json.
 */
#include "app/app_fixture.h"
#include "support/log_capture.h"

namespace vellumix::testing {
namespace {

using DialogsTest = AppTest;

// The call returns an error although two of the three files were imported: the message carries the
// count of successes together with the reason for the failure.
TEST_F(DialogsTest, ImportDrawingsReportsTheFirstFailureAfterImportingTheRest) {
  app::App& app = StartWithVault();
  dir_.Write("in/one.excalidraw", "{\"n\":1}");
  dir_.Write("in/three.json", "{\"n\":3}");
  // A folder in place of a file cannot be read, also by root.
  ASSERT_TRUE(fs::MkdirAll(dir_ / "in/two.excalidraw", 0755));

  // The unreadable entry sits between two good ones, so three.json can only arrive if the import
  // goes on after a failure.
  shell_->QueueDialog({dir_ / "in/one.excalidraw", dir_ / "in/two.excalidraw", dir_ / "in/three.json"});
  auto r = app.ImportDrawingsDialog("");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "已成功导入 2 个画作，但部分文件失败（读取文件 \"two.excalidraw\" 失败：" +
                (dir_ / "in/two.excalidraw") + " is not a regular file; refusing to read it）");
  EXPECT_EQ(dir_.Read("stick/Notes/three.json"), "{\"n\":3}");
  // The last file is the last one imported with success.
  EXPECT_EQ(LastFileOnDisk(), "three.json");

  auto d = shell_->Dialogs().at(0);
  EXPECT_EQ(d.kind, app::DialogKind::kOpenFiles);
  EXPECT_EQ(d.title, "导入 Excalidraw 画作");
  EXPECT_EQ(d.button, "导入");
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].name, "Excalidraw 画作 (*.excalidraw, *.json)");
  EXPECT_EQ(d.filters[0].extensions, (std::vector<std::string>{"excalidraw", "json"}));
}

TEST_F(DialogsTest, ImportDrawingsWhereEveryFileFailsOrTheUserCancels) {
  app::App& app = StartWithVault();
  dir_.Write("in/a.excalidraw", "{}");
  dir_.Write("stick/Notes/a.excalidraw", "{}");  // taken: the vault refuses it
  // Both picks fail, the first on the taken name and the second because it does not exist. Only
  // the first is reported, and with no successes the message has no count in front.
  shell_->QueueDialog({dir_ / "in/a.excalidraw", dir_ / "in/missing.excalidraw"});
  auto failed = app.ImportDrawingsDialog("");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "导入 \"a.excalidraw\" 失败：a file with that name already exists");

  // The queue is used up, so this dialog is cancelled: a success with an empty list, not an error.
  auto cancelled = app.ImportDrawingsDialog("");
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->empty());
  // No import succeeded, so config.json may not exist at all; Exists is asked first so that
  // Config() is not called without a file.
  EXPECT_FALSE(dir_.Exists("stick/Vellumix/userdata/config.json") && Config().contains("lastFile"));
}

TEST_F(DialogsTest, ImportLibraryPackage) {
  app::App& app = StartWithVault();
  auto cancelled = app.ImportLibraryPackageDialog();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->data, "");
  // A missing member would read as null and not equal "", so this shows that the page gets a whole
  // package record after a cancel too.
  EXPECT_EQ(ToJson(*cancelled)["package"]["filename"], "");

  dir_.Write("in/Stars.excalidrawlib", "{\"library\":[]}");
  shell_->QueueDialog({dir_ / "in/Stars.excalidrawlib"});
  auto r = app.ImportLibraryPackageDialog();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->package.filename, "Stars.excalidrawlib");
  EXPECT_EQ(r->data, "{\"library\":[]}");

  shell_->QueueDialog({dir_ / "in/none.excalidrawlib"});
  EXPECT_TRUE(app.ImportLibraryPackageDialog().error().message().starts_with("读取素材包失败：open "));
  // The file itself is readable here, so the failure comes from the vault's save and gets a
  // different prefix from the failed read above.
  vault_->FailNext("SaveLibraryPackage", Error("not a library"));
  shell_->QueueDialog({dir_ / "in/Stars.excalidrawlib"});
  EXPECT_EQ(app.ImportLibraryPackageDialog().error().message(), "保存素材包失败：not a library");

  // Entry 0 is the cancelled dialog from the start of the test.
  auto d = shell_->Dialogs().at(0);
  EXPECT_EQ(d.kind, app::DialogKind::kOpenFile);
  EXPECT_EQ(d.title, "导入 Excalidraw 素材包");
  EXPECT_EQ(d.button, "导入此素材包");
  EXPECT_EQ(d.filters.at(0).name, "Excalidraw 素材包 (*.excalidrawlib, *.json)");
}

TEST_F(DialogsTest, ExportSuggestsANameAndWorksWithoutAVault) {
  app::App& app = Start();
  // A name without a known extension gets .excalidrawlib, as "Stars" does. A known one is
  // recognised in any letter case and kept as typed, so "Stars.JSON" stays unchanged.
  struct Case {
    const char* given;
    const char* suggested;
  } cases[] = {
      {"", "library.excalidrawlib"},
      {"Stars", "Stars.excalidrawlib"},
      {"Stars.JSON", "Stars.JSON"},
      {"Stars.ExcalidrawLib", "Stars.ExcalidrawLib"},
  };
  for (const auto& c : cases) {
    auto r = app.ExportLibraryDialog("[]", c.given);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "") << "cancelled";
    EXPECT_EQ(shell_->Dialogs().back().start, c.suggested);
  }
  auto d = shell_->Dialogs().back();
  EXPECT_EQ(d.kind, app::DialogKind::kSave);
  EXPECT_EQ(d.title, "导出 Excalidraw 素材包");
  EXPECT_EQ(d.button, "导出素材包");
  ASSERT_EQ(d.filters.size(), 2u);
  EXPECT_EQ(d.filters[0].name, "Excalidraw 素材包 (*.excalidrawlib)");
  EXPECT_EQ(d.filters[1].name, "JSON 文件 (*.json)");
  EXPECT_EQ(d.filters[1].extensions, std::vector<std::string>{"json"});

  // The old text has 35 characters and the new one 7, so an export that overwrote without
  // truncating would leave a tail behind.
  dir_.Write("out/old.excalidrawlib", "an older export that is much longer");
  shell_->QueueDialog({dir_ / "out/old.excalidrawlib"});
  EXPECT_EQ(app.ExportLibraryDialog("{\"x\":1}", "x").value(), dir_ / "out/old.excalidrawlib");
  EXPECT_EQ(dir_.Read("out/old.excalidrawlib"), "{\"x\":1}");

  shell_->QueueDialog({dir_ / "no/such/folder/x.excalidrawlib"});
  EXPECT_TRUE(app.ExportLibraryDialog("[]", "x").error().message().starts_with("导出文件失败："));
}

TEST_F(DialogsTest, DownloadTargetComesOnlyFromTheSaveDialog) {
  app::App& app = Start();
  // Only the last part of a suggested path reaches the dialog: "../../etc/evil.svg" becomes
  // "evil.svg". The filter follows the extension, and a name without one gets no filter.
  const struct {
    const char* suggested;
    const char* shown;
    const char* filter;  // "" when none
  } cases[] = {
      {"plan.png", "plan.png", "png"},
      {"../../etc/evil.svg", "evil.svg", "svg"},
      {"", "download", ""},
      {"notes", "notes", ""},
  };
  for (const auto& c : cases) {
    auto r = app.ChooseDownloadTarget(c.suggested);
    ASSERT_TRUE(r) << c.suggested;
    EXPECT_EQ(*r, "") << "cancelled: " << c.suggested;
    auto d = shell_->Dialogs().back();
    EXPECT_EQ(d.kind, app::DialogKind::kSave);
    EXPECT_EQ(d.start, c.shown);
    if (*c.filter == '\0') {
      EXPECT_TRUE(d.filters.empty()) << c.suggested;
    } else {
      ASSERT_EQ(d.filters.size(), 1u) << c.suggested;
      EXPECT_EQ(d.filters[0].extensions, std::vector<std::string>{c.filter});
    }
  }
  shell_->QueueDialog({dir_ / "out/plan.png"});
  EXPECT_EQ(app.ChooseDownloadTarget("plan.png").value(), dir_ / "out/plan.png");
  EXPECT_FALSE(dir_.Exists("out/plan.png")) << "choosing writes nothing";
}

}  // namespace
}  // namespace vellumix::testing
