#include "driver/line_io.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/fs.h"

namespace vellumix::driver {
namespace {

constexpr size_t kChunk = 1 << 20;

}  // namespace

LineReader::LineReader(int fd) : fd_(fd) {}

bool LineReader::Next(std::string_view& line) {
  // Drop what was given out; what follows it is usually short.
  buf_.erase(0, start_);
  start_ = 0;
  size_t scanned = 0;
  for (;;) {
    if (auto nl = buf_.find('\n', scanned); nl != std::string::npos) {
      line = std::string_view(buf_).substr(0, nl);
      start_ = nl + 1;
      return true;
    }
    scanned = buf_.size();
    if (ended_) {
      line = buf_;
      start_ = buf_.size();
      return !line.empty();
    }
    // Straight into the buffer, which grows geometrically when full.
    size_t room = std::max(kChunk, buf_.capacity() - scanned);
    ssize_t got = 0;
    buf_.resize_and_overwrite(scanned + room, [&](char* p, size_t) {
      do {
        got = read(fd_, p + scanned, room);
      } while (got < 0 && errno == EINTR);
      return scanned + static_cast<size_t>(got > 0 ? got : 0);
    });
    if (got <= 0) ended_ = true;
  }
}

Status WriteLine(int fd, std::span<const std::string_view> parts) {
  std::vector<iovec> iov;
  iov.reserve(parts.size() + 1);
  for (auto p : parts) iov.push_back({const_cast<char*>(p.data()), p.size()});
  iov.push_back({const_cast<char*>("\n"), 1});
  size_t first = 0;
  while (first < iov.size()) {
    ssize_t n = writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fs::SysError("write", "standard output", errno));
    // Steps over what went out; a partial write resumes mid-part.
    auto left = static_cast<size_t>(n);
    while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (first < iov.size()) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return Ok();
}

void WidenPipe(int fd) {
  // Room for a whole large drawing where the process may have it: the two
  // sides then hand over once per drawing rather than once per mebibyte,
  // which on a busy machine costs a wait for the processor each time. The
  // kernel's limit for unprivileged processes is 1 MiB by default.
  constexpr int kWhole = 32 << 20;
  if (fcntl(fd, F_SETPIPE_SZ, kWhole) < 0) (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kChunk));
}

}  // namespace vellumix::driver
