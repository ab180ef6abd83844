// Recent vaults and the stored vault that did not open: what the chooser
// lists, reopens (with the file last open there) and retries.
#include <atomic>

#include "app/app_fixture.h"
#include "dav/memory_dav.h"
#include "portable/password_store.h"
#include "support/log_capture.h"

namespace vellumix::testing {
namespace {

using RecentVaultsTest = AppTest;

std::vector<std::string> Names(const std::vector<app::RecentVaultView>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.name + (v.current ? "*" : ""));
  return out;
}

TEST_F(RecentVaultsTest, SwitchingVaultsKeepsEachOnesLastFileAndTheListSurvivesARestart) {
  const std::string other = dir_ / "elsewhere/Sketches";
  ASSERT_TRUE(fs::MkdirAll(other, 0755));
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.CreateDrawing("", "plan"));
  ASSERT_TRUE(app.OpenVaultAt(other));
  ASSERT_TRUE(app.CreateDrawing("", "sketch"));

  auto list = app.RecentVaults();
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Sketches*", "Notes"}));
  EXPECT_EQ(list[0].location, other);
  EXPECT_EQ(list[0].last_file, "sketch.excalidraw");
  EXPECT_FALSE(list[1].is_remote);
  EXPECT_EQ(list[1].location, vault_dir());

  // Back to the first one: it opens on its own last file.
  auto back = app.OpenRecentVault(list[1].id);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->vault, vault_dir());
  EXPECT_EQ(back->last_file, "plan.excalidraw");
  EXPECT_EQ(LastFileOnDisk(), "plan.excalidraw");

  // The list lives beside config.json, not in a vault, and comes back.
  EXPECT_TRUE(dir_.Exists("stick/Vellumix/userdata/recent.json"));
  EXPECT_FALSE(dir_.Exists("stick/Notes/.vellumix/recent.json"));
  EXPECT_EQ(Names(Start().RecentVaults()), (std::vector<std::string>{"Notes*", "Sketches"}));

  // Forgetting one leaves the other; an unknown id is refused.
  ASSERT_TRUE(app_->ForgetRecentVault(list[0].id));
  EXPECT_EQ(Names(app_->RecentVaults()), (std::vector<std::string>{"Notes*"}));
  EXPECT_EQ(Start().RecentVaults().size(), 1u);
  auto gone = app_->OpenRecentVault(list[0].id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "这个资料库已不在最近使用的列表中");
}

// A recent local vault whose folder is gone (the stick is out) stays listed
// and says so when opened.
TEST_F(RecentVaultsTest, AMissingFolderFailsToOpenAndStaysListed) {
  const std::string other = dir_ / "elsewhere/Sketches";
  ASSERT_TRUE(fs::MkdirAll(other, 0755));
  app::App& app = StartWithVault();
  ASSERT_TRUE(app.OpenVaultAt(other));
  ASSERT_TRUE(fs::RemoveAll(vault_dir()));
  auto r = app.OpenRecentVault(app.RecentVaults()[1].id);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("vault not found at ")) << r.error().message();
  EXPECT_EQ(app.State().vault, other);
  EXPECT_EQ(app.RecentVaults().size(), 2u);
}

// The stored server's answers: none (network), a refused login, then the
// server as it should be. The state names the vault and the kind of failure
// without changing its message; a retry opens it once it can.
TEST_F(RecentVaultsTest, StoredServerThatFailsIsToldApartAndRetried) {
  MemoryDav dav;
  dav.MakeFolder("/Team/.vellumix");
  enum class Mode { kDown, kRefuse, kUp };
  std::atomic<Mode> mode{Mode::kDown};
  dav.SetHook([&](const HttpExchange&) -> std::optional<HttpReply> {
    switch (mode.load()) {
      case Mode::kDown: {
        HttpReply drop;
        drop.fault = HttpReply::Fault::kDrop;
        return drop;
      }
      case Mode::kRefuse:
        return HttpReply::Status(401).With("WWW-Authenticate", "Basic realm=\"dav\"");
      case Mode::kUp:
        return std::nullopt;
    }
    return std::nullopt;
  });
  HttpScriptServer server(dav.Handler());
  WriteConfig(R"({"schemaVersion":1,"remoteType":"webdav","lastFile":"a.excalidraw","webdav":{"endpoint":")" +
              server.url() + R"(/","user":"u","password":"","path":"/Team"}})");
  portable::StorePassword(server.url() + "/", "u", "secret");

  struct Case {
    Mode mode;
    std::string kind;
  } cases[] = {{Mode::kDown, "network"}, {Mode::kRefuse, "login"}};
  for (const auto& c : cases) {
    mode = c.mode;
    LogCapture log;
    app::State s = Start().State();
    EXPECT_EQ(s.vault, "") << c.kind;
    EXPECT_EQ(s.error, "远程资料库连接失败，请检查网络或重新配置连接。");
    EXPECT_EQ(s.error_kind, c.kind);
    EXPECT_FALSE(s.error_detail.empty());
    EXPECT_EQ(s.error_detail.find("secret"), std::string::npos);
    auto list = app_->RecentVaults();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(s.failed_vault, list[0].id);
    EXPECT_EQ(list[0].name, "Team");
    EXPECT_EQ(list[0].server, server.url());
    EXPECT_EQ(list[0].location, server.url() + "/Team");
    EXPECT_FALSE(list[0].current);
    // The form is filled from the stored settings, the password from the
    // credential store.
    auto settings = app_->RecentVaultSettings(s.failed_vault);
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (portable::WebDAVConfig{.endpoint = server.url() + "/", .user = "u", .password = "secret", .path = "/Team"}));
    EXPECT_EQ(app_->ReopenStoredVault().error_kind, c.kind) << "still failing";
  }
  EXPECT_EQ(Json::parse(dir_.Read("stick/Vellumix/userdata/config.json")).value("lastFile", ""), "a.excalidraw")
      << "failures change no stored setting";

  mode = Mode::kUp;
  app::State s = app_->ReopenStoredVault();
  EXPECT_TRUE(s.is_remote);
  EXPECT_NE(s.vault, "");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.error_kind, "");
  EXPECT_EQ(s.last_file, "a.excalidraw");
  EXPECT_TRUE(app_->RecentVaults()[0].current);
}

}  // namespace
}  // namespace vellumix::testing
