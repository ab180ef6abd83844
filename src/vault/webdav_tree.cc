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
// member changes a folder's time. A server that gives folders no time has
// every folder listed.
Result<TreeNode> WebDAVVault::walkTree(const TreeNode* base) const {
  std::map<std::string_view, const TreeNode*> before;
  const std::function<void(const TreeNode&)> index = [&](const TreeNode& n) {
    for (const TreeNode& c : n.children) {
      if (!c.dir) continue;
      before.emplace(c.path, &c);
      index(c);
    }
  };
  if (base) index(*base);
  const auto unchanged = [&](const TreeNode& folder) -> const TreeNode* {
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
  auto tree = walkTree(nullptr);
  if (tree) rememberTree(*tree);
  return tree;
}

Result<TreeNode> WebDAVVault::QuickTree() {
  std::shared_ptr<const TreeNode> base;
  {
    std::lock_guard lock(tree_mu_);
    base = base_tree_;
  }
  auto tree = walkTree(base.get());
  if (tree && !told_folder_times_.exchange(true)) {
    const std::function<bool(const TreeNode&)> timeless = [&](const TreeNode& n) {
      return std::any_of(n.children.begin(), n.children.end(),
                         [&](const TreeNode& c) { return c.dir && (c.mod.IsZero() || timeless(c)); });
    };
    Logf(timeless(*tree) ? "the server gives some folders no time: every check for changes lists them"
                         : "the server gives its folders times: a check for changes lists only folders that changed");
  }
  if (tree) {
    auto kept = std::make_shared<const TreeNode>(*tree);
    std::lock_guard lock(tree_mu_);
    base_tree_ = std::move(kept);
  }
  return tree;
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
