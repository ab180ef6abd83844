// The remote vault against a loopback Apache with a 20 MB drawing: Read of
// an unchanged file against reading its cached copy plus one PROPFIND (bare,
// and with the content check and fingerprint every read makes), and
// Save against a bare PUT plus a local atomic write of the draft.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/fs.h"
#include "base/path.h"
#include "dav/dav_server.h"
#include "support/drawing.h"
#include "support/ratio.h"
#include "support/temp_dir.h"
#include "vault/content.h"
#include "vault/fingerprint.h"
#include "vault/webdav_vault.h"

namespace {

namespace vault = vellumix::vault;
using vellumix::Deadline;

struct Setup {
  std::unique_ptr<vellumix::testing::DavServer> server = vellumix::testing::StartApache();
  vellumix::testing::TempDir cache;
  std::string drawing = vellumix::bench::MakeLargeDrawing();
  std::shared_ptr<vault::WebDAVVault> vault;

  Setup() {
    server->PutFile("Vault/big.excalidraw", drawing);
    auto v = vault::OpenWebDAV({.endpoint = server->url(), .user = server->user(),
                                .password = server->password(), .path = "/Vault",
                                .cache_dir = cache.path()});
    if (!v) std::abort();
    vault = std::static_pointer_cast<vault::WebDAVVault>(*v);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

Deadline Soon() { return Deadline::After(std::chrono::seconds(60)); }

// What a read of an unchanged drawing cannot avoid: one PROPFIND and the
// cached copy from disk; checked adds the content check and the fingerprint
// every read of a drawing makes, whatever its source.
void ReadBaseline(benchmark::State& state, bool checked) {
  auto& s = S();
  if (!s.vault->Read("big.excalidraw")) state.SkipWithError("read failed");
  const std::string copy = vellumix::path::Join(s.cache.path(), "blobs/big.excalidraw");
  for (auto _ : state) {
    auto info = s.vault->client().Stat(Soon(), "/Vault/big.excalidraw");
    auto data = vellumix::fs::ReadFile(copy);
    if (!info || !data) state.SkipWithError("baseline failed");
    if (checked) {
      if (!vault::validateContent("big.excalidraw", *data)) state.SkipWithError("check failed");
      benchmark::DoNotOptimize(vault::fingerprint(*data));
    }
    benchmark::DoNotOptimize(data);
  }
}
void BM_ReadBaseline(benchmark::State& state) { ReadBaseline(state, false); }
void BM_ReadCheckedBaseline(benchmark::State& state) { ReadBaseline(state, true); }
BENCHMARK(BM_ReadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCheckedBaseline)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  auto& s = S();
  if (!s.vault->Read("big.excalidraw")) state.SkipWithError("read failed");
  const size_t before = s.server->Requests().size();
  for (auto _ : state) {
    auto d = s.vault->Read("big.excalidraw");
    if (!d) state.SkipWithError(d.error().what());
    benchmark::DoNotOptimize(d);
  }
  auto reqs = s.server->Requests();
  int propfind = 0, get = 0;
  for (size_t i = before; i < reqs.size(); ++i) {
    propfind += reqs[i].starts_with("PROPFIND ");
    get += reqs[i].starts_with("GET ");
  }
  std::printf("requests per Read of the unchanged drawing: %.2f PROPFIND, %.2f GET\n",
              static_cast<double>(propfind) / static_cast<double>(state.iterations()),
              static_cast<double>(get) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_SaveBaseline(benchmark::State& state) {
  auto& s = S();
  const std::string draft = vellumix::path::Join(s.cache.path(), "baseline-draft");
  for (auto _ : state) {
    if (!vellumix::fs::WriteAtomic(draft, s.drawing)) state.SkipWithError("write failed");
    if (!s.vault->client().WriteFile(Soon(), "/Vault/bare.excalidraw", s.drawing, "")) {
      state.SkipWithError("PUT failed");
    }
  }
}
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  auto& s = S();
  auto first = s.vault->Read("big.excalidraw");
  if (!first) state.SkipWithError("read failed");
  std::string fp = first->fingerprint;
  for (auto _ : state) {
    auto saved = s.vault->Save("big.excalidraw", s.drawing, fp);
    if (!saved) state.SkipWithError(saved.error().what());
    else fp = *saved;
  }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vellumix::bench::RunWithRatios(
      argc, argv, {{"BM_Read", "BM_ReadCheckedBaseline", 2.0}, {"BM_Save", "BM_SaveBaseline", 2.0}});
}
