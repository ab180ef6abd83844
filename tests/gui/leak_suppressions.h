// Leak reports to ignore in processes that run GTK and WebKit: these
// libraries keep process-wide caches (fonts, type system, JavaScript heap)
// that they never free at exit.
#pragma once

namespace vellumix::testing {

// In LeakSanitizer's suppression-file form, one "leak:<module>" a line.
const char* GuiLeakSuppressions();

}  // namespace vellumix::testing
