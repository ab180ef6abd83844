// A fresh local vault in a temporary folder for each test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "base/fs.h"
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

inline constexpr std::string_view kScene = R"({"type":"excalidraw","elements":[]})";

// A scene that carries a marker text, so versions can be told apart.
inline std::string SceneWith(std::string_view marker) {
  return std::string(R"({"type":"excalidraw","elements":[],"marker":")") + std::string(marker) +
         "\"}";
}

}  // namespace vellumix::vault
