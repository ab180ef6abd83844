// Which vault is open: reopening the stored one, choosing, opening and
// creating local vaults, and showing the vault's folder.
#include <utility>

#include "app/app.h"
#include "base/format.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "base/unicode.h"

namespace vellumix::app {

// Tries the stored vault without holding mu_, since connecting may take long, and takes the lock
// again only to publish the outcome. The attempt works on a copy of the configuration, so changes
// made meanwhile do not reach it. A failure is kept in stored_failure_ for State to explain; a
// success clears it.
void App::openStoredVault() {
  portable::Config cfg;
  {
    std::lock_guard lock(mu_);
    cfg = cfg_;
  }
  auto v = [&]() -> Result<std::shared_ptr<vault::Vault>> {
    if (cfg.remote_type == portable::kRemoteTypeWebDAV && cfg.webdav) {
      // No local fall-back: State tells the page the server was not reached.
      auto remote = openRemote(*cfg.webdav);
      if (!remote) Logf("cannot connect to stored WebDAV vault (%s): %v", cfg.webdav->path, remote.error());
      return remote;
    }
    auto folder = loc_.ResolveVault(cfg);
    if (!folder) {
      // Having no vault configured is an ordinary state, so it is not logged, but the error is
      // still returned and stored.
      if (!Is(folder.error(), portable::ErrNoVaultConfigured)) {
        Logf("stored vault is unavailable: %v", folder.error());
      }
      return Fail(folder.error());
    }
    auto local = open_local_(*folder);
    if (!local) Logf("cannot open vault %s: %v", *folder, local.error());
    return local;
  }();
  std::shared_ptr<vault::Vault> unused;  // ends outside the lock, as a replaced vault does
  {
    std::lock_guard lock(mu_);
    // A vault the user opened meanwhile (while the server kept a retry
    // waiting) stays the open one.
    if (vault_) {
      if (v) unused = std::move(*v);
      return;
    }
    if (!v) {
      stored_failure_ = v.error();
      return;
    }
    stored_failure_.reset();
    vault_ = std::move(*v);
  }
  restartWatch();
}

app::State App::ReopenStoredVault() {
  if (!HasVault()) {
    openStoredVault();
    if (HasVault()) ExpandWindow();
  }
  return State();
}

// The lookup key comes from c, so c must already name the new vault. A vault not among the recent
// ones gives an empty name.
std::string App::recentLastFile(const portable::Config& c) const {
  const portable::RecentVault* entry = recent_.Find(recent_.KeyOf(c));
  return entry ? entry->last_file : "";
}

// The new vault is opened first, so a folder that cannot be opened leaves the current vault in
// place. An error returned after the swap does not undo it: the new vault stays open.
Result<app::State> App::OpenVaultAt(const std::string& folder) {
  auto v = open_local_(folder);
  if (!v) return Fail(v.error());
  // Read now, because the pointer is moved into replaceVault below.
  std::string root = (*v)->Root();
  Result<bool> relative;
  // The vault it replaces ends outside the lock: a remote one waits for
  // its history sender.
  ReplacedVault replaced;
  {
    std::lock_guard lock(mu_);
    replaced = replaceVault(std::move(*v));
    relative = loc_.SetVault(cfg_, root);
    cfg_.last_file = recentLastFile(cfg_);
  }
  restartWatch();
  if (!relative) return Fail(relative.error());
  if (!*relative) {
    Logf("vault %s is on another volume than the app; it will not follow the stick", root);
  }
  if (auto st = saveConfig(); !st) {
    return Fail(Errorf("the vault is open, but its location could not be remembered: %w", st.error()));
  }
  ExpandWindow();
  return State();
}

Result<std::string> App::chooseFolder(const std::string& title, const std::string& start) {
  auto chosen = shell_->ShowDialog(
      {.kind = DialogKind::kOpenFolder, .title = title, .button = "选择", .start = start});
  if (!chosen) return Fail(chosen.error());
  // An empty selection is passed on as an empty string, which ChooseVault takes as no change.
  if (chosen->empty()) return std::string();
  return chosen->front();
}

Result<app::State> App::ChooseVault() {
  auto folder = chooseFolder("选择资料库文件夹", "");
  if (!folder) return Fail(folder.error());
  if (folder->empty()) return State();
  return OpenVaultAt(*folder);
}

Result<app::State> App::NewVault(const std::string& parent, const std::string& name) {
  std::string trimmed(TrimSpace(name));
  if (trimmed.empty()) return Fail(Error("请输入资料库名称"));
  // A slash or the name ".." would lead out of the chosen parent, and "." would mean the parent
  // itself.
  if (trimmed.find_first_of("/\\:*?\"<>|") != std::string::npos || trimmed == "." ||
      trimmed == "..") {
    return Fail(Errorf("名称 %q 含有不能用于文件夹的字符", trimmed));
  }
  std::string folder = path::Join(parent.empty() ? loc_.exe_dir : parent, trimmed);
  // Lstat does not follow links, so a link whose target is missing also counts as taken.
  if (fs::Lstat(folder)) return Fail(Errorf("%s 已存在，请更改名称或直接打开", folder));
  if (auto st = fs::MkdirAll(folder, 0755); !st) {
    return Fail(Errorf("无法创建资料库文件夹：%w", st.error()));
  }
  if (auto info = fs::Stat(folder); !info) return Fail(info.error());
  return OpenVaultAt(folder);
}

std::string App::DefaultVaultParent() const { return loc_.exe_dir; }

Result<std::string> App::ChooseVaultParent(const std::string& folder) {
  return chooseFolder("选择新资料库的保存位置", folder.empty() ? loc_.exe_dir : folder);
}

Status App::RevealVault() {
  auto v = opened();
  if (!v) return Fail(v.error());
  // A remote vault has no local folder to show, so the request succeeds without doing anything.
  if ((*v)->IsRemote()) return Ok();
  return shell_->OpenFolder((*v)->Root());
}

}  // namespace vellumix::app
