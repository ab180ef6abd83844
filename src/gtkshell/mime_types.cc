/*
 * Looks up a content type by a file's extension in a fixed table, ignoring case. The returned view
 * points at string literals, so it stays valid for the whole run.
 */
#include "gtkshell/mime_types.h"

#include <array>
#include <utility>

#include "base/path.h"
#include "base/unicode.h"

namespace vellumix::gtkshell {

std::string_view MimeTypeFor(std::string_view file) {
  // Change the count along with the list. One too small does not compile; one too large adds pairs
  // of empty strings, and an empty extension would then match and give an empty type instead of
  // the default below.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".cjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".excalidrawlib", "application/json"},
      {".excalidraw", "application/json"},
  }};
  // The table is in lower case and compared whole, so ".PNG" finds ".png".
  std::string ext = ToLowerEach(path::Ext(file));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace vellumix::gtkshell
