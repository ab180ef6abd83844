// Save of a 20 MB drawing in a local vault with history kept, against the
// same save without history: when no entry is due (a version was kept in
// these 5 minutes), and when every save keeps the version it replaces
// (compression included). And the same in a remote vault on a loopback
// Apache when an entry is due: the entry goes to the server after the
// save has answered, so the answer should hardly wait for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>

#include <chrono>
#include <thread>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "dav/dav_server.h"
#include "support/drawing.h"
#include "support/ratio.h"
#include "support/temp_dir.h"
#include "vault/history_vault.h"
#include "vault/local_vault.h"
#include "vault/open.h"
#include "vault/webdav_vault.h"

namespace {

namespace vault = vellumix::vault;
using vellumix::Time;

const std::string& Drawing() {
  static const std::string d = vellumix::bench::MakeLargeDrawing();
  return d;
}

// Two versions of the drawing, so every save replaces something.
const std::string& Other() {
  static const std::string d = [] {
    std::string s = Drawing();
    s.insert(s.size() - 1, R"(,"marker":"other")");
    return s;
  }();
  return d;
}

// Saves the two versions in turn for as long as the benchmark runs.
// The first saves: a failure ends the benchmark with its message.
std::string MustSave(vault::Vault& v, const std::string& content, const std::string& expected) {
  auto saved = v.Save("big.excalidraw", content, expected);
  if (!saved) {
    std::fprintf(stderr, "save failed: %s\n", saved.error().what());
    std::exit(1);
  }
  return *saved;
}

// Saves the two versions in turn for as long as the benchmark runs;
// settle, when given, runs after every save with the clock stopped.
void SaveInTurn(benchmark::State& state, vault::Vault& v, const std::function<void()>& settle = {}) {
  std::string fp = MustSave(v, Drawing(), "");
  // One save before the clock starts, so a first kept version is not
  // counted where none should be due.
  fp = MustSave(v, Other(), fp);
  if (settle) settle();
  bool other = false;
  for (auto _ : state) {
    auto saved = v.Save("big.excalidraw", other ? Other() : Drawing(), fp);
    if (!saved) state.SkipWithError(saved.error().what());
    else fp = *saved;
    other = !other;
    if (settle) {
      state.PauseTiming();
      settle();
      state.ResumeTiming();
    }
  }
}

void BM_SaveWithoutHistory(benchmark::State& state) {
  vellumix::testing::TempDir dir;
  auto v = vault::Open(dir.path()).value();
  SaveInTurn(state, *v);
}
BENCHMARK(BM_SaveWithoutHistory)->Unit(benchmark::kMillisecond);

void SaveWithHistory(benchmark::State& state, int64_t clock_step_seconds) {
  vellumix::testing::TempDir dir;
  auto local = vault::Open(dir.path()).value();
  Time now = Time::Now();
  vault::HistoryVault v(local, vault::LocalHistoryStore(static_cast<const vault::LocalVault&>(*local)), [&] {
    now.unix_seconds += clock_step_seconds;
    return now;
  });
  SaveInTurn(state, v);
}

// The clock stands still: after the first kept version none is due.
void BM_SaveHistoryNotDue(benchmark::State& state) { SaveWithHistory(state, 0); }
BENCHMARK(BM_SaveHistoryNotDue)->Unit(benchmark::kMillisecond);

// Ten minutes pass between saves: every save keeps a version.
void BM_SaveHistoryKept(benchmark::State& state) { SaveWithHistory(state, 600); }
BENCHMARK(BM_SaveHistoryKept)->Unit(benchmark::kMillisecond);

struct RemoteSetup {
  std::unique_ptr<vellumix::testing::DavServer> server = vellumix::testing::StartApache();
  vellumix::testing::TempDir cache;

  int opened = 0;

