// Running a helper program without a shell: its arguments are passed as
// they are, never interpreted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vellumix {

struct ProgramOutput {
  int exit_code = 0;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH) with argv, writes input to its standard
// input, and waits for it. Fails only when it cannot be started.
Result<ProgramOutput> RunProgram(const std::vector<std::string>& argv, std::string_view input);

}  // namespace vellumix
