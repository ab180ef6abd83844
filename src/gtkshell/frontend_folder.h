// Finding the folder whose "index.html" is the page. Only places tied to the
// program's own location count, never the working folder: a page there
// would get window.App.
#pragma once

#include <string>

#include "base/error.h"

namespace vellumix::gtkshell {

// The build the program was compiled in: an executable that still runs
// from inside build_dir serves the page built into the source tree, so a
// development build needs no copy of it.
struct BuildTree {
  std::string build_dir;   // absolute; empty: none
  std::string source_dir;  // absolute
};

// This program's build (its paths compiled in).
BuildTree ThisBuild();

// The first of these whose "index.html" exists and is not a folder:
// <exe folder>/web, <exe folder>/../Resources/web, then, when the exe
// folder lies inside build.build_dir, <build.source_dir>/web/dist. exe is
// the executable's absolute path, symbolic links resolved.
Result<std::string> FindFrontend(const std::string& exe, const BuildTree& build = ThisBuild());

}  // namespace vellumix::gtkshell
