// The one object the page talks to: the locations, the in-memory
// configuration, the open vault and the main window, and every operation
// the page calls.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/change_watch.h"
#include "app/reconnect.h"
#include "app/records.h"
#include "app/shell.h"
#include "app/tasks.h"
#include "base/error.h"
#include "portable/config.h"
#include "portable/locations.h"
#include "portable/recent.h"
#include "vault/vault.h"
#include "vault/webdav_vault.h"

namespace vellumix::app {

// Opens a folder as a local vault.
using VaultOpener = std::function<Result<std::shared_ptr<vault::Vault>>(const std::string&)>;

// How an App is set up; the defaults are the program's.
struct AppOptions {
  // Off only where nothing could hear of changes and an App lives for one
  // call (the call fuzzer): the watcher's threads would be most of its work.
  bool watch_changes = true;
};

class App {
 public:
  // Locates the data folder from the running executable, loads config.json
  // and reopens the stored vault. Fails only when the folders cannot be
  // found or made.
  static Result<std::unique_ptr<App>> New(std::shared_ptr<Shell> shell);

  // New's work after the folders are known: loads config.json (keeping an
  // unreadable one aside) and reopens the stored vault with open_local.
  static std::unique_ptr<App> Start(std::shared_ptr<Shell> shell, portable::App loc,
                                    VaultOpener open_local, AppOptions opts = {});

