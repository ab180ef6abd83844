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

// Each stop signal reaches the callback, on a thread of its own.
TEST_F(StopSignalsTest, FirstSignalRunsTheCallbackOffTheHandler) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          const auto main_thread = std::this_thread::get_id();
          WatchStopSignals([main_thread](int got) {
            _exit(std::this_thread::get_id() != main_thread ? got : 99);
          });
          raise(signo);
          for (;;) pause();
        },
        ::testing::ExitedWithCode(signo), "")
        << signo;
  }
}

// A second signal ends the process while the first one's work still runs.
TEST_F(StopSignalsTest, SecondSignalExitsAtOnce) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> stopping{false};
        WatchStopSignals([](int) {
          stopping.store(true);
          std::this_thread::sleep_for(1h);
        });
        raise(SIGTERM);
        while (!stopping.load()) std::this_thread::sleep_for(1ms);
        raise(SIGINT);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
}  // namespace vellumix::app
