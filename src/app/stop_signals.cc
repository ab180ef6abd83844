#include "app/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/format.h"
#include "base/log.h"

namespace vellumix::app {
namespace {

std::atomic<pid_t> watcher{0};      // the watcher's thread id, once it runs
std::atomic<int> early_signal{0};   // forwarded before the watcher ran

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signo);
  return set;
}

void SendToThread(pid_t tid, int signo) { (void)syscall(SYS_tgkill, getpid(), tid, signo); }

// Runs only on a thread that never blocked the stop signals: one started
// before main (the web engine's memory allocator starts one from a library
// constructor). Hands the signal to the watcher, which blocks it and so
// takes it from its own queue.
void Forward(int signo) {
  int saved_errno = errno;
  pid_t tid = watcher.load();
  if (tid == 0) {
    early_signal.store(signo);
    // The watcher may have started meanwhile and missed it.
    tid = watcher.load();
    if (tid != 0 && early_signal.exchange(0) == 0) tid = 0;
  }
  if (tid != 0) SendToThread(tid, signo);
  errno = saved_errno;
}

// A forked child that goes on to run another program must take stop
// signals as any program does.
void UnblockInChild() {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int NextStopSignal(const sigset_t& set) {
  for (;;) {
    int signo = sigwaitinfo(&set, nullptr);
    if (signo > 0) return signo;
    if (errno != EINTR) FatalLine(Sprintf("cannot wait for stop signals: %s", std::strerror(errno)));
  }
}

}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSet();
  if (int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
    FatalLine(Sprintf("cannot block stop signals: %s", std::strerror(rc)));
  }
  static const bool installed = [&set] {
    struct sigaction action {};
    action.sa_handler = Forward;
    action.sa_mask = set;
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
    pthread_atfork(nullptr, nullptr, UnblockInChild);
    return true;
  }();
  (void)installed;
}

void WatchStopSignals(std::function<void(int)> on_stop) {
  BlockStopSignals();  // when not done yet; a pending signal stays pending
  std::thread([on_stop = std::move(on_stop)]() mutable {
    const sigset_t set = StopSet();
    watcher.store(static_cast<pid_t>(syscall(SYS_gettid)));
    if (int signo = early_signal.exchange(0)) SendToThread(watcher.load(), signo);
    int first = NextStopSignal(set);
    std::thread([on_stop = std::move(on_stop), first] { on_stop(first); }).detach();
    _exit(128 + NextStopSignal(set));
  }).detach();
}

}  // namespace vellumix::app
