// Message formatting with the placeholders the system's messages use:
//   %s text, %d decimal integer, %c one character, %q quoted text,
//   %v a value's default text (an error's message), %w a wrapped error.
// Each form is implemented once, here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/error.h"

namespace vellumix {

// One character for %c.
struct Rune {
  char32_t value;
};

class FmtArg {
 public:
  FmtArg(std::string_view s) : v_(s) {}
  FmtArg(const std::string& s) : v_(std::string_view(s)) {}
  FmtArg(const char* s) : v_(std::string_view(s)) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  FmtArg(I i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(char c) : v_(Rune{static_cast<unsigned char>(c)}) {}
  FmtArg(Rune r) : v_(r) {}
  FmtArg(const Error& e) : v_(&e) {}

  const std::variant<std::string_view, int64_t, Rune, const Error*>& value() const { return v_; }

 private:
  std::variant<std::string_view, int64_t, Rune, const Error*> v_;
};

// %q: the text in double quotes with backslash escapes for quotes,
// backslashes and characters that cannot be printed; bytes that are not
// valid UTF-8 appear as \x escapes.
std::string Quote(std::string_view s);

// Formats the arguments into the placeholders, in order.
std::string SprintfList(std::string_view format, std::initializer_list<FmtArg> args);

// Like SprintfList, and the result wraps the error given for a %w (its
// identity stays testable through Is()).
Error ErrorfList(std::string_view format, std::initializer_list<FmtArg> args);

template <typename... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return SprintfList(format, {FmtArg(args)...});
}

template <typename... A>
Error Errorf(std::string_view format, const A&... args) {
  return ErrorfList(format, {FmtArg(args)...});
}

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Decodes the code point at s[i]; gives its length in n, or n = 0 when the
// bytes there are not valid UTF-8.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t& n);

}  // namespace vellumix
