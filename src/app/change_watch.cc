/*
 * Finds changes made to the open vault by other programs and hands them to notify_. Work is queued
 * by folder events for a local vault, by polls and focus gains for a remote one, and by newly
 * opened files. A single worker waits for the queue to settle, takes it whole, reads fingerprints
 * and the tree without mu_, then compares them with the known state under mu_. Known, Moved,
 * Trashed and Writing record what this program did itself and raise generation_, which makes the
 * worker repeat file looks that overlapped with them.
 */
#include "app/change_watch.h"

#include <algorithm>
#include <functional>

#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "vault/names.h"
#include "vault/rel_path.h"

namespace vellumix::app {
namespace {

// More folders than this are not watched one by one (the system's limit on
// watches is shared by every program of the user).
constexpr size_t kMaxWatchedFolders = 8192;

// After this program wrote a file, the notification of its own rename may
// still be on its way: it is not taken for an item appearing.
constexpr auto kOwnWriteEcho = std::chrono::seconds(1);

std::string joinRel(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

// What the tree shows of a vault, without sizes and times, which change
// with every save.
void hashShape(const vault::TreeNode& node, size_t& h) {
  // The mix depends on order, so the same items listed in another order give another shape.
  h ^= std::hash<std::string>{}(node.path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  // A file replaced by a folder of the same name changes the shape too.
  h ^= node.dir ? 1 : 2;
  for (const auto& c : node.children) hashShape(c, h);
}

size_t shapeOf(const vault::TreeNode& tree) {
  size_t h = 0;
  hashShape(tree, h);
  return h;
}

}  // namespace

Json ToJson(const ChangeNotice& n) {
  Json files = Json::array();
  for (const auto& f : n.files) {
    files.push_back({{"path", f.path}, {"fingerprint", f.fingerprint}, {"removed", f.removed}});
  }
  return {{"files", std::move(files)}, {"tree", n.tree}};
}

ChangeWatcher::ChangeWatcher(std::shared_ptr<vault::Vault> v, Notify notify, Timing timing)
    : vault_(std::move(v)),
      notify_(std::move(notify)),
      timing_(timing),
      remote_(vault_->IsRemote()),
      root_(remote_ ? std::string() : vault_->Root()) {
  if (!remote_) {
    auto dirs = fs::DirWatch::New([this](std::vector<fs::DirEvent> events) { onEvents(std::move(events)); });
    if (dirs) {
      dirs_ = std::move(*dirs);
      // The empty path stands for the root. The worker walks the folders from there, so opening a
      // vault does not wait for the walk.
      pending_dirs_.push_back("");
    } else {
      // The watcher goes on without dirs_: watchBelow does nothing then, but newly opened files
      // are still looked at.
      Logf("changes made to the vault by other programs will not be seen: %v", dirs.error());
    }
  }
  // Started last, since the worker uses dirs_ and the queues at once.
  worker_ = std::thread([this] { run(); });
}

// Waits for a look or a notify_ call under way, so it must not run on the worker, nor under a lock
// that notify_ needs.
ChangeWatcher::~ChangeWatcher() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, or the worker could check it, miss the wake-up and sleep on while join
    // waits.
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  dirs_.reset();  // its reader calls onEvents: gone before the rest
}

void ChangeWatcher::SetOpenFiles(const std::vector<std::string>& rels) {
  {
    std::lock_guard lock(mu_);
    std::set<std::string> open;
    for (const auto& r : rels) open.insert(vault::CleanRel(r));
    // Only newly opened files are queued; their first look supplies the fingerprint to compare
    // with unless Known has given one.
    for (const auto& r : open) {
      if (!open_.contains(r)) queueFile(r);
    }
    // Closed files are forgotten, so one opened again later is not compared with an old
    // fingerprint.
    std::erase_if(known_, [&](const auto& kv) { return !open.contains(kv.first); });
    open_ = std::move(open);
  }
  wake_.notify_all();
}

void ChangeWatcher::Known(const std::string& rel, const std::string& fingerprint) {
  std::lock_guard lock(mu_);
  known_[vault::CleanRel(rel)] = fingerprint;
  // Without this, a look begun before the read or write could report the older content as a
  // change.
  ++generation_;
}

void ChangeWatcher::Moved(const std::string& from_rel, const std::string& to_rel) {
  const std::string from = vault::CleanRel(from_rel), to = vault::CleanRel(to_rel);
  std::lock_guard lock(mu_);
  std::map<std::string, std::string> known;
  for (auto& [rel, fp] : known_) {
    if (vault::AtOrUnder(rel, from)) {
      // Moving "a" to "b" gives "b/x" the fingerprint of "a/x" and leaves "a/x" empty. Assignment
      // here and emplace below let the moved fingerprint win over an entry already at the target,
      // whichever comes first.
      known[to + rel.substr(from.size())] = std::move(fp);
      known[rel] = "";  // gone from there, by this program's hand
    } else {
      known.emplace(rel, std::move(fp));
    }
  }
  known_ = std::move(known);
  ++generation_;
}

void ChangeWatcher::Trashed(const std::string& rel_given) {
  const std::string rel = vault::CleanRel(rel_given);
  std::lock_guard lock(mu_);
  for (auto& [k, fp] : known_) {
    // Empty is also what run makes of a missing file, so the next look finds no difference and
    // reports nothing.
    if (vault::AtOrUnder(k, rel)) fp.clear();
  }
  ++generation_;
}

void ChangeWatcher::SetFocused(bool focused) {
  {
    std::lock_guard lock(mu_);
    const bool gained = focused && !focused_;
    focused_ = focused;
    // A local vault has folder events and needs no look on focus; losing the focus just stops the
    // polls.
    if (!gained || !remote_) return;
    for (const auto& r : open_) queueFile(r);
    pending_remote_tree_ = true;
    // The look queued here stands in for the next poll, which moves a full interval on.
    next_poll_ = Clock::now() + timing_.poll;
  }
  wake_.notify_all();
}

// A null watcher is allowed and makes the guard do nothing; any other must outlive the guard.
ChangeWatcher::Writing::Writing(ChangeWatcher* w, std::string rel) : w_(w), rel_(vault::CleanRel(rel)) {
  if (w_ == nullptr) return;
  std::lock_guard lock(w_->mu_);
  // Counted, as writes of the same path may overlap: the path stays marked until the last one
  // ends.
  ++w_->writing_[rel_];
  ++w_->generation_;
}

ChangeWatcher::Writing::~Writing() {
  if (w_ != nullptr) w_->endWrite(rel_);
}

void ChangeWatcher::endWrite(const std::string& rel) {
  {
    std::lock_guard lock(mu_);
    if (--writing_[rel] == 0) writing_.erase(rel);
    const auto now = Clock::now();
    // Pruned here too: a remote vault has no events to prune them.
    pruneOwnWrites(now);
    own_writes_[rel] = now;
    ++generation_;
    // What waited for this write is looked at now.
    std::vector<std::string> waited;
    // Collected first, because erasing from deferred_ inside this loop would invalidate its
    // iterator.
    for (const auto& d : deferred_) {
      if (!writing(d)) waited.push_back(d);
    }
    for (const auto& d : waited) {
      deferred_.erase(d);
      queueFile(d);
    }
  }
  wake_.notify_all();
}

// A write to a folder covers everything below it. Call with mu_ held.
bool ChangeWatcher::writing(const std::string& rel) const {
  return std::any_of(writing_.begin(), writing_.end(),
                     [&](const auto& kv) { return vault::AtOrUnder(rel, kv.first); });
}

void ChangeWatcher::pruneOwnWrites(Clock::time_point now) {
  std::erase_if(own_writes_, [&](const auto& kv) { return now - kv.second >= kOwnWriteEcho; });
}

// After a write ends, just that exact path is covered: one that ended at 10.0 s hides its events
// until 11.0 s.
bool ChangeWatcher::ownEcho(const std::string& rel, Clock::time_point now) const {
  if (writing(rel)) return true;
  auto it = own_writes_.find(rel);
  return it != own_writes_.end() && now - it->second < kOwnWriteEcho;
}

void ChangeWatcher::queueFile(const std::string& rel) {
  const auto now = Clock::now();
  // Tested before the insert, so that first_event_ keeps the start of the batch and max_settle
  // counts from there. Call with mu_ held.
  if (!hasWork()) first_event_ = now;
  last_event_ = now;
  pending_.insert(rel);
}

bool ChangeWatcher::hasWork() const {
  return !pending_.empty() || !pending_dirs_.empty() || pending_tree_ || pending_remote_tree_;
}

void ChangeWatcher::onEvents(std::vector<fs::DirEvent> events) {
  {
    std::lock_guard lock(mu_);
    const auto now = Clock::now();
    pruneOwnWrites(now);
    for (const auto& e : events) {
      // Metadata, temporary files of a save in progress and files the
      // notebook does not show are nobody's concern.
      if (vault::IsHiddenName(e.name)) continue;
      if (!e.is_dir && !vault::IsSupportedFile(e.name)) continue;
      // Event folders are absolute: with root_ "/v", "/v/a/b" becomes "a/b", the 1 skipping the
      // separator.
      const std::string dir = e.dir == root_ ? std::string() : e.dir.substr(root_.size() + 1);
      const std::string rel = joinRel(dir, e.name);
      // Writing to an existing file does not alter the tree's shape, so it queues no tree notice.
      if (e.kind != fs::DirEvent::Kind::kWritten && !ownEcho(rel, now)) {
        if (!hasWork()) first_event_ = now;
        last_event_ = now;
        pending_tree_ = true;
      }
      // Not subject to ownEcho: folders this program makes need watching as well.
      if (e.is_dir && e.kind == fs::DirEvent::Kind::kAppeared) pending_dirs_.push_back(rel);
      for (const auto& o : open_) {
        // An event on a folder touches the open files below it. Own writes are queued too;
        // comparing fingerprints sorts them out.
        if (vault::AtOrUnder(o, rel)) queueFile(o);
      }
    }
  }
  wake_.notify_all();
}

// Returns true with work ready and false when stopping, the lock held either way; the waits
// release it.
bool ChangeWatcher::waitForWork(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stopping_) return false;
    const auto now = Clock::now();
    if (remote_ && focused_ && now >= next_poll_) {
      // A poll looks at the open files alone; the remote tree is read on focus gain.
      for (const auto& r : open_) queueFile(r);
      next_poll_ = now + timing_.poll;
    }
    if (hasWork()) {
      // Each event puts the look off by settle, but no later than max_settle after the first. With
      // 1 s and 5 s, for example, events every half second are taken 5 s after the first.
      const auto ready = std::min(last_event_ + timing_.settle, first_event_ + timing_.max_settle);
      if (now >= ready) return true;
      wake_.wait_until(lock, ready);
    } else if (remote_ && focused_) {
      wake_.wait_until(lock, next_poll_);
    } else {
      wake_.wait(lock);
    }
  }
}

