/*
 * Runs the function in a forked child, which sends the growth of its peak resident size back
 * through a pipe. A child that dies before writing leaves the pipe at end of file, and the caller
 * gets SIZE_MAX.
 */
#include "support/peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace vellumix::testing {
namespace {

// A "VmHWM:" or "VmRSS:" figure of this process, in KiB; 0 when absent.
size_t StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  }
  return 0;
}

}  // namespace

size_t PeakGrowth(const std::function<void()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return SIZE_MAX;
  pid_t pid = fork();
  if (pid < 0) return SIZE_MAX;
  if (pid == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // peak := now
    size_t before = StatusKiB("VmHWM:");
    fn();
    size_t after = StatusKiB("VmHWM:");
    // The figures are in KiB: 1000 before and 1500 after give 500 * 1024 = 512000 bytes.
    uint64_t grown = after > before ? uint64_t{after - before} * 1024 : 0;
    (void)!write(fds[1], &grown, sizeof grown);
    _exit(0);
  }
  // While the parent held this end open, read would never see end of file.
  close(fds[1]);
  uint64_t grown = SIZE_MAX;
  if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = SIZE_MAX;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<size_t>(grown);
}

}  // namespace vellumix::testing
