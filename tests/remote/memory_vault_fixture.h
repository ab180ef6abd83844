// A remote vault on the in-memory WebDAV server behind a scripted server:
// the folder "/Vault" with the metadata folders an opening expects and one
// drawing, "a.excalidraw".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "dav/memory_dav.h"
#include "remote/remote_fixture.h"
#include "support/temp_dir.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

class MemoryVaultTest : public ::testing::Test {
 protected:
  // first: the marker of a.excalidraw's first version.
  explicit MemoryVaultTest(std::string_view first) {
    dav_.MakeFolder("/Vault/.vellumix/trash");
    dav_.MakeFolder("/Vault/.vellumix/libraries");
    dav_.PutFile("/Vault/a.excalidraw", Scene(first));
  }

  std::shared_ptr<WebDAVVault> OpenRemote() {
    auto v = OpenWebDAV({.endpoint = server_.url(), .user = "u", .password = "p", .path = "/Vault",
                         .cache_dir = cache_.path()});
    EXPECT_TRUE(v) << (v ? "" : v.error().message());
    return v ? std::static_pointer_cast<WebDAVVault>(*v) : nullptr;
  }

  // The server goes first, its threads joined before anything they use.
  testing::MemoryDav dav_;
  testing::TempDir cache_;
  testing::HttpScriptServer server_{dav_.Handler()};
};

}  // namespace vellumix::vault
