// The remote vault's tree and listing against a loopback Apache: Tree of
// 2,000 drawings in 200 folders against the same PROPFINDs issued bare, and
// List of a folder of 5,000 drawings against one bare PROPFIND with its
// reply parsed. Prints the requests and connections a Tree makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "dav/dav_server.h"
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
  }

  std::shared_ptr<vault::WebDAVVault> open(const std::string& path, const std::string& cache_name) {
    auto v = vault::OpenWebDAV({.endpoint = server->url(), .user = server->user(),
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
void BM_TreeBaseline(benchmark::State& state) {
  auto& s = S();
  const auto& c = s.tree_vault->client();
  for (auto _ : state) {
    auto root = c.ReadDir(Soon(), "/Tree");
    if (!root) state.SkipWithError("root listing failed");
    for (int f = 0; f < kFolders; ++f) {
      if (!c.ReadDir(Soon(), "/Tree/" + folderName(f))) state.SkipWithError("folder listing failed");
    }
  }
}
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

}  // namespace

int main(int argc, char** argv) {
  return vellumix::bench::RunWithRatios(
      argc, argv, {{"BM_Tree", "BM_TreeBaseline", 1.5}, {"BM_List", "BM_ListBaseline", 2.0}});
}
