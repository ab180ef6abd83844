/*
 * Carries shell requests over to the UI thread, where GTK must be used, and brings dialog and
 * folder results back to the waiting caller.
 */
#include "gtkshell/gtk_shell.h"

#include <gio/gio.h>

#include <future>

#include "base/format.h"
#include "gtkshell/file_chooser.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {

Result<std::vector<std::string>> GtkShell::ShowDialog(const app::DialogOptions& options) {
  // The UI thread has to show the dialog and take its answer; blocked in get() below, it could do
  // neither and the wait would never end.
  if (OnUiThread()) return Fail(Error("cannot wait for a dialog on the UI thread"));
  // Shared because std::function needs copyable callbacks and a promise can only be moved.
  auto chosen = std::make_shared<std::promise<std::vector<std::string>>>();
  auto answer = chosen->get_future();
  RunOnUi([options, chosen] {
    ShowFileChooser(options, [chosen](std::vector<std::string> paths) {
      chosen->set_value(std::move(paths));
    });
  });
  return answer.get();
}

Status GtkShell::OpenFolder(const std::string& path) {
  return RunOnUiAndWait<Status>([&path]() -> Status {
    GError* err = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &err);
    if (uri != nullptr && g_app_info_launch_default_for_uri(uri, nullptr, &err)) {
      g_free(uri);
      return Ok();
    }
    g_free(uri);
    Error out(Sprintf("cannot open folder %s: %s", path, err != nullptr ? err->message : "unknown"));
    if (err != nullptr) g_error_free(err);
    return Fail(out);
  });
}

void GtkShell::RunOnUiThread(std::function<void()> fn) { RunOnUi(std::move(fn)); }

}  // namespace vellumix::gtkshell
