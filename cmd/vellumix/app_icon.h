// The application icon (256x256 RGBA PNG), compiled into the program from
// icon.png (drawn by scripts/make-icon.py).
#pragma once

#include <string_view>

namespace vellumix {

std::string_view AppIconPng();

}  // namespace vellumix
