// A syntax check of a whole JSON text that allocates nothing in proportion
// to its size, for large drawing content: it walks the text once, checks
// every value (strings as UTF-8, escapes, numbers, literals, nesting) and
// reports only the top-level value's kind and, for an object, its members
// as spans of the original text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellumix {

enum class JsonKind { kObject, kArray, kString, kNumber, kBool, kNull };

// "object", "array", "string", "number", "bool", "null".
const char* JsonKindName(JsonKind k);

struct JsonMember {
  std::string key;       // decoded
  JsonKind kind;
  std::string_view raw;  // the value's text, quotes and brackets included
};

struct JsonTop {
  JsonKind kind;
  std::vector<JsonMember> members;  // in text order, duplicates kept
};

// Checks that text is exactly one JSON value, white space around it allowed.
// Errors read like "invalid character 'x' looking for beginning of value" or
// "unexpected end of JSON input". A byte-order mark is an invalid character.
Result<JsonTop> ScanJson(std::string_view text);

// The part of a text that the parser behind Json::parse reads: without one
// leading byte-order mark, which it skips, and up to the first NUL byte,
// which it takes for the end of the input. Scanning this part first accepts
// what that parser accepts (and refuses nesting past the scanner's limit).
std::string_view JsonTextAsParsed(std::string_view text);

// The decoded content of a raw JSON string token (quotes included) that
// ScanJson has already accepted.
std::string DecodeJsonString(std::string_view raw);

// The elements of a raw JSON array (brackets included) that ScanJson has
// already accepted: how many, and the text of the first ("" when there is
// none). One pass over the text, nothing allocated.
struct JsonArrayShape {
  size_t count = 0;
  std::string_view first;
};
JsonArrayShape ScanArrayShape(std::string_view raw);

// The kind of a parsed value.
JsonKind JsonKindOf(const Json& v);

// "json: cannot unmarshal <kind> into field "<member>" of type <want>", or
// "... into value of type <want>" for the top level.
Error JsonTypeError(JsonKind got, std::string_view member, std::string_view want);

}  // namespace vellumix
