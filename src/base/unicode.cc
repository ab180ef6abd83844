/*
 * Maps case one character at a time through ICU and checks UTF-8 by decoding from start to end.
 * Both case functions share MapEach, which sends ASCII past ICU and hands it the other characters
 * singly, so a capital sigma ending a word becomes "σ", not "ς".
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "base/format.h"

namespace vellumix {
namespace {

// Maps one code point with a full string mapping; invalid bytes pass through.
std::string MapEach(std::string_view s, bool lower) {
  auto* map = lower ? u_strToLower : u_strToUpper;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // ASCII fast path
      if (lower && b >= 'A' && b <= 'Z') b += 32;
      if (!lower && b >= 'a' && b <= 'z') b -= 32;
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t n;
    char32_t c = DecodeUtf8(s, i, n);
    if (n == 0) {
      // Copies one byte only, so decoding tries again at the very next one.
      out += s[i++];
      continue;
    }
    i += n;
    // ICU maps UTF-16, where a character above U+FFFF takes two units.
    UChar src[2];
    int32_t srcLen = 0;
    U16_APPEND_UNSAFE(src, srcLen, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = map(dst, 8, src, srcLen, "", &status);
    if (U_FAILURE(status)) {
      AppendUtf8(out, c);
      continue;
    }
    // One character may map to several, as "ß" does to "SS", so the whole result is walked.
    for (int32_t k = 0; k < len;) {
      UChar32 cp;
      U16_NEXT(dst, k, len, cp);
      AppendUtf8(out, static_cast<char32_t>(cp));
    }
  }
  return out;
}

}  // namespace

std::string ToLowerEach(std::string_view s) { return MapEach(s, true); }

std::string ToUpperFull(std::string_view s) { return MapEach(s, false); }

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n;
    DecodeUtf8(s, i, n);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace vellumix
