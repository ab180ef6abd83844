// The vault kind that lives in a folder on a local disk.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "vault/history_keeper.h"
#include "vault/records.h"
#include "vault/rel_path.h"
#include "vault/vault.h"

namespace vellumix::vault {

// True when the absolute path target is base itself or lies below it.
bool within(std::string_view base, std::string_view target);

class LocalVault final : public Vault {
 public:
  // root must be absolute and clean; Open checks it.
  explicit LocalVault(std::string root);

  // Creating, importing, renaming and moving (local_create.cc).
  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) override;
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    std::string_view content) override;
  Result<std::string> Rename(const std::string& rel, const std::string& new_name) override;
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir) override;

  // Libraries (library.cc).
  Status DeleteLibraryPackage(const std::string& name) override;
  Result<std::string> EnsureLibrariesDir() override;
  Result<std::string> GetActiveLibrary() override;
  Result<std::vector<LibraryPackage>> ListLibraryPackages() override;
  Result<std::string> ReadLibraryPackage(const std::string& name) override;
  Status SaveActiveLibrary(std::string_view json) override;
  Result<LibraryPackage> SaveLibraryPackage(const std::string& name,
                                            std::string_view content) override;

  // Trash (trash.cc).
  Status DeleteTrash(const std::string& id) override;
  Status EmptyTrash() override;
  Result<std::vector<TrashItem>> ListTrash() override;
  Result<std::string> RestoreTrash(const std::string& id) override;
  Status Trash(const std::string& rel) override;

  // Reading and saving (local_save.cc).
  Result<Drawing> Read(const std::string& rel) override;
  Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) override;
  Result<std::string> Save(const std::string& rel, std::string_view content,
                           const std::string& expected) override;
  Result<std::string> ForceSave(const std::string& rel, std::string_view content,
                                std::string& conflict) override;

  // Listing (tree.cc).
  Result<std::vector<Entry>> List(const std::string& dir) override;
  Result<TreeNode> Tree() override;

  bool IsRemote() const override { return false; }
  std::string Root() const override { return root_; }

  // The absolute path of a vault-relative path; ErrOutsideVault when it
  // would leave the vault lexically or through a linked holding folder.
  Result<std::string> resolve(std::string_view rel) const;

  // Where the versions saves replace are handed (the history keeper
  // registers itself; the slot is not the vault's state).
  HistorySlot& historySlot() const { return history_; }

  // What a place in the metadata folder must be when it exists.
  enum class MetaKind { kFile, kFolder };
  // The absolute path of ".vellumix/<rel>" (rel clean, inside it), through
  // resolve(). Anyone can put anything in a vault's metadata folder, so the
  // metadata folder and every folder on the way must be real folders, never
  // symbolic links ("<path> is a link; refusing to follow it"), and the
  // place itself, when it exists, a real folder or a regular file as kind
  // says (no link, FIFO or device). A refusal changes nothing. Places that
  // do not exist yet are fine: they are made as real folders and files.
  // Files are also opened without following a final link, against a link
  // put there after the check.
  Result<std::string> metaPath(std::string_view rel, MetaKind kind) const;

 private:
  struct ConflictName {
    std::string rel;
    std::string abs;
  };
  struct TrashPlaces {
    std::string dir;      // the trash folder
    std::string list;     // the trash list file
    std::string pending;  // the entry of a trash step in progress
  };

  Result<std::vector<TreeNode>> buildTree(const std::string& rel, const std::string& abs) const;

  std::mutex& saveLock(const std::string& rel);
  Result<ConflictName> conflictPath(const std::string& rel) const;
  Status writeAtomic(const std::string& abs, std::string_view data) const;
  // Makes copy_abs a second name of the file at abs (disk is its
  // information), or a copy of it where that cannot be; never replaces
  // anything at copy_abs.
  Status keepCopy(const std::string& abs, const fs::FileInfo& disk,
                  const std::string& copy_abs) const;
  // Creates abs exclusively with content; ErrNameTaken when it exists.
  Status writeNewFile(const std::string& abs, std::string_view content) const;
  // Gives the staged file in dir the first free import name made from stem.
  Result<std::string> nameImported(const std::string& dir, const std::string& stem,
                                   const std::string& staged) const;
  Result<std::string> createFromTemplate(const std::string& dir, const std::string& name,
                                         std::string_view content);

  // The trash's places, each checked by metaPath.
  Result<TrashPlaces> trashPaths() const;
  // A list of entries from a file; missing or unreadable as entries gives
  // none. A file that cannot be read (a link, not a regular file, too large)
  // is an error.
  Result<std::vector<TrashItem>> readTrashList(const std::string& file) const;
  // The trash list, with an entry noted by an interrupted step taken up.
  Result<std::vector<TrashItem>> loadTrashMeta(const TrashPlaces& places) const;
  Status saveTrashMeta(const TrashPlaces& places, const std::vector<TrashItem>& items) const;
  Status notePendingTrash(const TrashPlaces& places, const TrashItem& item) const;
  void clearPendingTrash(const TrashPlaces& places) const;
  // Drops an entry from the list and saves it; the save's error is the result.
  Status dropTrashEntry(const TrashPlaces& places, std::vector<TrashItem>& items,
                        size_t index) const;

  // The stored version at abs when the history keeper wants it (read
  // before it is replaced), else nothing.
  std::optional<std::string> replacedVersion(const std::string& rel, const std::string& abs) const;

  const std::string root_;
  // Guards saves_ and serialises the trash and library operations.
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<std::mutex>> saves_;
  mutable HistorySlot history_;
};

}  // namespace vellumix::vault
