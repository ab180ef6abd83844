// Unicode case mapping (full mappings, by ICU).
#pragma once

#include <string>
#include <string_view>

namespace vellumix {

// Full lower-casing of each character on its own (no context rules), so the
// result depends only on the characters, not on their neighbours.
std::string ToLowerEach(std::string_view s);

// Full upper-casing ("ß" becomes "SS").
std::string ToUpperFull(std::string_view s);

// True when s is valid UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace vellumix

namespace vellumix {

// s without the Unicode white space around it.
std::string_view TrimSpace(std::string_view s);

}  // namespace vellumix
