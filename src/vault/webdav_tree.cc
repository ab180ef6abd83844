// Listing a folder of a remote vault and building its whole tree.
#include "base/path.h"
#include "vault/names.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

std::string remoteChildPath(std::string_view dir, std::string_view name) {
  std::string joined = path::Clean(std::string(dir) + "/" + std::string(name));
  if (joined.starts_with('/')) joined.erase(0, 1);
  return joined == "." ? std::string() : joined;
}

Result<std::vector<Entry>> WebDAVVault::List(const std::string& dir) {
  auto remote = remoteRel(dir);
  if (!remote) return Fail(remote.error());
  auto records = client_->ReadDir(Deadline::After(timeouts_.list), *remote);
  if (!records) return Fail(records.error());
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
  auto children = buildTree("");
  if (!children) return Fail(children.error());
  root.children = std::move(*children);
  return root;
}

// One PROPFIND per folder, depth first, each folder with a deadline of its
// own; an unreadable folder fails the whole tree rather than hide its
// drawings.
Result<std::vector<TreeNode>> WebDAVVault::buildTree(const std::string& rel) const {
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  auto records = client_->ReadDir(Deadline::After(timeouts_.tree_folder), *remote);
  if (!records) return Fail(records.error());
  std::vector<TreeNode> nodes;
  for (webdav::FileInfo& r : *records) {
    if (IsHiddenName(r.name)) continue;
    std::string child = remoteChildPath(rel, r.name);
    if (r.is_dir) {
      auto grandchildren = buildTree(child);
      if (!grandchildren) return Fail(grandchildren.error());
      nodes.push_back(TreeNode{std::move(r.name), std::move(child), true, 0, r.mod_time,
                               std::move(*grandchildren)});
    } else if (IsSupportedFile(r.name)) {
      nodes.push_back(TreeNode{std::move(r.name), std::move(child), false, r.size, r.mod_time, {}});
    }
  }
  SortByListingOrder(nodes);
  return nodes;
}

}  // namespace vellumix::vault