  // A fresh vault folder for every run of a benchmark.
  std::shared_ptr<vault::WebDAVVault> Open(const std::string& name) {
    const std::string folder = name + std::to_string(++opened);
    server->PutFile(folder + "/.vellumix/trash/.keep", "");
    auto v = vault::OpenWebDAV({.endpoint = server->url(), .user = server->user(),
                                .password = server->password(), .path = "/" + folder,
                                .cache_dir = vellumix::path::Join(cache.path(), folder)});
    if (!v) std::abort();
    return std::static_pointer_cast<vault::WebDAVVault>(*v);
  }
};

RemoteSetup& Remote() {
  static RemoteSetup s;
  return s;
}

// Files waiting in a remote vault's cache to be sent as history entries.
size_t PendingEntries(const std::string& dir) {
  auto infos = vellumix::fs::ReadDirInfo(dir, false);
  if (!infos) return 0;
  size_t n = 0;
  for (const auto& i : *infos) n += i.is_dir ? PendingEntries(vellumix::path::Join(dir, i.name)) : 1;
  return n;
}

void BM_RemoteSaveWithoutHistory(benchmark::State& state) { SaveInTurn(state, *Remote().Open("Plain")); }
BENCHMARK(BM_RemoteSaveWithoutHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten minutes pass between saves: every save hands over a version. The
// timing stops while the entry is sent, so that each save meets a quiet
// machine as it would when entries are due once in five minutes.
void BM_RemoteSaveHistoryKept(benchmark::State& state) {
  auto remote = Remote().Open("Kept");
  const std::string pending = vellumix::path::Join(remote->cacheDir(), vault::kPendingHistoryDir);
  Time now = Time::Now();
  vault::HistoryVault v(remote, vault::RemoteHistoryStore(*remote), [&] {
    now.unix_seconds += 600;
    return now;
  });
  SaveInTurn(state, v, [&] {
    while (PendingEntries(pending) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  static bool told = false;
  if (std::exchange(told, true)) return;
  auto entries = v.ListHistory("big.excalidraw");
  const int64_t entry = entries && !entries->empty() ? entries->front().size : 0;
  std::printf("remote save with history: content sent once (%zu bytes), a history entry once per "
              "5 minutes (%lld bytes compressed)\n",
              Drawing().size(), static_cast<long long>(entry));
}
BENCHMARK(BM_RemoteSaveHistoryKept)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a day of autosaves (one every 5 seconds) of a 1 MB drawing leaves
// in its history folder.
void PrintDayOfAutosaves() {
  const std::string drawing = vellumix::bench::MakeLargeDrawing(1u << 20);
  const int64_t entry_bytes = static_cast<int64_t>(vault::compressHistory(drawing).size());
  std::vector<vault::HistoryEntry> entries;
  Time now{.unix_seconds = 1797379200};
  for (int save = 0; save < 24 * 60 * 12; ++save, now.unix_seconds += 5) {
    if (!vault::historyEntryDue(entries, now)) continue;
    entries.push_back({.id = vault::historyName(now, "a.excalidraw"), .time = now, .size = entry_bytes});
    auto drop = vault::historyEntriesToDrop(entries, now);
    std::erase_if(entries, [&](const vault::HistoryEntry& e) {
      return std::find(drop.begin(), drop.end(), e.id) != drop.end();
    });
  }
  std::printf("a day of autosaves of a %zu-byte drawing: %zu entries of %lld bytes, %lld bytes in all\n",
              drawing.size(), entries.size(), static_cast<long long>(entry_bytes),
              static_cast<long long>(entry_bytes) * static_cast<long long>(entries.size()));
}

}  // namespace

int main(int argc, char** argv) {
  PrintDayOfAutosaves();
  return vellumix::bench::RunWithRatios(argc, argv,
                                        {{"BM_SaveHistoryNotDue", "BM_SaveWithoutHistory", 1.3},
                                         {"BM_SaveHistoryKept", "BM_SaveWithoutHistory", 2.5},
                                         {"BM_RemoteSaveHistoryKept", "BM_RemoteSaveWithoutHistory", 1.15}});
}
