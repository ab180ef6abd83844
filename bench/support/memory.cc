/*
 * Lets one program play two roles. The parent runs the ratio benchmarks, then starts its own
 * executable again with kMeasureFlag and the prepared argument. The child recognises the flag,
 * measures, and prints one number, which the parent reads from the pipe and holds against the
 * limit.
 */
#include "support/memory.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "support/files.h"

namespace vellumix::bench {
namespace {

constexpr std::string_view kMeasureFlag = "--measure-memory=";

// The program's own file, read here because popen's shell would be "self".
std::string SelfPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return std::string(self, static_cast<size_t>(n));
}

bool ReportMemory(const MemoryCheck& check) {
  std::string self = SelfPath();
  if (self.empty()) return false;
  std::string argument = check.prepare();
  double figure = RunForNumber(self + " " + std::string(kMeasureFlag) + argument);
  check.cleanup(argument);
  bool ok = figure >= 0 && figure <= check.limit;
  std::printf("peak memory of %s / drawing size: %.2f (target <= %.1f) %s\n", check.label.c_str(),
              figure, check.limit, ok ? "ok" : "OVER");
  return ok;
}

}  // namespace

double RunForNumber(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  double value = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &value) != 1) value = -1;
    pclose(p);
  }
  return value;
}

double PeakGrowthPer(long before_kb, size_t bytes) {
  // The figure from /proc is in KiB, hence the 1024: growth of 40,960 over a 20 MiB drawing gives
  // 2.0.
  return static_cast<double>(ProcStatusKb(0, "VmHWM") - before_kb) * 1024 / static_cast<double>(bytes);
}

int RunWithRatiosAndMemory(int argc, char** argv, const std::vector<RatioTarget>& targets,
                           const MemoryCheck& check) {
  // This test comes before RunWithRatios, or the child would run the benchmarks too.
  if (argc == 2 && std::string_view(argv[1]).starts_with(kMeasureFlag)) {
    double figure = check.measure(std::string(std::string_view(argv[1]).substr(kMeasureFlag.size())));
    // Nothing is printed here, so the parent's fscanf finds no number and its -1 fails the check.
    if (figure < 0) return 2;
    std::printf("%.2f\n", figure);
    return 0;
  }
  int status = RunWithRatios(argc, argv, targets);
  if (!ReportMemory(check)) status = 1;
  return status;
}

}  // namespace vellumix::bench
