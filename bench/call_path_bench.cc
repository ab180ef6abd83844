// A 20 MB drawing read and saved through the page's call path: the
// in-process dispatcher against the vault's own work plus one JSON string
// encode (Read) or decode (Save), the vellumix-bridge round trip against
// the in-process call, and the driver's peak memory over Read plus Save.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "app/headless_shell.h"
#include "base/fs.h"
#include "base/json_text.h"
#include "base/path.h"
#include "support/drawing.h"
#include "support/files.h"
#include "support/piped_child.h"
#include "support/ratio.h"
#include "vault/fingerprint.h"
#include "vault/open.h"

namespace {

namespace vx = vellumix;
using vx::bench::MakeTempDir;
using vx::bench::ProcStatusKb;
using vx::bench::WriteFile;

constexpr char kFile[] = "d.excalidraw";

// One vault folder holding the large drawing, shared by every benchmark.
struct Fixture {
  std::string root = MakeTempDir("call-path");
  std::string vault_dir = root + "/vault";
  std::string data = vx::bench::MakeLargeDrawing();
  std::string fingerprint = vx::vault::fingerprint(data);
  std::string encoded = vx::PageString(data).value();
  std::string read_args = std::string("[\"") + kFile + "\"]";
  std::string save_args = std::string("[\"") + kFile + "\"," + encoded + ",\"" + fingerprint + "\"]";

