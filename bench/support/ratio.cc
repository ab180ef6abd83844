#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "base/memory.h"

namespace vellumix::bench {
namespace {

// Keeps each benchmark's fastest repetition (real time per iteration) while
// printing as usual; the minimum is the measure least disturbed by whatever
// else the machine does.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
        double t = r.GetAdjustedRealTime();
        auto [it, fresh] = times_.emplace(r.run_name.function_name, t);
        if (!fresh && t < it->second) it->second = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<RatioTarget>& targets) {
  // As the programs run: measured against their allocator policy.
  KeepLargeBuffers();
  // Five repetitions unless the caller asks otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5";
  bool has_reps = false;
  for (int i = 1; i < argc; ++i) has_reps |= std::string(argv[i]).starts_with("--benchmark_repetitions");
  if (!has_reps) args.push_back(reps.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int status = 0;
  for (const auto& t : targets) {
    auto m = reporter.times().find(t.measured);
    auto b = reporter.times().find(t.baseline);
    if (m == reporter.times().end() || b == reporter.times().end() || b->second <= 0) {
      std::printf("ratio %s / %s: not measured\n", t.measured.c_str(), t.baseline.c_str());
      status = 1;
      continue;
    }
    double ratio = m->second / b->second;
    bool ok = ratio <= t.limit;
    std::printf("ratio %s / %s: %.2f (%.3g / %.3g, fastest runs; target <= %.3g) %s\n",
                t.measured.c_str(), t.baseline.c_str(), ratio, m->second, b->second, t.limit,
                ok ? "ok" : "OVER");
    if (!ok) status = 1;
  }
  return status;
}

}  // namespace vellumix::bench
