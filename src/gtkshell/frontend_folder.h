// Finding the folder whose "index.html" is the page.
#pragma once

#include <string>

#include "base/error.h"

namespace vellumix::gtkshell {

// The first of these whose "index.html" exists and is not a folder:
// <exe folder>/web, <exe folder>/../Resources/web, then web/dist and
// dist/Vellumix/web relative to the working folder. exe is the executable's
// absolute path.
Result<std::string> FindFrontend(const std::string& exe);

}  // namespace vellumix::gtkshell
