// A remote vault opened while its server cannot be reached: it works from
// this computer's copy (the tree last read, the cached copies and the
// pending drafts) until its server answers again, and from then on is the
// remote vault itself.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/deadline.h"
#include "base/error.h"
#include "vault/vault.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

// While offline: the tree and listings come from the kept tree, with the
// files made offline added; a read gives the pending draft, else the cached
// copy, else ErrNoLocalCopy; a save or a new drawing or mind map is kept as
// a pending draft, as after a failed upload (a save still answers failure,
// wrapping ErrOffline, as its content is not on the server); everything
// else is refused with ErrOffline before anything is done.
class OfflineVault final : public Vault {
 public:
  OfflineVault(std::shared_ptr<WebDAVVault> remote, TreeNode tree);

  bool Offline() const;
  // Asks the server; once it answers, uploads the pending drafts exactly as
  // an opening does and hands every call to the remote vault from then on.
  // The error says why the server was not reached.
  Status Reconnect(Deadline d);
  WebDAVVault& remote() const { return *remote_; }

  Result<Drawing> Read(const std::string& rel) override;
  Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) override;
  Result<std::string> Save(const std::string& rel, std::string_view content,
                           const std::string& expected) override;
  Result<std::string> ForceSave(const std::string& rel, std::string_view content,
                                std::string& conflict) override;

  Result<std::vector<Entry>> List(const std::string& dir) override;
  Result<TreeNode> Tree() override;
  Result<std::optional<TreeNode>> CachedTree() override;
  Result<TreeNode> QuickTree() override;

  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) override;
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    std::string_view content) override;
  Result<std::string> Rename(const std::string& rel, const std::string& new_name) override;
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir) override;

  Status DeleteLibraryPackage(const std::string& name) override;
  Result<std::string> EnsureLibrariesDir() override;
  Result<std::string> GetActiveLibrary() override;
  Result<std::vector<LibraryPackage>> ListLibraryPackages() override;
  Result<std::string> ReadLibraryPackage(const std::string& name) override;
  Status SaveActiveLibrary(std::string_view json) override;
  Result<LibraryPackage> SaveLibraryPackage(const std::string& name, std::string_view content) override;

  Status DeleteTrash(const std::string& id) override;
  Status EmptyTrash() override;
  Result<std::vector<TrashItem>> ListTrash() override;
  Result<std::string> RestoreTrash(const std::string& id) override;
  Status Trash(const std::string& rel) override;

  bool IsRemote() const override { return true; }
  std::string Root() const override { return remote_->Root(); }

 private:
  // offline() while offline, holding the mode lock shared so that going
  // online waits for it; else online(), without the lock.
  template <typename Online, typename Offline>
  auto route(Online&& online, Offline&& offline) -> decltype(online()) {
    std::shared_lock lock(mode_mu_);
    if (!online_) return offline();
    lock.unlock();
    return online();
  }
  // A copy of the tree served offline. The mode lock is never taken twice
  // by one call: a writer waiting between would stop both.
  TreeNode offlineTree();
  // A new file of this content made offline: a pending draft based on
  // nothing, added to the tree.
  Result<std::string> createOffline(const std::string& dir, Result<std::string> name,
                                    std::string_view content);

  const std::shared_ptr<WebDAVVault> remote_;
  // Shared by each call served offline, exclusive while going online (the
  // drafts are uploaded then, so none is written meanwhile).
  mutable std::shared_mutex mode_mu_;
  // Set under mode_mu_ held exclusive; read without it by Offline, which
  // must not wait while the drafts are uploaded.
  std::atomic<bool> online_{false};
  std::mutex tree_mu_;   // guards tree_; never held across I/O
  TreeNode tree_;        // the kept tree with the files made offline
};

// Opens the remote vault of these settings from this computer's copy,
// asking the server nothing; fails when no tree of it was kept here.
Result<std::shared_ptr<OfflineVault>> OpenWebDAVOffline(const WebDAVConfig& cfg, const RemoteTimeouts& t = {});

}  // namespace vellumix::vault
