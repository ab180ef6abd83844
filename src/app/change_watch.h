// Notice of changes made to the open vault other than through this program:
// a file the page has open was written, replaced or removed, or items
// appeared or vanished in the folder tree. A local vault is watched through
// the file system's change notification; a remote one is asked while the
// window has the focus (at once when it gains it, then every poll period).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/dir_watch.h"
#include "base/json.h"
#include "vault/vault.h"

namespace vellumix::app {

struct FileChange {
  std::string path;
  std::string fingerprint;  // "" when removed
  bool removed = false;
};

struct ChangeNotice {
  std::vector<FileChange> files;
  bool tree = false;  // items appeared or vanished
  bool empty() const { return files.empty() && !tree; }
};

Json ToJson(const ChangeNotice& n);

class ChangeWatcher {
 public:
  using Notify = std::function<void(const ChangeNotice&)>;
  struct Timing {
    // Changes are told once the vault has been quiet this long (a save of
    // another program is several events), or after max_settle at the latest.
    std::chrono::milliseconds settle{200};
    std::chrono::milliseconds max_settle{1000};
    std::chrono::milliseconds poll{30000};
  };

  ChangeWatcher(std::shared_ptr<vault::Vault> v, Notify notify, Timing timing);
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  const std::shared_ptr<vault::Vault>& vault() const { return vault_; }

  // The files the page has open; files newly among them are looked at once.
  void SetOpenFiles(const std::vector<std::string>& rels);
  // The version of rel this program last read or wrote ("": none there).
  void Known(const std::string& rel, const std::string& fingerprint);
  // This program renamed or moved a file or folder, or put it in the trash.
  void Moved(const std::string& from, const std::string& to);
  void Trashed(const std::string& rel);
  void SetFocused(bool focused);
  // The tree as the page was last given it: what a remote vault's tree is
  // compared with when the window gains the focus (nothing is asked before
  // the page has a tree).
  void TreeShown(const vault::TreeNode& tree);

  // While one lives, this program is writing rel: what is seen of rel
  // meanwhile is its own doing and looked at only after the write.
  class Writing {
   public:
    Writing(ChangeWatcher* w, std::string rel);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ChangeWatcher* w_;
    std::string rel_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  // What the worker looks at in one round.
  struct Look {
    std::vector<std::string> files;
    std::vector<std::string> dirs;  // folders to watch, with all below
    bool tree = false;
    bool remote_tree = false;
    uint64_t generation = 0;
  };

  void run();
  // Waits until there is something to look at and the vault has been quiet
  // for a moment; false when stopping.
  bool waitForWork(std::unique_lock<std::mutex>& lock);
  Look takeWork();                     // mu_ held
  bool remoteTreeChanged();            // the worker's own
  void watchBelow(const std::string& rel);  // the worker's own
  void onEvents(std::vector<fs::DirEvent> events);
  void endWrite(const std::string& rel);
  // With mu_ held:
  void queueFile(const std::string& rel);
  bool hasWork() const;
  bool writing(const std::string& rel) const;
  void pruneOwnWrites(Clock::time_point now);  // forgets writes too old to echo
  // An event of rel that this program's own write may have caused.
  bool ownEcho(const std::string& rel, Clock::time_point now) const;

  const std::shared_ptr<vault::Vault> vault_;
  const Notify notify_;
  const Timing timing_;
  const bool remote_;
  const std::string root_;  // a local vault's folder

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;                       // guarded by mu_
  bool focused_ = false;                        // guarded by mu_
  std::set<std::string> open_;                  // guarded by mu_
  std::map<std::string, std::string> known_;    // guarded by mu_
  uint64_t generation_ = 0;                     // guarded by mu_; bumped by what this program does
  std::map<std::string, int> writing_;          // guarded by mu_
  std::map<std::string, Clock::time_point> own_writes_;  // guarded by mu_; when each ended
  std::set<std::string> pending_;               // guarded by mu_
  std::set<std::string> deferred_;              // guarded by mu_; waiting for a write to end
  std::vector<std::string> pending_dirs_;       // guarded by mu_
  bool pending_tree_ = false;                   // guarded by mu_
  bool pending_remote_tree_ = false;            // guarded by mu_
  Clock::time_point first_event_{}, last_event_{}, next_poll_{Clock::time_point::max()};  // guarded by mu_

  std::optional<size_t> tree_shape_;            // guarded by mu_

  size_t watched_ = 0;  // the worker's own
  std::unique_ptr<fs::DirWatch> dirs_;
  std::thread worker_;
};

}  // namespace vellumix::app
