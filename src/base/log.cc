/*
 * Writes timestamped lines to standard error and, while one is open, to a log file. LogLine builds
 * its text before taking log_mu, then holds the mutex across both writes, so log_fd cannot be
 * swapped or closed in the middle of a line. Write errors are not reported to the caller.
 */
#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/time.h"

namespace vellumix {
namespace {

std::mutex log_mu;
int log_fd = -1;  // guarded by log_mu

// One write may take only part of the data, so the loop goes on with the remainder; an error other
// than EINTR drops what is left.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string LogFormatLine(std::string_view message) {
  CivilTime c = LocalCivil(Time::Now());
  std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}.{:06} ", c.year, c.month,
                                 c.day, c.hour, c.minute, c.second, c.micros);
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

void LogLine(std::string_view message) {
  std::string line = LogFormatLine(message);
  std::lock_guard lock(log_mu);
  WriteAll(STDERR_FILENO, line);
  if (log_fd >= 0) WriteAll(log_fd, line);
}

void FatalLine(std::string_view message) {
  LogLine(message);
  std::exit(1);
}

Status LogOpenFile(const std::string& path) {
  // Opened before the lock is taken, so a failure leaves the earlier log file in use.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(fs::SysError("open", path, errno));
  std::lock_guard lock(log_mu);
  if (log_fd >= 0) ::close(log_fd);
  log_fd = fd;
  return Ok();
}

void LogCloseFile() {
  std::lock_guard lock(log_mu);
  if (log_fd >= 0) ::close(log_fd);
  log_fd = -1;
}

}  // namespace vellumix
