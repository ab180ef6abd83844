// Memory measurements run in a child process started afresh, so nothing
// the benchmark itself allocated counts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/ratio.h"

namespace vellumix::bench {

// Runs command and reads the one number it prints; -1 when it prints none.
double RunForNumber(const std::string& command);

// The growth of this process's peak resident size since before_kb (a
// "VmHWM" figure taken earlier), as a multiple of bytes.
double PeakGrowthPer(long before_kb, size_t bytes);

// A peak-memory check made in a fresh child of the benchmark program.
struct MemoryCheck {
  std::string label;  // what the child does, as printed: "Read+Save"
  double limit;       // the figure must stay at or under this
  // In the parent: sets up what the child needs and gives its argument.
  std::function<std::string()> prepare;
  // In the child: does the work and gives the figure (PeakGrowthPer), or
  // -1 when the work failed.
  std::function<double(const std::string& argument)> measure;
  // In the parent, after the child: removes what prepare set up.
  std::function<void(const std::string& argument)> cleanup = [](const std::string&) {};
};

// The whole main of a benchmark program with a memory check. Started as
// the child it only measures and prints the figure; otherwise it runs the
// benchmarks with their ratio targets, then the child, and returns 0 when
// everything is within its limit, 1 otherwise.
int RunWithRatiosAndMemory(int argc, char** argv, const std::vector<RatioTarget>& targets,
                           const MemoryCheck& check);

}  // namespace vellumix::bench
