// Reading files: only regular files, opened so that nothing can make the
// read wait (a FIFO) or run on for ever (a device), within a size limit for
// files that others may have placed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "base/fs.h"
#include "base/fs_info.h"

namespace vellumix::fs {
namespace {

constexpr size_t kChunk = size_t{1} << 16;

// Reads up to n bytes, retrying interruptions; -1 with errno on failure.
ssize_t ReadSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace

Result<OpenedFile> OpenRegular(const std::string& p, FinalLink link) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for a regular file.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::kRefuse) flags |= O_NOFOLLOW;
  int fd = ::open(p.c_str(), flags);
  if (fd < 0) {
    int e = errno;
    if (e == ELOOP && link == FinalLink::kRefuse) {
      // ELOOP from O_NOFOLLOW: the last element is a link (a loop of links
      // earlier in the path reads the same, and is refused just as well).
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return Fail(Error::FromErrno(Sprintf("%s is a link; refusing to follow it", p), ELOOP));
      }
    }
    return Fail(SysError("open", p, e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return Fail(SysError("stat", p, e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(Error::FromErrno(Sprintf("%s is not a regular file; refusing to read it", p),
                                 S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  return OpenedFile{fd, st.st_size};
}

std::string SizeLimitText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return Sprintf("%d MB", bytes / kMiB);
  return Sprintf("%d bytes", bytes);
}

Result<std::string> ReadRegularFile(const std::string& p, size_t max_bytes, FinalLink link) {
  auto opened = OpenRegular(p, link);
  if (!opened) return Fail(opened.error());
  const int fd = opened->fd;
  auto too_large = [&] {
    ::close(fd);
    return Fail(Error::FromErrno(
        Sprintf("%s is larger than %s; refusing to read it", p, SizeLimitText(max_bytes)), EFBIG));
  };
  if (opened->size > 0 && static_cast<uint64_t>(opened->size) > max_bytes) return too_large();
  std::string out;
  // One allocation of the right size when the size is known.
  if (opened->size > 0) out.reserve(static_cast<size_t>(opened->size));
  char buf[kChunk];
  for (;;) {
    // One byte past the limit is enough to know the file is too large.
    size_t left = max_bytes - out.size();
    ssize_t n = ReadSome(fd, buf, left < sizeof buf ? left + 1 : sizeof buf);
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return Fail(SysError("read", p, e));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > max_bytes - out.size()) return too_large();
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status StreamFile(const std::string& p, const std::function<void(std::string_view)>& fn) {
  auto opened = OpenRegular(p, FinalLink::kFollow);
  if (!opened) return Fail(opened.error());
  const int fd = opened->fd;
  char buf[kChunk];
  for (;;) {
    ssize_t n = ReadSome(fd, buf, sizeof buf);
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return Fail(SysError("read", p, e));
    }
    if (n == 0) break;
    fn(std::string_view(buf, static_cast<size_t>(n)));
  }
  ::close(fd);
  return Ok();
}

Result<bool> FileEquals(const std::string& p, std::string_view data) {
  bool same = true;
  size_t offset = 0;
  auto s = StreamFile(p, [&](std::string_view chunk) {
    if (!same) return;
    if (chunk.size() > data.size() - offset ||
        std::memcmp(chunk.data(), data.data() + offset, chunk.size()) != 0) {
      same = false;
      return;
    }
    offset += chunk.size();
  });
  if (!s) return Fail(s.error());
  return same && offset == data.size();
}

}  // namespace vellumix::fs
