// Writing files so that no name ever shows a partly written file, and the
// test hook that makes any step of it fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "base/format.h"
#include "base/fs.h"
#include "base/fs_info.h"
#include "base/path.h"

namespace vellumix::fs {
namespace {

// Lets InjectedFault return without taking the mutex while no hook is set.
std::atomic<bool> hook_set{false};
std::mutex hook_mu;
FaultHook hook;  // guarded by hook_mu

// Writes everything, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view data, const std::string& p) {
  while (!data.empty()) {
    // The hook is asked again on every round, so it can fail a write partway through. Empty data
    // asks nothing and writes nothing.
    if (int e = InjectedFault("write", p)) {
      errno = e;
      return false;
    }
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // If 4 of 10 bytes were written, the next round offers the remaining 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The system call's result, or -1 with errno set by the hook.
template <typename Call>
int Step(std::string_view op, const std::string& p, Call call) {
  // An injected fault looks to the caller just like a failed system call, and the real call is not
  // made.
  if (int e = InjectedFault(op, p)) {
    errno = e;
    return -1;
  }
  return call();
}

Result<TempFile> OpenTemp(const std::string& dir, std::string_view prefix, std::string_view suffix,
                          mode_t mode, bool apply_umask) {
  // Used only in error messages, where "*" stands for the random part.
  std::string pattern = path::Join(dir, std::string(prefix) + "*" + std::string(suffix));
  // O_EXCL makes a taken name fail with EEXIST, which leads to another random name; any other
  // error ends the search at once.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = std::string(prefix) + RandomPart() + std::string(suffix);
    std::string p = dir.empty() ? name : path::Join(dir, name);
    int fd = Step("create", p, [&] { return ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
    if (fd >= 0) {
      // Unless asked for, the umask must not widen or narrow the mode.
      if (!apply_umask) ::fchmod(fd, mode);
      return TempFile{fd, p};
    }
    if (errno != EEXIST) return Fail(SysError("open", dir.empty() ? name : pattern, errno));
  }
  return Fail(SysError("open", pattern, EEXIST));
}

// Gives the staged file at tmp its name with move, removes whatever is left
// of the temporary name and flushes the folder.
Status Publish(const std::string& tmp, const std::string& target, const MoveFunc& move) {
  // The result is kept so that the caller gets the move's own error after the temporary name has
  // been removed.
  auto moved = move(tmp, target);
  // After a successful move the name is gone and this does nothing.
  ::unlink(tmp.c_str());
  if (!moved) return moved;
  // An error from this flush is returned although target already has its new content.
  return SyncDir(path::Dir(target));
}

}  // namespace

int InjectedFault(std::string_view op, const std::string& p) {
  if (!hook_set.load(std::memory_order_acquire)) return 0;
  // The hook is copied under the lock and called outside it, so a hook may itself call
  // SetFaultHook without a deadlock. The copy can be empty if the hook was removed after the flag
  // was read.
  FaultHook h;
  {
    std::lock_guard lock(hook_mu);
    h = hook;
  }
  return h ? h(op, p) : 0;
}

void SetFaultHook(FaultHook h) {
  std::lock_guard lock(hook_mu);
  hook = std::move(h);
  hook_set.store(static_cast<bool>(hook), std::memory_order_release);
}

Status Close(int fd, const std::string& p) {
  // The descriptor is really closed even when the fault is injected, so a test does not leak it.
  if (int e = InjectedFault("close", p)) {
    ::close(fd);
    return Fail(SysError("close", p, e));
  }
  // close is not retried, because on Linux the descriptor is released even when an error is
  // reported.
  if (::close(fd) != 0) return Fail(SysError("close", p, errno));
  return Ok();
}

Result<TempFile> CreateTemp(const std::string& dir, std::string_view prefix,
                            std::string_view suffix, mode_t mode) {
  return OpenTemp(dir, prefix, suffix, mode, false);
}

Result<std::string> WriteTemp(const std::string& dir, std::string_view data,
                              const TempOptions& options) {
  auto tmp = OpenTemp(dir, options.prefix, options.suffix, options.mode, options.apply_umask);
  if (!tmp) return Fail(tmp.error());
  const std::string& p = tmp->path;
  // Every step runs even after a failure, so each failure is reported.
  std::vector<Error> failures;
  if (!WriteAll(tmp->fd, data, p)) failures.push_back(SysError("write", p, errno));
  // The flush has to come before the close and before any rename, so that the final name never
  // points at data not yet on storage.
  if (Step("sync", p, [&] { return ::fsync(tmp->fd); }) != 0) {
    failures.push_back(SysError("sync", p, errno));
  }
  if (auto closed = Close(tmp->fd, p); !closed) failures.push_back(closed.error());
  if (failures.empty()) return p;
  ::unlink(p.c_str());
  std::string joined;
  for (const auto& f : failures) {
    if (!joined.empty()) joined += '\n';
    joined += f.message();
  }
  // The errno is that of the first failure: if write gives ENOSPC and sync then gives EIO, the
  // message has both lines and the error carries ENOSPC.
  return Fail(Error::FromErrno(std::move(joined), failures.front().Errno()));
}

Status WriteAtomic(const std::string& target, std::string_view data, std::string_view prefix,
                   std::string_view suffix, mode_t mode) {
  return WriteAtomic(target, data, prefix, suffix, mode, Rename);
}

Status WriteAtomic(const std::string& target, std::string_view data, std::string_view prefix,
                   std::string_view suffix, mode_t mode, const MoveFunc& move) {
  // The temporary file goes in the target's own folder because rename cannot cross file systems.
  // The umask is not applied, so the file gets exactly mode.
  auto tmp = WriteTemp(path::Dir(target), data, {.prefix = prefix, .suffix = suffix, .mode = mode});
  if (!tmp) return Fail(tmp.error());
  return Publish(*tmp, target, move);
}

Status CreateExclusive(const std::string& p, std::string_view data, mode_t mode) {
  // A taken name is noticed only at the final move, after the data has been written; Publish then
  // removes the temporary file.
  auto tmp = WriteTemp(path::Dir(p), data, {.mode = mode, .apply_umask = true});
  if (!tmp) return Fail(tmp.error());
  return Publish(*tmp, p, RenameNoReplace);
}

Status Rename(const std::string& from, const std::string& to) {
  if (Step("rename", from, [&] { return ::rename(from.c_str(), to.c_str()); }) != 0) {
    return Fail(SysError("rename", from + " " + to, errno));
  }
  return Ok();
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
  auto rename2 = [&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  };
  // A hook that answers EINVAL or ENOSYS leads into the fallback below, as a file system without
  // the flag does.
  if (Step("rename", from, rename2) == 0) return Ok();
  if (errno != EINVAL && errno != ENOSYS) return Fail(SysError("rename", from + " " + to, errno));
  // File systems without the flag: a hard link cannot replace anything, and
  // folders (which cannot be linked) fall back to a checked rename.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return Fail(SysError("rename", from + " " + to, errno));
  // link fails when the new name is taken, and the lstat of to further down then reports EEXIST.
  // Until the unlink succeeds, both names refer to the same file.
  if (!S_ISDIR(st.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) return Fail(SysError("rename", from + " " + to, errno));
    return Ok();
  }
  if (::lstat(to.c_str(), &st) == 0) return Fail(SysError("rename", from + " " + to, EEXIST));
  // This asks the hook for "rename" a second time.
  return Rename(from, to);
}

Status Link(const std::string& from, const std::string& to) {
  // The hook is given the new name here, whereas the rename steps give it the old one.
  if (Step("link", to, [&] { return ::link(from.c_str(), to.c_str()); }) != 0) {
    return Fail(SysError("link", from + " " + to, errno));
  }
  return Ok();
}

Status SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(SysError("open", dir, errno));
  int rc = Step("syncdir", dir, [&] { return ::fsync(fd); });
  // Saved before close can change it; it has a meaning only when rc is not zero.
  int e = errno;
  ::close(fd);
  if (rc != 0 && e != EINVAL && e != ENOTSUP && e != EOPNOTSUPP) {
    return Fail(SysError("sync", dir, e));
  }
  return Ok();
}

Status SyncParents(const std::string& from, const std::string& to) {
  std::string from_dir = path::Dir(from);
  std::string to_dir = path::Dir(to);
  // The destination goes first, so the new name is flushed before the removal of the old one.
  if (auto s = SyncDir(to_dir); !s) return s;
  if (from_dir == to_dir) return Ok();
  return SyncDir(from_dir);
}

bool IsStaleTemp(const FileInfo& fi, std::string_view prefix, std::string_view suffix,
                 int64_t max_age_seconds) {
  std::string_view name = fi.name;
  // Requiring a longer name guarantees at least one character in the middle and keeps the length
  // below from wrapping around. ".vellumix-123.tmp" has 17 characters, so with 10 for the prefix
  // and 4 for the suffix the middle is "123".
  if (!fi.is_regular || name.size() <= prefix.size() + suffix.size() ||
      !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (middle.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // The comparison is strict: with a limit of 3600, a file 3600 seconds old stays and one of 3601
  // goes. A time in the future gives a negative age.
  return static_cast<int64_t>(::time(nullptr)) - fi.mod.unix_seconds > max_age_seconds;
}

size_t RemoveStaleTemps(const std::string& dir, std::string_view prefix, std::string_view suffix,
                        int64_t max_age_seconds) {
  // A folder that cannot be read, or that is itself a link, counts as having nothing to remove.
  auto infos = ReadDirInfo(dir, /*follow_link=*/false);
  if (!infos) return 0;
  size_t removed = 0;
  for (const auto& fi : *infos) {
    // unlink runs only for names that passed the stale test, and a failed unlink is not counted.
    if (IsStaleTemp(fi, prefix, suffix, max_age_seconds) &&
        ::unlink(path::Join(dir, fi.name).c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace vellumix::fs
