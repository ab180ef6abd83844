/*
 * Wraps a vault so that replaced versions are kept, listed and restored, and follow their file
 * through renames, moves and the emptying of the trash. The wrapper attaches itself to the inner
 * vault's slot; during a save the inner vault asks due and then hands the old version to keep or
 * keepFile, which both end in addEntry: name it, store it, thin the rest. Two thread-local flags
 * carry decisions from RestoreHistory to due and from due to addEntry, so these calls must run on
 * one thread and in that order. Trouble with history on this path is logged and does not fail the
 * save.
 */
#include "vault/history_vault.h"

#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "vault/content.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/local_vault.h"
#include "vault/names.h"
#include "vault/templates.h"
#include "vault/webdav_offline.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

const Error ErrNoHistory = Error::Named("这个资料库没有版本历史");

namespace {

// Set while a restore saves: the version it replaces is kept whatever the
// thinning would say, as restoring must never lose the current content.
// The inner save runs on the restoring thread, so the flag reaches it.
thread_local bool t_keep_always = false;
// Set by due for the save on this thread when it decided an entry is due
// whatever the pace says; taken by the keep that follows.
thread_local bool t_due_regardless = false;

// An entry name no entry has yet: two versions replaced within the same
// millisecond get the next millisecond.
std::string freeName(const std::vector<HistoryEntry>& entries, Time t, const std::string& rel) {
  // Names carry milliseconds, so the step is one million nanoseconds. If the name for 12:00:00.999
  // is taken, nanos reaches 1000000000 and carries over, giving 12:00:01.000.
  for (;;) {
    std::string id = historyName(t, rel);
    if (std::none_of(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.id == id; })) return id;
    t.nanos += 1000000;
    if (t.nanos >= 1000000000) t.nanos -= 1000000000, ++t.unix_seconds;
  }
}

}  // namespace

// Defaults for vault kinds without history; HistoryVault overrides them.
Result<std::vector<HistoryEntry>> Vault::ListHistory(const std::string&) { return Fail(ErrNoHistory); }
Result<Drawing> Vault::ReadHistory(const std::string&, const std::string&) { return Fail(ErrNoHistory); }
Result<std::string> Vault::RestoreHistory(const std::string&, const std::string&) { return Fail(ErrNoHistory); }

HistoryVault::HistoryVault(std::shared_ptr<Vault> inner, std::unique_ptr<HistoryStore> store, Clock clock)
    : inner_(std::move(inner)), store_(std::move(store)), clock_(std::move(clock)) {
  // Attached last: a save may call in as soon as the slot holds the pointer, and by then the store
  // and the clock must be in place.
  if (HistorySlot* s = slot()) s->attach(this);
}

HistoryVault::~HistoryVault() {
  // The inner vault is shared and may live on, so its slot must not go on pointing here.
  if (HistorySlot* s = slot()) s->attach(nullptr);
}

HistorySlot* HistoryVault::slot() const {
  if (auto* local = dynamic_cast<LocalVault*>(inner_.get())) return &local->historySlot();
  if (auto* remote = dynamic_cast<WebDAVVault*>(inner_.get())) return &remote->historySlot();
  // An offline vault has no slot of its own here; the one of the WebDAV vault it wraps is used.
  if (auto* offline = dynamic_cast<OfflineVault*>(inner_.get())) return &offline->remote().historySlot();
  return nullptr;
}

Result<std::vector<HistoryEntry>> HistoryVault::ListHistory(const std::string& rel) {
  auto hrel = historyRel(rel);
  if (!hrel) return Fail(hrel.error());
  // Asks for the full list, which for a WebDAV vault means a request to the server; due and
  // addEntry use known instead.
  auto entries = store_->list(*hrel);
  if (entries) sortHistory(*entries);
  return entries;
}

