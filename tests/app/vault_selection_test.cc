/*
 * Checks how the app opens, creates, stores and restores its vault, and what its state reports
 * when that fails. The AppTest fixture supplies the app, a temporary folder tree and a headless
 * shell; the tests compare the returned state with config.json, the captured log or the shell's
 * record of dialogs and revealed folders. A restart is another Start() over the same folders, so
 * what a test expects after it must have reached the disk.
 */
#include "app/app_fixture.h"
#include "support/log_capture.h"

namespace vellumix::testing {
namespace {

using VaultSelectionTest = AppTest;

TEST_F(VaultSelectionTest, StateWithoutConfig) {
  app::App& app = Start();
  app::State s = app.State();
  EXPECT_EQ(s.version, "v1.0.10");
  EXPECT_EQ(s.vault, "");
  EXPECT_FALSE(s.portable);
  EXPECT_EQ(s.error, "");
  EXPECT_FALSE(app.HasVault());
  EXPECT_FALSE(dir_.Exists("stick/Vellumix/userdata/config.json")) << "nothing written before a save";
}

TEST_F(VaultSelectionTest, OpenVaultAtStoresARelativeLocationAndKeepsTheLastFile) {
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateDrawing("", "a"));
  // Starts smaller than the size expected below, so that the size can only come from opening the
  // vault.
  auto win = std::make_shared<app::HeadlessWindow>(shell_, app::WindowSettings{.width = 720, .height = 470});
  app.SetWindow(win);
  auto reopened = app.OpenVaultAt(vault_dir());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->vault, vault_dir());
  EXPECT_EQ(reopened->last_file, "a.excalidraw");
  EXPECT_TRUE(reopened->portable);
  // The location counts from stick/Vellumix, not from the userdata folder that holds config.json:
  // stick/Notes becomes "../Notes", while a vault made inside stick/Vellumix is stored as plain
  // "notes".
  EXPECT_EQ(ConfigText(),
            "{\n  \"schemaVersion\": 1,\n  \"vaultRel\": \"../Notes\",\n  \"lastFile\": \"a.excalidraw\"\n}");
  // Lets window work queued by the opening finish before the state is read.
  shell_->Drain();
  app::WindowState w = win->State();
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_TRUE(w.centred);

  // The next start finds it again, relative to wherever the stick is now.
  app_.reset();
  EXPECT_TRUE(Start().HasVault());
}

TEST_F(VaultSelectionTest, FailedOpeningKeepsThePreviousVaultAndConfig) {
  app::App& app = StartWithVault();
  std::string before = ConfigText();
  EXPECT_FALSE(app.OpenVaultAt(dir_ / "nowhere"));
  EXPECT_EQ(app.State().vault, vault_dir());
  // The refused folder must reach neither the open state nor the disk, or the next start would
  // look for a vault that never opened.
  EXPECT_EQ(ConfigText(), before);
}

TEST_F(VaultSelectionTest, StoredVaultThatIsGone) {
  struct Case {
    const char* config;
    // True for a stored relative location even though the vault did not open.
    bool portable;
    // Empty for the absolute path: that failure shows in the log but not in the state.
    const char* error;
    // Stops where the temporary path or the system's reason would follow, since those vary.
    const char* log;
  } cases[] = {
      {R"({"schemaVersion":1,"vaultRel":"../Gone","lastFile":"a.excalidraw"})", true,
       "未找到上次使用的资料库，请确认存储设备已连接或重新选择。", "stored vault is unavailable: vault not found at "},
      {R"({"vaultAbs":"/nonexistent/Gone"})", false, "", "stored vault is unavailable: vault not found at /nonexistent/Gone: "},
      {R"({"remoteType":"webdav","webdav":{"endpoint":"http://127.0.0.1:1","user":"u","password":"","path":"/v"}})",
       false, "远程资料库连接失败，请检查网络或重新配置连接。", "cannot connect to stored WebDAV vault (/v): "},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    // Must exist before Start(), which is what logs the failure.
    LogCapture log;
    app::App& app = Start();
    app::State s = app.State();
    EXPECT_EQ(s.vault, "") << c.config;
    EXPECT_EQ(s.portable, c.portable) << c.config;
    EXPECT_EQ(s.error, c.error) << c.config;
    EXPECT_TRUE(log.Has(c.log)) << log.Text();
    EXPECT_EQ(ConfigText(), c.config) << "the stored choice survives";
  }
}

