// Files the page hands out (exports, "save to file", <a download>, blob and
// data addresses): each is written only where the user chose in a save
// dialog, through a temporary file beside the target.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/error.h"

namespace vellumix::gtkshell {

// Asks the user where a download goes; blocks (it is never called on the UI
// thread). Gives the chosen path, or empty text when the user cancelled.
using DownloadChooser = std::function<Result<std::string>(const std::string& suggested_name)>;

// Every download of context goes through choose; choose must outlive the
// context. Once a file is in place the page's
// window.__vellumixDownloaded(path) is called, when the page has one.
void HandleDownloads(WebKitWebContext* context, const DownloadChooser* choose);

// The temporary name a download is written to before it takes the chosen
// path: hidden, in the same folder, so the final rename stays on one file
// system.
std::string DownloadTempPath(const std::string& target, unsigned long serial);

}  // namespace vellumix::gtkshell
