/*
 * Maps whether a vault is open to a starting size and a smaller minimum size.
 */
#include "app/window_settings.h"

namespace vellumix::app {

WindowSettings MainWindowSettings(bool has_vault) {
  WindowSettings s;
  if (has_vault) {
    s.width = 1280, s.height = 860, s.min_width = 720, s.min_height = 480;
  } else {
    s.width = 720, s.height = 470, s.min_width = 680, s.min_height = 420;
  }
  return s;
}

}  // namespace vellumix::app