  App(std::shared_ptr<Shell> shell, portable::App loc, portable::Config cfg,
      VaultOpener open_local, AppOptions opts = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // State and window.
  app::State State();
  bool HasVault();
  portable::App Locations() const { return loc_; }
  std::string Platform() const;
  void SetWindow(std::shared_ptr<Window> win);
  void ExpandWindow();

  // Vault selection.
  Result<app::State> ChooseVault();
  Result<app::State> OpenVaultAt(const std::string& folder);
  Result<app::State> NewVault(const std::string& parent, const std::string& name);
  std::string DefaultVaultParent() const;
  Result<std::string> ChooseVaultParent(const std::string& folder);
  Status RevealVault();
  // Tries the vault config.json names again when none is open (the server
  // may be back, the stick plugged in); the state says how it went.
  app::State ReopenStoredVault();

  // Recent vaults, newest first. Opening a remote one takes its password
  // from the credential store; its settings with that password fill the
  // chooser's server form.
  std::vector<RecentVaultView> RecentVaults();
  Result<app::State> OpenRecentVault(const std::string& id);
  Result<portable::WebDAVConfig> RecentVaultSettings(const std::string& id);
  Status ForgetRecentVault(const std::string& id);

  // Remote vault set-up. Test and List keep nothing; New and Open make the
  // remote vault the open one and store its settings.
  Status TestWebDAV(const portable::WebDAVConfig& settings);
  Result<WebDAVDirListResult> ListWebDAVDir(const portable::WebDAVConfig& settings,
                                            const std::string& dir);
  Result<app::State> NewWebDAVVault(const portable::WebDAVConfig& settings,
                                    const std::string& name);
  Result<app::State> OpenWebDAVVault(const portable::WebDAVConfig& settings);
  // Opens the stored remote vault that did not open from this computer's
  // copy (State's offlineCopy says whether there is one); its server is
  // tried again at each focus gain and after growing pauses, and once it
  // answers the pending drafts go up and the page hears of a changed tree.
  Result<app::State> OpenStoredWebDAVVaultOffline();
  // The cache folder of a remote vault: one per endpoint and vault path,
  // inside the data folder.
  std::string webdavCacheDir(const std::string& endpoint, const std::string& vault_path) const;

  // Drawing operations.
  Result<std::vector<vault::Entry>> List(const std::string& dir);
  Result<vault::TreeNode> Tree();
  // The tree a remote vault kept from its last Tree, to show at once while
  // a fresh one is read; null when there is none.
  Result<std::optional<vault::TreeNode>> CachedTree();
  Result<vault::Drawing> Read(const std::string& rel);
  Result<SaveResult> Save(const std::string& rel, const std::string& content,
                          const std::string& expected);
  Result<SaveResult> ForceSave(const std::string& rel, const std::string& content);
  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name);
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name);
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name);
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    const std::string& content);
  Result<std::string> Rename(const std::string& rel, const std::string& new_name);
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir);
  Status Trash(const std::string& rel);
  Result<std::vector<vault::TrashItem>> ListTrash();
  Result<std::string> RestoreTrash(const std::string& id);
  Status DeleteTrash(const std::string& id);
  Status EmptyTrash();

  // Earlier versions of a file.
  Result<std::vector<vault::HistoryEntry>> ListHistory(const std::string& rel);
  Result<vault::Drawing> ReadHistory(const std::string& rel, const std::string& id);
  Result<std::string> RestoreHistory(const std::string& rel, const std::string& id);

  // Changes made elsewhere: the files the page has open, which are watched
  // for changes made by other programs; the page hears of them through
  // window.__vellumixChanges.
  Status WatchFiles(const std::vector<std::string>& paths);

  // Close guard.
  Status Flush();
  void AttachCloseGuard(std::shared_ptr<Window> win);
  // The end of the session on a stop request (why names it in the log):
  // saves the page's pending work as a close does, with the same deadline,
  // then closes the window whatever came of the save, as the session ends
  // anyway and a refused stop only comes back as a kill. The error says
  // what was not saved.
  Status StopSession(std::string_view why);
  // True while a window is set and not yet destroyed.
  bool WindowOpen();

  // Dialogs and libraries.
  Result<std::vector<std::string>> ImportDrawingsDialog(const std::string& dir);
  Result<ImportPackageResult> ImportLibraryPackageDialog();
  Result<std::string> ExportLibraryDialog(const std::string& content, const std::string& name);
  Result<std::string> GetActiveLibrary();
  Status SaveActiveLibrary(const std::string& json);
  Result<std::vector<vault::LibraryPackage>> ListLibraryPackages();
  Result<vault::LibraryPackage> SaveLibraryPackage(const std::string& name,
                                                   const std::string& content);
  Result<std::string> LoadLibraryPackage(const std::string& name);
  Status DeleteLibraryPackage(const std::string& name);
  Status RevealLibraries();
  // Where a file the page hands out (an export, a download) is saved: the
  // save dialog with the suggested name; empty text when cancelled.
  Result<std::string> ChooseDownloadTarget(const std::string& suggested_name);

 private:
  // Reopens the vault config.json names; only logs what goes wrong.
  void openStoredVault();
  // The remote vault of these settings (path: the vault folder, cleaned).
  Result<std::shared_ptr<vault::Vault>> openRemote(const portable::WebDAVConfig& settings);
  // The vault's settings of these stored ones, with their cache folder.
  vault::WebDAVConfig remoteVaultSettings(const portable::WebDAVConfig& settings) const;
  // The open vault replaced by another and what tried its server: they end
  // outside the lock, the reconnector first.
  struct ReplacedVault {
    std::shared_ptr<vault::Vault> vault;
    std::shared_ptr<Reconnector> reconnect;
  };
  // Makes v the open vault; call with mu_ held.
  ReplacedVault replaceVault(std::shared_ptr<vault::Vault> v);
  // Whether the open vault works from this computer's copy; what needs the
  // server is then refused with vault::ErrOffline.
  bool workingOffline();
  std::shared_ptr<Reconnector> reconnector();
  // Makes an opened remote vault the open one and stores its settings;
  // save_failure wraps a failed config.json write.
  Result<app::State> switchToRemote(std::shared_ptr<vault::Vault> v,
                                    portable::WebDAVConfig settings,
                                    std::string_view save_failure);
  // Writes the current configuration, and the recent vaults with the open
  // one first; the latest copy always lands last. Only a config.json
  // failure is returned (the list is a convenience; its failure is logged).
  Status saveConfig();
  // The file last open in the vault c names, from its recent entry; call
  // with mu_ held.
  std::string recentLastFile(const portable::Config& c) const;
  // The recent entry of id, copied; call without mu_ held.
  Result<portable::RecentVault> recentEntry(const std::string& id);
  // The open vault, or ErrNoVault.
  Result<std::shared_ptr<vault::Vault>> opened();
  // f(open vault), or ErrNoVault; the vault is used without holding mu_.
  template <typename F>
  auto withVault(F&& f) -> std::invoke_result_t<F, vault::Vault&> {
    auto v = opened();
    if (!v) return Fail(v.error());
    return f(**v);
  }
  // Watches the open vault for changes made elsewhere (again, when it is
  // another vault than the one watched); call without mu_ held.
  void restartWatch();
  std::shared_ptr<ChangeWatcher> watcher();
  void tellPage(const ChangeNotice& notice);
  // Makes the last file follow a renamed or moved path.
  void rekey(const std::string& old_rel, const std::string& new_rel);
  // Sets the last file and writes config.json, logging failure with
  // log_format.
  void rememberLastFile(const std::string& rel, std::string_view log_format);
  void reportCloseFailure(const std::shared_ptr<Window>& win, const Error& err);
  std::shared_ptr<Window> window();
  // Shows a dialog for one folder; "" when cancelled.
  Result<std::string> chooseFolder(const std::string& title, const std::string& start);

  const std::shared_ptr<Shell> shell_;
  const VaultOpener open_local_;
  const AppOptions opts_;

  std::mutex mu_;
  const portable::App loc_;
  portable::Config cfg_;                  // guarded by mu_
  portable::RecentList recent_;           // guarded by mu_
  std::optional<Error> stored_failure_;   // guarded by mu_; why the stored vault did not open
  std::shared_ptr<vault::Vault> vault_;   // guarded by mu_
  // The open vault, when opened from this computer's copy, and what tries
  // its server again; both guarded by mu_ (the reconnector ends outside it).
  std::shared_ptr<vault::OfflineVault> offline_;
  std::shared_ptr<Reconnector> reconnect_;
  std::shared_ptr<Window> win_;           // guarded by mu_
  std::atomic<bool> stopping_{false};     // the close guard lets the window go

  std::mutex save_mu_;  // serialises config.json writes; never taken under mu_
  Tasks tasks_;         // close-guard flushes

  std::atomic<bool> focused_{false};       // the window has the focus
  std::mutex watch_mu_;                    // never taken under mu_ nor the other way
  std::shared_ptr<ChangeWatcher> watch_;   // guarded by watch_mu_; goes first
};

}  // namespace vellumix::app
