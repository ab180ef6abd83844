/*
 * Builds the hook call as script text, with %q quoting the argument.
 */
#include "base/page_hooks.h"

#include "base/format.h"

namespace vellumix {

std::string CallPageHookWithText(std::string_view hook, std::string_view text) {
  return Sprintf("window.%s && window.%s(%q)", hook, hook, text);
}

}  // namespace vellumix
