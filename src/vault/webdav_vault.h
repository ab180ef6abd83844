// The vault kind that lives in a folder of a WebDAV server (in practice a
// NAS), with a local cache folder of pending drafts and downloaded copies.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/deadline.h"
#include "base/error.h"
#include "base/time.h"
#include "vault/history_keeper.h"
#include "vault/records.h"
#include "vault/vault.h"
#include "webdav/client.h"

namespace vellumix::vault {

// The settings a remote vault is opened with. The password is kept in
// memory only: handed to the client, never logged or written anywhere.
struct WebDAVConfig {
  std::string endpoint;
  std::string user;
  std::string password;
  std::string path;  // the vault's folder on the server, as given
  bool insecure_skip_verify = false;
  std::string cache_dir;  // empty: the vault chooses one
};

// How long each kind of remote operation may take, all its requests
// together. Tests shorten them.
struct RemoteTimeouts {
  std::chrono::milliseconds open{15000};
  std::chrono::milliseconds create{30000};
  std::chrono::milliseconds read_save{30000};
  std::chrono::milliseconds force_save{45000};
  std::chrono::milliseconds list{15000};  // also creating, renaming and moving
  std::chrono::milliseconds tree_folder{20000};
  std::chrono::milliseconds import{30000};
  std::chrono::milliseconds trash{20000};  // trashing, restoring, emptying
  // A save this soon after the last read or write of the same file trusts
  // what the vault remembers and asks the server nothing.
  std::chrono::milliseconds recent_sync{3000};
};

// An absolute, cleaned server path: "/" in front, no trailing slash, ".."
// never above the root; "" and blanks give "/".
std::string cleanRemotePath(std::string_view p);

// The server path of an item as MOVE and DELETE name it: a folder with its
// trailing slash. nginx refuses a folder named without it, in either place:
//   MOVE /F  -> "400 Bad Request" (its log: "/F" is collection)
//   DELETE /F -> "409 Conflict" (its log: failed (21: Is a directory))
//   MOVE /F/ with "Destination: .../G" -> "409 Conflict"
std::string itemPath(std::string_view remote, bool is_dir);

// The largest tree Tree builds of a remote vault; past either limit it is
// refused with an error naming it. 64 levels of folders below the vault's
// own is far more than any notebook uses (a path that deep is already
// several hundred characters) while keeping the depth-first walk, one
// PROPFIND per folder, well inside a thread's stack. 100,000 folders and
// drawings make a tree of some 20 MB in memory and about 10 MB of JSON for
// the page, about as much as the page's tree can show; a server that lists
// more is either broken or hostile.
inline constexpr size_t kMaxRemoteTreeDepth = 64;
inline constexpr size_t kMaxRemoteTreeNodes = 100000;
// Folders of the tree listed at once: enough to hide a distant server's
// round trips, few enough not to burden a small NAS.
inline constexpr size_t kTreeListers = 8;

// Drops the members of a server listing whose name is not one plain name
// (IsPlainName: "", ".", "..", or with "/" or "\"): joined to the folder's
// path such a name would stand for the folder itself, its parent or another
// place, and a folder so named would be listed again and again. They stay on
// the server untouched; the dropping is logged once per listing. dir: the
// listed folder's vault-relative path, for the log.
void dropUnusableNames(std::vector<webdav::FileInfo>& records, std::string_view dir);

// Opens a server folder as a vault and uploads the drafts a previous
// session left pending before it returns.
Result<std::shared_ptr<Vault>> OpenWebDAV(const WebDAVConfig& cfg, const RemoteTimeouts& t = {});

// Creates the folder name under cfg.path with the metadata folder and
// "vault.json", then opens it.
Result<std::shared_ptr<Vault>> CreateWebDAV(const WebDAVConfig& cfg, std::string_view name,
                                            const RemoteTimeouts& t = {});

// The cache folder a vault opened with these settings uses.
std::string webdavCacheFolder(const WebDAVConfig& cfg);

// Whether this computer holds enough of the vault to work from while its
// server cannot be reached: a tree kept from an earlier opening.
bool HasOfflineCopy(const WebDAVConfig& cfg);

// The file name a new drawing or mind map given this name gets (the kind's
// extension added when missing), or why the name cannot be used.
Result<std::string> NewDrawingName(std::string_view given);
Result<std::string> NewMindMapName(std::string_view given);

// The cache folder's folder of history entries not yet on the server.
inline constexpr std::string_view kPendingHistoryDir = "history";
// The last tree read from the server, in the cache folder; a tree past this
// size is not read back.
inline constexpr std::string_view kCachedTreeFile = "tree.json";
inline constexpr size_t kMaxCachedTreeBytes = 64u << 20;
inline constexpr std::string_view kCachedTreePrefix = ".tree-";

// "%d-%d" of size and modification time in nanoseconds: stands in for an
// entity tag where the server gives none.
std::string fallbackValidator(int64_t size, const Time& mod);

class WebDAVVault final : public Vault {
 public:
  WebDAVVault(WebDAVConfig cfg, std::unique_ptr<webdav::Client> client, std::string vault_path,
              std::string cache_dir, RemoteTimeouts timeouts);

