/*
 * Builds one JSON text in two loops that stop on the length reached so far, not on a count. Stroke
 * elements fill the first 60% of the target, then image entries fill the rest. Each loop finishes
 * the piece it has begun, so the text can end past target_bytes by up to about one image entry.
 */
#include "support/drawing.h"

#include <fmt/format.h>

#include <random>

namespace vellumix::bench {

std::string MakeLargeDrawing(size_t target_bytes) {
  std::mt19937 rng(42);
  std::string out = R"({"type":"excalidraw","version":2,"source":"bench","elements":[)";
  const size_t element_bytes = target_bytes * 6 / 10;
  for (int i = 0; out.size() < element_bytes; ++i) {
    if (i > 0) out += ',';
    out += fmt::format(
        R"({{"id":"el{}","type":"freedraw","x":{},"y":{},"width":{},"height":{},"angle":0,)"
        R"("strokeColor":"#1e1e1e","backgroundColor":"transparent","seed":{},"version":{},)"
        R"("text":"标注 {} <&>","points":[)",
        i, rng() % 4000, rng() % 4000, rng() % 300, rng() % 300, rng(), i % 17, i);
    for (int p = 0; p < 40; ++p) {
      if (p > 0) out += ',';
      out += fmt::format("[{}.{},{}.{}]", rng() % 500, rng() % 100, rng() % 500, rng() % 100);
    }
    out += "]}";
  }
  out += R"(],"appState":{"viewBackgroundColor":"#ffffff"},"files":{)";
  static constexpr char kB64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // For the default 20 MiB the elements end near 12 MiB, so eight entries follow.
  for (int f = 0; out.size() < target_bytes; ++f) {
    if (f > 0) out += ',';
    out += fmt::format(R"("file{}":{{"mimeType":"image/png","id":"file{}","dataURL":"data:image/png;base64,)", f, f);
    // The mask gives 0 to 63, which never reaches the literal's closing NUL.
    for (int k = 0; k < (1 << 20); ++k) out += kB64[rng() & 63];
    out += R"("})";
  }
  out += "}}";
  return out;
}

}  // namespace vellumix::bench
