#include "base/process.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(RunProgram, PassesInputAndArgumentsAsTheyAre) {
  struct Case {
    std::vector<std::string> argv;
    std::string input;
    ProgramOutput want;
  } cases[] = {
      {{"cat"}, std::string(200000, 'x'), {0, std::string(200000, 'x'), ""}},
      {{"sh", "-c", "printf %s \"$1\"; echo oops >&2; exit 3", "sh", "a b; $(rm -rf /)"}, "", {3, "a b; $(rm -rf /)", "oops\n"}},
      {{"true"}, "input nobody reads", {0, "", ""}},
  };
  for (const auto& c : cases) {
    auto got = RunProgram(c.argv, c.input);
    ASSERT_TRUE(got) << c.argv[0];
    EXPECT_EQ(got->exit_code, c.want.exit_code) << c.argv[0];
    EXPECT_EQ(got->out, c.want.out) << c.argv[0];
    EXPECT_EQ(got->err, c.want.err) << c.argv[0];
  }
  EXPECT_FALSE(RunProgram({"no-such-program-vellumix"}, ""));
}

// Signals the caller blocks (the stop signals, which one thread of the
// program waits for) must not stay blocked in the program it starts.
TEST(RunProgram, StartsTheProgramWithNoSignalBlocked) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto got = RunProgram({"grep", "^SigBlk:", "/proc/self/status"}, "");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->out, "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace vellumix
