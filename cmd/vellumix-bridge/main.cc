// vellumix-bridge: the application without a window, driven through
// standard input and output (see bridge/bridge.h), for automation and
// end-to-end tests. Takes no arguments.
#include <iostream>
#include <memory>
#include <string>

#include "app/headless_shell.h"
#include "app/startup.h"
#include "app/window_settings.h"
#include "base/log.h"
#include "bridge/bridge.h"

int main() {
  using namespace vellumix;
  std::ios::sync_with_stdio(false);
  // Reading must not flush the answers: they are written by the call tasks
  // under the bridge's own lock, and a tied flush would race with them.
  std::cin.tie(nullptr);
  auto shell = std::make_shared<app::HeadlessShell>();
  auto app = app::StartUp(shell);
  if (!app) FatalLine(app.error().message());
  auto window =
      std::make_shared<app::HeadlessWindow>(shell, app::MainWindowSettings((*app)->HasVault()));
  (*app)->SetWindow(window);
  (*app)->AttachCloseGuard(window);
  {
    bridge::Bridge driver(**app, *shell, *window, [](const std::string& line) {
      std::cout << line << '\n' << std::flush;
    });
    std::string line;
    while (std::getline(std::cin, line)) driver.Handle(line);
    driver.Wait();
  }
  app::ShutDown();
  return 0;
}
