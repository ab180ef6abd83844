// A remote vault working from this computer's copy until its server answers.
#include "vault/webdav_offline.h"

#include <algorithm>

#include "base/format.h"
#include "base/log.h"
#include "base/path.h"
#include "base/time.h"
#include "base/unicode.h"
#include "vault/errors.h"
#include "vault/names.h"
#include "vault/templates.h"

namespace vellumix::vault {

namespace {

// The node of the tree at the vault-relative path rel; null when the tree
// has none.
TreeNode* findNode(TreeNode& root, std::string_view rel) {
  // Goes down one name at a time: an empty rel gives the root, and "a//./b" finds the same node as
  // "a/b". Names must match exactly, and ".." is looked for like any other name. The pointer leads
  // into the tree itself, so for tree_ it may be used only while tree_mu_ is held and the children
  // around it stay unchanged.
  TreeNode* node = &root;
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    const std::string_view part = rel.substr(0, slash);
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const TreeNode& c) { return c.name == part; });
    if (it == node->children.end()) return nullptr;
    node = &*it;
  }
  return node;
}

// Adds a file node for rel below its folder; false when the tree has no such
// folder.
bool addFile(TreeNode& root, const std::string& rel, int64_t size) {
  // The slash put in front makes Dir give "/" for a file at the top, which substr(1) turns into
  // the root's empty path: "a.x" gives "", "d/a.x" gives "d".
  TreeNode* parent = findNode(root, path::Dir("/" + rel).substr(1));
  if (!parent || !parent->dir) return false;
  // A file already listed counts as added and keeps its node. A second node of that name would
  // stay hidden behind the first in findNode.
  if (findNode(*parent, path::Base(rel))) return true;
  parent->children.push_back(TreeNode{.name = path::Base(rel), .path = rel, .size = size, .mod = Time::Now()});
  SortByListingOrder(parent->children);
  return true;
}

// Takes no arguments so that it can be passed as the offline side of route, where its value
// converts to whichever Result or Status the online side returns.
std::unexpected<Error> refuse() { return Fail(ErrOffline); }

}  // namespace

OfflineVault::OfflineVault(std::shared_ptr<WebDAVVault> remote, TreeNode tree)
    : remote_(std::move(remote)), tree_(std::move(tree)) {
  // Files made in an earlier offline session are drafts the tree never saw.
  for (const std::string& rel : remote_->pendingDrafts()) {
    // A draft whose copy cannot be read is still listed, with size 0.
    auto copy = remote_->localCopy(rel);
    if (!addFile(tree_, rel, copy ? static_cast<int64_t>(copy->data.size()) : 0)) {
      Logf("a pending draft outside the kept tree is left out of it until the server answers: %s", rel);
    }
  }
}

bool OfflineVault::Offline() const { return !online_.load(); }

Status OfflineVault::Reconnect(Deadline d) {
  if (!Offline()) return Ok();
  // Asked without the lock: no call waits on a server that does not answer.
  if (auto reached = remote_->reachServer(d); !reached) return reached;
  std::unique_lock lock(mode_mu_);
  // Another call may have gone online while this one waited for the lock; without this second test
  // the drafts would be recovered twice.
  if (online_) return Ok();
  // Comes before online_ is set, so that no call is handed to the remote vault until the drafts
  // have been dealt with. Calls arriving meanwhile wait in route.
  remote_->recoverPendingDrafts(d);
  online_ = true;
  Logf("the server of %s answers again: the vault works online", remote_->Root());
  return Ok();
}

Result<Drawing> OfflineVault::Read(const std::string& given) {
  return route([&] { return remote_->Read(given); },
               [&]() -> Result<Drawing> {
                 const std::string rel(TrimSpace(given));
                 if (rel.empty()) return Fail(Error("画作路径不能为空"));
                 // Checked before the copy is looked for, so that a path outside the vault is not
                 // reported as one that was merely never cached.
                 if (auto remote = remote_->remoteRel(rel); !remote) return Fail(remote.error());
                 if (auto copy = remote_->localCopy(rel)) return std::move(*copy);
                 return Fail(ErrNoLocalCopy);
               });
}

