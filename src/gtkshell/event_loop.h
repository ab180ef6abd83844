// Starting GTK and running its main loop on the calling (main) thread.
#pragma once

#include <functional>

#include "base/error.h"

namespace vellumix::gtkshell {

// Starts GTK, runs ready once from inside the loop, and returns when
// QuitEventLoop is called. Fails when GTK cannot start (no display).
Status RunEventLoop(std::function<void()> ready);

void QuitEventLoop();

}  // namespace vellumix::gtkshell
