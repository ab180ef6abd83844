/*
 * Wraps POSIX file calls, and a few operations on whole trees built from them, so that failures
 * come back as results. errno is passed on at once or saved in a local, because the next call may
 * overwrite it. The tree operations recurse in opposite directions: MkdirAll makes parents before
 * children, RemoveAll empties a folder before removing it.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/format.h"
#include "base/fs_info.h"
#include "base/path.h"

namespace vellumix::fs {
Error SysError(std::string_view op, std::string_view p, int errnum) {
  std::string reason = std::strerror(errnum);
  // Reasons read in lower case inside longer messages.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    // "No such file or directory" becomes "no such file or directory"; a reason starting with two
    // capitals is left alone, so an acronym stays whole.
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error::FromErrno(Sprintf("%s %s: %s", op, p, reason), errnum);
}

Result<FileInfo> Stat(const std::string& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return Fail(SysError("stat", p, errno));
  return InfoFromStat(path::Base(p), st);
}

Result<FileInfo> Lstat(const std::string& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return Fail(SysError("lstat", p, errno));
  return InfoFromStat(path::Base(p), st);
}

Result<std::string> ReadFile(const std::string& p) {
  // The size is only a hint for the allocation. A failed Stat is ignored here because StreamFile
  // then reports the reason itself.
  std::string out;
  // One allocation of the right size when the size is known.
  if (auto info = Stat(p); info && info->size > 0) out.reserve(static_cast<size_t>(info->size));
  auto s = StreamFile(p, [&](std::string_view chunk) { out.append(chunk); });
  if (!s) return Fail(s.error());
  return out;
}

Result<std::vector<std::string>> ReadDirNames(const std::string& p) {
  DIR* d = ::opendir(p.c_str());
  if (d == nullptr) return Fail(SysError("open", p, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only a changed errno tells them apart, so
  // it must start at zero.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  int e = errno;
  ::closedir(d);
  if (e != 0) return Fail(SysError("readdirent", p, e));
  return names;
}

Status Mkdir(const std::string& p, mode_t mode) {
  if (::mkdir(p.c_str(), mode) != 0) return Fail(SysError("mkdir", p, errno));
  return Ok();
}

Status MkdirAll(const std::string& p, mode_t mode) {
  struct stat st {};
  // Following links here lets a link to a folder count as an existing folder. Any failure is
  // treated as "not there yet", and the mkdir below reports the real reason.
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(SysError("mkdir", p, ENOTDIR));
  }
  std::string parent = path::Dir(p);
  // For "a/b/c" with nothing present, the calls go down to "a" and then create "a", "a/b" and
  // "a/b/c" in turn.
  if (parent != p && parent != "." && parent != "/") {
    if (auto s = MkdirAll(parent, mode); !s) return s;
  }
  if (::mkdir(p.c_str(), mode) != 0) {
    int e = errno;
    // Someone else made it meanwhile.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(SysError("mkdir", p, e));
  }
  return Ok();
}

Status Remove(const std::string& p) {
  if (::unlink(p.c_str()) == 0) return Ok();
  int e = errno;
  if (::rmdir(p.c_str()) == 0) return Ok();
  // A file's reason comes from unlink, a folder's from rmdir.
  if (errno != ENOTDIR) e = errno;
  return Fail(SysError("remove", p, e));
}

Status RemoveAll(const std::string& p) {
  struct stat st {};
  // lstat keeps a link to a folder from being entered: the link itself is unlinked and its target
  // is left untouched.
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok();
    return Fail(SysError("lstat", p, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    auto names = ReadDirNames(p);
    if (!names) return Fail(names.error());
    for (const auto& n : *names) {
      if (auto s = RemoveAll(p + "/" + n); !s) return s;
    }
    // ENOENT means that the folder has already gone, which is the result wanted.
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT) return Fail(SysError("remove", p, errno));
    return Ok();
  }
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Fail(SysError("remove", p, errno));
  return Ok();
}

Result<std::string> EvalSymlinks(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return Fail(SysError("lstat", p, errno));
  return std::string(buf);
}

Result<std::string> Abs(std::string_view p) {
  if (path::IsAbs(p)) return path::Clean(p);
  auto wd = Getwd();
  if (!wd) return Fail(wd.error());
  return path::Join(*wd, p);
}

std::string RandomPart() {
  // One generator per thread needs no lock. The low 32 bits give at most ten digits, and digits
  // alone are what IsStaleTemp accepts between prefix and suffix. Values can repeat, so OpenTemp
  // creates exclusively and retries.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(static_cast<uint32_t>(rng()));
}

Result<std::string> ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminator and cuts a long path without an error, so a completely filled
  // buffer is taken as cut off.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
    return Fail(Error("cannot find executable path"));
  }
  buf.resize(static_cast<size_t>(n));
  return Abs(buf);
}

Result<std::string> Getwd() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return Fail(SysError("getwd", "", errno));
  return std::string(buf);
}

}  // namespace vellumix::fs
