#include "app/startup.h"

#include "app/platform.h"
#include "base/log.h"
#include "base/path.h"

namespace vellumix::app {

Result<std::unique_ptr<App>> StartUp(std::shared_ptr<Shell> shell) {
  // The line format is fixed by the logger itself; until the log file is
  // open, lines (those of New included) go to standard error alone.
  auto app = App::New(std::move(shell));
  if (!app) FatalLine(Sprintf("Vellumix cannot use its own folder: %v", app.error()));
  std::string data_dir = (*app)->Locations().data_dir;
  if (auto st = LogOpenFile(path::Join(data_dir, portable::kLogFile)); !st) {
    Logf("cannot write a log file: %v", st.error());
  }
  Logf("starting: %s", PlatformText());
  Logf("portable data: %s", data_dir);
  return app;
}

void ShutDown() {
  LogLine("exit");
  LogCloseFile();
}

}  // namespace vellumix::app
