#include "app/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/format.h"
#include "base/log.h"

namespace vellumix::app {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signo);
  return set;
}

void SetStopMask(int how) {
  sigset_t set = StopSet();
  if (int rc = pthread_sigmask(how, &set, nullptr); rc != 0) {
    FatalLine(Sprintf("cannot block stop signals: %s", std::strerror(rc)));
  }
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
  SetStopMask(SIG_BLOCK);
  static const bool at_fork = [] { return pthread_atfork(nullptr, nullptr, UnblockInChild) == 0; }();
  (void)at_fork;
}

void WatchStopSignals(std::function<void(int)> on_stop) {
  // Harmless when done already; a signal pending from before stays pending.
  BlockStopSignals();
  std::thread([on_stop = std::move(on_stop)]() mutable {
    const sigset_t set = StopSet();
    int first = NextStopSignal(set);
    std::thread([on_stop = std::move(on_stop), first] { on_stop(first); }).detach();
    _exit(128 + NextStopSignal(set));
  }).detach();
}

}  // namespace vellumix::app
