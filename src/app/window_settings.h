// The main window's two forms: small for the vault chooser, large once a
// vault is open.
#pragma once

#include "app/shell.h"

namespace vellumix::app {

WindowSettings MainWindowSettings(bool has_vault);

}  // namespace vellumix::app
