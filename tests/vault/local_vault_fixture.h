// A fresh local vault in a temporary folder for each test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "support/scenes.h"
#include "support/temp_dir.h"
#include "vault/errors.h"
#include "vault/local_vault.h"
#include "vault/open.h"

namespace vellumix::vault {

class LocalVaultTest : public ::testing::Test {
 protected:
  LocalVaultTest() : vault_(Open(dir_.path()).value()) {}

  Vault& v() { return *vault_; }
  LocalVault& local() { return static_cast<LocalVault&>(*vault_); }

  testing::TempDir dir_;
  std::shared_ptr<Vault> vault_;
};

using testing::kScene;
using testing::SceneWith;

}  // namespace vellumix::vault
