// A private X server for tests that show real windows.
#pragma once

#include <string>

namespace vellumix::testing {

// Starts Xvfb once per process on a free display, points DISPLAY at it and
// gives that display name (":N"). The server ends with the process.
const std::string& StartXvfb();

}  // namespace vellumix::testing
