// The peak resident size of this process, for the memory measurements the
// benchmarks make in a child process started afresh.
#pragma once

#include <string>

namespace vellumix::bench {

// VmHWM in KiB, or -1.
long PeakRssKb();

// Runs command and reads the one number it prints; -1 when it prints none.
double RunForNumber(const std::string& command);

}  // namespace vellumix::bench
