// History entries in the metadata folder of a vault on a WebDAV server.
//
// A save never waits for its entry: the entry is written to the cache
// folder as pending (through a temporary file and a rename, like a draft)
// and one sender thread uploads it after the save has answered, again at
// the next opening if it could not be sent. Pending entries are listed and
// read like uploaded ones. What the server holds is listed once per file
// and then remembered, so deciding whether a save's entry is due asks the
// server nothing.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/deadline.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "vault/history_store.h"
#include "vault/layout.h"
#include "vault/names.h"
#include "vault/rel_path.h"
#include "vault/webdav_vault.h"
#include "webdav/errors.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;

// One history step is a few requests; it never holds up a save for long.
Deadline Soon() { return Deadline::After(20s); }

constexpr std::string_view kPendingTempPrefix = ".draft-";
// A pending entry still in its uncompressed form (a version the save handed
// over as a file): compressed when it is sent.
constexpr std::string_view kRawSuffix = ".raw";

// Entries of one file, by id.
using Entries = std::vector<HistoryEntry>;

struct Pending {
  HistoryEntry entry;
  bool raw = false;
};

// The entry a file of the pending folder holds, if any.
std::optional<Pending> pendingEntry(const fs::FileInfo& i) {
  if (!i.is_regular) return std::nullopt;
  std::string_view id = i.name;
  const bool raw = id.ends_with(kRawSuffix);
  if (raw) id.remove_suffix(kRawSuffix.size());
  auto t = historyTime(id);
  if (!t) return std::nullopt;
  return Pending{{.id = std::string(id), .time = *t, .size = i.size}, raw};
}

// The history entries of a server listing.
Entries entriesIn(const std::vector<webdav::FileInfo>& children) {
  Entries out;
  for (const auto& c : children) {
    auto t = historyTime(c.name);
    if (t && !c.is_dir) out.push_back({.id = c.name, .time = *t, .size = c.size});
  }
  return out;
}

std::string unsureKey(const std::string& rel, const std::string& id) { return rel + '\n' + id; }

bool holds(const Entries& entries, const std::string& id) {
  return std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.id == id; });
}

class RemoteStore final : public HistoryStore {
 public:
  explicit RemoteStore(WebDAVVault& v)
      : vault_(v), pending_dir_(path::Join(v.cacheDir(), kPendingHistoryDir)) {
    // Entries an earlier session could not send go first.
    for (const auto& rel : pendingFiles("")) queue_.push_back(rel);
    sender_ = std::thread([this] { sendLoop(); });
  }

