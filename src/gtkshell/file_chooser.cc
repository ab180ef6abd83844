/*
 * Turns DialogOptions into a GTK dialog, presents it and returns at once; the answer comes later
 * through the "response" signal. The callback travels with it: ShowFileChooser moves it to the
 * heap, the signal connection owns it there, and the response handler takes it out and calls it
 * with the chosen paths.
 */
#include "gtkshell/file_chooser.h"

#include <gtk/gtk.h>

#include <cctype>

namespace vellumix::gtkshell {

// Letters become two-letter sets and pattern characters sets of one, so that they match
// themselves: "a1*" gives "*.[aA]1[*]".
std::string CaseFreePattern(const std::string& extension) {
  std::string out = "*.";
  // Read as unsigned because isalpha is undefined for negative values, which bytes of non-ASCII
  // text can be as plain char.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

GtkFileChooserAction ActionFor(app::DialogKind kind) {
  switch (kind) {
    case app::DialogKind::kOpenFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case app::DialogKind::kSave: return GTK_FILE_CHOOSER_ACTION_SAVE;
    default: return GTK_FILE_CHOOSER_ACTION_OPEN;
  }
}

}  // namespace

void ShowFileChooser(const app::DialogOptions& options,
                     std::function<void(std::vector<std::string>)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.c_str(), nullptr, ActionFor(options.kind), "取消", GTK_RESPONSE_CANCEL,
      options.button.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_show_hidden(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.kind == app::DialogKind::kOpenFiles);
  if (options.kind == app::DialogKind::kSave) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // For a save, start is a suggested file name; for the other kinds it is the folder to begin
    // in.
    if (!options.start.empty()) gtk_file_chooser_set_current_name(chooser, options.start.c_str());
  } else if (!options.start.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.start.c_str());
  }
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, CaseFreePattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }

  using Done = std::function<void(std::vector<std::string>)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        std::vector<std::string> chosen;
        // Closing the window gives another response than ACCEPT, so it leaves the list empty just
        // as the cancel button does.
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
          for (GSList* it = files; it != nullptr; it = it->next) {
            chosen.emplace_back(static_cast<char*>(it->data));
          }
          g_slist_free_full(files, g_free);
        }
        // The heap copy goes away with the signal connection, which ends with the dialog, so the
        // callback is moved to the stack before the dialog is destroyed. It then runs with the
        // dialog already gone.
        Done finish = std::move(*static_cast<Done*>(data));
        gtk_widget_destroy(GTK_WIDGET(d));
        finish(std::move(chosen));
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vellumix::gtkshell
