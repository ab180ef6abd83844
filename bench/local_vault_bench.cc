// Tree of a large vault against a plain recursive walk, Save of a 20 MB
// drawing against a bare atomic write plus SHA-256, and the peak memory of
// Read plus Save of that drawing.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "base/fs.h"
#include "base/path.h"
#include "support/drawing.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/ratio.h"
#include "vault/fingerprint.h"
#include "vault/open.h"

namespace {

using vellumix::bench::MakeTempDir;
using vellumix::bench::ProcStatusKb;
using vellumix::bench::WriteFile;
using vellumix::vault::Vault;

constexpr int kFolders = 2000;
constexpr int kDrawingsPerFolder = 10;
constexpr std::string_view kSmall = R"({"type":"excalidraw","elements":[]})";

// Folders of folders: 2,000 folders spread over two levels, 10 drawings each.
const std::string& TreeVault() {
  // Built once, on first use, and shared by both tree benchmarks; main removes it at the end.
  static const std::string root = [] {
    std::string r = MakeTempDir("tree");
    for (int f = 0; f < kFolders; ++f) {
      // The first 40 rounds fill the groups themselves and later ones a folder inside a group: f =
      // 1 gives group1, f = 41 gives group1/folder41. That makes 40 groups plus 1,960 nested
      // folders, with 20,000 drawings in all. Later rounds call mkdir on a group that already
      // exists, and that failure is ignored.
      std::string dir = r + "/group" + std::to_string(f % 40);
      mkdir(dir.c_str(), 0755);
      if (f >= 40) {
        dir += "/folder" + std::to_string(f);
        mkdir(dir.c_str(), 0755);
      }
      for (int d = 0; d < kDrawingsPerFolder; ++d) {
        WriteFile(dir + "/Drawing " + std::to_string(d) + ".excalidraw", kSmall);
      }
    }
    return r;
  }();
  return root;
}

const std::string& LargeDrawing() {
  static const std::string d = vellumix::bench::MakeLargeDrawing();
  return d;
}

// Counts everything below dir, but not dir itself; a folder that can't be opened adds nothing.
// Each level keeps its directory handle open while it descends, so open handles grow with depth,
// not with the number of folders.
size_t Walk(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  size_t n = 0;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string p = dir + "/" + e->d_name;
    struct stat st {};
    // lstat doesn't follow symbolic links, so a link to a folder counts as one entry and can't
    // lead the walk into a loop. An entry that can't be examined isn't counted.
    if (lstat(p.c_str(), &st) != 0) continue;
    ++n;
    if (S_ISDIR(st.st_mode)) n += Walk(p);
  }
  closedir(d);
  return n;
}

void BM_WalkBaseline(benchmark::State& state) {
  const std::string& root = TreeVault();
  for (auto _ : state) benchmark::DoNotOptimize(Walk(root));
}
BENCHMARK(BM_WalkBaseline)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state) {
  // The vault is opened once outside the loop, so the timing covers Tree alone.
  auto v = vellumix::vault::Open(TreeVault()).value();
  for (auto _ : state) {
    auto tree = v->Tree();
    if (!tree) state.SkipWithError(tree.error().what());
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_Tree)->Unit(benchmark::kMillisecond);

// The bare cost of a durable replace plus the digest of the same bytes.
void BM_AtomicWriteBaseline(benchmark::State& state) {
  const std::string& data = LargeDrawing();
  std::string dir = MakeTempDir("write");
  std::string target = dir + "/d.excalidraw";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    // The temporary file sits beside its target because rename replaces atomically only within one
    // file system. A successful rename also frees the name, which lets O_EXCL succeed again in the
    // next round.
    std::string tmp = dir + "/.tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // The steps run in order and stop at the first failure. fsync comes before rename so that the
    // bytes reach the disk before the target's name points to them; a short write counts as a
    // failure.
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), target.c_str()) != 0) {
      state.SkipWithError("write failed");
    }
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  (void)vellumix::fs::RemoveAll(dir);
}
BENCHMARK(BM_AtomicWriteBaseline)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  const std::string& data = LargeDrawing();
  std::string dir = MakeTempDir("save");
  // Save gets the fingerprint of the content it replaces, so the file must exist beforehand. Every
  // round writes the same bytes, and so the fingerprint computed before the loop still fits the
  // stored file each time.
  WriteFile(dir + "/d.excalidraw", data);
  auto v = vellumix::vault::Open(dir).value();
  std::string fp = vellumix::vault::fingerprint(data);
  for (auto _ : state) {
    auto r = v->Save("d.excalidraw", data, fp);
    if (!r) state.SkipWithError(r.error().what());
  }
  (void)vellumix::fs::RemoveAll(dir);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Runs in a fresh process: the growth of the peak resident size over Read
// and Save of the drawing in the vault at vault_dir.
double MeasureMemory(const std::string& vault_dir) {
  // The peak mark never falls during a process's life, so earlier large allocations would hide the
  // growth. It is read before Open, which makes opening the vault count too.
  long before = ProcStatusKb(0, "VmHWM");
  auto v = vellumix::vault::Open(vault_dir).value();
  auto d = v->Read("d.excalidraw");
  if (!d) return -1;
  // The drawing just read is still held in d here, so the peak includes it along with whatever
  // Save needs on top.
  if (!v->Save("d.excalidraw", d->data, d->fingerprint)) return -1;
  return vellumix::bench::PeakGrowthPer(before, d->data.size());
}

}  // namespace

// The memory limit is in multiples of the drawing's size: 6.0 allows about 120 MB of growth for a
// 20 MB drawing.
int main(int argc, char** argv) {
  int status = vellumix::bench::RunWithRatiosAndMemory(
      argc, argv, {{"BM_Tree", "BM_WalkBaseline", 2.0}, {"BM_Save", "BM_AtomicWriteBaseline", 3.0}},
      {.label = "Read+Save",
       .limit = 6.0,
       .prepare =
           [] {
             // The folder returned here is the one measured and then cleaned up. Making the
             // drawing at this point keeps its generation out of MeasureMemory, where it would add
             // to the peak.
             std::string dir = MakeTempDir("memory");
             WriteFile(dir + "/d.excalidraw", LargeDrawing());
             return dir;
           },
       .measure = MeasureMemory,
       .cleanup = [](const std::string& dir) { (void)vellumix::fs::RemoveAll(dir); }});
  (void)vellumix::fs::RemoveAll(TreeVault());
  return status;
}