  ~RemoteStore() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    sender_.join();
  }

  Result<Entries> list(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    // Pending entries first: one sent meanwhile is then in the listing, as
    // the sender removes it here only once the server has it.
    auto pending = pendingOf(rel);
    auto children = vault_.client().ReadDir(Soon(), *dir);
    Entries server;
    if (!children && !children.error().Is(webdav::ErrNotFound)) return Fail(children.error());
    if (children) server = entriesIn(*children);
    {
      std::lock_guard lock(mu_);
      listed_[rel] = server;
    }
    return withPending(rel, std::move(server), std::move(pending));
  }

  Result<Entries> known(const std::string& rel) override {
    auto pending = pendingOf(rel);
    Entries server;
    {
      std::lock_guard lock(mu_);
      if (auto it = listed_.find(rel); it != listed_.end()) server = it->second;
    }
    return withPending(rel, std::move(server), std::move(pending));
  }

  Result<std::string> read(const std::string& rel, const std::string& id) override {
    if (auto pending = fs::ReadFile(path::Join(pending_dir_, rel, id))) return pending;
    if (auto raw = fs::ReadFile(path::Join(pending_dir_, rel, id + std::string(kRawSuffix)))) {
      return compressHistory(*raw);
    }
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    auto got = vault_.client().ReadFile(Soon(), path::Join(*dir, id));
    if (!got) return Fail(got.error().Is(webdav::ErrNotFound) ? ErrNoHistoryEntry : got.error());
    return std::move(got->data);
  }

  // Kept on this computer; the sender uploads it.
  void keptRegardless(const std::string& rel, const std::string& id) override {
    std::lock_guard lock(mu_);
    regardless_.insert(unsureKey(rel, id));
  }

  Status write(const std::string& rel, const std::string& id, std::string_view data) override {
    const std::string dir = path::Join(pending_dir_, rel);
    if (auto made = fs::MkdirAll(dir, 0700); !made) return made;
    if (auto st = fs::WriteAtomic(path::Join(dir, id), data, kPendingTempPrefix, fs::kTempSuffix, 0600,
                                  fs::RenameNoReplace);
        !st) {
      return st;
    }
    queueNew(rel, id);
    return Ok();
  }

  Status adopt(const std::string& rel, const std::string& id, const std::string& file) override {
    const std::string dir = path::Join(pending_dir_, rel);
    Status st = fs::MkdirAll(dir, 0700);
    if (st) st = fs::RenameNoReplace(file, path::Join(dir, id + std::string(kRawSuffix)));
    if (!st) {
      (void)fs::Remove(file);
      return st;
    }
    queueNew(rel, id);
    return Ok();
  }

  Status remove(const std::string& rel, const std::string& id) override {
    (void)fs::Remove(path::Join(pending_dir_, rel, id));
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    auto st = vault_.client().Delete(Soon(), path::Join(*dir, id));
    if (st) forget(rel, id);
    return st;
  }

  // The entries the rule drops are left out of every listing at once and
  // removed by the sender.
  void thin(const std::string& rel, Entries entries, const Time& now) override {
    // One entry counted twice would be dropped as its own older copy.
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.id < b.id; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const HistoryEntry& a, const HistoryEntry& b) { return a.id == b.id; }),
                  entries.end());
    {
      std::lock_guard lock(mu_);
      for (auto& id : historyEntriesToDrop(std::move(entries), now)) dropping_[rel].insert(std::move(id));
      queue_.push_back(rel);
    }
    wake_.notify_all();
  }

  Status moveAll(const std::string& from, const std::string& to) override {
    auto src = folder(from);
    if (!src) return Fail(src.error());
    auto dst = folder(to);
    if (!dst) return Fail(dst.error());
    std::lock_guard sending(send_mu_);
    // What waits to be sent goes to the server first, so that the folder
    // moves whole.
    sendPendingLocked(from);
    const Deadline d = Soon();
    // History folders are always folders: named with their slash.
    const std::string from_dir = itemPath(*src, true);
    const std::string to_dir = itemPath(*dst, true);
    auto moved = vault_.client().Move(d, from_dir, to_dir, /*overwrite=*/false);
    if (!moved && moved.error().Is(webdav::ErrNotFound)) moved = Ok();  // no history to carry
    if (!moved && !moved.error().Is(webdav::ErrPreconditionFailed) && makeFolders(d, parentRel(to))) {
      moved = vault_.client().Move(d, from_dir, to_dir, /*overwrite=*/false);
    }
    carryPending(from, to);
    {
      std::lock_guard lock(mu_);
      listed_.erase(from);
      listed_.erase(to);
      dropping_.erase(from);
    }
    return moved;
  }

  Status removeAll(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    std::lock_guard sending(send_mu_);
    (void)fs::RemoveAll(path::Join(pending_dir_, rel));
    {
      std::lock_guard lock(mu_);
      std::erase_if(listed_, [&](const auto& kv) { return AtOrUnder(kv.first, rel); });
      std::erase_if(dropping_, [&](const auto& kv) { return AtOrUnder(kv.first, rel); });
    }
    return vault_.client().Delete(Soon(), itemPath(*dir, true));
  }

 private:
  Result<std::string> folder(const std::string& rel) const {
    return vault_.remoteRel(path::Join(kMetaDir, kHistoryDir, rel));
  }

  void queueNew(const std::string& rel, const std::string& id) {
    {
      std::lock_guard lock(mu_);
      // Decided by the pace without the server's entries: the sender
      // checks again.
      const bool regardless = regardless_.erase(unsureKey(rel, id)) > 0;
      if (!regardless && !listed_.contains(rel)) unsure_.insert(unsureKey(rel, id));
      queue_.push_back(rel);
    }
    wake_.notify_all();
  }

  // Pending entries of rel on this computer, oldest first.
  std::vector<Pending> pendingOf(const std::string& rel) const {
    std::vector<Pending> out;
    auto infos = fs::ReadDirInfo(path::Join(pending_dir_, rel), /*follow_link=*/false);
    if (!infos) return out;
    for (const auto& i : *infos) {
      if (auto p = pendingEntry(i)) out.push_back(std::move(*p));
    }
    std::sort(out.begin(), out.end(),
              [](const Pending& a, const Pending& b) { return a.entry.time.UnixNanos() < b.entry.time.UnixNanos(); });
    return out;
  }

  // The files below rel that have pending entries.
  std::vector<std::string> pendingFiles(const std::string& rel) const {
    std::vector<std::string> out;
    auto infos = fs::ReadDirInfo(path::Join(pending_dir_, rel), /*follow_link=*/false);
    if (!infos) return out;
    bool has_entries = false;
    for (const auto& i : *infos) {
      if (i.is_dir) {
        auto below = pendingFiles(childPath(rel, i.name));
        out.insert(out.end(), below.begin(), below.end());
      } else if (pendingEntry(i)) {
        has_entries = true;
      }
    }
    if (has_entries) out.push_back(rel);
    return out;
  }

  Entries withPending(const std::string& rel, Entries server, std::vector<Pending> pending) const {
    for (auto& p : pending) {
      if (!holds(server, p.entry.id)) server.push_back(std::move(p.entry));
    }
    std::lock_guard lock(mu_);
    if (auto it = dropping_.find(rel); it != dropping_.end()) {
      std::erase_if(server, [&](const HistoryEntry& e) { return it->second.contains(e.id); });
    }
    return server;
  }

  void forget(const std::string& rel, const std::string& id) {
    std::lock_guard lock(mu_);
    if (auto it = listed_.find(rel); it != listed_.end()) {
      std::erase_if(it->second, [&](const HistoryEntry& e) { return e.id == id; });
    }
    if (auto it = dropping_.find(rel); it != dropping_.end()) it->second.erase(id);
  }

  // Makes the history folders from the history root down to rel's, each
  // only when missing; never the vault's own folders above them.
  bool makeFolders(Deadline d, const std::string& rel) {
    const std::string full = path::Join(kHistoryDir, rel);
    for (size_t end = full.find('/');; end = full.find('/', end + 1)) {
      auto remote = vault_.remoteRel(path::Join(kMetaDir, full.substr(0, end)));
      if (!remote || !vault_.client().Mkdir(d, *remote)) return false;
      if (end == std::string::npos) return true;
    }
  }

  // The server's entries of rel: remembered, else listed (and remembered).
  std::optional<Entries> serverEntries(Deadline d, const std::string& rel, bool& folder_exists) {
    {
      std::lock_guard lock(mu_);
      if (auto it = listed_.find(rel); it != listed_.end()) {
        folder_exists = !it->second.empty();
        return it->second;
      }
    }
    auto dir = folder(rel);
    if (!dir) return std::nullopt;
    auto children = vault_.client().ReadDir(d, *dir);
    if (!children && !children.error().Is(webdav::ErrNotFound)) {
      Logf("cannot list the history of %s on the server: %v", rel, children.error());
      return std::nullopt;
    }
    folder_exists = children.has_value();
    Entries server;
    if (children) server = entriesIn(*children);
    std::lock_guard lock(mu_);
    listed_[rel] = server;
    return server;
  }

  // Uploads rel's pending entries and removes what the keeping rule drops.
  // Called with send_mu_ held.
  void sendPendingLocked(const std::string& rel) {
    const Deadline d = Soon();
    auto dir = folder(rel);
    std::vector<Pending> pending = pendingOf(rel);
    std::set<std::string> drop;
    {
      std::lock_guard lock(mu_);
      if (auto it = dropping_.find(rel); it != dropping_.end()) drop = it->second;
    }
    if (!dir || (pending.empty() && drop.empty())) return;
    bool folder_exists = false;
    auto server = serverEntries(d, rel, folder_exists);
    if (!server) return;  // tried again at the next save or opening
    for (const auto& [e, raw] : pending) {
      const std::string local = path::Join(pending_dir_, rel, raw ? e.id + std::string(kRawSuffix) : e.id);
      bool unsure;
      {
        std::lock_guard lock(mu_);
        unsure = unsure_.erase(unsureKey(rel, e.id)) > 0;
      }
      // Decided before the server's entries were known: another session
      // may have kept one for the same moment.
      Entries before;
      for (const auto& s : *server) {
        if (s.time.UnixNanos() <= e.time.UnixNanos()) before.push_back(s);
      }
      if (drop.contains(e.id) || (unsure && !historyEntryDue(before, e.time))) {
        (void)fs::Remove(local);
        continue;
      }
      auto data = fs::ReadFile(local);
      if (!data) continue;
      if (raw) *data = compressHistory(*data);
      // The folders are made when the listing found none, or when the
      // upload failed into one that was there (removed meanwhile).
      if (!folder_exists) folder_exists = makeFolders(d, rel);
      auto put = vault_.client().CreateFile(d, path::Join(*dir, e.id), *data);
      if (!put && !put.error().Is(webdav::ErrPreconditionFailed) && makeFolders(d, rel)) {
        put = vault_.client().CreateFile(d, path::Join(*dir, e.id), *data);
      }
      // A taken name holds this entry already (sent before a crash).
      if (!put && !put.error().Is(webdav::ErrPreconditionFailed)) {
        Logf("cannot send history entry %s of %s (kept on this computer): %v", e.id, rel, put.error());
        return;
      }
      folder_exists = true;
      if (!holds(*server, e.id)) server->push_back(e);
      {
        std::lock_guard lock(mu_);
        listed_[rel] = *server;
      }
      (void)fs::Remove(local);
    }
    for (const auto& id : drop) {
      if (!holds(*server, id)) {
        forget(rel, id);
        continue;
      }
      if (auto st = vault_.client().Delete(d, path::Join(*dir, id)); !st) {
        Logf("cannot drop history entry %s of %s: %v", id, rel, st.error());
        continue;
      }
      forget(rel, id);
    }
    (void)fs::Remove(path::Join(pending_dir_, rel));  // only when empty
  }

  void carryPending(const std::string& from, const std::string& to) {
    const std::string src = path::Join(pending_dir_, from);
    if (!fs::Lstat(src)) return;
    const std::string dst = path::Join(pending_dir_, to);
    if (auto made = fs::MkdirAll(path::Dir(dst), 0700); !made) return;
    if (auto st = fs::RenameNoReplace(src, dst); !st) Logf("cannot carry pending history of %s: %v", from, st.error());
  }

  void sendLoop() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      std::string rel = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      {
        std::lock_guard sending(send_mu_);
        sendPendingLocked(rel);
      }
      lock.lock();
    }
  }

  WebDAVVault& vault_;
  const std::string pending_dir_;

  mutable std::mutex mu_;  // guards what follows; never held across I/O
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::string> queue_;                        // files with entries to send or drop
  std::map<std::string, Entries> listed_;                // the server's entries, once listed
  std::map<std::string, std::set<std::string>> dropping_;  // entries the rule dropped, to remove
  std::set<std::string> unsure_;                         // entries decided without the server's list
  std::set<std::string> regardless_;                     // entries about to be written, kept whatever the pace

  // Held while sending and while moving or removing a file's history, so a
  // folder never moves under an upload. Across requests, never by a save.
  std::mutex send_mu_;
  std::thread sender_;
};

}  // namespace

std::unique_ptr<HistoryStore> RemoteHistoryStore(WebDAVVault& v) { return std::make_unique<RemoteStore>(v); }

}  // namespace vellumix::vault
