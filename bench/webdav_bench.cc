// The WebDAV client against a loopback Apache: 200 sequential Stat calls
// against the same PROPFINDs from a bare libcurl handle, GET and PUT of a
// 20 MB drawing against bare libcurl transfers, and the peak memory of a
// GET plus a PUT of it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "dav/dav_server.h"
#include "support/drawing.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/ratio.h"
#include "webdav/client.h"
#include "webdav/wire.h"

namespace {

using vellumix::Deadline;
namespace webdav = vellumix::webdav;

// Calls per timed iteration, the same on both sides so that the ratio compares equal work.
constexpr int kStats = 200;

// Starts Apache on the first call and keeps that one server until the process exits, so the
// benchmarks share its files and connections are always to the same address.
vellumix::testing::DavServer& Server() {
  static auto server = [] {
    auto s = vellumix::testing::StartApache();
    s->PutFile("small.excalidraw", R"({"type":"excalidraw","elements":[]})");
    return s;
  }();
  return *server;
}

// Built once, on first use. The transfer benchmarks fetch it before their timed loops, and the
// measuring child never calls it, so neither figure includes generating it.
const std::string& LargeDrawing() {
  static const std::string d = vellumix::bench::MakeLargeDrawing();
  return d;
}

std::unique_ptr<webdav::Client> NewClient() {
  auto& s = Server();
  return webdav::NewClient({.endpoint = s.url(), .user = s.user(), .password = s.password()}).value();
}

Deadline Soon() { return Deadline::After(std::chrono::seconds(60)); }

// libcurl treats any return other than the byte count it passed as a write error and aborts the
// transfer.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One bare libcurl handle, reused: the least any client can do.
struct BareCurl {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  std::string body;
  ~BareCurl() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
  }
  // Makes one request and returns its HTTP status, or -1 when the transfer itself failed. The
  // answer is left in body until the next call; a null upload sends no request body.
  long Do(const char* method, const std::string& path, const std::string_view* upload) {
    auto& s = Server();
    body.clear();
    std::string url = s.url() + path;
    std::string auth = s.user() + ":" + s.password();
    // Clears the options of the last request, so a GET after a PUT carries no upload, but keeps
    // live connections open for reuse. Every option must therefore be set again below.
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(h, CURLOPT_USERPWD, auth.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (upload) {
      // The size is given because a string_view need not end in NUL. libcurl does not copy
      // POSTFIELDS, so the upload must outlive the transfer. CUSTOMREQUEST replaces the POST these
      // options imply with the given method.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, upload->data());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK) return -1;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
};

void BM_StatBaseline(benchmark::State& state) {
  BareCurl c;
  c.headers = curl_slist_append(c.headers, "Depth: 0");
  c.headers = curl_slist_append(c.headers, "Content-Type: application/xml; charset=\"utf-8\"");
  // A header with no value removes the one libcurl might add itself, which could make it wait for
  // a "100 Continue" before sending the body.
  c.headers = curl_slist_append(c.headers, "Expect:");
  // The same body constant as the client's wire header declares, so the baseline asks the server
  // for the same properties.
  const std::string_view body = webdav::kPropfindBody;
  for (auto _ : state) {
    for (int i = 0; i < kStats; ++i) {
      // 207 is Multi-Status, the WebDAV answer to a successful PROPFIND.
      if (c.Do("PROPFIND", "/small.excalidraw", &body) != 207) state.SkipWithError("PROPFIND failed");
    }
  }
}
BENCHMARK(BM_StatBaseline)->Unit(benchmark::kMillisecond);

void BM_Stat(benchmark::State& state) {
  auto c = NewClient();
  for (auto _ : state) {
    for (int i = 0; i < kStats; ++i) {
      auto fi = c->Stat(Soon(), "small.excalidraw");
      if (!fi) state.SkipWithError(fi.error().what());
    }
  }
  // Read after the loop, so that it covers the calls of every iteration; a low count shows that
  // connections were reused.
  state.counters["connections"] = static_cast<double>(c->ConnectionsOpened());
  std::printf("connections opened by %d sequential Stat calls (and repetitions): %lld\n", kStats,
              static_cast<long long>(c->ConnectionsOpened()));
}
BENCHMARK(BM_Stat)->Unit(benchmark::kMillisecond);

void BM_TransferBaseline(benchmark::State& state) {
  const std::string& data = LargeDrawing();
  BareCurl c;
  c.headers = curl_slist_append(c.headers, "Expect:");
  const std::string_view body = data;
  for (auto _ : state) {
    // Dividing accepts any 2xx status: 201 when the file is new and 204 when it is replaced both
    // give 2. A failed transfer gives -1 / 100, which is 0.
    if (c.Do("PUT", "/big.excalidraw", &body) / 100 != 2) state.SkipWithError("PUT failed");
    // Do clears body but the string keeps its capacity, so collecting the download need not regrow
    // it.
    c.body.reserve(data.size());
    if (c.Do("GET", "/big.excalidraw", nullptr) != 200 || c.body.size() != data.size()) {
      state.SkipWithError("GET failed");
    }
  }
}
BENCHMARK(BM_TransferBaseline)->Unit(benchmark::kMillisecond);

void BM_Transfer(benchmark::State& state) {
  const std::string& data = LargeDrawing();
  auto c = NewClient();
  for (auto _ : state) {
    // The PUT comes first, as in the baseline, so the GET has a file of the expected size to read.
    if (!c->WriteFile(Soon(), "big.excalidraw", data, "")) state.SkipWithError("PUT failed");
    auto got = c->ReadFile(Soon(), "big.excalidraw");
    if (!got || got->data.size() != data.size()) state.SkipWithError("GET failed");
  }
}
BENCHMARK(BM_Transfer)->Unit(benchmark::kMillisecond);

// Runs in a fresh process: the growth of the peak resident size over a GET
// of the drawing and a PUT of what arrived.
double MeasureMemory(const std::string& endpoint) {
  // Uses the parent's endpoint, since calling Server() here would start a second Apache that lacks
  // the drawing.
  auto c = webdav::NewClient({.endpoint = endpoint, .user = "vx", .password = "dav-test-pw"}).value();
  // A first request before the starting figure is taken keeps the cost of connecting out of the
  // growth.
  if (!c->Ping(Soon())) return -1;
  long before = vellumix::bench::ProcStatusKb(0, "VmHWM");
  auto got = c->ReadFile(Soon(), "big.excalidraw");
  if (!got) return -1;
  // The downloaded data stays in memory during the upload, so the peak includes it along with
  // whatever the PUT needs.
  if (!c->WriteFile(Soon(), "big copy.excalidraw", got->data, "")) return -1;
  return vellumix::bench::PeakGrowthPer(before, got->data.size());
}

}  // namespace

int main(int argc, char** argv) {
  return vellumix::bench::RunWithRatiosAndMemory(
      argc, argv, {{"BM_Stat", "BM_StatBaseline", 1.5}, {"BM_Transfer", "BM_TransferBaseline", 2.0}},
      {.label = "GET+PUT",
       .limit = 3.0,
       .prepare =
           [] {
             // Runs in the parent, whose server stays up while the child works. It stores the
             // drawing under the name MeasureMemory reads, so the check works even when a filter
             // skips the transfer benchmarks. With the limit of 3.0, a 20 MiB drawing may raise
             // the peak by about 60 MiB.
             Server().PutFile("big.excalidraw", LargeDrawing());
             return Server().url();
           },
       .measure = MeasureMemory});
}
