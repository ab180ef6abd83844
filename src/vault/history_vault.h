// A vault that keeps earlier versions of its files: a save that replaces a
// version keeps that version as a history entry (thinned as time passes),
// renames and moves carry the history along, the trash keeps it and only
// removing an item from the trash for good drops it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "vault/history_keeper.h"
#include "vault/history_store.h"
#include "vault/vault.h"

namespace vellumix::vault {

// The inner vault's saves hand it the versions they replace (it is their
// history keeper); everything else that touches history goes through here.
class HistoryVault final : public Vault, private HistoryKeeper {
 public:
  using Clock = std::function<Time()>;
  // inner must be a local or a remote vault (the kinds that report the
  // versions they replace).
  HistoryVault(std::shared_ptr<Vault> inner, std::unique_ptr<HistoryStore> store, Clock clock = Time::Now);
  ~HistoryVault() override;

  Result<std::vector<HistoryEntry>> ListHistory(const std::string& rel) override;
  Result<Drawing> ReadHistory(const std::string& rel, const std::string& id) override;
  Result<std::string> RestoreHistory(const std::string& rel, const std::string& id) override;

  Result<std::string> Rename(const std::string& rel, const std::string& new_name) override;
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir) override;
  Status DeleteTrash(const std::string& id) override;
  Status EmptyTrash() override;

  // The rest is the inner vault's own.
  Result<std::string> Save(const std::string& rel, std::string_view content, const std::string& expected) override {
    return inner_->Save(rel, content, expected);
  }
  Result<std::string> ForceSave(const std::string& rel, std::string_view content, std::string& conflict) override {
    return inner_->ForceSave(rel, content, conflict);
  }
  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) override {
    return inner_->CreateDrawing(dir, name);
  }
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name) override {
    return inner_->CreateFolder(dir, name);
  }
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) override {
    return inner_->CreateMindMap(dir, name);
  }
  Status DeleteLibraryPackage(const std::string& name) override { return inner_->DeleteLibraryPackage(name); }
  Result<std::string> EnsureLibrariesDir() override { return inner_->EnsureLibrariesDir(); }
  Result<std::string> GetActiveLibrary() override { return inner_->GetActiveLibrary(); }
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    std::string_view content) override {
    return inner_->ImportDrawing(dir, name, content);
  }
  bool IsRemote() const override { return inner_->IsRemote(); }
  Result<std::vector<Entry>> List(const std::string& dir) override { return inner_->List(dir); }
  Result<std::vector<LibraryPackage>> ListLibraryPackages() override { return inner_->ListLibraryPackages(); }
  Result<std::vector<TrashItem>> ListTrash() override { return inner_->ListTrash(); }
  Result<Drawing> Read(const std::string& rel) override { return inner_->Read(rel); }
  Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) override {
    return inner_->CurrentFingerprint(rel);
  }
  Result<std::string> ReadLibraryPackage(const std::string& name) override {
    return inner_->ReadLibraryPackage(name);
  }
  Result<std::string> RestoreTrash(const std::string& id) override { return inner_->RestoreTrash(id); }
  std::string Root() const override { return inner_->Root(); }
  Status SaveActiveLibrary(std::string_view json) override { return inner_->SaveActiveLibrary(json); }
  Result<LibraryPackage> SaveLibraryPackage(const std::string& name, std::string_view content) override {
    return inner_->SaveLibraryPackage(name, content);
  }
  Status Trash(const std::string& rel) override { return inner_->Trash(rel); }
  Result<TreeNode> Tree() override { return inner_->Tree(); }
  Result<std::optional<TreeNode>> CachedTree() override { return inner_->CachedTree(); }
  Result<TreeNode> QuickTree() override { return inner_->QuickTree(); }

 private:
  // From the inner vault's saves.
  bool due(const std::string& rel) override;
  void keep(const std::string& rel, std::string_view replaced, std::string_view content) override;
  void keepFile(const std::string& rel, const std::string& file) override;
  // Stores a new entry of hrel made now by store (given its id), then thins.
  void addEntry(const std::string& hrel, const std::function<Status(const std::string& id)>& store);
  // The slot of the inner vault's kind, where this keeper registers.
  HistorySlot* slot() const;
  void carryHistory(const std::string& from, const std::string& to);
  // True the first time a file (by its history path) is saved through this
  // vault, and for a file whose history was carried here since.
  bool firstSaveOf(const std::string& hrel);
  // Drops the history of trashed items removed for good, unless a new item
  // took the path meanwhile.
  void dropHistoryOf(const std::vector<TrashItem>& removed);

  const std::shared_ptr<Vault> inner_;
  const std::unique_ptr<HistoryStore> store_;
  const Clock clock_;
  std::mutex saved_mu_;  // guards saved_; held only to look up or note a path
  std::set<std::string> saved_;
};

// The vault with history kept, for the two vault kinds; any other vault is
// given back as it is.
std::shared_ptr<Vault> WithHistory(std::shared_ptr<Vault> v);

}  // namespace vellumix::vault
