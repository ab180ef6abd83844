// Stop requests from outside: SIGTERM (logout, shutdown), SIGINT (Ctrl-C
// in a terminal) and SIGHUP (the terminal or session went away).
#pragma once

#include <functional>

namespace vellumix::app {

// Installs the handlers. The first stop signal runs on_stop(signal number)
// on a thread of its own, never inside the handler, so it may save, log and
// wait. A second stop signal ends the process at once with status
// 128 + its number, whatever the first is still doing. Call once, early.
void WatchStopSignals(std::function<void(int)> on_stop);

}  // namespace vellumix::app
