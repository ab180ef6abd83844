#include "gtkshell/frontend_folder.h"

#include <array>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"

namespace vellumix::gtkshell {

namespace {

bool HoldsIndex(const std::string& folder) {
  auto info = fs::Stat(path::Join(folder, "index.html"));
  return info && !info->is_dir;
}

}  // namespace

Result<std::string> FindFrontend(const std::string& exe) {
  const std::string exe_dir = path::Dir(exe);
  const std::array<std::string, 4> candidates{
      path::Join(exe_dir, "web"),
      path::Join(path::Dir(exe_dir), "Resources", "web"),
      "web/dist",
      "dist/Vellumix/web",
  };
  for (const auto& c : candidates) {
    if (HoldsIndex(c)) return c;
  }
  return Fail(Errorf("the frontend is missing: %s%cindex.html not found (also searched in %v)",
                     candidates[0], '/', "[" + candidates[2] + " " + candidates[3] + "]"));
}

}  // namespace vellumix::gtkshell
