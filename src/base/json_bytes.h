// Word-at-a-time byte tests shared by the JSON readers and writers.
#pragma once

#include <cstdint>
#include <cstring>

namespace vellumix::json_bytes {

// Does any of the 8 bytes need a closer look inside a string ('"', '\\', a
// control character or a non-ASCII byte)?
inline bool NeedsSlowPath(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [&](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  uint64_t quote = has_zero(w ^ (kOnes * '"'));
  uint64_t slash = has_zero(w ^ (kOnes * '\\'));
  uint64_t ctrl = (w - kOnes * 0x20) & ~w & kHigh;  // some byte < 0x20
  uint64_t high = w & kHigh;
  return (quote | slash | ctrl | high) != 0;
}

// Past the plain string bytes at p, 8 at a time: stops at the word that
// holds a byte needing a closer look, or fewer than 8 bytes before end.
inline const char* SkipPlain(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (NeedsSlowPath(w)) break;
    p += 8;
  }
  return p;
}

}  // namespace vellumix::json_bytes
