// How much outside input (a file, a server's reply, a stored entry) the
// program takes into memory at most. Drawings with embedded images reach
// tens of megabytes; anything past these is refused rather than read.
#pragma once

#include <cstddef>

namespace vellumix {

// One drawing, mind map, library package or earlier version of a file.
inline constexpr size_t kMaxDrawingBytes = size_t{256} << 20;

// One list the program keeps in a vault's metadata folder (the trash list).
// An entry takes about 200 bytes, so 16 MB holds some 80,000; the parsed
// list takes a few times its size.
inline constexpr size_t kMaxMetaListBytes = size_t{16} << 20;

// One folder listing from a server (a PROPFIND reply). The parsed reply
// takes about thirteen times its size; 16 MB holds some 25,000 entries.
inline constexpr size_t kMaxListingBytes = size_t{16} << 20;

}  // namespace vellumix
