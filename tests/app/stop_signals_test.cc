#include "app/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vellumix::app {
namespace {

using namespace std::chrono_literals;

class StopSignalsTest : public ::testing::Test {
 protected:
  // The handlers live in a forked child, never in the test program.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A thread of a library, waiting as event loops do.
void StartWaitingThread() {
  int fds[2];
  if (pipe(fds) != 0) _exit(98);
  std::thread([fd = fds[0]] {
    pollfd wait{fd, POLLIN, 0};
    for (;;) (void)poll(&wait, 1, -1);
  }).detach();
}

// Each stop signal reaches the callback on a thread of its own, also when
// it comes before the watch starts, and whichever thread the kernel hands
// it to: one started after the block (as the toolkit's are) or one started
// before it (as a library constructor's is).
TEST_F(StopSignalsTest, FirstSignalRunsTheCallbackOnItsOwnThread) {
  struct Case {
    int signo;
    bool before_watch;
    bool thread_before_block;
  } cases[] = {
      {SIGTERM, false, false}, {SIGINT, false, false}, {SIGHUP, false, false},
      {SIGTERM, true, false},  {SIGTERM, false, true}, {SIGINT, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.thread_before_block) StartWaitingThread();
          BlockStopSignals();
          if (!c.thread_before_block) StartWaitingThread();
          if (c.before_watch) {
            kill(getpid(), c.signo);
            std::this_thread::sleep_for(50ms);
          }
          const auto main_thread = std::this_thread::get_id();
          WatchStopSignals([main_thread](int got) {
            _exit(std::this_thread::get_id() != main_thread ? got : 99);
          });
          if (!c.before_watch) kill(getpid(), c.signo);
          for (;;) pause();
        },
        ::testing::ExitedWithCode(c.signo), "")
        << c.signo << (c.before_watch ? ", sent before the watch" : "")
        << (c.thread_before_block ? ", a thread started before the block" : "");
  }
}

// A second signal ends the process while the first one's work still runs,
// also when a thread that does not block it takes it.
TEST_F(StopSignalsTest, SecondSignalExitsAtOnce) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> stopping{false};
        StartWaitingThread();
        BlockStopSignals();
        WatchStopSignals([](int) {
          stopping.store(true);
          std::this_thread::sleep_for(1h);
        });
        kill(getpid(), SIGTERM);
        while (!stopping.load()) std::this_thread::sleep_for(1ms);
        kill(getpid(), SIGINT);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
}  // namespace vellumix::app
