// Decoding the page's call arguments: a JSON array whose elements are decoded
// into the operation's parameters in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_scan.h"
#include "portable/config.h"

namespace vellumix::app {

// The elements of the arguments array; "" or null means none. A member
// named twice inside an element fails with that element's position.
Result<std::vector<Json>> SplitArgs(std::string_view args_json);

// One element into a parameter; a missing element (nullptr) or null gives
// the empty value. Records match member names exactly and ignore unknown
// members.
Status DecodeArg(const Json* v, std::string& out);
Status DecodeArg(const Json* v, bool& out);
Status DecodeArg(const Json* v, portable::WebDAVConfig& out);
Status DecodeArg(const Json* v, std::vector<std::string>& out);

// An element of an arguments array made only of texts, null, true and
// false, the form of every call that carries drawing content: each text is
// decoded once, straight into the string the operation then receives.
struct PlainArg {
  JsonKind kind;
  std::string text;  // a string's decoded text
};

// The elements in one pass; nullopt when the text needs SplitArgs: an
// element of another kind, or any fault (SplitArgs gives its message).
std::optional<std::vector<PlainArg>> SplitPlainArgs(std::string_view args_json);
// The same for the array that starts at text[pos], moving pos past it.
std::optional<std::vector<PlainArg>> TakePlainArgs(std::string_view text, size_t& pos);

// As DecodeArg; a text is moved out of its element.
Status DecodePlainArg(PlainArg* v, std::string& out);
Status DecodePlainArg(PlainArg* v, bool& out);
Status DecodePlainArg(PlainArg* v, portable::WebDAVConfig& out);
Status DecodePlainArg(PlainArg* v, std::vector<std::string>& out);

}  // namespace vellumix::app
