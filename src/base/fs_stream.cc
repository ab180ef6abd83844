#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs.h"

namespace vellumix::fs {

Status StreamFile(const std::string& p, const std::function<void(std::string_view)>& fn) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(SysError("open", p, errno));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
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
