/*
 * Starts GTK and blocks in its main loop until QuitEventLoop ends it; when the start fails, ready
 * is dropped without having run.
 */
#include "gtkshell/event_loop.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "base/format.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {

Status RunEventLoop(std::function<void()> ready) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Fail(Errorf("cannot open display: %s", display != nullptr ? display : ""));
  }
  RunOnUi(std::move(ready));
  gtk_main();
  return Ok();
}

void QuitEventLoop() { gtk_main_quit(); }

}  // namespace vellumix::gtkshell
