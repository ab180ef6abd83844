// The page bridge: window.App.<Operation>(...args) in the page returns a
// promise; the call travels as (operation name, JSON array of arguments) to
// a call handler, and its answer (JSON text, or an error whose text the page
// sees) settles the promise.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/error.h"

namespace vellumix::gtkshell {

// Runs one call; done may be called from any thread. The texts are the web
// engine's own buffers, handed on without a copy: they live only until the
// handler returns.
using CallHandler = std::function<void(const char* method, const char* args_json,
                                       std::function<void(Result<std::string>)> done)>;

// Installs window.App in the top frame of every page loaded into views using
// manager (frames inside it get none and cannot reach the handler), and
// answers calls while view shows the page's own address. handler must
// outlive the manager.
void InstallBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                   const CallHandler* handler);

}  // namespace vellumix::gtkshell
