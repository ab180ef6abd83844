// Native dialogs: their setup, and what the calling task gets back.
#include "gtkshell/file_chooser.h"

#include <future>

#include <gtk/gtk.h>

#include "gtkshell/gtk_shell.h"
#include "gui/window_test.h"

namespace vellumix::testing {
namespace {

using FileChooserTest = WindowTest;

GtkFileChooserDialog* OpenDialog() {
  GList* all = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* it = all; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(it->data);
    }
  }
  g_list_free(all);
  return found;
}

std::vector<std::string> FilterNames(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* it = filters; it != nullptr; it = it->next) {
    names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(it->data)));
  }
  g_slist_free(filters);
  return names;
}

TEST_F(FileChooserTest, ShowsTheAskedDialogWhileTheCallerWaits) {
  dir_.Write("pick/keep.txt", "");
  gtkshell::GtkShell shell;
  app::DialogOptions save;
  save.kind = app::DialogKind::kSave;
  save.title = "导出 Excalidraw 素材包";
  save.button = "导出素材包";
  save.start = "Stars.excalidrawlib";
  save.filters = {{"Excalidraw 素材包 (*.excalidrawlib)", {"excalidrawlib"}},
                  {"JSON 文件 (*.json)", {"json"}}};
  auto answer = std::async(std::launch::async, [&] { return shell.ShowDialog(save); });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = OpenDialog()) != nullptr; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "导出 Excalidraw 素材包");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_EQ(FilterNames(chooser), (std::vector<std::string>{"Excalidraw 素材包 (*.excalidrawlib)",
                                                            "JSON 文件 (*.json)"}));
  char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "Stars.excalidrawlib");
  g_free(name);
  EXPECT_FALSE(gtk_file_chooser_get_show_hidden(chooser));
  EXPECT_FALSE(gtk_file_chooser_get_create_folders(chooser));
  gtk_file_chooser_set_current_folder(chooser, (dir_ / "pick").c_str());
  PumpFor(std::chrono::milliseconds(200));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  auto chosen = answer.get();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, std::vector<std::string>{dir_ / "pick/Stars.excalidrawlib"});

  app::DialogOptions folder;
  folder.kind = app::DialogKind::kOpenFolder;
  folder.title = "选择资料库文件夹";
  folder.button = "选择";
  auto cancelled = std::async(std::launch::async, [&] { return shell.ShowDialog(folder); });
  ASSERT_TRUE(PumpUntil([&] { return (dialog = OpenDialog()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  PumpUntil([&] { return cancelled.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  auto none = cancelled.get();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(CaseFreePatternTest, MatchesAnyLetterCase) {
  EXPECT_EQ(gtkshell::CaseFreePattern("json"), "*.[jJ][sS][oO][nN]");
  EXPECT_EQ(gtkshell::CaseFreePattern("a2[*"), "*.[aA]2[[][*]");
}

}  // namespace
}  // namespace vellumix::testing
