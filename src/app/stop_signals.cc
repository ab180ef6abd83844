#include "app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/format.h"
#include "base/log.h"

namespace vellumix::app {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only touch these: a lock-free counter and a pipe.
std::atomic<int> received{0};
int wake_fd = -1;

void OnSignal(int signo) {
  if (received.fetch_add(1) > 0) _exit(128 + signo);
  int saved_errno = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  (void)!write(wake_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

void WatchStopSignals(std::function<void(int)> on_stop) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) FatalLine(Sprintf("cannot watch stop signals: %s", std::strerror(errno)));
  wake_fd = fds[1];
  std::thread([read_fd = fds[0], on_stop = std::move(on_stop)] {
    unsigned char byte = 0;
    ssize_t n;
    do {
      n = read(read_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) return;
    on_stop(byte);
  }).detach();

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: a read on standard input must not end early.
  action.sa_flags = SA_RESTART;
  for (int signo : kStopSignals) sigaction(signo, &action, nullptr);
}

}  // namespace vellumix::app
