/*
 * Holds the application's shared state (configuration, open vault, window, recent list) and takes
 * it from start-up to shutdown. Start loads the stored files, builds the App and then opens the
 * stored vault; later changes go through cfg_ and saveConfig. mu_ guards the shared pointers and
 * cfg_, and accessors return copies of the pointers so that callers work on them after the lock is
 * released. Where both locks are needed, save_mu_ comes before mu_.
 */
#include "app/app.h"

#include "app/errors.h"
#include "app/platform.h"
#include "app/window_settings.h"
#include "base/log.h"

namespace vellumix::app {

App::App(std::shared_ptr<Shell> shell, portable::App loc, portable::Config cfg,
         VaultOpener open_local, AppOptions opts)
    : shell_(std::move(shell)),
      open_local_(std::move(open_local)),
      opts_(opts),
      loc_(std::move(loc)),
      cfg_(std::move(cfg)),
      recent_(loc_.exe_dir) {}

App::~App() {
  // Its thread may be telling the page through this App.
  std::shared_ptr<Reconnector> reconnect;
  {
    std::lock_guard lock(mu_);
    reconnect = std::move(reconnect_);
  }
  // Released outside mu_: a callback still running on that thread may need the lock to finish.
  reconnect.reset();
  tasks_.Wait();
}

std::unique_ptr<App> App::Start(std::shared_ptr<Shell> shell, portable::App loc,
                                VaultOpener open_local, AppOptions opts) {
  auto cfg = loc.Load();
  if (!cfg) {
    // An unreadable configuration does not stop the start: the error is passed on with loc, and
    // defaults take its place.
    portable::KeepBrokenConfig(loc, cfg.error());
    cfg = portable::Config{};
  }
  auto recent = loc.LoadRecent();
  if (!recent) Logf("the recent vaults could not be read (%v); starting a new list", recent.error());
  auto app = std::make_unique<App>(std::move(shell), std::move(loc), std::move(*cfg),
                                   std::move(open_local), opts);
  // loc has been moved from by now, so the folder is read from the App's own copy.
  app->recent_ = portable::RecentList(app->loc_.exe_dir, recent ? std::move(*recent)
                                                                : std::vector<portable::RecentVault>{});
  // The stored vault leads, also in a list older than it or in none.
  app->recent_.Note(app->cfg_);
  app->openStoredVault();
  return app;
}

bool App::HasVault() {
  std::lock_guard lock(mu_);
  return vault_ != nullptr;
}

std::string App::Platform() const { return PlatformText(); }

void App::SetWindow(std::shared_ptr<Window> win) {
  if (win) {
    // Set without holding mu_, since the listener takes that lock through reconnector(). Gaining
    // focus also pokes the reconnector; losing it reaches only the watcher.
    win->SetFocusListener([this](bool focused) {
      focused_.store(focused);
      if (auto w = watcher()) w->SetFocused(focused);
      if (auto r = focused ? reconnector() : nullptr) r->Poke();
    });
  }
  std::lock_guard lock(mu_);
  win_ = std::move(win);
}

std::shared_ptr<Window> App::window() {
  std::lock_guard lock(mu_);
  return win_;
}

void App::ExpandWindow() {
  auto win = window();
  if (!win) return;
  const WindowSettings large = MainWindowSettings(/*has_vault=*/true);
  win->SetMinSize(large.min_width, large.min_height);
  win->SetResizable(true);
  win->SetMaximisable(true);
  win->SetSize(large.width, large.height);
  win->Centre();
}

Status App::saveConfig() {
  // Each writer copies cfg only once it holds the write lock, so the write
  // that lands last carries the newest configuration.
  std::lock_guard write(save_mu_);
  portable::Config copy;
  std::vector<portable::RecentVault> recent;
  {
    std::lock_guard lock(mu_);
    // With no vault open, the list is saved as it stands.
    if (vault_) recent_.Note(cfg_);
    copy = cfg_;
    recent = recent_.entries();
  }
  auto st = loc_.Save(std::move(copy));
  // A failure here is only logged; the returned status speaks for the configuration alone.
  if (auto kept = loc_.SaveRecent(recent); !kept) Logf("cannot remember the recent vaults: %v", kept.error());
  return st;
}

// Takes no lock itself, so the caller must hold mu_. The old vault and reconnector are handed
// back, leaving reconnect_ empty, so they can be let go after unlocking.
App::ReplacedVault App::replaceVault(std::shared_ptr<vault::Vault> v) {
  offline_.reset();
  return {.vault = std::exchange(vault_, std::move(v)), .reconnect = std::move(reconnect_)};
}

bool App::workingOffline() {
  std::lock_guard lock(mu_);
  return offline_ && offline_->Offline();
}

std::shared_ptr<Reconnector> App::reconnector() {
  std::lock_guard lock(mu_);
  return reconnect_;
}

Result<std::shared_ptr<vault::Vault>> App::opened() {
  std::lock_guard lock(mu_);
  if (!vault_) return Fail(ErrNoVault);
  return vault_;
}

// mu_ is dropped before saving: waiting for save_mu_ while holding it could deadlock with a
// running saveConfig.
void App::rememberLastFile(const std::string& rel, std::string_view log_format) {
  {
    std::lock_guard lock(mu_);
    cfg_.last_file = rel;
  }
  if (auto st = saveConfig(); !st) Logf(log_format, st.error());
}

}  // namespace vellumix::app
