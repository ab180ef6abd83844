// Memory measurements run in a child process started afresh, so nothing
// the benchmark itself allocated counts.
#pragma once

#include <string>

namespace vellumix::bench {

// Runs command and reads the one number it prints; -1 when it prints none.
double RunForNumber(const std::string& command);

}  // namespace vellumix::bench
