// The trash of a remote vault: items moved into the trash folder on the
// server under their trash ID, and the trash list beside it.
#include <algorithm>
#include <optional>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/time.h"
#include "vault/layout.h"
#include "vault/trash_list.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

constexpr int kTrashIdAttempts = 10;

std::string lastElement(std::string_view p) {
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  size_t k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

// The entries carrying id leave the list; the last of them is the one
// acted on.
std::optional<TrashItem> takeEntries(std::vector<TrashItem>& items, std::string_view id) {
  std::optional<TrashItem> found;
  std::vector<TrashItem> rest;
  for (auto& item : items) {
    if (item.id == id) {
      found = std::move(item);
    } else {
      rest.push_back(std::move(item));
    }
  }
  items = std::move(rest);
  return found;
}

}  // namespace

std::string WebDAVVault::trashFolder() const { return path::Join(vault_path_, path::Join(kMetaDir, kTrashDir)); }

Result<std::vector<TrashItem>> WebDAVVault::loadTrashMeta(Deadline d) const {
  auto text = client_->ReadFile(d, path::Join(vault_path_, path::Join(kMetaDir, kTrashFile)));
  // A list that could not be read is not an empty one: written back with
  // one entry more, it would forget every item already in the trash.
  if (!text) {
    if (text.error().Is(webdav::ErrNotFound)) return std::vector<TrashItem>{};
    return Fail(Errorf("cannot read the trash list: %w", text.error()));
  }
  return decodeTrashList(text->data);
}

Status WebDAVVault::saveTrashMeta(Deadline d, const std::vector<TrashItem>& items,
                                  bool null_when_empty) const {
  auto text = encodeTrashList(items, null_when_empty);
  if (!text) return Fail(text.error());
  auto written = client_->WriteFile(d, path::Join(vault_path_, path::Join(kMetaDir, kTrashFile)), *text, "");
  if (!written) return Fail(written.error());
  return Ok();
}

Status WebDAVVault::Trash(const std::string& rel) {
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  // Any spelling of the root ("", "/", ".", "a/..") is the root.
  if (*remote == vault_path_) return Fail(Error("cannot trash the vault root"));
  std::lock_guard trash(trash_mu_);
  const Deadline d = Deadline::After(timeouts_.trash);
  auto info = client_->Stat(d, *remote);
  if (!info) return Fail(info.error());
  // Content saved while the server was away exists only as the draft: it
  // goes to the server first, or the item stays where it is.
  if (auto draft = getLocalDraft(rel)) {
    Status sent = keepOtherVersion(d, rel, *remote, *draft);
    if (sent) {
      if (auto written = client_->WriteFile(d, *remote, draft->data, ""); !written) sent = Fail(written.error());
    }
    if (!sent) return Fail(Errorf("移入回收站失败: 本地草稿无法先上传: %w", sent.error()));
  }
  auto loaded = loadTrashMeta(d);
  if (!loaded) return Fail(Errorf("移入回收站失败: %w", loaded.error()));
  const std::vector<TrashItem> items = std::move(*loaded);
  // The list names the item before it moves, so whatever is in the trash
  // folder is listed; an entry whose item never arrived is left out when
  // the trash is listed. Two items trashed in the same instant must not
  // share an ID: the MOVE never overwrites, and a taken ID is made again.
  for (int attempt = 1;; ++attempt) {
    const std::string id = Sprintf("%d", Time::Now().UnixNanos());
    std::vector<TrashItem> with = items;
    with.push_back(TrashItem{id, rel, lastElement(rel), info->is_dir, Time::Now(), info->size});
    if (auto listed = saveTrashMeta(d, with, false); !listed) {
      return Fail(Errorf("移入回收站失败: %w", listed.error()));
    }
    const std::string target = path::Join(trashFolder(), id);
    auto moved = client_->Move(d, itemPath(*remote, info->is_dir), itemPath(target, info->is_dir), false);
    // A reply lost on the way back: the server may have moved it all the
    // same. Only when the trash folder surely lacks it does the entry go
    // again; an entry whose item never came is left out of ListTrash.
    bool surely_not_moved = moved.has_value() || moved.error().Is(webdav::ErrPreconditionFailed);
    if (!surely_not_moved) {
      const MoveSeen seen = lookAfterMove(d, target);
      if (seen == MoveSeen::kThere) moved = Ok();
      surely_not_moved = seen == MoveSeen::kAbsent;
    }
    if (moved) break;
    if (!moved.error().Is(webdav::ErrPreconditionFailed) || attempt == kTrashIdAttempts) {
      if (surely_not_moved) (void)saveTrashMeta(d, items, false);
      return Fail(Errorf("移入回收站失败: %w", moved.error()));
    }
  }
  deleteCachedBlob(rel);
  clearLocalDraft(rel);
  {
    std::lock_guard lock(mu_);
    states_.erase(rel);
  }
  return Ok();
}

