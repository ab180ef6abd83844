// The change notification of Linux (inotify), read on one thread.
#include "base/dir_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "base/fs.h"
#include "base/log.h"

namespace vellumix::fs {
namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write. IN_ONLYDIR makes
// adding anything but a folder fail.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The two maps mirror each other and must change together under mu_. The callback runs on the
// reader thread with mu_ released, so it may call Add or Remove; it must not destroy the watch,
// whose destructor joins that same thread.
class InotifyWatch final : public DirWatch {
 public:
  InotifyWatch(int fd, int wake, Callback cb) : fd_(fd), wake_(wake), cb_(std::move(cb)) {
    // Started in the body, when the members the thread uses are already built.
    reader_ = std::thread([this] { readLoop(); });
  }

  ~InotifyWatch() override {
    // An eventfd takes 8-byte writes. This one makes wake_ readable, which ends a poll that has no
    // timeout. The descriptors are closed only after the join, so the reader never uses a closed
    // one.
    uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) Logf("cannot stop the folder watch: errno %d", errno);
    reader_.join();
    ::close(fd_);
    ::close(wake_);
  }

  Status Add(const std::string& dir) override {
    std::lock_guard lock(mu_);
    if (by_dir_.contains(dir)) return Ok();
    int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return Fail(SysError("watch", dir, errno));
    by_wd_[wd] = dir;
    by_dir_[dir] = wd;
    return Ok();
  }

  void Remove(const std::string& dir) override {
    std::lock_guard lock(mu_);
    auto it = by_dir_.find(dir);
    if (it == by_dir_.end()) return;
    ::inotify_rm_watch(fd_, it->second);
    by_wd_.erase(it->second);
    by_dir_.erase(it);
  }

  bool Watching(const std::string& dir) const override {
    std::lock_guard lock(mu_);
    return by_dir_.contains(dir);
  }

 private:
  void readLoop() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        Logf("the folder watch stopped: errno %d", errno);
        return;
      }
      // Checked before reading, so a stop wins over events still queued.
      if (fds[1].revents != 0) return;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      auto events = decode(buf, static_cast<size_t>(n));
      if (!events.empty()) cb_(std::move(events));
    }
  }

  std::vector<DirEvent> decode(const char* buf, size_t n) {
    std::vector<DirEvent> out;
    std::lock_guard lock(mu_);
    for (size_t off = 0; off + sizeof(inotify_event) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      // len counts the name with its padding: after a 16-byte header and a len of 16, the next
      // event starts 32 bytes on.
      off += sizeof(inotify_event) + ev->len;
      auto it = by_wd_.find(ev->wd);
      // Events queued before a Remove can still arrive; their descriptor is no longer known.
      if (it == by_wd_.end()) continue;
      if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The folder itself is gone from where it was watched.
        if (ev->mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, ev->wd);
        // Erasing both entries lets Add watch the same path anew. The IN_IGNORED that follows
        // finds no entry and is skipped above.
        by_dir_.erase(it->second);
        by_wd_.erase(it);
        continue;
      }
      if (ev->len == 0) continue;
      DirEvent e{it->second, std::string(ev->name), DirEvent::Kind::kWritten, (ev->mask & IN_ISDIR) != 0};
      if (ev->mask & (IN_CREATE | IN_MOVED_TO)) e.kind = DirEvent::Kind::kAppeared;
      if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) e.kind = DirEvent::Kind::kVanished;
      out.push_back(std::move(e));
    }
    return out;
  }

  const int fd_;
  const int wake_;
  const Callback cb_;
  mutable std::mutex mu_;
  std::map<int, std::string> by_wd_;   // guarded by mu_
  std::map<std::string, int> by_dir_;  // guarded by mu_
  std::thread reader_;
};

}  // namespace

Result<std::unique_ptr<DirWatch>> DirWatch::New(Callback on_events) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return Fail(SysError("inotify_init1", "", errno));
  int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    // Saved first, because close may change errno.
    int err = errno;
    ::close(fd);
    return Fail(SysError("eventfd", "", err));
  }
  return std::unique_ptr<DirWatch>(new InotifyWatch(fd, wake, std::move(on_events)));
}

}  // namespace vellumix::fs
