/*
 * Turns the text of a page call into typed operation parameters by one of two routes. The plain
 * route scans an array of texts, null, true and false once and lets DecodePlainArg move each text
 * out; nullopt from it means the text has to go through SplitArgs instead. SplitArgs parses the
 * whole text into Json elements, which DecodeArg then reads. Decoders of both routes empty their
 * target first, so a null or missing element needs no further step, and report a wrong kind
 * through JsonTypeError.
 */
#include "app/args.h"

#include <set>

#include "base/format.h"
#include "base/json_text.h"

namespace vellumix::app {
namespace {

// Null leaves out untouched: callers have emptied it already, so a null member reads as the empty
// text.
Status DecodeText(const Json& v, std::string_view member, std::string& out) {
  if (v.is_null()) return Ok();
  if (!v.is_string()) return Fail(JsonTypeError(JsonKindOf(v), member, "string"));
  out = v.get<std::string>();
  return Ok();
}

Status DecodeBool(const Json& v, std::string_view member, bool& out) {
  if (v.is_null()) return Ok();
  if (!v.is_boolean()) return Fail(JsonTypeError(JsonKindOf(v), member, "bool"));
  out = v.get<bool>();
  return Ok();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void SkipSpace(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
}

// A text cut short, such as "nul", compares unequal because substr clamps its length. What follows
// the word is not looked at: "nullx" passes here and TakePlainArgs refuses it at the x.
bool TakeLiteral(std::string_view text, size_t& pos, std::string_view word) {
  if (text.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

// One text, null, true or false at pos.
bool PlainElement(std::string_view text, size_t& pos, PlainArg& out) {
  if (pos >= text.size()) return false;
  switch (text[pos]) {
    case '"': out.kind = JsonKind::kString; return DecodeStrictString(text, pos, out.text);
    case 'n': out.kind = JsonKind::kNull; return TakeLiteral(text, pos, "null");
    case 't':
      out.kind = JsonKind::kBool;
      // The kind is the same for true and false, so the text tells them apart: "true" here, empty
      // for false.
      out.text = "true";
      return TakeLiteral(text, pos, "true");
    case 'f': out.kind = JsonKind::kBool; return TakeLiteral(text, pos, "false");
    default: return false;
  }
}

}  // namespace

// After nullopt pos may stand anywhere in the array, so a caller that goes on needs its own copy
// of the start.
std::optional<std::vector<PlainArg>> TakePlainArgs(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '[') return std::nullopt;
  ++pos;
  SkipSpace(text, pos);
  std::vector<PlainArg> args;
  if (pos < text.size() && text[pos] == ']') {
    ++pos;
    return args;
  }
  for (;;) {
    if (!PlainElement(text, pos, args.emplace_back())) return std::nullopt;
    SkipSpace(text, pos);
    if (pos >= text.size()) return std::nullopt;
    char c = text[pos++];
    if (c == ']') return args;
    if (c != ',') return std::nullopt;
    // An element must follow a comma: in "[null,]" PlainElement meets the bracket and the result
    // is nullopt.
    SkipSpace(text, pos);
  }
}

std::optional<std::vector<PlainArg>> SplitPlainArgs(std::string_view args_json) {
  size_t pos = 0;
  SkipSpace(args_json, pos);
  auto args = TakePlainArgs(args_json, pos);
  SkipSpace(args_json, pos);
  // Only white space may follow the array: for "[null] x" pos stops at the x, short of the end.
  if (!args || pos != args_json.size()) return std::nullopt;
  return args;
}

Status DecodePlainArg(PlainArg* v, std::string& out) {
  out.clear();
  if (!v || v->kind == JsonKind::kNull) return Ok();
  if (v->kind != JsonKind::kString) return Fail(JsonTypeError(v->kind, "", "string"));
  out = std::move(v->text);
  return Ok();
}

Status DecodePlainArg(PlainArg* v, bool& out) {
  out = false;
  if (!v || v->kind == JsonKind::kNull) return Ok();
  if (v->kind != JsonKind::kBool) return Fail(JsonTypeError(v->kind, "", "bool"));
  out = v->text == "true";
  return Ok();
}

Status DecodePlainArg(PlainArg* v, portable::WebDAVConfig& out) {
  out = {};
  // No object gets this far, as PlainElement refuses a brace; a text or bool here is a wrong
  // argument.
  if (!v || v->kind == JsonKind::kNull) return Ok();
  return Fail(JsonTypeError(v->kind, "", "WebDAVConfig"));
}

Status DecodePlainArg(PlainArg* v, std::vector<std::string>& out) {
  out.clear();
  if (!v || v->kind == JsonKind::kNull) return Ok();
  return Fail(JsonTypeError(v->kind, "", "array"));
}

Result<std::vector<Json>> SplitArgs(std::string_view args_json) {
  // Blank text is not valid JSON and would make the parser throw, so it is answered before
  // parsing.
  if (args_json.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::vector<Json>{};
  // nlohmann keeps only the last of two equal member names, so duplicates
  // are caught while parsing: one set of names per open object.
  std::vector<std::set<std::string>> open_objects;
  int depth = 0;
  int element = 0;
  std::optional<Error> duplicate;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    bool starts_value = event == E::object_start || event == E::array_start || event == E::value;
    // Counted before depth changes, so an element that opens an object still counts at depth 1. In
    // [1,{"a":2}] the 1 is element 1, the object is element 2, and the inner 2 at depth 2 is not
    // counted.
    if (starts_value && depth == 1) ++element;
    switch (event) {
      case E::object_start:
        open_objects.emplace_back();
        ++depth;
        break;
      case E::array_start:
        ++depth;
        break;
      case E::object_end:
        open_objects.pop_back();
        --depth;
        break;
      case E::array_end:
        --depth;
        break;
      case E::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
          duplicate = Errorf("invalid argument %d: %w", element,
                             Errorf("duplicate member %q", parsed.get<std::string>()));
        }
        break;
      case E::value:
        break;
    }
    // Returning false would drop the value from doc.
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(args_json, watch);
  } catch (const Json::exception& e) {
    return Fail(Errorf("invalid arguments: %s", e.what()));
  }
  // Looked at after the parse, so a syntax error takes precedence over a duplicate, and of several
  // duplicates the first is reported.
  if (duplicate) return Fail(*duplicate);
  if (doc.is_null()) return std::vector<Json>{};
  if (!doc.is_array()) return Fail(Errorf("invalid arguments: %w", JsonTypeError(JsonKindOf(doc), "", "array")));
  return std::vector<Json>(doc.begin(), doc.end());
}

Status DecodeArg(const Json* v, std::string& out) {
  out.clear();
  return v ? DecodeText(*v, "", out) : Ok();
}

Status DecodeArg(const Json* v, bool& out) {
  out = false;
  return v ? DecodeBool(*v, "", out) : Ok();
}

Status DecodeArg(const Json* v, portable::WebDAVConfig& out) {
  out = {};
  if (!v || v->is_null()) return Ok();
  if (!v->is_object()) return Fail(JsonTypeError(JsonKindOf(*v), "", "WebDAVConfig"));
  for (const auto& [key, value] : v->items()) {
    Status st = Ok();
    if (key == "endpoint") st = DecodeText(value, key, out.endpoint);
    else if (key == "user") st = DecodeText(value, key, out.user);
    else if (key == "password") st = DecodeText(value, key, out.password);
    else if (key == "path") st = DecodeText(value, key, out.path);
    else if (key == "insecureSkipVerify") st = DecodeBool(value, key, out.insecure_skip_verify);
    // The first member of a wrong kind ends the decoding; members read before it stay in out.
    if (!st) return st;
  }
  return Ok();
}

Status DecodeArg(const Json* v, std::vector<std::string>& out) {
  out.clear();
  if (!v || v->is_null()) return Ok();
  if (!v->is_array()) return Fail(JsonTypeError(JsonKindOf(*v), "", "array"));
  for (const auto& item : *v) {
    // Null counts as empty for the whole argument but not for an item: [null] fails here.
    if (!item.is_string()) return Fail(JsonTypeError(JsonKindOf(item), "", "string"));
    out.push_back(item.get<std::string>());
  }
  return Ok();
}

}  // namespace vellumix::app