TEST_F(VaultSelectionTest, StateDropsALastFileThatNoLongerExists) {
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateDrawing("", "a"));
  ASSERT_TRUE(fs::Remove(vault_dir() + "/a.excalidraw"));
  EXPECT_EQ(app.State().last_file, "");
  // The name is left out of the answer, not erased from the config, so reading the state changes
  // no stored setting.
  EXPECT_EQ(LastFileOnDisk(), "a.excalidraw");
}

TEST_F(VaultSelectionTest, NewVaultNames) {
  app::App& app = Start();
  // A plain file is enough to take the name; NewVault must not need a folder there to refuse.
  dir_.Write("stick/Vellumix/taken", "");
  struct Case {
    std::string name;
    std::string error;  // empty: made
  } cases[] = {
      {"", "请输入资料库名称"},
      {"  \t", "请输入资料库名称"},
      {"a/b", "名称 \"a/b\" 含有不能用于文件夹的字符"},
      {"x:y", "名称 \"x:y\" 含有不能用于文件夹的字符"},
      {" . ", "名称 \".\" 含有不能用于文件夹的字符"},
      {"..", "名称 \"..\" 含有不能用于文件夹的字符"},
      {"taken", (dir_ / "stick/Vellumix/taken") + " 已存在，请更改名称或直接打开"},
      {"  notes  ", ""},
  };
  for (const auto& c : cases) {
    // An empty parent stands for stick/Vellumix. The name is trimmed before it is checked: "
    // notes  " makes notes, "  \t" counts as empty and " . " is refused as ".".
    auto r = app.NewVault("", c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->vault, dir_ / "stick/Vellumix/notes");
      EXPECT_EQ(Config().value("vaultRel", ""), "notes");
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
  EXPECT_EQ(dir_.Read("stick/Vellumix/taken"), "") << "an existing entry is left alone";
}

TEST_F(VaultSelectionTest, DialogsAndReveal) {
  app::App& app = Start();
  // With no answer queued, the dialog counts as cancelled. That is a success with an empty vault,
  // not an error, and it writes no config.
  auto cancelled = app.ChooseVault();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->vault, "");
  EXPECT_FALSE(dir_.Exists("stick/Vellumix/userdata/config.json"));

  shell_->QueueDialog({vault_dir()});
  auto chosen = app.ChooseVault();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->vault, vault_dir());

  EXPECT_EQ(app.ChooseVaultParent("").value(), "");
  shell_->QueueDialog({"/somewhere"});
  EXPECT_EQ(app.ChooseVaultParent("/start").value(), "/somewhere");
  EXPECT_EQ(app.DefaultVaultParent(), loc_.exe_dir);

  auto dialogs = shell_->Dialogs();
  // Two from ChooseVault (0 and 1), then two from ChooseVaultParent (2 and 3). Cancelled dialogs
  // are recorded too.
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].kind, app::DialogKind::kOpenFolder);
  EXPECT_EQ(dialogs[0].title, "选择资料库文件夹");
  EXPECT_EQ(dialogs[0].button, "选择");
  EXPECT_EQ(dialogs[0].start, "");
  EXPECT_EQ(dialogs[2].title, "选择新资料库的保存位置");
  // ChooseVaultParent was given an empty start here and fell back to the program's folder.
  EXPECT_EQ(dialogs[2].start, loc_.exe_dir);
  EXPECT_EQ(dialogs[3].start, "/start");

  ASSERT_TRUE(app.RevealVault());
  ASSERT_TRUE(app.RevealLibraries());
  EXPECT_EQ(shell_->Revealed(), (std::vector<std::string>{vault_dir(), vault_dir() + "/.vellumix/libraries"}));
}

// A remote vault's folders are paths on the server: nothing local opens,
// even where a local folder of that name exists.
TEST_F(VaultSelectionTest, RevealOpensNoFolderForARemoteVault) {
  // Set before the start, so that the vault opened there is the remote one.
  remote_ = true;
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.RevealVault());
  ASSERT_TRUE(app.RevealLibraries());
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(shell_->Revealed().empty()) << shell_->Revealed().front();
}

}  // namespace
}  // namespace vellumix::testing
