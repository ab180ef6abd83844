// The start-up shared by the desktop program and the automation driver, up
// to the window: the application object, the log file and the first lines.
#pragma once

#include <memory>

#include "app/app.h"
#include "app/shell.h"
#include "base/error.h"

namespace vellumix::app {

// Makes App (ending the process when its folders cannot be used), opens
// vellumix.log in the data folder and logs the start. Never returns an error
// today; the Result leaves room for one.
Result<std::unique_ptr<App>> StartUp(std::shared_ptr<Shell> shell);

// The end of a run: logs "exit" and closes the log file.
void ShutDown();

}  // namespace vellumix::app
