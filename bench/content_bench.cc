// Fingerprint and content check of a 20 MB drawing against SHA-256 alone.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include "support/drawing.h"
#include "support/ratio.h"
#include "vault/content.h"
#include "vault/fingerprint.h"

namespace {

// Built on the first call and kept for the whole run. Both benchmarks fetch it before their timed
// loop, so generating the drawing isn't measured and both work on the same bytes.
const std::string& Drawing() {
  static const std::string d = vellumix::bench::MakeLargeDrawing();
  return d;
}

void BM_Sha256Baseline(benchmark::State& state) {
  const std::string& d = Drawing();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA256(reinterpret_cast<const unsigned char*>(d.data()), d.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Sha256Baseline)->Unit(benchmark::kMillisecond);

void BM_FingerprintAndValidate(benchmark::State& state) {
  const std::string& d = Drawing();
  for (auto _ : state) {
    auto fp = vellumix::vault::fingerprint(d);
    auto ok = vellumix::vault::validateContent("bench.excalidraw", d);
    // A rejected drawing marks the run as an error, so a check that gave up early can't pass for a
    // fast one.
    if (!ok) state.SkipWithError(ok.error().what());
    benchmark::DoNotOptimize(fp);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_FingerprintAndValidate)->Unit(benchmark::kMillisecond);

}  // namespace

// The names must match the registered benchmarks. With 3.0, a digest taking 10 ms leaves 30 ms for
// fingerprint and content check together.
int main(int argc, char** argv) {
  return vellumix::bench::RunWithRatios(
      argc, argv, {{"BM_FingerprintAndValidate", "BM_Sha256Baseline", 3.0}});
}
