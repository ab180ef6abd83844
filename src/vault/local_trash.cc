// The trash of a local vault: items moved whole into the trash folder under
// their trash ID, and the list of entries in the trash list file.
#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/format.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/limits.h"
#include "base/path.h"
#include "base/time.h"
#include "vault/errors.h"
#include "vault/layout.h"
#include "vault/local_vault.h"
#include "vault/names.h"
#include "vault/trash_list.h"

namespace vellumix::vault {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr int kRestoreAttempts = 99;
constexpr int kTrashIdAttempts = 10;

std::string NewTrashId(std::string_view name) {
  return Sprintf("%d_%s", Time::Now().UnixNanos(), name);
}

std::optional<size_t> FindEntry(const std::vector<TrashItem>& items, std::string_view id) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

Result<LocalVault::TrashPlaces> LocalVault::trashPaths() const {
  auto dir = metaPath(kTrashDir, MetaKind::kFolder);
  if (!dir) return Fail(dir.error());
  auto list = metaPath(kTrashFile, MetaKind::kFile);
  if (!list) return Fail(list.error());
  auto pending = metaPath(kTrashPendingFile, MetaKind::kFile);
  if (!pending) return Fail(pending.error());
  return TrashPlaces{std::move(*dir), std::move(*list), std::move(*pending)};
}

Result<std::vector<TrashItem>> LocalVault::readTrashList(const std::string& file) const {
  auto text = fs::ReadRegularFile(file, kMaxMetaListBytes, fs::FinalLink::kRefuse);
  if (!text) {
    if (IsNotExist(text.error())) return std::vector<TrashItem>{};
    return Fail(text.error());
  }
  // A list that cannot be read as entries counts as empty.
  return decodeTrashList(*text);
}

Result<std::vector<TrashItem>> LocalVault::loadTrashMeta(const TrashPlaces& places) const {
  auto items = readTrashList(places.list);
  if (!items) return items;
  // An entry noted before a step that was cut short: when its item lies in
  // the trash folder but the list does not name it, the list takes it up.
  auto pending = readTrashList(places.pending);
  if (!pending || pending->empty()) return items;
  bool added = false;
  for (auto& p : *pending) {
    if (usableTrashId(p.id) && !FindEntry(*items, p.id) && fs::Lstat(path::Join(places.dir, p.id))) {
      items->push_back(std::move(p));
      added = true;
    }
  }
  if (added) {
    if (auto s = saveTrashMeta(places, *items); !s) return Fail(s.error());
  }
  (void)fs::Remove(places.pending);
  return items;
}

Status LocalVault::saveTrashMeta(const TrashPlaces& places,
                                  const std::vector<TrashItem>& items) const {
  if (auto s = fs::MkdirAll(places.dir, kFolderMode); !s) return s;
  auto text = encodeTrashList(items, /*null_when_empty=*/false);
  if (!text) return Fail(text.error());
  return writeAtomic(places.list, *text);
}

Status LocalVault::notePendingTrash(const TrashPlaces& places, const TrashItem& item) const {
  auto text = encodeTrashList({item}, /*null_when_empty=*/false);
  if (!text) return Fail(text.error());
  return writeAtomic(places.pending, *text);
}

void LocalVault::clearPendingTrash(const TrashPlaces& places) const {
  (void)fs::Remove(places.pending);
}

Status LocalVault::dropTrashEntry(const TrashPlaces& places, std::vector<TrashItem>& items,
                                  size_t index) const {
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  return saveTrashMeta(places, items);
}

// The list only ever names items that are in the trash folder: the item is
// moved first and the list written after. The entry is noted beforehand, so
// an item whose list write never happened (a crash) is taken up by the next
// trash operation; a list write that fails moves the item back.
Status LocalVault::Trash(const std::string& rel) {
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  // Any spelling of the root ("", "/", ".", "a/..") is the root.
  if (*abs == root_) return Fail(Error("cannot trash the vault root"));
  auto info = fs::Lstat(*abs);
  if (!info) return Fail(info.error());

  std::lock_guard lock(mu_);
  auto places = trashPaths();
  if (!places) return Fail(places.error());
  auto items = loadTrashMeta(*places);
  if (!items) return Fail(items.error());
  if (auto s = fs::MkdirAll(places->dir, kFolderMode); !s) return s;
  std::string name = path::Base(*abs);
  TrashItem entry{"", rel, name, info->is_dir, Time::Now(), info->size};
  std::string to;
  Status moved;
  // Never replace an earlier item that happens to have the same ID.
  for (int attempt = 0; attempt < kTrashIdAttempts; ++attempt) {
    entry.id = NewTrashId(name);
    to = path::Join(places->dir, entry.id);
    if (auto noted = notePendingTrash(*places, entry); !noted) return noted;
    moved = fs::RenameNoReplace(*abs, to);
    if (moved || moved.error().Errno() != EEXIST) break;
  }
  if (!moved) {
    clearPendingTrash(*places);
    return Fail(Errorf("failed to move to trash: %w", moved.error()));
  }
  items->push_back(entry);
  Status listed = fs::SyncParents(*abs, to);
  if (listed) listed = saveTrashMeta(*places, *items);
  if (!listed) {
    // Put the item back where the user had it; when that fails too, the
    // noted entry lists it at the next trash operation.
    if (fs::RenameNoReplace(to, *abs)) clearPendingTrash(*places);
    return listed;
  }
  clearPendingTrash(*places);
  return Ok();
}

Result<std::vector<TrashItem>> LocalVault::ListTrash() {
  std::lock_guard lock(mu_);
  auto places = trashPaths();
  if (!places) return Fail(places.error());
  auto items = loadTrashMeta(*places);
  if (!items) return Fail(items.error());
  std::vector<TrashItem> kept;
  // trash.json can be edited by anyone: an ID names something in the trash
  // folder only when it is one plain name.
  for (auto& item : *items) {
    if (usableTrashId(item.id) && fs::Lstat(path::Join(places->dir, item.id))) {
      kept.push_back(std::move(item));
    }
  }
  if (kept.size() != items->size()) (void)saveTrashMeta(*places, kept);
  std::stable_sort(kept.begin(), kept.end(), [](const TrashItem& a, const TrashItem& b) {
    // By seconds, then nanoseconds: a nanosecond count overflows outside
    // 1678-2262, and an edited list can hold any date.
    const Time& x = a.deleted_at;
    const Time& y = b.deleted_at;
    return std::pair(x.unix_seconds, x.nanos) > std::pair(y.unix_seconds, y.nanos);
  });
  return kept;
}

Result<std::string> LocalVault::RestoreTrash(const std::string& id) {
  std::lock_guard lock(mu_);
  auto places = trashPaths();
  if (!places) return Fail(places.error());
  auto items = loadTrashMeta(*places);
  if (!items) return Fail(items.error());
  auto index = FindEntry(*items, id);
  if (!index) return Fail(Error("trash item not found"));
  TrashItem entry = (*items)[*index];
  std::string from = path::Join(places->dir, entry.id);
  auto present = usableTrashId(entry.id)
                     ? fs::Lstat(from)
                     : Result<fs::FileInfo>(Fail(fs::SysError("lstat", from, ENOENT)));
  if (!present) {
    (void)dropTrashEntry(*places, *items, *index);
    return Fail(Errorf("trashed file is missing on disk: %w", present.error()));
  }
  auto target = resolve(entry.original_path);
  if (!target) return Fail(target.error());
  std::string rel = entry.original_path;
  if (fs::Lstat(*target)) {
    std::string parent = parentRel(entry.original_path);
    std::string_view ext = Ext(entry.name);
    std::string_view stem = Stem(entry.name);
    bool found = false;
    for (int k = 1; k <= kRestoreAttempts && !found; ++k) {
      std::string suffix = k == 1 ? " (恢复)" : Sprintf(" (恢复 %d)", k);
      std::string candidate = childPath(parent, Sprintf("%s%s%s", stem, suffix, ext));
      auto abs = resolve(candidate);
      if (!abs) continue;
      if (fs::Lstat(*abs)) continue;
      rel = std::move(candidate);
      target = std::move(abs);
      found = true;
    }
    if (!found) return Fail(Error("cannot pick a name for restored file"));
  }
  if (auto s = fs::MkdirAll(path::Dir(*target), kFolderMode); !s) return Fail(s.error());
  // The list stops naming the item before it leaves the trash folder; the
  // noted entry brings it back into the list if the move never happens.
  if (auto noted = notePendingTrash(*places, entry); !noted) return Fail(noted.error());
  if (auto s = dropTrashEntry(*places, *items, *index); !s) {
    clearPendingTrash(*places);
    return Fail(s.error());
  }
  if (auto s = fs::RenameNoReplace(from, *target); !s) {
    items->insert(items->begin() + static_cast<std::ptrdiff_t>(*index), entry);
    if (saveTrashMeta(*places, *items)) clearPendingTrash(*places);
    return Fail(Errorf("failed to restore file: %w", s.error()));
  }
  clearPendingTrash(*places);
  if (auto s = fs::SyncParents(from, *target); !s) return Fail(s.error());
  return rel;
}

// The entry leaves the list before its item is deleted, so the list never
// names a half-deleted item.
Status LocalVault::DeleteTrash(const std::string& id) {
  std::lock_guard lock(mu_);
  auto places = trashPaths();
  if (!places) return Fail(places.error());
  auto items = loadTrashMeta(*places);
  if (!items) return Fail(items.error());
  auto index = FindEntry(*items, id);
  if (!index) return Fail(Error("trash item not found"));
  if (auto s = dropTrashEntry(*places, *items, *index); !s) return s;
  if (usableTrashId(id)) (void)fs::RemoveAll(path::Join(places->dir, id));
  return Ok();
}

Status LocalVault::EmptyTrash() {
  std::lock_guard lock(mu_);
  auto places = trashPaths();
  if (!places) return Fail(places.error());
  // An empty list first. On a full disk, where even that cannot be written,
  // no list at all is just as empty, and deleting the items makes room.
  auto emptied = saveTrashMeta(*places, {});
  if (!emptied) {
    if (auto s = fs::Remove(places->list); !s && !IsNotExist(s.error())) return emptied;
  }
  clearPendingTrash(*places);
  (void)fs::RemoveAll(places->dir);
  (void)fs::MkdirAll(places->dir, kFolderMode);
  if (!emptied) return saveTrashMeta(*places, {});
  return Ok();
}

}  // namespace vellumix::vault
