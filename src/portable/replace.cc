#include "base/fs.h"
#include "portable/locations.h"

namespace vellumix::portable {

Status replace(const std::string& source, const std::string& target) {
  if (fs::Rename(source, target)) return Ok();
  // Some targets (an empty folder in the way) only give way once removed.
  if (auto st = fs::Remove(target); !st && !IsNotExist(st.error())) return st;
  return fs::Rename(source, target);
}

}  // namespace vellumix::portable
