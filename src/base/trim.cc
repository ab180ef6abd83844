/*
 * Trims white space by decoding whole characters from both ends, and returns a view into the
 * caller's text.
 */
#include "base/format.h"
#include "base/unicode.h"

namespace vellumix {
namespace {

bool IsSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n;
    char32_t c = DecodeUtf8(s, begin, n);
    // Bytes that do not decode count as content and end the trimming.
    if (n == 0 || !IsSpace(c)) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t n;
    char32_t c = DecodeUtf8(s, start, n);
    // The decoded character must end exactly at end; otherwise stray continuation bytes follow it
    // and must be kept.
    if (n == 0 || start + n != end || !IsSpace(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace vellumix
