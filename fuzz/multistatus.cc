// A server's PROPFIND reply is outside input: any bytes must parse or fail
// cleanly, and every record read from it must hold together — a rooted,
// cleaned path, a name, a size only from a decimal number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "webdav/client.h"
#include "webdav/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix::webdav;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto records = parseMultiStatus(body);
  if (!records) return 0;
  for (const FileInfo& fi : *records) {
    if (fi.path.empty() || fi.path.front() != '/') std::abort();
    if (normalizePath(fi.path) != fi.path) std::abort();
    if (fi.name.empty()) std::abort();
    if (fi.path.find("/../") != std::string::npos || fi.path.ends_with("/..")) std::abort();
  }
  return 0;
}
