// The remote vault's tree and listing against a loopback Apache: Tree of
// 2,000 drawings in 200 folders against the same PROPFINDs issued bare, and
// List of a folder of 5,000 drawings against one bare PROPFIND with its
// reply parsed. Prints the requests and connections a Tree makes. The same
// tree also through a proxy that adds 20 or 50 ms of round trip: Tree
// against the same PROPFINDs issued bare at the same concurrency, a check
// for changes with nothing changed (QuickTree) and an opening up to the
// kept tree against one listing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "base/concurrent.h"
#include "dav/dav_server.h"
#include "dav/delay_proxy.h"
#include "support/ratio.h"
#include "support/temp_dir.h"
#include "vault/webdav_vault.h"

namespace {

namespace vault = vellumix::vault;
using vellumix::Deadline;

constexpr int kFolders = 200;
constexpr int kPerFolder = 10;
constexpr int kListed = 5000;
const std::string kDrawing = R"({"type":"excalidraw","elements":[]})";

std::string folderName(int i) { return "folder-" + std::to_string(i); }

struct Setup {
  std::unique_ptr<vellumix::testing::DavServer> server = vellumix::testing::StartApache();
  vellumix::testing::TempDir cache;
  std::shared_ptr<vault::WebDAVVault> tree_vault;
  std::shared_ptr<vault::WebDAVVault> list_vault;
  vellumix::testing::DelayProxy at20{server->port(), std::chrono::milliseconds(20)};
  vellumix::testing::DelayProxy at50{server->port(), std::chrono::milliseconds(50)};
  std::shared_ptr<vault::WebDAVVault> far20;
  std::shared_ptr<vault::WebDAVVault> far50;

  Setup() {
    for (int f = 0; f < kFolders; ++f) {
      for (int d = 0; d < kPerFolder; ++d) {
        server->PutFile("Tree/" + folderName(f) + "/drawing-" + std::to_string(d) + ".excalidraw", kDrawing);
      }
    }
    for (int d = 0; d < kListed; ++d) {
      server->PutFile("List/Big/drawing-" + std::to_string(d) + ".excalidraw", kDrawing);
    }
    tree_vault = open("/Tree", "tree");
    list_vault = open("/List", "list");
    far20 = open("/Tree", "far20", at20.url());
    far50 = open("/Tree", "far50", at50.url());
  }

