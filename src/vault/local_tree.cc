// The two read-only views of a local vault: one folder, and the whole tree.
#include "base/fs.h"
#include "base/path.h"
#include "vault/local_vault.h"
#include "vault/names.h"

namespace vellumix::vault {

Result<std::vector<Entry>> LocalVault::List(const std::string& dir) {
  auto abs = resolve(dir);
  if (!abs) return Fail(abs.error());
  auto infos = fs::ReadDirInfo(*abs);
  if (!infos) return Fail(infos.error());
  std::vector<Entry> entries;
  entries.reserve(infos->size());
  for (auto& fi : *infos) {
    if (IsHiddenName(fi.name)) continue;
    if (!fi.is_dir && !IsSupportedFile(fi.name)) continue;
    std::string rel = childPath(dir, fi.name);
    entries.push_back(Entry{std::move(fi.name), std::move(rel), fi.is_dir, fi.size, fi.mod});
  }
  SortByListingOrder(entries);
  return entries;
}

Result<TreeNode> LocalVault::Tree() {
  TreeNode root{path::Base(root_), "", true, 0, Time{}, {}};
  auto abs = resolve("");
  if (!abs) return Fail(abs.error());
  auto children = buildTree("", *abs);
  if (!children) return Fail(children.error());
  root.children = std::move(*children);
  return root;
}

// Children are reached only through folders that are not links, so a child
// path can never leave the vault and is not resolved again; the folder is
// opened without following a link in case one replaced it meanwhile.
Result<std::vector<TreeNode>> LocalVault::buildTree(const std::string& rel,
                                                    const std::string& abs) const {
  auto infos = fs::ReadDirInfo(abs, /*follow_link=*/rel.empty());
  if (!infos) return Fail(infos.error());
  std::vector<TreeNode> nodes;
  for (auto& fi : *infos) {
    if (IsHiddenName(fi.name)) continue;
    if (fi.is_dir) {
      std::string child = childPath(rel, fi.name);
      auto grandchildren = buildTree(child, path::Join(abs, fi.name));
      if (!grandchildren) continue;  // an unreadable sub-folder is left out
      nodes.push_back(TreeNode{std::move(fi.name), std::move(child), true, fi.size, fi.mod,
                               std::move(*grandchildren)});
    } else if (IsSupportedFile(fi.name)) {
      std::string child = childPath(rel, fi.name);
      nodes.push_back(TreeNode{std::move(fi.name), std::move(child), false, fi.size, fi.mod, {}});
    }
  }
  SortByListingOrder(nodes);
  return nodes;
}

}  // namespace vellumix::vault