Result<Drawing> HistoryVault::ReadHistory(const std::string& rel, const std::string& id) {
  auto hrel = historyRel(rel);
  if (!hrel) return Fail(hrel.error());
  // An ID is one of our own entry names, never a path.
  if (!historyTime(id)) return Fail(ErrNoHistoryEntry);
  auto packed = store_->read(*hrel, id);
  if (!packed) return Fail(packed.error());
  auto data = decompressHistory(*packed);
  if (!data) return Fail(data.error());
  // RestoreHistory reads through here as well, so an entry that fails this check is never saved
  // over the current file.
  if (auto ok = validateContent(*hrel, *data); !ok) {
    return Fail(Errorf("%s is not a usable file: %w", id, ok.error()));
  }
  std::string fp = fingerprint(*data);
  return Drawing{*hrel, *hrel, std::move(*data), std::move(fp)};
}

Result<std::string> HistoryVault::RestoreHistory(const std::string& rel, const std::string& id) {
  auto old = ReadHistory(rel, id);
  if (!old) return Fail(old.error());
  auto current = inner_->Read(rel);
  // The file may be gone, and a restore then brings it back. Both kinds of not-found error are let
  // through; any other read failure ends the restore before anything is saved.
  if (!current && !IsNotExist(current.error()) && !current.error().Is(webdav::ErrNotFound)) {
    return Fail(current.error());
  }
  const std::string expected = current ? current->fingerprint : "";
  // Set around the save alone, since due runs inside it. Left set, it would make later saves on
  // this thread keep an entry each time, whatever the pace.
  t_keep_always = true;
  auto saved = inner_->Save(rel, old->data, expected);
  t_keep_always = false;
  return saved;
}

Result<std::string> HistoryVault::Rename(const std::string& rel, const std::string& new_name) {
  auto renamed = inner_->Rename(rel, new_name);
  // Uses the path the inner vault returned, and only after success. If the history cannot follow,
  // that is logged and the rename still stands.
  if (renamed) carryHistory(rel, *renamed);
  return renamed;
}

Result<std::string> HistoryVault::Move(const std::string& rel, const std::string& dest_dir) {
  auto moved = inner_->Move(rel, dest_dir);
  if (moved) carryHistory(rel, *moved);
  return moved;
}

Status HistoryVault::DeleteTrash(const std::string& id) {
  // Listed before the deletion, because the original path, which is where the history lies, is
  // known from the trash item alone. If the listing fails, the item is still deleted and its
  // history stays.
  auto items = inner_->ListTrash();
  auto deleted = inner_->DeleteTrash(id);
  if (deleted && items) {
    std::erase_if(*items, [&](const TrashItem& t) { return t.id != id; });
    dropHistoryOf(*items);
  }
  return deleted;
}

Status HistoryVault::EmptyTrash() {
  auto items = inner_->ListTrash();
  auto emptied = inner_->EmptyTrash();
  if (emptied && items) dropHistoryOf(*items);
  return emptied;
}

bool HistoryVault::due(const std::string& rel) {
  // An earlier save may have left this set, as keep and keepFile can return before addEntry takes
  // it.
  t_due_regardless = false;
  auto hrel = historyRel(rel);
  if (!hrel) return false;
  // The version a file had when this program first opened it for editing is
  // what the person started from: kept whatever the pace says, as is the
  // version a restore replaces.
  const bool first = firstSaveOf(*hrel);
  // The first save is recorded before this test: called inside it, firstSaveOf would be skipped
  // during a restore, and the file's next save would count as the first again.
  if (t_keep_always || first) {
    t_due_regardless = true;
    return true;
  }
  auto entries = store_->known(*hrel);
  if (!entries) {
    Logf("cannot read the history of %s: %v", rel, entries.error());
    return false;
  }
  return historyEntryDue(*entries, clock_());
}

void HistoryVault::keep(const std::string& rel, std::string_view replaced, std::string_view content) {
  auto hrel = historyRel(rel);
  // An unchanged save or a template nobody has drawn on would add an entry with nothing worth
  // going back to.
  if (!hrel || replaced == content || IsUntouchedTemplate(replaced)) return;
  std::string packed = compressHistory(replaced);
  if (packed.empty()) return;
  addEntry(*hrel, [&](const std::string& id) { return store_->write(*hrel, id, packed); });
}

