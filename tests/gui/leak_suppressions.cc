/*
 * Keeps the suppression rules in one string that the test's own LeakSanitizer hook returns and
 * AppProcess writes to a file for its child, so both processes ignore the same leaks.
 */
#include "gui/leak_suppressions.h"

namespace vellumix::testing {

const char* GuiLeakSuppressions() {
  return "leak:_dl_init\n"  // library constructors
         "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libdbus-1.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libcairo.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgdk_pixbuf-2.0.so\n";
}

}  // namespace vellumix::testing
