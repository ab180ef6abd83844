// A generated drawing of about the given size: thousands of elements plus
// base64 image data under "files", as a large real scene looks.
#pragma once

#include <cstddef>
#include <string>

namespace vellumix::bench {

std::string MakeLargeDrawing(size_t target_bytes = 20u << 20);

}  // namespace vellumix::bench
