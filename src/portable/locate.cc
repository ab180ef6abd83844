/*
 * Works out from the executable's path where the program keeps its data, and creates that folder.
 * Locate normally chooses userdata beside the executable. Inside a macOS app bundle, which
 * isMacAppBundle recognises by folder names, the data goes under UserConfigDir instead.
 */
#include <cstdlib>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/unicode.h"
#include "portable/locations.h"

namespace vellumix::portable {
namespace {

// CMake's try_run builds and runs a program in one step inside
// CMakeFiles/CMakeScratch/TryCompile-*; a program started there keeps its
// data beside the working folder rather than in that throw-away folder.
constexpr std::string_view kTempBuildMarker = "CMakeScratch";

// An empty XDG_CONFIG_HOME counts as unset, but a relative one is an error and does not fall back
// to HOME.
Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    if (!path::IsAbs(xdg)) return Fail(Error("path in $XDG_CONFIG_HOME is relative"));
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return Fail(Error("neither $XDG_CONFIG_HOME nor $HOME are defined"));
  return path::Join(home, ".config");
}

}  // namespace

// Only the path's text decides. MacOS and Contents must match exactly, while the .app ending may
// be in either letter case.
bool isMacAppBundle(const std::string& folder) {
  std::string clean = path::Clean(folder);
  if (path::Base(clean) != "MacOS") return false;
  std::string contents = path::Dir(clean);
  if (path::Base(contents) != "Contents") return false;
  std::string bundle = ToLowerEach(path::Base(path::Dir(contents)));
  return bundle.size() >= 4 && bundle.ends_with(".app");
}

Result<App> Locate(const std::string& executable) {
  std::string exe = executable;
  // Through a link, userdata belongs beside the real program and not beside the link; when
  // resolving fails, the given path is used.
  if (auto resolved = fs::EvalSymlinks(executable)) exe = *resolved;
  std::string dir = path::Dir(exe);
  if (dir.find(kTempBuildMarker) != std::string::npos) {
    if (auto wd = fs::Getwd()) dir = *wd;
  }
  App loc;
  if (isMacAppBundle(dir)) {
    // Three levels up: /Apps/X.app/Contents/MacOS gives /Apps, so relative vault paths count from
    // the folder that holds the bundle.
    loc.exe_dir = path::Dir(path::Dir(path::Dir(dir)));
    auto config_dir = UserConfigDir();
    if (!config_dir) return Fail(Errorf("cannot locate user config dir: %w", config_dir.error()));
    loc.data_dir = path::Join(*config_dir, "Vellumix");
  } else {
    loc.exe_dir = dir;
    loc.data_dir = path::Join(dir, "userdata");
  }
  if (auto st = fs::MkdirAll(loc.data_dir, 0755); !st) {
    return Fail(Errorf("cannot create %s: %w", loc.data_dir, st.error()));
  }
  return loc;
}

}  // namespace vellumix::portable
