#include "vault/local_vault.h"

#include <algorithm>
#include <cerrno>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "vault/errors.h"
#include "vault/layout.h"
#include "vault/open.h"

namespace vellumix::vault {

bool within(std::string_view base, std::string_view target) {
  auto rel = path::Rel(base, target);
  if (!rel) return false;
  return !(*rel == ".." || rel->starts_with("../"));
}

LocalVault::LocalVault(std::string root) : root_(std::move(root)) {}

namespace {

constexpr int64_t kLeftoverAge = 24 * 60 * 60;

// Temporary files that interrupted writes left anywhere in the vault (links
// are not followed). Only the random-number names of atomic writes qualify:
// the name an item takes during a case-only rename is the item itself.
void RemoveLeftovers(const std::string& dir) {
  auto infos = fs::ReadDirInfo(dir, /*follow_link=*/false);
  if (!infos) return;
  for (const auto& fi : *infos) {
    std::string p = path::Join(dir, fi.name);
    if (fi.is_dir) {
      RemoveLeftovers(p);
    } else if (fs::IsStaleTemp(fi, kTempPrefix, kTempSuffix, kLeftoverAge)) {
      (void)fs::Remove(p);
    }
  }
}

}  // namespace

Result<std::shared_ptr<Vault>> Open(const std::string& p) {
  auto root = fs::Abs(p);
  if (!root) return Fail(root.error());
  auto info = fs::Stat(*root);
  if (!info) return Fail(info.error());
  if (!info->is_dir) return Fail(Errorf("%s is not a folder", *root));
  auto vault = std::make_shared<LocalVault>(*root);
  // Probe writability with a short-lived hidden file.
  auto probe = fs::CreateTemp(*root, kTempPrefix, kTempSuffix);
  if (!probe) return Fail(Errorf("the vault is not writable: %w", probe.error()));
  auto closed = fs::Close(probe->fd, probe->path);
  if (auto removed = fs::Remove(probe->path); !removed) return Fail(removed.error());
  if (!closed) return Fail(Errorf("the vault is not writable: %w", closed.error()));
  RemoveLeftovers(*root);
  return vault;
}

Result<std::string> LocalVault::resolve(std::string_view rel) const {
  std::string p(rel);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with('/')) p.erase(0, 1);
  p = path::Clean(p);
  if (p == ".") return root_;
  if (p.starts_with('/') || p == ".." || p.starts_with("../")) return Fail(ErrOutsideVault);
  std::string candidate = path::Join(root_, p);
  auto real_root = fs::EvalSymlinks(root_);
  if (!real_root) return candidate;
  // Only the holding folder is checked: the last element may be a link. A
  // holding folder that does not exist yet is checked at its nearest
  // existing folder, where the folders made on the way would land.
  for (std::string holder = path::Dir(candidate);; holder = path::Dir(holder)) {
    if (auto real = fs::EvalSymlinks(holder)) {
      if (!within(*real_root, *real)) return Fail(ErrOutsideVault);
      return candidate;
    }
    if (holder == root_ || !within(root_, holder)) return candidate;
  }
}

Result<std::string> LocalVault::metaPath(std::string_view rel, MetaKind kind) const {
  const std::string inner = path::Join(kMetaDir, rel);
  if (inner != kMetaDir && !inner.starts_with(std::string(kMetaDir) + "/")) {
    return Fail(ErrOutsideVault);
  }
  // resolve() lets links lead anywhere inside the vault and leaves the last
  // element alone; here no element from the metadata folder down to the
  // place may be a link at all. Looked at first, so that the refusal names
  // the link.
  std::string at = root_;
  for (size_t start = 0;;) {
    const size_t slash = inner.find('/', start);
    const bool last = slash == std::string::npos;
    at = path::Join(at, std::string_view(inner).substr(start, last ? std::string::npos : slash - start));
    auto info = fs::Lstat(at);
    if (!info) {
      // Nothing from here down exists: what is made there is made fresh.
      if (IsNotExist(info.error())) break;
      return Fail(info.error());
    }
    if (info->is_symlink) {
      return Fail(Error::FromErrno(Sprintf("%s is a link; refusing to follow it", at), ELOOP));
    }
    if ((!last || kind == MetaKind::kFolder) && !info->is_dir) {
      return Fail(Error::FromErrno(Sprintf("%s is not a folder; refusing to use it", at), ENOTDIR));
    }
    if (last && kind == MetaKind::kFile && !info->is_regular) {
      return Fail(Error::FromErrno(Sprintf("%s is not a regular file; refusing to use it", at), EINVAL));
    }
    if (last) break;
    start = slash + 1;
  }
  // Every path in the vault goes through the same check.
  return resolve(inner);
}

}  // namespace vellumix::vault
