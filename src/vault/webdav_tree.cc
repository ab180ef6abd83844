// Listing a folder of a remote vault and building its whole tree.
#include <algorithm>
#include <functional>
#include <map>

#include "base/concurrent.h"
#include "base/format.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/path.h"
#include "vault/layout.h"
#include "vault/names.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

std::string remoteChildPath(std::string_view dir, std::string_view name) {
  std::string joined = path::Clean(std::string(dir) + "/" + std::string(name));
  if (joined.starts_with('/')) joined.erase(0, 1);
  return joined == "." ? std::string() : joined;
}

void dropUnusableNames(std::vector<webdav::FileInfo>& records, std::string_view dir) {
  size_t before = records.size();
  std::string first;
  std::erase_if(records, [&](const webdav::FileInfo& r) {
    if (IsPlainName(r.name)) return false;
    if (first.empty()) first = Sprintf("%q (%s)", r.name, r.path);
    return true;
  });
  if (records.size() != before) {
    Logf("remote folder %q: members left out, their names not one plain name: %d, such as %s",
         std::string("/") + std::string(dir), before - records.size(), first);
  }
}

Result<std::vector<Entry>> WebDAVVault::List(const std::string& dir) {
  auto remote = remoteRel(dir);
  if (!remote) return Fail(remote.error());
  auto records = client_->ReadDir(Deadline::After(timeouts_.list), *remote);
  if (!records) return Fail(records.error());
  dropUnusableNames(*records, dir);
  std::vector<Entry> entries;
  for (webdav::FileInfo& r : *records) {
    if (IsHiddenName(r.name) || (!r.is_dir && !IsSupportedFile(r.name))) continue;
    std::string child = remoteChildPath(dir, r.name);
    entries.push_back(Entry{std::move(r.name), std::move(child), r.is_dir, r.size, r.mod_time});
  }
  SortByListingOrder(entries);
  return entries;
}

Result<std::vector<webdav::FileInfo>> WebDAVVault::listTreeFolder(const std::string& rel) const {
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  auto records = client_->ReadDir(Deadline::After(timeouts_.tree_folder), *remote);
  if (records) dropUnusableNames(*records, rel);
  return records;
}

// One PROPFIND per folder, each with a deadline of its own, the folders of
// one level listed at once over a few connections: a distant server costs
// a round trip per level, not per folder. An unreadable folder fails the
// whole tree rather than hide its drawings, and so does a tree past
// kMaxRemoteTreeDepth or kMaxRemoteTreeNodes.
//
// With a base (an earlier tree), a folder that holds no folders and whose
// time, as its parent's listing gives it, is what it was in the base keeps
// the base's members without being listed: adding, removing or renaming a
// member changes a folder's time on a file system. Not on every server
// (rclone 1.60 gives a folder the time it first saw; some give none), so
// that is trusted only once a folder was seen with new members and a new
// time, and never after one was seen with new members and its old time.
Result<TreeNode> WebDAVVault::walkTree(const TreeNode* base, bool reuse) const {
  std::map<std::string_view, const TreeNode*> before;
  const std::function<void(const TreeNode&)> index = [&](const TreeNode& n) {
    for (const TreeNode& c : n.children) {
      if (!c.dir) continue;
      before.emplace(c.path, &c);
      index(c);
    }
  };
  if (base) index(*base);
  const bool trust_times = reuse && folder_times_.load() == FolderTimes::kFollowMembers;
  const auto unchanged = [&](const TreeNode& folder) -> const TreeNode* {
    if (!trust_times) return nullptr;
    auto it = before.find(folder.path);
    if (it == before.end() || folder.mod.IsZero() || it->second->mod != folder.mod) return nullptr;
    const auto& kids = it->second->children;
    return std::none_of(kids.begin(), kids.end(), [](const TreeNode& k) { return k.dir; }) ? it->second : nullptr;
  };

  TreeNode root{path::Base(vault_path_), "", true, 0, Time{}, {}};
  struct Folder {
    std::string rel;
    TreeNode* node;  // stays put: a level's nodes are complete before the next is listed
  };
  std::vector<Folder> level{{"", &root}};
  size_t nodes = 0;
  const auto count = [&](size_t more) -> Status {
    if ((nodes += more) <= kMaxRemoteTreeNodes) return Ok();
    return Fail(Errorf("the vault on the server holds more than %d folders and drawings; "
                       "refusing to read further",
                       kMaxRemoteTreeNodes));
  };
  for (size_t depth = 0; !level.empty(); ++depth) {
    if (depth > kMaxRemoteTreeDepth) {
      return Fail(Errorf("the vault's folders on the server nest deeper than %d levels (at %q); "
                         "refusing to read further",
                         kMaxRemoteTreeDepth, level.front().rel));
    }
    std::vector<Result<std::vector<webdav::FileInfo>>> listed(level.size());
    ForEachConcurrently(level.size(), kTreeListers, [&](size_t i) { listed[i] = listTreeFolder(level[i].rel); });
    std::vector<Folder> next;
    for (size_t i = 0; i < level.size(); ++i) {
      if (!listed[i]) return Fail(listed[i].error());
      std::vector<TreeNode>& children = level[i].node->children;
      for (webdav::FileInfo& r : *listed[i]) {
        if (IsHiddenName(r.name) || (!r.is_dir && !IsSupportedFile(r.name))) continue;
        if (auto st = count(1); !st) return Fail(st.error());
        std::string child = remoteChildPath(level[i].rel, r.name);
        children.push_back(TreeNode{std::move(r.name), std::move(child), r.is_dir, r.is_dir ? 0 : r.size, r.mod_time, {}});
      }
      SortByListingOrder(children);
      if (auto it = before.find(level[i].rel); it != before.end()) {
        const auto& old = it->second->children;
        const bool same_members = std::equal(old.begin(), old.end(), children.begin(), children.end(),
                                             [](const TreeNode& a, const TreeNode& b) { return a.path == b.path; });
        if (!same_members) noteFolderTimes(it->second->mod != level[i].node->mod);
      }
      for (TreeNode& c : children) {
        if (!c.dir) continue;
        if (const TreeNode* same = unchanged(c)) {
          if (auto st = count(same->children.size()); !st) return Fail(st.error());
          c.children = same->children;
        } else {
          next.push_back({c.path, &c});
        }
      }
    }
    level = std::move(next);
  }
  return root;
}