ChangeWatcher::Look ChangeWatcher::takeWork() {
  Look look;
  look.generation = generation_;
  for (const auto& rel : pending_) {
    if (writing(rel)) {
      // Kept until endWrite queues it again, as a fingerprint read in mid-write would mean little.
      deferred_.insert(rel);
    } else if (open_.contains(rel)) {
      look.files.push_back(rel);
    }
  }
  pending_.clear();
  look.dirs = std::move(pending_dirs_);
  // A moved-from vector has no promised content, and hasWork needs it empty.
  pending_dirs_.clear();
  look.tree = std::exchange(pending_tree_, false);
  look.remote_tree = std::exchange(pending_remote_tree_, false);
  return look;
}

void ChangeWatcher::run() {
  std::unique_lock lock(mu_);
  while (waitForWork(lock)) {
    Look look = takeWork();
    lock.unlock();
    for (const auto& d : look.dirs) watchBelow(d);
    std::vector<std::pair<std::string, Result<std::optional<std::string>>>> seen;
    // Read without the lock, so a slow vault does not hold up callers such as SetOpenFiles.
    for (const auto& rel : look.files) seen.emplace_back(rel, vault_->CurrentFingerprint(rel));
    ChangeNotice notice;
    // Runs before the lock is taken again, because remoteTreeChanged locks mu_ itself.
    const bool remote_tree = look.remote_tree && remoteTreeChanged();
    notice.tree = look.tree || remote_tree;
    lock.lock();
    for (auto& [rel, current] : seen) {
      // This program read or wrote meanwhile: what was seen may be older
      // than what it knows, so the file is looked at again.
      if (generation_ != look.generation) {
        queueFile(rel);
        continue;
      }
      if (!current) {
        Logf("cannot tell whether %s changed: %v", rel, current.error());
        continue;
      }
      // No fingerprint means the file is gone, kept as the empty text.
      std::string now = current->value_or("");
      auto it = known_.find(rel);
      if (it == known_.end()) {
        known_.emplace(rel, std::move(now));  // nothing to compare with yet
        continue;
      }
      if (it->second == now) continue;
      // Stored before the page is told, so the same change is reported once.
      it->second = now;
      notice.files.push_back({rel, now, now.empty()});
    }
    if (notice.empty()) continue;
    // notify_ may be slow or call back into this watcher, which would deadlock on a held mu_.
    lock.unlock();
    notify_(notice);
    lock.lock();
  }
}

