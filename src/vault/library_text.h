// Library data as it is stored: without a byte-order mark and without the
// white space around it. Both vault kinds store library texts this way.
#pragma once

#include <string_view>

namespace vellumix::vault {

// The text less a leading UTF-8 byte-order mark and surrounding white space.
std::string_view cleanLibraryJson(std::string_view text);

// The file extension of a library package, ".excalidrawlib" or ".json" in any
// letter case.
bool IsPackageFile(std::string_view name);

}  // namespace vellumix::vault
