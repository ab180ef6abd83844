// The version string and the platform text the page and the log show.
#pragma once

#include <string>
#include <string_view>

namespace vellumix::app {

inline constexpr std::string_view kVersion = "v1.0.10";

// "Vellumix v1.0.10 (linux/amd64, g++ 12.2.0)".
std::string PlatformText();

}  // namespace vellumix::app
