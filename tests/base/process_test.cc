#include "base/process.h"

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

}  // namespace
}  // namespace vellumix
