// The storage contract behind which the application holds the one open
// vault. Paths are vault-relative ("" is the root, "/" separates elements).
// Every operation may be called from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vault/history.h"
#include "vault/records.h"

namespace vellumix::vault {

class Vault {
 public:
  virtual ~Vault() = default;

  virtual Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) = 0;
  virtual Result<std::string> CreateFolder(const std::string& dir, const std::string& name) = 0;
  virtual Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) = 0;
  virtual Status DeleteLibraryPackage(const std::string& name) = 0;
  virtual Status DeleteTrash(const std::string& id) = 0;
  virtual Status EmptyTrash() = 0;
  // Creates the libraries folder when missing and gives its location.
  virtual Result<std::string> EnsureLibrariesDir() = 0;
  // Saves whatever is stored, keeping a differing stored version as a
  // conflict copy. Gives the new fingerprint; conflict is set to the copy's
  // vault-relative path whenever one was made, also when the call then fails.
  virtual Result<std::string> ForceSave(const std::string& rel, std::string_view content,
                                        std::string& conflict) = 0;
  // The active library, "[]" when there is none.
  virtual Result<std::string> GetActiveLibrary() = 0;
  virtual Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                            std::string_view content) = 0;
  virtual bool IsRemote() const = 0;
  virtual Result<std::vector<Entry>> List(const std::string& dir) = 0;
  virtual Result<std::vector<LibraryPackage>> ListLibraryPackages() = 0;
  // Newest first.
  virtual Result<std::vector<TrashItem>> ListTrash() = 0;
  virtual Result<std::string> Move(const std::string& rel, const std::string& dest_dir) = 0;
  virtual Result<Drawing> Read(const std::string& rel) = 0;
  // The fingerprint of the stored version, found as cheaply as the vault
  // can (content not checked); nullopt when there is no such file. For a
  // remote vault that is the server's, even under a pending draft (which
  // Read gives with the fingerprint of the version it is based on).
  virtual Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) = 0;
  virtual Result<std::string> ReadLibraryPackage(const std::string& name) = 0;
  virtual Result<std::string> Rename(const std::string& rel, const std::string& new_name) = 0;
  virtual Result<std::string> RestoreTrash(const std::string& id) = 0;
  virtual std::string Root() const = 0;
  // Saves only when the stored file is still the version with the expected
  // fingerprint; an empty expectation means the file must not exist yet.
  virtual Result<std::string> Save(const std::string& rel, std::string_view content,
                                   const std::string& expected) = 0;
  virtual Status SaveActiveLibrary(std::string_view json) = 0;
  virtual Result<LibraryPackage> SaveLibraryPackage(const std::string& name,
                                                    std::string_view content) = 0;
  virtual Status Trash(const std::string& rel) = 0;
  virtual Result<TreeNode> Tree() = 0;
  // The tree as the last Tree of this vault on this computer found it, to
  // show while a fresh one is read from a distant server; none when no
  // tree was kept (a local vault keeps none: its Tree is quick).
  virtual Result<std::optional<TreeNode>> CachedTree() { return std::nullopt; }
  // A tree as good as Tree for the names it holds, for noticing changes
  // made elsewhere; sizes and times of files may be older. A remote vault
  // lists again only the folders that changed since its last tree.
  virtual Result<TreeNode> QuickTree() { return Tree(); }

  // Earlier versions of a file, newest first. A vault that keeps none
  // refuses these with ErrNoHistory.
  virtual Result<std::vector<HistoryEntry>> ListHistory(const std::string& rel);
  // One earlier version, checked as Read checks the file.
  virtual Result<Drawing> ReadHistory(const std::string& rel, const std::string& id);
  // Saves an earlier version as the current content through the ordinary
  // save, so the replaced version is kept in turn; the new fingerprint.
  virtual Result<std::string> RestoreHistory(const std::string& rel, const std::string& id);
};

}  // namespace vellumix::vault
