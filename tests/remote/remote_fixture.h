// A remote vault on a real WebDAV server started for the test, with its
// cache folder in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dav/dav_server.h"
#include "support/scenes.h"
#include "support/wait.h"
#include "support/temp_dir.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

using testing::Scene;
using testing::WaitFor;

class RemoteVaultTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server_ = GetParam() == "apache" ? testing::StartApache() : testing::StartRclone();
    server_->PutFile("Vault/.keep", "");
  }

  WebDAVConfig config(std::string path = "/Vault") const {
    return {.endpoint = server_->url(), .user = server_->user(), .password = server_->password(),
            .path = std::move(path), .cache_dir = cache_.path()};
  }

  std::shared_ptr<WebDAVVault> open(const RemoteTimeouts& t = {}) {
    auto v = OpenWebDAV(config(), t);
    EXPECT_TRUE(v) << (v ? "" : v.error().message());
    if (!v) return nullptr;
    return std::static_pointer_cast<WebDAVVault>(*v);
  }

  // Requests the server saw since the last call ("METHOD /path"), Apache only.
  std::vector<std::string> newRequests() {
    // The server logs a request just after answering it: wait until the log
    // has settled.
    auto all = server_->Requests();
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      auto again = server_->Requests();
      if (again.size() == all.size()) break;
      all = std::move(again);
    }
    std::vector<std::string> out(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return out;
  }
  bool apache() const { return GetParam() == "apache"; }

  std::unique_ptr<testing::DavServer> server_;
  testing::TempDir cache_;
  size_t seen_ = 0;
};

}  // namespace vellumix::vault
