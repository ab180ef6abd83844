/*
 * Builds one snapshot of the application's state for the page. The whole of it is taken under mu_,
 * so the open vault, the configuration and the stored failure agree with each other. With no vault
 * open, the stored settings pick the message: a WebDAV vault is considered before a local folder,
 * and with neither set the error stays empty.
 */
#include "app/app.h"
#include "app/platform.h"
#include "base/fs.h"
#include "base/path.h"
#include "vault/webdav_offline.h"
#include "webdav/errors.h"

namespace vellumix::app {
namespace {

// A refused login is told apart from the rest, which the page treats as the
// server not being reached (the detail line says more).
std::string remoteFailureKind(const std::optional<Error>& failure) {
  if (failure && Is(*failure, webdav::ErrAuthDenied)) return "login";
  return "network";
}

}  // namespace

app::State App::State() {
  std::lock_guard lock(mu_);
  app::State s;
  s.version = std::string(kVersion);
  s.last_file = cfg_.last_file;
  s.portable = !cfg_.vault_rel.empty();
  if (vault_) {
    s.vault = vault_->Root();
    s.is_remote = vault_->IsRemote();
    if (s.is_remote) {
      s.remote_type = cfg_.remote_type;
      s.remote_url = s.vault;
      s.offline = offline_ && offline_->Offline();
    } else if (!s.last_file.empty() && !fs::Stat(path::Join(s.vault, s.last_file))) {
      // Only a local vault is checked for a last file that no longer exists.
      s.last_file.clear();
    }
  } else if (cfg_.remote_type == portable::kRemoteTypeWebDAV) {
    s.error = "远程资料库连接失败，请检查网络或重新配置连接。";
    s.error_kind = remoteFailureKind(stored_failure_);
    s.offline_copy = cfg_.webdav && vault::HasOfflineCopy(remoteVaultSettings(*cfg_.webdav));
  } else if (!cfg_.vault_rel.empty()) {
    s.error = "未找到上次使用的资料库，请确认存储设备已连接或重新选择。";
    s.error_kind = "missing";
  }
  if (!s.error.empty()) {
    if (stored_failure_) s.error_detail = stored_failure_->message();
    s.failed_vault = recent_.KeyOf(cfg_);
  }
  return s;
}

}  // namespace vellumix::app
