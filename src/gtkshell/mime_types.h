// Content types of the page's files, by extension.
#pragma once

#include <string_view>

namespace vellumix::gtkshell {

// The type sent with a file of the frontend folder; scripts (".js", ".mjs")
// must be a JavaScript type for modules and workers to load, ".wasm" must be
// "application/wasm" for streaming compilation. Unknown extensions give
// "application/octet-stream".
std::string_view MimeTypeFor(std::string_view path);

}  // namespace vellumix::gtkshell
