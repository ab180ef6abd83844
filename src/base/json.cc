/*
 * Serializes Json values in two steps: Dump produces the text, and Escape then replaces a few
 * characters in that finished text. A failed dump, such as one on a string with invalid UTF-8,
 * comes back as an Error before Escape runs. PutOmitEmpty helps callers build objects, and
 * IsValidJson runs the scanner and keeps just its verdict.
 */
#include "base/json.h"

#include "base/json_scan.h"

namespace vellumix {
namespace {

Result<std::string> Dump(const Json& value, int indent) {
  try {
    return value.dump(indent, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    std::string text = e.what();
    // Drop the library's "[json.exception.type_error.316] " tag.
    if (auto pos = text.find("] "); pos != std::string::npos) text.erase(0, pos + 2);
    return Fail(Error("json: " + text));
  }
}

// Escapes that only ever apply inside strings: in JSON text these bytes
// cannot occur outside a string, so a pass over the whole text is exact.
std::string Escape(std::string_view text, bool html) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (html && c == '<') {
      out += "\\u003c";
    } else if (html && c == '>') {
      out += "\\u003e";
    } else if (html && c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // U+2028 is E2 80 A8 in UTF-8: this skips two bytes and the loop's own step skips the third.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<std::string> ToFileJson(const Json& value) {
  auto text = Dump(value, 2);
  if (!text) return text;
  return Escape(*text, true);
}

Result<std::string> ToPageJson(const Json& value) {
  auto text = Dump(value, -1);
  if (!text) return text;
  return Escape(*text, false);
}

void PutOmitEmpty(Json& obj, std::string_view key, Json value) {
  if (value.is_null()) return;
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return;
  if ((value.is_array() || value.is_object()) && value.empty()) return;
  // Replaces a value already stored under key; the early returns above leave such a value in
  // place.
  obj[std::string(key)] = std::move(value);
}

bool IsValidJson(std::string_view text) { return ScanJson(text).has_value(); }

}  // namespace vellumix