  // Reading and saving (webdav_save.cc).
  Result<Drawing> Read(const std::string& rel) override;
  Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) override;
  Result<std::string> Save(const std::string& rel, std::string_view content,
                           const std::string& expected) override;
  Result<std::string> ForceSave(const std::string& rel, std::string_view content,
                                std::string& conflict) override;

  // Listing (webdav_tree.cc).
  Result<std::vector<Entry>> List(const std::string& dir) override;
  Result<TreeNode> Tree() override;
  Result<std::optional<TreeNode>> CachedTree() override;
  Result<TreeNode> QuickTree() override;

  // Creating, importing, renaming and moving (webdav_create.cc).
  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name) override;
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) override;
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    std::string_view content) override;
  Result<std::string> Rename(const std::string& rel, const std::string& new_name) override;
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir) override;

  // Libraries (webdav_library.cc).
  Status DeleteLibraryPackage(const std::string& name) override;
  Result<std::string> EnsureLibrariesDir() override;
  Result<std::string> GetActiveLibrary() override;
  Result<std::vector<LibraryPackage>> ListLibraryPackages() override;
  Result<std::string> ReadLibraryPackage(const std::string& name) override;
  Status SaveActiveLibrary(std::string_view json) override;
  Result<LibraryPackage> SaveLibraryPackage(const std::string& name,
                                            std::string_view content) override;

  // Trash (webdav_trash.cc).
  Status DeleteTrash(const std::string& id) override;
  Status EmptyTrash() override;
  Result<std::vector<TrashItem>> ListTrash() override;
  Result<std::string> RestoreTrash(const std::string& id) override;
  Status Trash(const std::string& rel) override;

  bool IsRemote() const override { return true; }
  // "webdav://" + the endpoint without scheme and trailing slashes + the
  // vault path.
  std::string Root() const override;

  // The server path of a vault-relative path; never outside the vault.
  Result<std::string> remoteRel(std::string_view rel) const;

  // Local drafts and cached copies (webdav_cache.cc).
  Status writeLocalDraft(std::string_view rel, std::string_view data, std::string_view base) const;
  struct LocalDraft {
    std::string data;
    std::string base;
  };
  std::optional<LocalDraft> getLocalDraft(std::string_view rel) const;
  void clearLocalDraft(std::string_view rel) const;
  std::optional<std::string> getCachedBlob(std::string_view rel, std::string_view validator) const;
  // Makes held a second name of the cached copy of rel when that is the
  // version with this validator; false when it is not, or when the file
  // system has no second names.
  bool linkCachedBlob(std::string_view rel, std::string_view validator, const std::string& held) const;
  void putCachedBlob(std::string_view rel, std::string_view data, std::string_view validator) const;
  void deleteCachedBlob(std::string_view rel) const;
  // Once the server has a draft's content, the draft itself becomes the
  // cached copy (one rename instead of writing the bytes again); false when
  // there is no draft to move.
  bool promoteDraft(std::string_view rel, std::string_view validator) const;
  // After the server renamed or moved old to new: drops cached copies of
  // old, carries pending drafts and remembered states to new.
  void rekeyLocalState(const std::string& old_rel, const std::string& new_rel);

  // Removes temporary files an interrupted write left in the cache folder
  // more than a day ago (a writer holds one only for one write).
  void removeStaleTemps() const;

  // Uploads drafts left pending by an earlier session (webdav_recover.cc).
  void recoverPendingDrafts(Deadline d);
  // The vault-relative paths of the pending drafts.
  std::vector<std::string> pendingDrafts() const;
  // Whether the server answers and still holds the vault's folder.
  Status reachServer(Deadline d) const;
  // This computer's copy of rel: the pending draft (with its base), else
  // the last version downloaded; none when this computer holds neither.
  std::optional<Drawing> localCopy(const std::string& rel) const;
  // Keeps content as a pending draft of rel on base, as a failed upload
  // does, without asking the server; fails when it is not savable or the
  // draft cannot be written.
  Status keepPending(const std::string& rel, std::string_view content, const std::string& base);
  // Before a pending draft of rel goes to the server: keeps the version the
  // server holds as a recovery copy beside it when it is neither the
  // draft's base nor the draft itself. Fails when the server cannot say
  // what it holds or the copy cannot be stored (the draft must then wait).
  Status keepOtherVersion(Deadline d, const std::string& rel, const std::string& remote,
                          const LocalDraft& draft) const;

  // Where the versions saves replace are handed (the history keeper
  // registers itself; the slot is not the vault's state).
  HistorySlot& historySlot() const { return history_; }

  const std::string& cacheDir() const { return cache_dir_; }
  const std::string& vaultPath() const { return vault_path_; }
  const webdav::Client& client() const { return *client_; }

 private:
  // What the vault last knew of a file it read or wrote.
  struct remoteFileState {
    std::string fingerprint;
    std::string validator;
    Time mod_time;
    int64_t size = 0;
    std::chrono::steady_clock::time_point last_save;
    // Set when the version is a pending draft uploaded by this vault: the
    // version that draft was based on. A page that went on working while
    // the vault was offline still expects it.
    std::optional<std::string> draft_base;
  };
  // The version a save expecting expected is to find on the server: the
  // uploaded draft's own where expected is that draft's base (the page's
  // content descends from the draft), else expected itself.
  std::string followUploadedDraft(const std::string& rel, const std::string& expected);

  std::mutex& saveLock(const std::string& rel);
  std::optional<remoteFileState> state(const std::string& rel);
  void setState(const std::string& rel, remoteFileState s);
  // Keeps the bytes just uploaded as the cached copy (from the draft when
  // there is one, which is then gone) and remembers them; gives their
  // fingerprint.
  std::string recordUpload(const std::string& rel, std::string_view data, const std::string& etag,
                           bool from_draft);
  // Writes data as a new file named by namer beside rel, never over an
  // earlier copy; gives its vault-relative path.
  using CopyNamer = std::string (*)(std::string_view rel, int n);
  Result<std::string> uploadCopy(Deadline d, const std::string& rel, CopyNamer namer,
                                 std::string_view data) const;
  // The server's version of rel with this validator: the cached copy, or
  // downloaded and cached (validator then becomes the download's own).
  Result<std::string> fetchVersion(Deadline d, const std::string& rel, const std::string& remote,
                                   std::string& validator) const;
  // Refuses a save whose expected version is not what the server holds
  // (ErrFileChanged, ErrNameTaken), or fails when the server cannot tell;
  // fetched receives the server's bytes when they were downloaded to compare.
  Status checkServerVersion(Deadline d, const std::string& rel, const std::string& remote,
                            const std::string& expected, std::optional<std::string>& fetched);
  // The version a save replaces, for the history keeper.
  struct Replaced {
    std::optional<std::string> bytes;  // downloaded, or read from the cache
    std::string held;                  // else a second name of the cached copy
  };
  // The version a save with this expectation replaces, when the history
  // keeper wants it: the bytes downloaded for the compare, else the cached
  // copy holding exactly the expected version. Asks the server nothing.
  Replaced replacedVersion(const std::string& rel, const std::string& expected,
                           std::optional<std::string>& fetched);
  // After the upload of content (fingerprint fp): hands the replaced version
  // to the history keeper, or drops it when the save changed nothing.
  void keepReplaced(const std::string& rel, Replaced& replaced, std::string_view content,
                    const std::string& expected, const std::string& fp);
  // Writes the draft before an upload; a failure is logged, and the result
  // tells whether this content is the draft now.
  bool keepDraft(const std::string& rel, std::string_view data, std::string_view base) const;

  // After a MOVE whose answer was lost, what a look at remote (the item's
  // new or old place) says: there, surely absent, or the look failed too.
  enum class MoveSeen { kThere, kAbsent, kUnknown };
  MoveSeen lookAfterMove(Deadline d, const std::string& remote) const;
  // One MOVE of from to to (the item's addresses as sent); a move whose
  // answer was lost counts as done when the item is at its new place and
  // gone from its old one.
  Status moveOnce(Deadline d, const std::string& from, const std::string& to, const std::string& old_remote,
                  const std::string& new_remote) const;
  // Keeps the tree just read in the cache folder, for CachedTree; only
  // when it changed since the last one kept.
  void rememberTree(const TreeNode& root) const;
  // The tree, read afresh or reusing the unchanged folders of base (an
  // earlier tree, which also tells how the server's folder times behave);
  // see the definition.
  Result<TreeNode> walkTree(const TreeNode* base, bool reuse) const;
  std::shared_ptr<const TreeNode> baseTree() const;
  // A folder was seen with other members than before, and with a new time
  // or its old one: what that says of the server's folder times.
  void noteFolderTimes(bool time_changed) const;
  // One folder of the tree as the server lists it, odd names left out.
  Result<std::vector<webdav::FileInfo>> listTreeFolder(const std::string& rel) const;
  // Writes a new file of a fixed content as name in dir, never over an
  // existing one; failure is the message form for a failed upload.
  Result<std::string> createFile(const std::string& dir, const std::string& name,
                                 std::string_view content, std::string_view failure);

  std::string trashFolder() const;
  std::string libraryFile() const;
  // The trash list on the server; empty when there is none, an error when
  // it cannot be read.
  Result<std::vector<TrashItem>> loadTrashMeta(Deadline d) const;
  Status saveTrashMeta(Deadline d, const std::vector<TrashItem>& items, bool null_when_empty) const;

  // The local file of rel inside the drafts or blobs folder.
  std::string localPath(const std::string& folder, std::string_view rel) const;

  const WebDAVConfig cfg_;
  const std::unique_ptr<webdav::Client> client_;
  const std::string vault_path_;
  const std::string cache_dir_;
  const std::string drafts_dir_;
  const std::string blobs_dir_;
  const RemoteTimeouts timeouts_;

  std::mutex mu_;  // guards saves_ and states_; never held across I/O
  std::map<std::string, std::unique_ptr<std::mutex>> saves_;
  std::map<std::string, remoteFileState> states_;
  // Serialises the trash operations, each a read, change and write of the
  // trash list with requests between; held across those requests (unlike
  // mu_), so no overlapping operation loses an entry.
  std::mutex trash_mu_;
  mutable HistorySlot history_;
  mutable std::mutex tree_mu_;     // guards the two below; held while the tree file is written
  mutable std::string last_tree_;  // the tree file's content as last written
  mutable std::shared_ptr<const TreeNode> base_tree_;  // the last tree read, for QuickTree
  // Whether a folder's time, as the server gives it, changes with its
  // members: unknown until seen either way; once seen not to, for good.
  enum class FolderTimes { kUnknown, kFollowMembers, kStale };
  mutable std::atomic<FolderTimes> folder_times_{FolderTimes::kUnknown};
};

// Names of conflict and recovery copies beside rel: "<stem> (冲突副本
// 2006-01-02-150405)<ext>" and "<stem> (未提交恢复副本 …)<ext>" in local
// time; n > 1 adds " n" after the parenthesis, for a name already taken.
// The vault-relative path of name inside dir, cleaned, without a leading
// slash.
std::string remoteChildPath(std::string_view dir, std::string_view name);

std::string generateConflictPath(std::string_view rel, int n = 1);
std::string generateRecoveryConflictPath(std::string_view rel, int n = 1);

}  // namespace vellumix::vault