Result<std::optional<std::string>> OfflineVault::CurrentFingerprint(const std::string& rel) {
  // Refused offline, not answered from the local copy, because a fingerprint stands for what the
  // server holds now.
  return route([&] { return remote_->CurrentFingerprint(rel); }, refuse);
}

Result<std::string> OfflineVault::Save(const std::string& rel, std::string_view content,
                                       const std::string& expected) {
  return route([&] { return remote_->Save(rel, content, expected); },
               [&]() -> Result<std::string> {
                 // The two failures mean different things. An error from keepPending says the
                 // content was not kept, while the one wrapping ErrOffline says it waits as a
                 // draft. The expected fingerprint goes with the draft as the version it is based
                 // on.
                 if (auto kept = remote_->keepPending(rel, content, expected); !kept) return Fail(kept.error());
                 return Fail(Errorf("写入群晖失败: %w", ErrOffline));
               });
}

Result<std::string> OfflineVault::ForceSave(const std::string& rel, std::string_view content,
                                            std::string& conflict) {
  return route([&] { return remote_->ForceSave(rel, content, conflict); },
               [&]() -> Result<std::string> {
                 // Emptied so that a value left by an earlier call is not taken for a conflict
                 // found by this one.
                 conflict.clear();
                 // Based on nothing: whatever the server holds then is kept
                 // as a recovery copy before this replaces it.
                 if (auto kept = remote_->keepPending(rel, content, ""); !kept) return Fail(kept.error());
                 return Fail(Errorf("覆盖保存失败: %w", ErrOffline));
               });
}

Result<std::vector<Entry>> OfflineVault::List(const std::string& dir) {
  return route([&] { return remote_->List(dir); },
               [&]() -> Result<std::vector<Entry>> {
                 std::lock_guard lock(tree_mu_);
                 const TreeNode* node = findNode(tree_, TrimSpace(dir));
                 // A folder the kept tree does not know and a path that names a file get the same
                 // answer, since neither can be listed from here.
                 if (!node || !node->dir) return Fail(ErrNoLocalCopy);
                 std::vector<Entry> entries;
                 for (const TreeNode& c : node->children) {
                   entries.push_back(Entry{c.name, c.path, c.dir, c.size, c.mod});
                 }
                 return entries;
               });
}

TreeNode OfflineVault::offlineTree() {
  // The copy is made under the lock, so a caller can walk its tree while createOffline adds files
  // to tree_.
  std::lock_guard lock(tree_mu_);
  return tree_;
}

Result<TreeNode> OfflineVault::Tree() {
  return route([&] { return remote_->Tree(); }, [&]() -> Result<TreeNode> { return offlineTree(); });
}

Result<std::optional<TreeNode>> OfflineVault::CachedTree() {
  // Offline the optional is always filled, because an OfflineVault is built with a tree.
  return route([&] { return remote_->CachedTree(); },
               [&]() -> Result<std::optional<TreeNode>> { return std::optional<TreeNode>(offlineTree()); });
}

Result<TreeNode> OfflineVault::QuickTree() {
  return route([&] { return remote_->QuickTree(); }, [&]() -> Result<TreeNode> { return offlineTree(); });
}

// The name comes as a Result so that callers can pass the outcome of the name check straight in;
// its error is returned before anything else happens. The folder must be in the kept tree and the
// name free both there and among the local copies. Only then is the draft stored and the file
// listed.
Result<std::string> OfflineVault::createOffline(const std::string& dir, Result<std::string> name,
                                                std::string_view content) {
  if (!name) return Fail(name.error());
  const std::string rel = remoteChildPath(dir, *name);
  if (auto remote = remote_->remoteRel(rel); !remote) return Fail(remote.error());
  {
    std::lock_guard lock(tree_mu_);
    const TreeNode* parent = findNode(tree_, TrimSpace(dir));
    if (!parent || !parent->dir) return Fail(ErrNoLocalCopy);
    if (findNode(tree_, rel)) return Fail(ErrNameTaken);
  }
  // A draft can exist without a node in the tree, as when the constructor had to leave it out.
  // Without this test the new file would be stored over it.
  if (remote_->localCopy(rel)) return Fail(ErrNameTaken);
  if (auto kept = remote_->keepPending(rel, content, ""); !kept) return Fail(kept.error());
  // Taken anew because the lock was released for the file work above. The node is added only after
  // the draft is stored, so a failed store leaves no file in the tree.
  std::lock_guard lock(tree_mu_);
  addFile(tree_, rel, static_cast<int64_t>(content.size()));
  return rel;
}

