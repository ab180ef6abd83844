#include "app/stop_signals.h"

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

// Each stop signal reaches the callback on a thread of its own, also when
// it comes before the watch starts, and never the thread of a library that
// sits in a wait of its own (started after the block, as the toolkit's are).
TEST_F(StopSignalsTest, FirstSignalRunsTheCallbackOnItsOwnThread) {
  struct Case {
    int signo;
    bool before_watch;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          BlockStopSignals();
          int fds[2];
          if (pipe(fds) != 0) _exit(98);
          std::thread([fd = fds[0]] {
            char byte;
            (void)!read(fd, &byte, 1);
          }).detach();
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
        << c.signo << (c.before_watch ? " before the watch" : "");
  }
}

// A second signal ends the process while the first one's work still runs.
TEST_F(StopSignalsTest, SecondSignalExitsAtOnce) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> stopping{false};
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
