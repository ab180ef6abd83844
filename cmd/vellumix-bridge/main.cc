// vellumix-bridge: the application without a window, driven through
// standard input and output (see bridge/bridge.h), for automation and
// end-to-end tests. Takes no arguments.
#include <unistd.h>

#include <memory>
#include <string>

#include "app/headless_shell.h"
#include "app/startup.h"
#include "app/window_settings.h"
#include "base/log.h"
#include "bridge/bridge.h"
#include "bridge/line_io.h"

int main() {
  using namespace vellumix;
  auto shell = std::make_shared<app::HeadlessShell>();
  auto app = app::StartUp(shell);
  if (!app) FatalLine(app.error().message());
  auto window =
      std::make_shared<app::HeadlessWindow>(shell, app::MainWindowSettings((*app)->HasVault()));
  (*app)->SetWindow(window);
  (*app)->AttachCloseGuard(window);
  bridge::WidenPipe(STDIN_FILENO);
  bridge::WidenPipe(STDOUT_FILENO);
  {
    // Answers are written by the call tasks, one line at a time under the
    // bridge's lock.
    bridge::Bridge driver(**app, *shell, *window, [](std::span<const std::string_view> parts) {
      if (auto st = bridge::WriteLine(STDOUT_FILENO, parts); !st) Logf("%v", st.error());
    });
    bridge::LineReader in(STDIN_FILENO);
    std::string_view line;
    while (in.Next(line)) driver.Handle(line);
    driver.Wait();
  }
  app::ShutDown();
  return 0;
}
