// The desktop program: start-up, the main window and the event loop.
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "app/dispatcher.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "base/memory.h"
#include "app/window_settings.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "gtkshell/event_loop.h"
#include "gtkshell/frontend_folder.h"
#include "gtkshell/gtk_shell.h"
#include "gtkshell/icon.h"
#include "gtkshell/main_window.h"
#include "gtkshell/ui_thread.h"
#include "vellumix/app_icon.h"

namespace vellumix {
namespace {

// The loop ends when the window goes, or at a stop request that found no
// window to close; whichever comes second finds it ended.
void QuitOnce() {
  static bool quit = false;  // UI thread only
  if (std::exchange(quit, true)) return;
  gtkshell::QuitEventLoop();
}

void MakeWindow(app::App& app, gtkshell::PageHost& host) {
  try {
    if (auto s = gtkshell::SetDefaultIcon(AppIconPng()); !s) {
      Logf("cannot set Dock icon: %v", s.error());
    }
    auto window = gtkshell::MainWindow::Open(host, app::MainWindowSettings(app.HasVault()), QuitOnce);
    if (auto s = window->SetIcon(AppIconPng()); !s) {
      Logf("cannot set window icon: %v", s.error());
    }
    app.SetWindow(window);
    app.AttachCloseGuard(window);
  } catch (const std::exception& e) {
    FatalLine(Sprintf("panic creating window: %s", e.what()));
  } catch (...) {
    FatalLine("panic creating window: unknown failure");
  }
}

// Logs once how long the page took to get its first answer: the time a
// person waits from starting the program to a working window.
void LogFirstAnswer(std::chrono::steady_clock::time_point start) {
  static std::atomic<bool> logged{false};
  if (logged.exchange(true)) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  Logf("first page call answered %d ms after start", ms.count());
}

int Main() {
  const auto start = std::chrono::steady_clock::now();
  // Before any thread starts: the toolkit and the web engine start theirs.
  app::BlockStopSignals();
  KeepLargeBuffers();
  auto shell = std::make_shared<gtkshell::GtkShell>();
  auto started = app::StartUp(shell);  // logger, App, log file, first lines
  if (!started) FatalLine(started.error().message());
  std::unique_ptr<app::App> app = std::move(*started);
  app::Dispatcher dispatcher(*app);

  const std::string data_dir = app->Locations().data_dir;
  gtkshell::PageSetup setup;
  setup.data_dir = data_dir;
  setup.cache_dir = path::Join(data_dir, "cache");

  // This build links the web engine, so it is always there.
  if (webkit_get_major_version() == 0) {
    LogLine("WebView2 is not available; launching installation guide");
    FatalLine("Microsoft Edge WebView2 runtime is required to run Vellumix Compact");
  }

  auto exe = fs::ExecutablePath();
  auto frontend = exe ? gtkshell::FindFrontend(*exe) : Fail(exe.error());
  if (frontend) frontend = fs::Abs(*frontend);
  if (!frontend) FatalLine(Sprintf("cannot read the frontend: %v", frontend.error()));
  setup.frontend = *frontend;

  // The dispatcher decodes the arguments before it returns.
  setup.call = [&dispatcher, start](std::string_view method, std::string_view args,
                                    std::function<void(Result<std::string>)> done) {
    dispatcher.Call(method, args, [start, done = std::move(done)](Result<std::string> r) {
      LogFirstAnswer(start);
      done(std::move(r));
    });
  };
  setup.choose_download = [&app](const std::string& name) { return app->ChooseDownloadTarget(name); };
  gtkshell::PageHost host(std::move(setup));

  // A stop signal saves and closes like the window's close button, but does
  // not stay open when saving fails; the status then says so. Of a stop and
  // the loop's end, the first claims the end: a stop that begins first is
  // waited for, one that comes after the loop has ended does nothing.
  static std::atomic<bool> end_claimed{false};  // outlives Main for a late stop
  std::promise<int> stopped;
  std::future<int> stop_status = stopped.get_future();
  app::WatchStopSignals([&app, &stopped](int signo) {
    if (end_claimed.exchange(true)) return;
    int status = app->StopSession(Sprintf("SIG%s", sigabbrev_np(signo))) ? 0 : 1;
    if (!app->WindowOpen()) gtkshell::RunOnUi(QuitOnce);
    stopped.set_value(status);
  });

  auto loop = gtkshell::RunEventLoop([&app, &host] { MakeWindow(*app, host); });
  if (!loop) FatalLine(loop.error().message());

  int status = end_claimed.exchange(true) ? stop_status.get() : 0;
  app::ShutDown();  // "exit", then the log file is closed
  return status;
}

}  // namespace
}  // namespace vellumix

int main() { return vellumix::Main(); }