  Fixture() {
    (void)vx::fs::MkdirAll(vault_dir, 0755);
    WriteFile(vault_dir + "/" + kFile, data);
  }
  ~Fixture() { (void)vx::fs::RemoveAll(root); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// An App with the vault open, as the page finds it.
struct InProcess {
  std::shared_ptr<vx::app::HeadlessShell> shell = std::make_shared<vx::app::HeadlessShell>();
  std::unique_ptr<vx::app::App> app;
  InProcess() {
    const Fixture& f = Shared();
    vx::portable::App loc{.data_dir = f.root + "/userdata", .exe_dir = f.root};
    (void)vx::fs::MkdirAll(loc.data_dir, 0755);
    app = vx::app::App::Start(shell, loc, vx::vault::Open);
    if (!app->OpenVaultAt(f.vault_dir)) std::abort();
  }
};

// The real driver program, copied into a folder of its own (it keeps its
// data beside itself) and spoken to through pipes.
class BridgeProcess {
 public:
  BridgeProcess() {
    std::string dir = MakeTempDir("bridge");
    std::string exe = dir + "/vellumix-bridge";
    if (!vx::fs::CreateExclusive(exe, vx::fs::ReadFile(VX_BRIDGE_EXE).value(), 0755)) std::abort();
    auto child = vx::testing::SpawnPiped(exe, "/dev/null");
    if (child.pid < 0) std::abort();
    pid_ = child.pid;
    to_ = child.to;
    from_ = child.from;
    dir_ = dir;
  }
  ~BridgeProcess() {
    close(to_);
    int status;
    waitpid(pid_, &status, 0);
    close(from_);
    (void)vx::fs::RemoveAll(dir_);
  }

  // The request line of a call.
  static std::string Request(const std::string& method, const std::string& args) {
    return R"({"id":1,"method":")" + method + R"(","args":)" + args + "}\n";
  }

  // Writes one request line and reads its answer line.
  std::string_view Send(const std::string& request) {
    for (size_t done = 0; done < request.size();) {
      ssize_t n = write(to_, request.data() + done, request.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    return ReadLine();
  }
  std::string_view Call(const std::string& method, const std::string& args) {
    return Send(Request(method, args));
  }
  pid_t pid() const { return pid_; }

 private:
  // A client that keeps its buffer between calls, as a page would: the
  // answer is read straight into it.
  std::string_view ReadLine() {
    if (start_ > 0) {
      buf_.erase(0, start_);
      start_ = 0;
    }
    for (size_t scanned = 0;;) {
      if (auto nl = buf_.find('\n', scanned); nl != std::string::npos) {
        start_ = nl + 1;
        return std::string_view(buf_).substr(0, nl);
      }
      scanned = buf_.size();
      constexpr size_t kChunk = 1 << 20;
      ssize_t n = 0;
      buf_.resize_and_overwrite(scanned + kChunk, [&](char* p, size_t) {
        n = read(from_, p + scanned, kChunk);
        return scanned + static_cast<size_t>(n > 0 ? n : 0);
      });
      if (n <= 0) std::abort();
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string dir_;
  std::string buf_;
  size_t start_ = 0;  // where the next line starts in buf_
};

bool IsError(std::string_view answer) { return !answer.starts_with(R"({"id":1,"result":)"); }

void BM_ReadBaseline(benchmark::State& state) {
  auto v = vx::vault::Open(Shared().vault_dir).value();
  for (auto _ : state) {
    auto d = v->Read(kFile);
    if (!d) state.SkipWithError(d.error().what());
    benchmark::DoNotOptimize(vx::PageString(d->data));
  }
}
BENCHMARK(BM_ReadBaseline)->Unit(benchmark::kMillisecond);

void BM_SaveBaseline(benchmark::State& state) {
  const Fixture& f = Shared();
  auto v = vx::vault::Open(f.vault_dir).value();
  for (auto _ : state) {
    size_t pos = 0;
    std::string content;
    if (!vx::DecodeStrictString(f.encoded, pos, content)) state.SkipWithError("decode failed");
    auto r = v->Save(kFile, content, f.fingerprint);
    if (!r) state.SkipWithError(r.error().what());
  }
}
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond);

vx::Result<std::string> DispatcherCall(vx::app::Dispatcher& d, const std::string& method,
                                       const std::string& args) {
  std::promise<vx::Result<std::string>> answer;
  d.Call(method, args, [&](vx::Result<std::string> r) { answer.set_value(std::move(r)); });
  return answer.get_future().get();
}

void DispatcherBench(benchmark::State& state, const char* method, const std::string& args) {
  InProcess p;
  vx::app::Dispatcher d(*p.app);
  for (auto _ : state) {
    auto r = DispatcherCall(d, method, args);
    if (!r) state.SkipWithError(r.error().what());
    benchmark::DoNotOptimize(r);
  }
}

void BM_DispatcherRead(benchmark::State& state) { DispatcherBench(state, "Read", Shared().read_args); }
BENCHMARK(BM_DispatcherRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DispatcherSave(benchmark::State& state) { DispatcherBench(state, "Save", Shared().save_args); }
BENCHMARK(BM_DispatcherSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// One driver for every repetition, with the vault open and a first call
// made, as the in-process benchmarks run on a warm process too.
BridgeProcess& SharedBridge() {
  static BridgeProcess* b = [] {
    auto* p = new BridgeProcess;
    if (IsError(p->Call("App.OpenVaultAt", "[\"" + Shared().vault_dir + "\"]")) ||
        IsError(p->Call("App.Read", Shared().read_args))) {
      std::fprintf(stderr, "the driver cannot open the vault\n");
      std::abort();
    }
    return p;
  }();
  return *b;
}

void BridgeBench(benchmark::State& state, const char* method, const std::string& args) {
  BridgeProcess& b = SharedBridge();
  const std::string request = BridgeProcess::Request(method, args);
  for (auto _ : state) {
    if (IsError(b.Send(request))) state.SkipWithError("the call failed");
  }
}

void BM_BridgeRead(benchmark::State& state) { BridgeBench(state, "App.Read", Shared().read_args); }
BENCHMARK(BM_BridgeRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BridgeSave(benchmark::State& state) { BridgeBench(state, "App.Save", Shared().save_args); }
BENCHMARK(BM_BridgeSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver's peak resident size over one Read and one Save, above its
// size once started with the vault open, against the drawing's size.
bool ReportDriverMemory(double limit) {
  const Fixture& f = Shared();
  BridgeProcess b;
  bool ok = !IsError(b.Call("App.OpenVaultAt", "[\"" + f.vault_dir + "\"]"));
  long idle = ProcStatusKb(b.pid(), "VmHWM");
  ok = ok && !IsError(b.Call("App.Read", f.read_args)) && !IsError(b.Call("App.Save", f.save_args));
  long peak = ProcStatusKb(b.pid(), "VmHWM");
  double ratio = static_cast<double>(peak - idle) * 1024 / static_cast<double>(f.data.size());
  ok = ok && idle > 0 && peak > 0 && ratio <= limit;
  std::printf("driver peak memory over Read+Save / drawing size: %.2f (idle %.1f MB, peak %.1f MB, "
              "drawing %.1f MB; target <= %.1f) %s\n",
              ratio, idle / 1024.0, peak / 1024.0, f.data.size() / 1048576.0, limit, ok ? "ok" : "OVER");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int status = vx::bench::RunWithRatios(argc, argv,
                                        {{"BM_DispatcherRead", "BM_ReadBaseline", 1.5},
                                         {"BM_DispatcherSave", "BM_SaveBaseline", 1.5},
                                         {"BM_BridgeRead", "BM_DispatcherRead", 1.3},
                                         {"BM_BridgeSave", "BM_DispatcherSave", 1.3}});
  if (!ReportDriverMemory(4.0)) status = 1;
  return status;
}
