// An App on a fresh executable folder, with fake vaults opened from real
// folders and a headless shell.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "app/headless_shell.h"
#include "app/fake_vault.h"
#include "base/fs.h"
#include "base/json.h"
#include "portable/config.h"
#include "support/temp_dir.h"

namespace vellumix::testing {

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    loc_.exe_dir = dir_ / "stick/Vellumix";
    loc_.data_dir = dir_ / "stick/Vellumix/userdata";
    (void)fs::MkdirAll(loc_.data_dir, 0755);
    (void)fs::MkdirAll(vault_dir(), 0755);
  }

  std::string vault_dir() const { return dir_ / "stick/Notes"; }

  // Opens only existing folders, as fake vaults (remote ones when remote_
  // is set); remembers the last one.
  app::VaultOpener Opener() {
    return [this](const std::string& folder) -> Result<std::shared_ptr<vault::Vault>> {
      auto info = fs::Stat(folder);
      if (!info) return Fail(info.error());
      vault_ = std::make_shared<FakeVault>(fs::Abs(folder).value(), remote_);
      return vault_;
    };
  }

  // Starts App as at program start, with config.json as it is on disk.
  app::App& Start() {
    app_.reset();
    app_ = app::App::Start(shell_, loc_, Opener());
    return *app_;
  }

  // Starts App with a vault already open at vault_dir().
  app::App& StartWithVault() {
    Start();
    EXPECT_TRUE(app_->OpenVaultAt(vault_dir()));
    return *app_;
  }

  void WriteConfig(std::string_view text) const { dir_.Write("stick/Vellumix/userdata/config.json", text); }
  std::string ConfigText() const { return dir_.Read("stick/Vellumix/userdata/config.json"); }
  Json Config() const { return Json::parse(ConfigText()); }
  std::string LastFileOnDisk() const { return Config().value("lastFile", ""); }

  TempDir dir_;
  portable::App loc_;
  std::shared_ptr<app::HeadlessShell> shell_ = std::make_shared<app::HeadlessShell>();
  std::shared_ptr<FakeVault> vault_;
  bool remote_ = false;
  std::unique_ptr<app::App> app_;
};

}  // namespace vellumix::testing
