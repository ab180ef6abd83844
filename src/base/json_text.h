// Large JSON strings in one pass each way, for drawing content crossing to
// and from the page: encoding measures first and then writes into a buffer
// sized once; decoding writes straight into the string that is kept.
// Both give up (nullopt, false) on anything unusual, so that callers can
// fall back on the general parser and encoder for their exact messages.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vellumix {

// The size of s as a page-form JSON string (quotes included); nullopt when
// s is not valid UTF-8.
std::optional<size_t> PageStringSize(std::string_view s);

// Writes s as a page-form JSON string at out, which must have room for
// PageStringSize(s) bytes; returns the end of what was written.
char* WritePageString(std::string_view s, char* out);

// One member of an object in the page form: a text to encode, or a value
// already in the page form (raw).
struct PageMember {
  std::string_view key;
  std::string_view value;
  bool raw = false;
};

// The object with these members in this order; nullopt when a text is not
// valid UTF-8.
std::optional<std::string> PageObject(std::initializer_list<PageMember> members);

// The text as a page-form JSON string; nullopt when it is not valid UTF-8.
std::optional<std::string> PageString(std::string_view s);

// JSON text (valid, as the encoders above give it) with every non-ASCII
// character escaped as \uXXXX, which reads back as the same values: web
// engines keep ASCII text in half the room and convert it fastest. nullopt
// when the text is ASCII already.
std::optional<std::string> AsciiJson(std::string_view json);

// Decodes the JSON string token starting at text[pos] (the opening quote)
// into out and moves pos past it. False, with pos and out unspecified, when
// the token is not a string a strict parser accepts as it stands (a bad
// escape, a lone surrogate, a control character, invalid UTF-8, no end).
bool DecodeStrictString(std::string_view text, size_t& pos, std::string& out);

}  // namespace vellumix
