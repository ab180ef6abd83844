// vellumix-bridge: the application without a window, driven through
// standard input and output (see driver/bridge.h), for automation and
// end-to-end tests. Takes no arguments, except "--methods": it then prints
// the names of the operations it serves, one per line, and ends.
//
// It ends at the end of its input or at a stop signal (SIGTERM, SIGINT,
// SIGHUP), the same way: no further requests start, the running calls
// answer, the page's pending work is saved as at a window close, "exit" is
// logged. A second stop signal ends it at once.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/dispatcher.h"
#include "app/headless_shell.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "app/window_settings.h"
#include "base/format.h"
#include "base/log.h"
#include "base/memory.h"
#include "driver/bridge.h"
#include "driver/line_io.h"

namespace {

using namespace vellumix;

// The first of the two ways out to get here ends the run; the other waits
// for the process to end.
bool ClaimTheEnd() {
  static std::atomic<bool> claimed{false};
  return !claimed.exchange(true);
}

// 0, or 1 when the page's pending work could not be saved.
int End(app::App& app, app::HeadlessShell& shell, driver::Bridge& driver, std::string_view why) {
  driver.Stop();
  driver.Wait();
  int status = app.StopSession(why) ? 0 : 1;
  shell.Drain();  // the window's close runs there and reaches the app
  app::ShutDown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--methods") == 0) {
    for (const auto& name : app::Dispatcher::Methods()) std::printf("%s\n", name.c_str());
    return 0;
  }
  app::BlockStopSignals();  // before any thread starts
  KeepLargeBuffers();
  auto shell = std::make_shared<app::HeadlessShell>();
  auto started = app::StartUp(shell);
  if (!started) FatalLine(started.error().message());
  app::App& app = **started;
  auto window =
      std::make_shared<app::HeadlessWindow>(shell, app::MainWindowSettings(app.HasVault()));
  app.SetWindow(window);
  app.AttachCloseGuard(window);
  driver::WidenPipe(STDIN_FILENO);
  driver::WidenPipe(STDOUT_FILENO);
  int status = 0;
  {
    // Answers are written by the call tasks, one line at a time under the
    // bridge's lock.
    driver::Bridge driver(app, *shell, *window, [](std::span<const std::string_view> parts) {
      if (auto st = driver::WriteLine(STDOUT_FILENO, parts); !st) Logf("%v", st.error());
    });
    app::WatchStopSignals([&app, &shell, &driver](int signo) {
      if (!ClaimTheEnd()) return;
      _exit(End(app, *shell, driver, Sprintf("SIG%s", sigabbrev_np(signo))));
    });
    driver::LineReader in(STDIN_FILENO);
    std::string_view line;
    while (in.Next(line)) driver.Handle(line);
    if (!ClaimTheEnd()) {
      for (;;) pause();
    }
    status = End(app, *shell, driver, "end of input");
  }
  return status;
}
