// JSON output in the system's two forms:
//  - file form (files the system keeps): two-space indent, "<", ">" and "&"
//    escaped as \u003c \u003e \u0026, no final line break;
//  - page form (answers to the page): compact, "<", ">" and "&" as they are.
// Both escape U+2028 and U+2029 and refuse text that is not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vellumix {

// Member order is the order of insertion, as the records define it.
using Json = nlohmann::ordered_json;

Result<std::string> ToFileJson(const Json& value);
Result<std::string> ToPageJson(const Json& value);

// Sets obj[key] unless value is "", null, [] or {} (false and 0 are kept).
void PutOmitEmpty(Json& obj, std::string_view key, Json value);

// True when the text is exactly one JSON value (white space around allowed).
bool IsValidJson(std::string_view text);

}  // namespace vellumix