void ChangeWatcher::TreeShown(const vault::TreeNode& tree) {
  std::lock_guard lock(mu_);
  tree_shape_ = shapeOf(tree);
}

bool ChangeWatcher::remoteTreeChanged() {
  {
    std::lock_guard lock(mu_);
    // Until TreeShown has supplied a shape there is nothing to compare with, and the vault is not
    // asked.
    if (!tree_shape_) return false;
  }
  auto tree = vault_->QuickTree();
  // A failed read keeps the old shape, so a later look can still find the change.
  if (!tree) return false;
  const size_t shape = shapeOf(*tree);
  std::lock_guard lock(mu_);
  const bool changed = tree_shape_ && *tree_shape_ != shape;
  tree_shape_ = shape;
  return changed;
}

void ChangeWatcher::watchBelow(const std::string& rel) {
  if (!dirs_) return;
  const std::string abs = rel.empty() ? root_ : path::Join(root_, rel);
  // Already watched folders end the walk, so a folder queued twice is not counted twice.
  if (dirs_->Watching(abs)) return;
  if (watched_ >= kMaxWatchedFolders) {
    // Logged once: the count goes from 8192 to 8193 here and no longer matches afterwards.
    if (watched_++ == kMaxWatchedFolders) Logf("more than %d folders: the rest are not watched", kMaxWatchedFolders);
    return;
  }
  // Watched before it is listed, so a subfolder made in between shows up in the listing or as an
  // event.
  if (auto st = dirs_->Add(abs); !st) {
    Logf("cannot watch %s for changes: %v", abs, st.error());
    return;
  }
  ++watched_;
  auto infos = fs::ReadDirInfo(abs, false);
  if (!infos) return;
  for (const auto& fi : *infos) {
    // Links are not followed: they could lead out of the vault or back into it in a loop.
    if (fi.is_dir && !fi.is_symlink && !vault::IsHiddenName(fi.name)) watchBelow(joinRel(rel, fi.name));
  }
}

}  // namespace vellumix::app