Result<TreeNode> WebDAVVault::Tree() {
  auto tree = walkTree(baseTree().get(), /*reuse=*/false);
  if (tree) rememberTree(*tree);
  return tree;
}

std::shared_ptr<const TreeNode> WebDAVVault::baseTree() const {
  std::lock_guard lock(tree_mu_);
  return base_tree_;
}

Result<TreeNode> WebDAVVault::QuickTree() {
  auto tree = walkTree(baseTree().get(), /*reuse=*/true);
  if (tree) {
    auto kept = std::make_shared<const TreeNode>(*tree);
    std::lock_guard lock(tree_mu_);
    base_tree_ = std::move(kept);
  }
  return tree;
}

void WebDAVVault::noteFolderTimes(bool time_changed) const {
  if (!time_changed) {
    if (folder_times_.exchange(FolderTimes::kStale) != FolderTimes::kStale) {
      Logf("the server's folder times do not follow their members: every check for changes lists every folder");
    }
    return;
  }
  auto unknown = FolderTimes::kUnknown;
  if (folder_times_.compare_exchange_strong(unknown, FolderTimes::kFollowMembers)) {
    Logf("the server's folder times follow their members: a check for changes lists only folders that changed");
  }
}

void WebDAVVault::rememberTree(const TreeNode& root) const {
  auto kept = std::make_shared<const TreeNode>(root);
  auto text = ToFileJson(ToJson(root));
  std::lock_guard lock(tree_mu_);
  base_tree_ = std::move(kept);
  if (!text) return;
  if (*text == last_tree_) return;
  if (auto st = fs::WriteAtomic(path::Join(cache_dir_, kCachedTreeFile), *text, kCachedTreePrefix, kTempSuffix, 0600); !st) {
    Logf("cannot keep the vault's tree on this computer: %v", st.error());
    return;
  }
  last_tree_ = std::move(*text);
}

Result<std::optional<TreeNode>> WebDAVVault::CachedTree() {
  const std::string file = path::Join(cache_dir_, kCachedTreeFile);
  auto text = fs::ReadRegularFile(file, kMaxCachedTreeBytes);
  if (!text) {
    if (IsNotExist(text.error())) return std::nullopt;
    return Fail(text.error());
  }
  auto json = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  auto tree = TreeNodeFromJson(json);
  if (!tree || !tree->dir) {
    Logf("the tree kept on this computer (%s) is not usable; it is left unread", file);
    return std::nullopt;
  }
  return std::optional<TreeNode>(std::move(*tree));
}

}  // namespace vellumix::vault
