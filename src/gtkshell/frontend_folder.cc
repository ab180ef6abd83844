/*
 * Derives candidate folders from the executable's path and gives back the first that holds the
 * page. The source tree is tried last, so a copy beside the executable wins even in a development
 * build.
 */
#include "gtkshell/frontend_folder.h"

#include <vector>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"

namespace vellumix::gtkshell {

namespace {

bool HoldsIndex(const std::string& folder) {
  auto info = fs::Stat(path::Join(folder, "index.html"));
  return info && !info->is_dir;
}

// folder is dir or lies below it; dir is compared with its links resolved,
// as the executable's path has them resolved.
bool Inside(const std::string& folder, const std::string& dir) {
  if (dir.empty()) return false;
  // A folder whose links cannot be resolved is compared by its cleaned path instead.
  const std::string real = fs::EvalSymlinks(dir).value_or(path::Clean(dir));
  // The added slash keeps /src/build2 from counting as inside /src/build; the root already ends in
  // one.
  return folder == real || folder.starts_with(real == "/" ? real : real + "/");
}

}  // namespace

BuildTree ThisBuild() { return {VX_BUILD_DIR, VX_SOURCE_DIR}; }

Result<std::string> FindFrontend(const std::string& exe, const BuildTree& build) {
  const std::string exe_dir = path::Dir(exe);
  std::vector<std::string> candidates{
      path::Join(exe_dir, "web"),
      path::Join(path::Dir(exe_dir), "Resources", "web"),
  };
  const bool in_build = Inside(exe_dir, build.build_dir);
  if (in_build) candidates.push_back(path::Join(build.source_dir, "web", "dist"));
  for (const auto& c : candidates) {
    if (HoldsIndex(c)) return c;
  }
  std::string also = in_build ? Sprintf(" (also searched in %s)", candidates.back()) : "";
  return Fail(Errorf("the frontend is missing: %s%cindex.html not found%s", candidates[0], '/',
                     also));
}

}  // namespace vellumix::gtkshell
