// The title and item count of a library package, for the package list; both
// vault kinds describe packages this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumix::vault {

struct PackageSummary {
  int64_t item_count = 0;
  std::string title;
};

// Understands the shapes packages come in; anything else counts 0 items and
// is titled by the file name's stem.
PackageSummary inspectPackageData(std::string_view content, std::string_view filename);

}  // namespace vellumix::vault