Result<std::string> OfflineVault::CreateDrawing(const std::string& dir, const std::string& name) {
  return route([&] { return remote_->CreateDrawing(dir, name); },
               [&] { return createOffline(dir, NewDrawingName(name), kRemoteNewDrawing); });
}

Result<std::string> OfflineVault::CreateMindMap(const std::string& dir, const std::string& name) {
  return route([&] { return remote_->CreateMindMap(dir, name); },
               [&] { return createOffline(dir, NewMindMapName(name), kNewMindMap); });
}

// What needs the server is refused while offline, before anything is done.
Result<std::string> OfflineVault::CreateFolder(const std::string& dir, const std::string& name) {
  return route([&] { return remote_->CreateFolder(dir, name); }, refuse);
}

Result<std::string> OfflineVault::ImportDrawing(const std::string& dir, const std::string& name,
                                                std::string_view content) {
  return route([&] { return remote_->ImportDrawing(dir, name, content); }, refuse);
}

Result<std::string> OfflineVault::Rename(const std::string& rel, const std::string& new_name) {
  return route([&] { return remote_->Rename(rel, new_name); }, refuse);
}

Result<std::string> OfflineVault::Move(const std::string& rel, const std::string& dest_dir) {
  return route([&] { return remote_->Move(rel, dest_dir); }, refuse);
}

Status OfflineVault::DeleteLibraryPackage(const std::string& name) {
  return route([&] { return remote_->DeleteLibraryPackage(name); }, refuse);
}

Result<std::string> OfflineVault::EnsureLibrariesDir() {
  return route([&] { return remote_->EnsureLibrariesDir(); }, refuse);
}

Result<std::string> OfflineVault::GetActiveLibrary() {
  return route([&] { return remote_->GetActiveLibrary(); }, refuse);
}

Result<std::vector<LibraryPackage>> OfflineVault::ListLibraryPackages() {
  return route([&] { return remote_->ListLibraryPackages(); }, refuse);
}

Result<std::string> OfflineVault::ReadLibraryPackage(const std::string& name) {
  return route([&] { return remote_->ReadLibraryPackage(name); }, refuse);
}

Status OfflineVault::SaveActiveLibrary(std::string_view json) {
  // Unlike a drawing saved offline, a refused library is not kept as a draft: the caller still
  // holds the only new version and has to save again once online.
  return route([&] { return remote_->SaveActiveLibrary(json); }, refuse);
}

Result<LibraryPackage> OfflineVault::SaveLibraryPackage(const std::string& name, std::string_view content) {
  return route([&] { return remote_->SaveLibraryPackage(name, content); }, refuse);
}

Status OfflineVault::DeleteTrash(const std::string& id) {
  return route([&] { return remote_->DeleteTrash(id); }, refuse);
}

Status OfflineVault::EmptyTrash() {
  return route([&] { return remote_->EmptyTrash(); }, refuse);
}

Result<std::vector<TrashItem>> OfflineVault::ListTrash() {
  return route([&] { return remote_->ListTrash(); }, refuse);
}

Result<std::string> OfflineVault::RestoreTrash(const std::string& id) {
  return route([&] { return remote_->RestoreTrash(id); }, refuse);
}

Status OfflineVault::Trash(const std::string& rel) {
  // A refusal changes nothing here either: the item stays in the kept tree, and a pending draft of
  // it remains.
  return route([&] { return remote_->Trash(rel); }, refuse);
}

}  // namespace vellumix::vault
