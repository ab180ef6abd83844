// The recent vaults: listing them for the chooser, reopening one (a remote
// one with the password from the credential store) and forgetting one.
#include <utility>

#include "app/app.h"
#include "base/format.h"
#include "base/path.h"
#include "portable/password_store.h"

namespace vellumix::app {
namespace {

bool isRemote(const portable::RecentVault& e) { return e.remote_type == portable::kRemoteTypeWebDAV; }

// A remote endpoint "host/dav//" with path "art/" gives server "host/dav", name "art" and location
// "host/dav/art": the slashes are trimmed from one side and put before the other, so exactly one
// joins them. A remote entry without webdav settings is treated as a local one.
RecentVaultView viewOf(const portable::RecentVault& e, const std::string& exe_dir) {
  RecentVaultView v{.last_file = e.last_file};
  if (isRemote(e) && e.webdav) {
    std::string endpoint = e.webdav->endpoint;
    while (endpoint.ends_with('/')) endpoint.pop_back();
    const std::string folder = path::Clean("/" + e.webdav->path);
    v.is_remote = true;
    v.name = path::Base(folder);
    v.server = endpoint;
    v.location = endpoint + folder;
    return v;
  }
  // vault_rel wins when set and is taken from exe_dir, so such a vault is still found after it
  // moves together with the program.
  v.location = e.vault_rel.empty() ? path::Clean(e.vault_abs) : path::Clean(path::Join(exe_dir, e.vault_rel));
  v.name = path::Base(v.location);
  return v;
}

}  // namespace

std::vector<RecentVaultView> App::RecentVaults() {
  std::lock_guard lock(mu_);
  // The open vault's key comes from KeyOf, as the ids below do, so the two can be compared
  // directly.
  const std::string open = vault_ ? recent_.KeyOf(cfg_) : "";
  std::vector<RecentVaultView> out;
  for (const auto& e : recent_.entries()) {
    RecentVaultView v = viewOf(e, loc_.exe_dir);
    v.id = recent_.KeyOf(e);
    v.current = v.id == open;
    out.push_back(std::move(v));
  }
  return out;
}

Result<portable::RecentVault> App::recentEntry(const std::string& id) {
  std::lock_guard lock(mu_);
  const portable::RecentVault* e = recent_.Find(id);
  if (!e) return Fail(Error("这个资料库已不在最近使用的列表中"));
  // Copied while mu_ is held: e points into recent_, which ForgetRecentVault may change as soon as
  // the lock is gone.
  return *e;
}

Result<portable::WebDAVConfig> App::RecentVaultSettings(const std::string& id) {
  auto e = recentEntry(id);
  if (!e) return Fail(e.error());
  if (!isRemote(*e) || !e->webdav) return Fail(Error("这不是服务器上的资料库"));
  // The password is filled into a copy, so the entry in recent_ does not gain it.
  portable::WebDAVConfig settings = *e->webdav;
  settings.password = portable::LookupPassword(settings.endpoint, settings.user);
  return settings;
}

Result<app::State> App::OpenRecentVault(const std::string& id) {
  auto e = recentEntry(id);
  if (!e) return Fail(e.error());
  if (isRemote(*e)) {
    // Looks the id up a second time, so an entry forgotten since the first lookup ends here with
    // an error.
    auto settings = RecentVaultSettings(id);
    if (!settings) return Fail(settings.error());
    return OpenWebDAVVault(*settings);
  }
  auto folder = loc_.ResolveVault(*e);
  if (!folder) return Fail(folder.error());
  return OpenVaultAt(*folder);
}

Status App::ForgetRecentVault(const std::string& id) {
  // save_mu_ is taken before mu_ and held until the list is stored, so two calls cannot write
  // their lists in the wrong order. mu_ is released before the write, which keeps RecentVaults
  // from waiting for the disk.
  std::lock_guard write(save_mu_);
  std::vector<portable::RecentVault> recent;
  {
    std::lock_guard lock(mu_);
    recent_.Forget(id);
    recent = recent_.entries();
  }
  return loc_.SaveRecent(recent);
}

}  // namespace vellumix::app
