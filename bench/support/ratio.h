// Runs the registered benchmarks and prints, for each named pair, the ratio
// of a measured benchmark to its baseline from the same run.
#pragma once

#include <string>
#include <vector>

namespace vellumix::bench {

struct RatioTarget {
  std::string measured;  // benchmark name
  std::string baseline;  // benchmark name
  double limit;          // the ratio must stay at or under this
};

// Runs all benchmarks, prints "ratio <measured>/<baseline>: X (target <= L)"
// lines and returns 0 when every ratio is within its limit, 1 otherwise.
int RunWithRatios(int argc, char** argv, const std::vector<RatioTarget>& targets);

}  // namespace vellumix::bench
