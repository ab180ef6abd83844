#include "base/fs.h"
#include "portable/locations.h"

namespace vellumix::portable {

Status replace(const std::string& source, const std::string& target) {
  auto renamed = fs::Rename(source, target);
  if (renamed) return renamed;
  // Some targets (an empty folder in the way) only give way once removed.
  // A file there is the config the user has: it is never removed, or a
  // failing second rename would leave no config at all.
  auto there = fs::Lstat(target);
  if (!there || !there->is_dir) return renamed;
  if (auto st = fs::Remove(target); !st && !IsNotExist(st.error())) return st;
  return fs::Rename(source, target);
}

}  // namespace vellumix::portable
