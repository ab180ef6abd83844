// Setting up a remote vault from the page: testing the settings, browsing
// the server's folders, creating and opening a vault there.
#include <chrono>
#include <utility>

#include "app/app.h"
#include "base/deadline.h"
#include "base/format.h"
#include "base/log.h"
#include "base/path.h"
#include "base/unicode.h"
#include "vault/fingerprint.h"
#include "vault/history_vault.h"
#include "vault/layout.h"
#include "vault/webdav_offline.h"
#include "vault/webdav_vault.h"
#include "webdav/client.h"

namespace vellumix::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kTestLimit = 10s;
constexpr auto kListLimit = 15s;

Result<std::unique_ptr<webdav::Client>> clientFor(const portable::WebDAVConfig& s) {
  return webdav::NewClient({.endpoint = s.endpoint,
                            .user = s.user,
                            .password = s.password,
                            .insecure_skip_verify = s.insecure_skip_verify});
}

vault::WebDAVConfig vaultSettings(const portable::WebDAVConfig& s, std::string path,
                                  std::string cache_dir) {
  return {.endpoint = s.endpoint,
          .user = s.user,
          .password = s.password,
          .path = std::move(path),
          .insecure_skip_verify = s.insecure_skip_verify,
          .cache_dir = std::move(cache_dir)};
}

// Names a vault folder holds: its metadata folder or a drawing.
bool marksVault(std::string_view name) {
  constexpr std::string_view kExt = ".excalidraw";
  if (name == vault::kMetaDir) return true;
  if (name.size() < kExt.size()) return false;
  std::string tail(name.substr(name.size() - kExt.size()));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == kExt;
}

// NAS index folders ("@eaDir") and hidden names, the metadata folder among
// them, stay out of the browser: the listing's is_vault says what that
// folder would have told.
bool listedInBrowser(std::string_view name) { return !name.starts_with('@') && !name.starts_with('.'); }

using vault::cleanRemotePath;

// nginx leaves every name that begins with a dot out of a Depth 1 listing:
// a folder holding ".vellumix/" is listed by it as
//   <D:href>/F/</D:href>  (and nothing else)
// so a listing without the metadata folder asks for it by name.
bool hasMetaFolder(const webdav::Client& client, Deadline d, const std::string& folder) {
  auto meta = client.Stat(d, path::Join(folder, vault::kMetaDir) + "/");
  return meta && meta->is_dir;
}

}  // namespace

std::string App::webdavCacheDir(const std::string& endpoint, const std::string& vault_path) const {
  // The first 8 bytes of the digest, as 16 hexadecimal digits.
  std::string key = vault::fingerprint(endpoint + "/" + vault_path).substr(7, 16);
  return path::Join(loc_.data_dir, path::Join("cache/webdav", key));
}

Status App::TestWebDAV(const portable::WebDAVConfig& settings) {
  auto client = clientFor(settings);
  if (!client) return Fail(client.error());
  const Deadline d = Deadline::After(kTestLimit);
  if (auto st = (*client)->Ping(d); !st) return st;
  return (*client)->CheckLogin(d);
}

Result<WebDAVDirListResult> App::ListWebDAVDir(const portable::WebDAVConfig& settings,
                                               const std::string& dir) {
  auto client = clientFor(settings);
  if (!client) return Fail(client.error());
  const Deadline d = Deadline::After(kListLimit);
  WebDAVDirListResult r;
  r.current_path = cleanRemotePath(dir);
  auto children = (*client)->ReadDir(d, r.current_path);
  if (!children) return Fail(children.error());
  if (r.current_path != "/") r.parent_path = path::Dir(r.current_path);
  for (const auto& c : *children) {
    if (marksVault(c.name)) r.is_vault = true;
    if (!listedInBrowser(c.name)) continue;
    r.entries.push_back({.name = c.name,
                         .path = path::Join(r.current_path, c.name),
                         .is_dir = c.is_dir,
                         .size = c.size,
                         .mod_time = c.mod_time});
  }
  if (!r.is_vault) r.is_vault = hasMetaFolder(**client, d, r.current_path);
  return r;
}

Result<app::State> App::NewWebDAVVault(const portable::WebDAVConfig& settings,
                                       const std::string& name) {
  const std::string stored = path::Join(cleanRemotePath(settings.path), std::string(TrimSpace(name)));
  auto v = vault::CreateWebDAV(
      vaultSettings(settings, settings.path, webdavCacheDir(settings.endpoint, stored)), name);
  if (!v) return Fail(v.error());
  portable::WebDAVConfig kept = settings;
  kept.path = stored;
  return switchToRemote(vault::WithHistory(std::move(*v)), std::move(kept), "资料库已创建，但配置保存失败: %w");
}

Result<app::State> App::OpenWebDAVVault(const portable::WebDAVConfig& settings) {
  portable::WebDAVConfig kept = settings;
  kept.path = cleanRemotePath(settings.path);
  auto v = openRemote(kept);
  if (!v) return Fail(v.error());
  return switchToRemote(std::move(*v), std::move(kept), "资料库已连接，但配置保存失败: %w");
}

vault::WebDAVConfig App::remoteVaultSettings(const portable::WebDAVConfig& settings) const {
  return vaultSettings(settings, settings.path, webdavCacheDir(settings.endpoint, settings.path));
}

Result<std::shared_ptr<vault::Vault>> App::openRemote(const portable::WebDAVConfig& settings) {
  auto v = vault::OpenWebDAV(remoteVaultSettings(settings));
  if (!v) return v;
  return vault::WithHistory(std::move(*v));
}

Result<app::State> App::OpenStoredWebDAVVaultOffline() {
  std::optional<portable::WebDAVConfig> stored;
  bool open = false;
  {
    std::lock_guard lock(mu_);
    open = vault_ != nullptr;
    if (cfg_.remote_type == portable::kRemoteTypeWebDAV) stored = cfg_.webdav;
  }
  // Opened meanwhile (a retry reached the server): nothing to do.
  if (open) return State();
  if (!stored) return Fail(Error("没有可以离线打开的远程资料库"));
  auto offline = vault::OpenWebDAVOffline(remoteVaultSettings(*stored));
  if (!offline) return Fail(offline.error());
  auto v = vault::WithHistory(*offline);
  auto reconnect = std::make_shared<Reconnector>(*offline, [this] {
    // The watcher sees the server's tree from now on; the page reads it again.
    tellPage(ChangeNotice{.tree = true});
  });
  {
    std::lock_guard lock(mu_);
    if (!vault_) {
      stored_failure_.reset();
      vault_ = std::move(v);
      offline_ = std::move(*offline);
      reconnect_ = std::move(reconnect);
    }
  }
  // A vault opened meanwhile stays the open one; the copy and its
  // reconnector end here, outside the lock.
  if (reconnect) return State();
  Logf("the remote vault %s is open from this computer's copy; its server is tried again", stored->path);
  restartWatch();
  ExpandWindow();
  return State();
}

Result<app::State> App::switchToRemote(std::shared_ptr<vault::Vault> v,
                                       portable::WebDAVConfig settings,
                                       std::string_view save_failure) {
  // The vault it replaces ends outside the lock: a remote one waits for
  // its history sender.
  ReplacedVault replaced;
  {
    std::lock_guard lock(mu_);
    replaced = replaceVault(std::move(v));
    loc_.SetWebDAVVault(cfg_, settings);
    cfg_.last_file = recentLastFile(cfg_);
  }
  restartWatch();
  if (auto st = saveConfig(); !st) return Fail(Errorf(save_failure, st.error()));
  ExpandWindow();
  return State();
}

}  // namespace vellumix::app
