/*
 * Queues functions on GLib's default main context, even when called from the UI thread itself.
 * Each is moved to the heap, run once and freed by the source's destroy notify.
 */
#include "gtkshell/ui_thread.h"

#include <glib.h>

namespace vellumix::gtkshell {

bool OnUiThread() { return g_main_context_is_owner(g_main_context_default()); }

void RunOnUi(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vellumix::gtkshell
