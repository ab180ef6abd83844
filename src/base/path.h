// Lexical path helpers for slash-separated paths (file-system paths on this
// platform and vault-relative paths alike). None of them touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumix::path {

// Shortest equivalent path: repeated slashes collapsed, "." elements
// dropped, each ".." removing the element before it. "" becomes ".".
std::string Clean(std::string_view p);

// Joins the non-empty elements with "/" and cleans the result.
std::string Join(std::string_view a, std::string_view b);
std::string Join(std::string_view a, std::string_view b, std::string_view c);

// Last element (trailing slashes ignored); "." for "", "/" for "/".
std::string Base(std::string_view p);

// Everything but the last element, cleaned.
std::string Dir(std::string_view p);

bool IsAbs(std::string_view p);

// Lexical relative path from base to target (both absolute, or both
// relative); nullopt when none can be given.
std::optional<std::string> Rel(std::string_view base, std::string_view target);

// The extension: from the last "." after the last "/", dot included.
std::string_view Ext(std::string_view p);

}  // namespace vellumix::path
