// Looking at top-level windows from outside, as the X server sees them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vellumix::testing {

struct XWindowInfo {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int min_width = 0, min_height = 0;  // from the size hints, 0 when none
};

// The mapped top-level window titled name (or "... - name") on the current DISPLAY, waiting up
// to timeout for it to appear (and for its size to settle).
std::optional<XWindowInfo> WaitForWindow(const std::string& name,
                                         std::chrono::milliseconds timeout);

// The window titled name now, if it is mapped.
std::optional<XWindowInfo> FindWindow(const std::string& name);

// Sends the window manager's close request (WM_DELETE_WINDOW), as a close
// button would.
void RequestClose(unsigned long id);

}  // namespace vellumix::testing
