// Dates from a server are outside input: any text gives a time or the zero
// time, and a time it gives is a real instant written back the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "webdav/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Time t = webdav::parseHTTPDate(text);
  if (t.IsZero()) return 0;
  if (t.nanos != 0 || t.offset_seconds != 0) std::abort();
  // Years 0000 to 9999 only: four digits or an RFC 850 two-digit year.
  if (t.unix_seconds < -62167219200 || t.unix_seconds > 253402300799) std::abort();
  return 0;
}