Result<std::vector<TrashItem>> WebDAVVault::ListTrash() {
  std::lock_guard trash(trash_mu_);
  const Deadline d = Deadline::After(timeouts_.list);
  auto items = loadTrashMeta(d);
  if (!items) return items;
  // Only what is in the trash folder: an entry can outlive its item when a
  // step broke off between moving the item and writing the list.
  auto present = client_->ReadDir(d, trashFolder());
  if (!present && !present.error().Is(webdav::ErrNotFound)) return Fail(present.error());
  std::set<std::string> names;
  if (present) {
    for (const auto& fi : *present) names.insert(fi.name);
  }
  std::erase_if(*items, [&](const TrashItem& t) { return !names.contains(t.id); });
  std::stable_sort(items->begin(), items->end(), [](const TrashItem& a, const TrashItem& b) {
    return a.deleted_at.UnixNanos() > b.deleted_at.UnixNanos();
  });
  return items;
}

Result<std::string> WebDAVVault::RestoreTrash(const std::string& id) {
  std::lock_guard trash(trash_mu_);
  const Deadline d = Deadline::After(timeouts_.trash);
  auto loaded = loadTrashMeta(d);
  if (!loaded) return Fail(Errorf("还原失败: %w", loaded.error()));
  std::vector<TrashItem> items = std::move(*loaded);
  auto entry = takeEntries(items, id);
  if (!entry || !usableTrashId(entry->id)) return Fail(Error("回收站项不存在"));
  auto remote = remoteRel(entry->original_path);
  if (!remote) return Fail(remote.error());
  (void)client_->MkdirAll(d, path::Dir(*remote));
  if (auto moved = client_->Move(d, itemPath(path::Join(trashFolder(), entry->id), entry->dir),
                                 itemPath(*remote, entry->dir), false);
      !moved) {
    return Fail(Errorf("还原失败: %w", moved.error()));
  }
  (void)saveTrashMeta(d, items, true);
  return entry->original_path;
}

Status WebDAVVault::DeleteTrash(const std::string& id) {
  std::lock_guard trash(trash_mu_);
  const Deadline d = Deadline::After(timeouts_.list);
  auto loaded = loadTrashMeta(d);
  if (!loaded) return Fail(loaded.error());
  std::vector<TrashItem> items = std::move(*loaded);
  auto entry = takeEntries(items, id);
  if (!entry) return Ok();
  if (usableTrashId(entry->id)) {
    // An item that is still there stays listed.
    auto gone = client_->Delete(d, itemPath(path::Join(trashFolder(), entry->id), entry->dir));
    if (!gone) return Fail(gone.error());
  }
  return saveTrashMeta(d, items, true);
}

Status WebDAVVault::EmptyTrash() {
  std::lock_guard trash(trash_mu_);
  const Deadline d = Deadline::After(timeouts_.trash);
  auto loaded = loadTrashMeta(d);
  if (!loaded) return Fail(loaded.error());
  const std::vector<TrashItem> items = std::move(*loaded);
  if (items.empty()) return Ok();
  // Items that could not be removed stay listed.
  std::vector<TrashItem> left;
  std::optional<Error> failed;
  for (const TrashItem& item : items) {
    if (!usableTrashId(item.id)) continue;
    auto gone = client_->Delete(d, itemPath(path::Join(trashFolder(), item.id), item.dir));
    if (gone) continue;
    left.push_back(item);
    if (!failed) failed = gone.error();
  }
  if (auto saved = saveTrashMeta(d, left, false); !saved) return saved;
  if (failed) return Fail(*failed);
  return Ok();
}

}  // namespace vellumix::vault
