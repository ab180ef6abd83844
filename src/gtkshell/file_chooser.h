// Native open and save dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "base/error.h"

namespace vellumix::gtkshell {

// Shows the dialog (on the UI thread) and returns; done gets the chosen
// paths, or none when cancelled, once the user answers. No nested loop runs,
// so the page and the window stay live meanwhile.
void ShowFileChooser(const app::DialogOptions& options,
                     std::function<void(std::vector<std::string>)> done);

// "*.json" matching any letter case ("*.[jJ][sS][oO][nN]").
std::string CaseFreePattern(const std::string& extension);

}  // namespace vellumix::gtkshell
