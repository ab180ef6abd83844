// The application's view of the desktop, served by GTK.
#pragma once

#include "app/shell.h"

namespace vellumix::gtkshell {

class GtkShell : public app::Shell {
 public:
  Result<std::vector<std::string>> ShowDialog(const app::DialogOptions& options) override;
  Status OpenFolder(const std::string& path) override;
  void RunOnUiThread(std::function<void()> fn) override;
};

}  // namespace vellumix::gtkshell
