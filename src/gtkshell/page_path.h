// Maps a request path of the page's address onto a file of the frontend
// folder, refusing anything that would leave the folder.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix::gtkshell {

// url_path is the path part of the address, still percent-encoded ("/",
// "/assets/app.js"). A path ending in "/" means its "index.html". Refused:
// bad escapes, NUL bytes, any ".." element (also when encoded), and a file
// whose real location, symbolic links resolved, is outside root.
Result<std::string> ResolvePagePath(const std::string& root, std::string_view url_path);

}  // namespace vellumix::gtkshell
