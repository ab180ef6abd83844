// A 20 MB drawing read and saved from a page in the real window (on a
// private X server): `await App.Read(...)` and `await App.Save(...)` timed
// in the page, against the same calls made in-process on the dispatcher.
// Fails when the display or the page cannot start.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "app/headless_shell.h"
#include "base/fs.h"
#include "base/json.h"
#include "gtkshell/main_window.h"
#include "gtkshell/page_host.h"
#include "gui/xvfb.h"
#include "base/memory.h"
#include "support/drawing.h"
#include "support/files.h"
#include "vault/open.h"

namespace {

namespace vx = vellumix;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr double kLimit = 2.0;

// Times each call in the page and reports the fastest of each kind; then,
// for comparison, the page's own single passes over a text the size of the
// Read answer: encoding it into new bytes, making it again from bytes and
// parsing it.
constexpr char kPage[] = R"HTML(<!doctype html><meta charset="utf-8"><script>
(async () => {
  let read = Infinity, save = Infinity, encode = Infinity, decode = Infinity, parse = Infinity;
  let answer = '';
  for (let i = 0; i < ROUNDS; i++) {
    let t = performance.now();
    const d = await App.Read('d.excalidraw');
    read = Math.min(read, performance.now() - t);
    t = performance.now();
    const r = await App.Save('d.excalidraw', d.data, d.fingerprint);
    save = Math.min(save, performance.now() - t);
    if (r.state !== 'saved') throw new Error('save: ' + JSON.stringify(r));
    if (i === 0) answer = JSON.stringify(d);
  }
  for (let i = 0; i < ROUNDS; i++) {
    let t = performance.now();
    const bytes = new TextEncoder().encode(answer);
    encode = Math.min(encode, performance.now() - t);
    t = performance.now();
    const text = new TextDecoder().decode(bytes);
    decode = Math.min(decode, performance.now() - t);
    t = performance.now();
    const d = JSON.parse(text);
    parse = Math.min(parse, performance.now() - t);
    if (d.data.length === 0) throw new Error('empty');
  }
  await App.Report(read, save, encode, decode, parse, answer.length);
})().catch((e) => App.Report('error', String(e)));
</script>)HTML";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The fastest in-process dispatcher call, as the page would make it.
double InProcessMs(vx::app::Dispatcher& d, const std::string& method, const std::string& args) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    std::promise<vx::Result<std::string>> answer;
    auto start = Clock::now();
    d.Call(method, args, [&](vx::Result<std::string> r) { answer.set_value(std::move(r)); });
    auto r = answer.get_future().get();
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", method.c_str(), r.error().what());
      std::exit(1);
    }
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

}  // namespace

int main() {
  vellumix::KeepLargeBuffers();
  try {
    vx::testing::StartXvfb();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot start the display: %s\n", e.what());
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "GTK cannot open the display\n");
    return 1;
  }
  const std::string root = vx::bench::MakeTempDir("window-call");
  const std::string vault_dir = root + "/vault";
  (void)vx::fs::MkdirAll(vault_dir, 0755);
  (void)vx::fs::MkdirAll(root + "/web", 0755);
  (void)vx::fs::MkdirAll(root + "/userdata", 0755);
  std::string data = vx::bench::MakeLargeDrawing();
  vx::bench::WriteFile(vault_dir + "/d.excalidraw", data);
  std::string page = kPage;
  for (size_t at; (at = page.find("ROUNDS")) != std::string::npos;) page.replace(at, 6, std::to_string(kRounds));
  vx::bench::WriteFile(root + "/web/index.html", page);

  auto shell = std::make_shared<vx::app::HeadlessShell>();
  auto app = vx::app::App::Start(shell, {.data_dir = root + "/userdata", .exe_dir = root},
                                 vx::vault::Open);
  if (!app->OpenVaultAt(vault_dir)) return 1;
  vx::app::Dispatcher dispatcher(*app);

  std::mutex mu;
  std::string report;
  vx::gtkshell::PageSetup setup;
  setup.data_dir = root + "/userdata";
  setup.cache_dir = root + "/userdata/cache";
  setup.frontend = root + "/web";
  setup.call = [&](std::string_view method, std::string_view args,
                   std::function<void(vx::Result<std::string>)> done) {
    if (method == "Report") {
      std::lock_guard lock(mu);
      report = args;
      done(std::string("null"));
      return;
    }
    dispatcher.Call(method, args, std::move(done));
  };
  vx::gtkshell::PageHost host(std::move(setup));
  auto window = vx::gtkshell::MainWindow::Open(
      host, {.width = 1280, .height = 860, .min_width = 720, .min_height = 480}, nullptr);

  // The loop blocks as the app's own does; a timer wakes it to look for
  // the report.
  g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = Clock::now() + std::chrono::minutes(5);
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (!report.empty()) break;
    }
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "the page did not report in time\n");
      return 1;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  vx::Json got = vx::Json::parse(report);
  if (!got.is_array() || got.size() != 6 || !got[0].is_number()) {
    std::fprintf(stderr, "the page failed: %s\n", report.c_str());
    return 1;
  }
  const std::string read_args = R"(["d.excalidraw"])";
  const std::string save_args = R"(["d.excalidraw",)" + vx::ToPageJson(vx::Json(data)).value() + ",\"" +
                                app->Read("d.excalidraw")->fingerprint + "\"]";
  double read_in = InProcessMs(dispatcher, "Read", read_args);
  double save_in = InProcessMs(dispatcher, "Save", save_args);
  double read_page = got[0].get<double>();
  double save_page = got[1].get<double>();
  int status = 0;
  auto print = [&](const char* what, double page_ms, double in_ms) {
    double ratio = page_ms / in_ms;
    bool ok = ratio <= kLimit;
    if (!ok) status = 1;
    std::printf("window %s: page %.0f ms, in-process dispatcher %.0f ms, ratio %.2f (target <= %.1f) %s\n",
                what, page_ms, in_ms, ratio, kLimit, ok ? "ok" : "OVER");
  };
  print("App.Read", read_page, read_in);
  print("App.Save", save_page, save_in);
  // The page's own work on a text that size, the part of a call that no
  // channel between the processes can take away.
  std::printf("page's own passes over a %.1f MB answer: encoding it into new bytes %.0f ms, "
              "making it from bytes %.0f ms, parsing it %.0f ms\n",
              got[5].get<double>() / 1e6, got[2].get<double>(), got[3].get<double>(),
              got[4].get<double>());
  gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  (void)vx::fs::RemoveAll(root);
  return status;
}
