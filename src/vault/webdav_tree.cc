// Listing a folder of a remote vault and building its whole tree.
#include <algorithm>

#include "base/format.h"
#include "base/log.h"
#include "base/path.h"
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

Result<TreeNode> WebDAVVault::Tree() {
  TreeNode root{path::Base(vault_path_), "", true, 0, Time{}, {}};
  size_t nodes = 0;
  auto children = buildTree("", 0, nodes);
  if (!children) return Fail(children.error());
  root.children = std::move(*children);
  return root;
}

// One PROPFIND per folder, depth first, each folder with a deadline of its
// own; an unreadable folder fails the whole tree rather than hide its
// drawings, and so does a tree past kMaxRemoteTreeDepth or
// kMaxRemoteTreeNodes. level: how deep rel lies (0 for the vault's own
// folder); nodes: the folders and drawings taken so far.
Result<std::vector<TreeNode>> WebDAVVault::buildTree(const std::string& rel, size_t level,
                                                     size_t& nodes) const {
  if (level > kMaxRemoteTreeDepth) {
    return Fail(Errorf("the vault's folders on the server nest deeper than %d levels (at %q); "
                       "refusing to read further",
                       kMaxRemoteTreeDepth, rel));
  }
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  auto records = client_->ReadDir(Deadline::After(timeouts_.tree_folder), *remote);
  if (!records) return Fail(records.error());
  dropUnusableNames(*records, rel);
  std::vector<TreeNode> children;
  for (webdav::FileInfo& r : *records) {
    if (IsHiddenName(r.name) || (!r.is_dir && !IsSupportedFile(r.name))) continue;
    if (++nodes > kMaxRemoteTreeNodes) {
      return Fail(Errorf("the vault on the server holds more than %d folders and drawings; "
                         "refusing to read further",
                         kMaxRemoteTreeNodes));
    }
    std::string child = remoteChildPath(rel, r.name);
    if (r.is_dir) {
      auto grandchildren = buildTree(child, level + 1, nodes);
      if (!grandchildren) return Fail(grandchildren.error());
      children.push_back(TreeNode{std::move(r.name), std::move(child), true, 0, r.mod_time,
                                  std::move(*grandchildren)});
    } else {
      children.push_back(TreeNode{std::move(r.name), std::move(child), false, r.size, r.mod_time, {}});
    }
  }
  SortByListingOrder(children);
  return children;
}

}  // namespace vellumix::vault
