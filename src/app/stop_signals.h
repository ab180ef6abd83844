// Stop requests from outside: SIGTERM (logout, shutdown), SIGINT (Ctrl-C
// in a terminal) and SIGHUP (the terminal or session went away).
//
// One watcher thread waits for them; every other thread blocks them. Work
// done in a handler would run on whichever thread the kernel (or a
// sanitizer's runtime) picks, which may sit in a wait that never returns to
// deliver it. Threads started before main (by library constructors) cannot
// be made to block them: there a small handler only passes the signal on to
// the watcher.
#pragma once

#include <functional>

namespace vellumix::app {

// Blocks the stop signals in the calling thread, and so in every thread it
// starts from then on. Call first in main, before anything starts a thread
// (the toolkit and the web engine start theirs as they set up). A signal
// that comes before WatchStopSignals waits for it. Programs started later
// do not inherit the block.
void BlockStopSignals();

// Starts the watcher. The first stop signal runs on_stop(signal number) on
// a thread of its own, so it may save, log and wait. A second stop signal
// ends the process at once with status 128 + its number, whatever the first
// is still doing. Call once, after BlockStopSignals.
void WatchStopSignals(std::function<void(int)> on_stop);

}  // namespace vellumix::app
