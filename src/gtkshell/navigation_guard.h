// Keeps the window on the app's own pages: any navigation or new window to
// another address is refused, and one the user asked for (a click, a new
// window) goes to the default browser instead, so no outside page ever runs
// where window.App exists.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace vellumix::gtkshell {

// Shows an outside address to the user (normally in the default browser).
using UriOpener = std::function<void(const std::string& uri)>;

// Opens http, https and mailto addresses with the desktop's default
// handler; other schemes (file, custom handlers) are only logged, so the page
// cannot start local programs.
void OpenInBrowser(const std::string& uri);

// opener must outlive the view.
void GuardNavigation(WebKitWebView* view, const UriOpener* opener);

}  // namespace vellumix::gtkshell