  std::shared_ptr<vault::WebDAVVault> open(const std::string& path, const std::string& cache_name,
                                           const std::string& endpoint = "") {
    auto v = vault::OpenWebDAV({.endpoint = endpoint.empty() ? server->url() : endpoint, .user = server->user(),
                                .password = server->password(), .path = path,
                                .cache_dir = cache / cache_name});
    if (!v) std::abort();
    return std::static_pointer_cast<vault::WebDAVVault>(*v);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

Deadline Soon() { return Deadline::After(std::chrono::seconds(60)); }

// The folders' PROPFINDs one after another, each reply parsed, as a tree
// walk needs them at the least.
void SequentialWalk(benchmark::State& state, const vellumix::webdav::Client& c) {
  for (auto _ : state) {
    if (!c.ReadDir(Soon(), "/Tree")) state.SkipWithError("root listing failed");
    for (int f = 0; f < kFolders; ++f) {
      if (!c.ReadDir(Soon(), "/Tree/" + folderName(f))) state.SkipWithError("folder listing failed");
    }
  }
}

void BM_TreeBaseline(benchmark::State& state) { SequentialWalk(state, S().tree_vault->client()); }
BENCHMARK(BM_TreeBaseline)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state) {
  auto& s = S();
  const size_t requests_before = s.server->Requests().size();
  const int64_t connections_before = s.tree_vault->client().ConnectionsOpened();
  for (auto _ : state) {
    auto t = s.tree_vault->Tree();
    if (!t) state.SkipWithError(t.error().what());
    benchmark::DoNotOptimize(t);
  }
  size_t propfinds = 0;
  auto reqs = s.server->Requests();
  for (size_t i = requests_before; i < reqs.size(); ++i) propfinds += reqs[i].starts_with("PROPFIND ");
  std::printf("Tree of %d folders: %.1f PROPFIND requests and %.2f new connections per Tree\n", kFolders,
              static_cast<double>(propfinds) / static_cast<double>(state.iterations()),
              static_cast<double>(s.tree_vault->client().ConnectionsOpened() - connections_before) /
                  static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Tree)->Unit(benchmark::kMillisecond);

void BM_ListBaseline(benchmark::State& state) {
  auto& s = S();
  for (auto _ : state) {
    auto entries = s.list_vault->client().ReadDir(Soon(), "/List/Big");
    if (!entries || entries->size() != kListed) state.SkipWithError("bare listing failed");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_ListBaseline)->Unit(benchmark::kMillisecond);

void BM_List(benchmark::State& state) {
  auto& s = S();
  for (auto _ : state) {
    auto entries = s.list_vault->List("Big");
    if (!entries || entries->size() != kListed) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);

vault::WebDAVVault& Far(int rtt) { return rtt == 50 ? *S().far50 : *S().far20; }

// PROPFIND requests the server saw while fn ran, per call of it.
template <typename Fn>
void CountRequests(benchmark::State& state, const char* what, int rtt, Fn fn) {
  const size_t before = S().server->Requests().size();
  for (auto _ : state) fn();
  size_t propfinds = 0;
  auto reqs = S().server->Requests();
  for (size_t i = before; i < reqs.size(); ++i) propfinds += reqs[i].starts_with("PROPFIND ");
  std::printf("%s at %d ms: %.1f PROPFIND requests each\n", what, rtt,
              static_cast<double>(propfinds) / static_cast<double>(state.iterations()));
}

// The tree's PROPFINDs issued bare, a level at a time, as many at once as
// the vault lists.
void BM_FarTreeBaseline(benchmark::State& state, int rtt) {
  const auto& c = Far(rtt).client();
  for (auto _ : state) {
    if (!c.ReadDir(Soon(), "/Tree")) state.SkipWithError("root listing failed");
    std::atomic<int> failed{0};
    vellumix::ForEachConcurrently(kFolders, vault::kTreeListers, [&](size_t f) {
      if (!c.ReadDir(Soon(), "/Tree/" + folderName(static_cast<int>(f)))) ++failed;
    });
    if (failed) state.SkipWithError("folder listing failed");
  }
}
BENCHMARK_CAPTURE(BM_FarTreeBaseline, at20, 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FarTreeBaseline, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same one folder after another, as the tree was read before: what a
// distant server cost then, at the least.
void BM_FarTreeSequential(benchmark::State& state, int rtt) { SequentialWalk(state, Far(rtt).client()); }
BENCHMARK_CAPTURE(BM_FarTreeSequential, at20, 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_FarTreeSequential, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FarTree(benchmark::State& state, int rtt) {
  CountRequests(state, "Tree", rtt, [&] {
    auto t = Far(rtt).Tree();
    if (!t) state.SkipWithError(t.error().what());
  });
}
BENCHMARK_CAPTURE(BM_FarTree, at20, 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FarTree, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(3);

// One listing of the vault's folder: a round trip and a small reply.
void BM_FarOneListing(benchmark::State& state, int rtt) {
  const auto& c = Far(rtt).client();
  for (auto _ : state) {
    if (!c.ReadDir(Soon(), "/Tree/" + folderName(0))) state.SkipWithError("listing failed");
  }
}
BENCHMARK_CAPTURE(BM_FarOneListing, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(10);

// The check for changes made elsewhere, nothing changed since the last tree,
// once the vault has seen that the server's folder times follow their
// members (a drawing added to a folder between two trees).
void BM_FarQuickTree(benchmark::State& state, int rtt) {
  if (!Far(rtt).Tree()) state.SkipWithError("tree failed");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // folder times are whole seconds
  S().server->PutFile("Tree/" + folderName(0) + "/added.excalidraw", kDrawing);
  if (!Far(rtt).Tree()) state.SkipWithError("tree failed");
  CountRequests(state, "QuickTree, nothing changed,", rtt, [&] {
    auto t = Far(rtt).QuickTree();
    if (!t) state.SkipWithError(t.error().what());
  });
}
BENCHMARK_CAPTURE(BM_FarQuickTree, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(10);

// From opening the vault to a tree to show: the one kept from last time.
void BM_FarOpenToCachedTree(benchmark::State& state, int rtt) {
  auto& s = S();
  if (!Far(rtt).Tree()) state.SkipWithError("tree failed");
  const std::string url = rtt == 50 ? s.at50.url() : s.at20.url();
  CountRequests(state, "Opening to the kept tree", rtt, [&] {
    auto v = s.open("/Tree", rtt == 50 ? "far50" : "far20", url);
    auto t = v->CachedTree();
    if (!t || !*t) state.SkipWithError("no kept tree");
  });
}
BENCHMARK_CAPTURE(BM_FarOpenToCachedTree, at50, 50)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return vellumix::bench::RunWithRatios(
      argc, argv,
      {{"BM_Tree", "BM_TreeBaseline", 1.1},
       {"BM_List", "BM_ListBaseline", 2.0},
       {"BM_FarTree/at20", "BM_FarTreeBaseline/at20", 1.3},
       {"BM_FarTree/at50", "BM_FarTreeBaseline/at50", 1.3},
       // Targets 0.3 s and 0.5 s at 50 ms, in round trips of one listing.
       {"BM_FarQuickTree/at50", "BM_FarOneListing/at50", 6.0},
       {"BM_FarOpenToCachedTree/at50", "BM_FarOneListing/at50", 10.0}});
}
