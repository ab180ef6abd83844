// Window and application icons from PNG bytes.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "base/error.h"

namespace vellumix::gtkshell {

// Decodes png; the caller owns the image.
Result<GdkPixbuf*> DecodePng(std::string_view png);

// The icon of every window that has none of its own (the dock and task
// switcher icon on this desktop). Runs on the UI thread.
Status SetDefaultIcon(std::string_view png);

}  // namespace vellumix::gtkshell