void HistoryVault::keepFile(const std::string& rel, const std::string& file) {
  auto hrel = historyRel(rel);
  if (!hrel) {
    (void)fs::Remove(file);
    return;
  }
  // Only a file small enough to be a template is read here; a larger one goes to the store unread.
  if (auto info = fs::Stat(file); info && info->size <= static_cast<int64_t>(kLargestTemplate)) {
    if (auto small = fs::ReadFile(file); small && IsUntouchedTemplate(*small)) {
      (void)fs::Remove(file);
      return;
    }
  }
  // From here adopt disposes of the file, whether it succeeds or fails.
  addEntry(*hrel, [&](const std::string& id) { return store_->adopt(*hrel, id, file); });
}

void HistoryVault::addEntry(const std::string& hrel, const std::function<Status(const std::string& id)>& store) {
  // Taken and cleared in one step, before any return below, so it counts for this entry alone.
  const bool regardless = std::exchange(t_due_regardless, false);
  const Time now = clock_();
  auto entries = store_->known(hrel);
  if (!entries) {
    Logf("cannot read the history of %s: %v", hrel, entries.error());
    return;
  }
  HistoryEntry entry{.id = freeName(*entries, now, hrel)};
  // Read back from the name so that it matches what a later listing gives: a version replaced at
  // 0.1232 s has the time 0.123 s, or a later millisecond if that name was taken.
  entry.time = historyTime(entry.id).value_or(now);
  // Must come before the store call: the remote store looks for this mark while it queues the
  // entry.
  if (regardless) store_->keptRegardless(hrel, entry.id);
  // Returning before the thinning means a failed write costs no older entry.
  if (auto st = store(entry.id); !st) {
    Logf("cannot keep the replaced version of %s: %v", hrel, st.error());
    return;
  }
  // The list was read before the write, so the new entry is added by hand. With 100 entries
  // already there, thin then sees 101 and the limit drops at least one.
  entries->push_back(std::move(entry));
  store_->thin(hrel, std::move(*entries), now);
}

bool HistoryVault::firstSaveOf(const std::string& hrel) {
  std::lock_guard lock(saved_mu_);
  // True once per path, until carryHistory moves the mark. Test and mark share one lock, so of two
  // saves at once just one is the first.
  return saved_.insert(hrel).second;
}

void HistoryVault::carryHistory(const std::string& from, const std::string& to) {
  auto a = historyRel(from);
  auto b = historyRel(to);
  // Equal paths end here, as a history cannot be moved onto itself.
  if (!a || !b || *a == *b) return;
  {
    // A file keeps its place in the pace of history under its new name; a
    // folder's files start again (their first save keeps one more entry).
    std::lock_guard lock(saved_mu_);
    if (saved_.erase(*a)) saved_.insert(*b);
  }
  if (auto st = store_->moveAll(*a, *b); !st) Logf("cannot carry the history of %s to %s: %v", from, to, st.error());
}

void HistoryVault::dropHistoryOf(const std::vector<TrashItem>& removed) {
  for (const auto& item : removed) {
    auto hrel = historyRel(item.original_path);
    if (!hrel) continue;
    auto siblings = inner_->List(parentRel(*hrel));
    const std::string name = item.name;
    // History belongs to a path, not to a particular file. If a.excalidraw was trashed and a new
    // a.excalidraw made since, the history now serves the new one and stays.
    if (siblings && std::any_of(siblings->begin(), siblings->end(), [&](const Entry& e) { return e.name == name; })) {
      continue;
    }
    if (auto st = store_->removeAll(*hrel); !st) Logf("cannot drop the history of %s: %v", *hrel, st.error());
  }
}

std::shared_ptr<Vault> WithHistory(std::shared_ptr<Vault> v) {
  std::unique_ptr<HistoryStore> store;
  if (auto* local = dynamic_cast<LocalVault*>(v.get())) store = LocalHistoryStore(*local);
  else if (auto* remote = dynamic_cast<WebDAVVault*>(v.get())) store = RemoteHistoryStore(*remote);
  else if (auto* offline = dynamic_cast<OfflineVault*>(v.get())) store = RemoteHistoryStore(offline->remote());
  // Other vault kinds come back unwrapped and keep answering ErrNoHistory unless they override it.
  if (!store) return v;
  // The store refers to the vault object itself, which stays alive because the wrapper takes over
  // the shared pointer.
  return std::make_shared<HistoryVault>(std::move(v), std::move(store));
}

}  // namespace vellumix::vault
