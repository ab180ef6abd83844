/*
 * Renders placeholder formats into text and converts between code points and UTF-8 bytes. Both
 * formatting entry points run through Render, which scans the format once, takes arguments
 * strictly in order and notes the error given for a %w so that the result can wrap it. Quoting
 * decodes its input one code point at a time and re-encodes what can be shown, so a failed decode
 * must still move the scan forward.
 */
#include "base/format.h"

#include <unicode/uchar.h>

#include <fmt/format.h>

namespace vellumix {

// For U+00E9, 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The caller must pass i below s.size(), since the first byte is read without a check. Failure
// shows only in n: a NUL byte also returns 0, but with n = 1.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t& n) {
  n = 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) {
    n = 1;
    return c0;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass U+10FFFF, so they
  // end in the last branch together with stray continuation bytes.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2, cp = c0 & 0x1F, min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3, cp = c0 & 0x0F, min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // E2 82 AC builds up as 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 is the surrogate
  // 0xD800 and F4 90 80 80 is 0x110000, so both fail as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  n = len;
  return cp;
}

namespace {

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII
// space, by Unicode general category.
bool IsPrintable(char32_t c) {
  // The space's own category, space separator, is not in the list below, so U+00A0 counts as
  // unprintable.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER:
    case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION: case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t n;
    char32_t c = DecodeUtf8(s, i, n);
    // Only one byte is consumed, so decoding resumes at the very next one: a cut-off E2 82 becomes
    // \xe2\x82.
    if (n == 0) {
      unsigned char byte = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      ++i;
      continue;
    }
    i += n;
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\a': out += "\\a"; continue;
      case U'\b': out += "\\b"; continue;
      case U'\f': out += "\\f"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\v': out += "\\v"; continue;
      default: break;
    }
    // Quotes and backslashes are printable, so the switch above has to catch them first.
    if (IsPrintable(c)) {
      AppendUtf8(out, c);
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters without a short escape are written as a byte.
      out += fmt::format("\\x{:02x}", static_cast<uint32_t>(c));
    } else if (c < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<uint32_t>(c));
    }
  }
  out += '"';
  return out;
}

namespace {

// Default text of a value (%v, and %s for non-texts).
void AppendValue(std::string& out, const FmtArg& arg) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          out += v;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, Rune>) {
          AppendUtf8(out, v.value);
        } else {
          out += v->message();
        }
      },
      arg.value());
}

std::string Render(std::string_view format, std::initializer_list<FmtArg> args,
                   const Error** wrapped) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    if (ch != '%' || i + 1 == format.size()) {
      out += ch;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    // Too few arguments leave a visible mark: a lone "%d" gives "%!d(MISSING)". "%%" is handled
    // earlier and uses up no argument.
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FmtArg& arg = *next++;
    const auto& v = arg.value();
    switch (verb) {
      case 'q':
        if (auto* sv = std::get_if<std::string_view>(&v)) {
          out += Quote(*sv);
        } else if (auto* e = std::get_if<const Error*>(&v)) {
          out += Quote((*e)->message());
        } else {
          std::string text;
          AppendValue(text, arg);
          out += Quote(text);
        }
        break;
      case 'w':
        // The first error given for a %w is kept and later ones are only printed. wrapped is null
        // when the call comes from SprintfList.
        if (auto* e = std::get_if<const Error*>(&v); e && wrapped && !*wrapped) *wrapped = *e;
        AppendValue(out, arg);
        break;
      default:  // s, d, c, v
        AppendValue(out, arg);
        break;
    }
  }
  return out;
}

}  // namespace

std::string SprintfList(std::string_view format, std::initializer_list<FmtArg> args) {
  return Render(format, args, nullptr);
}

Error ErrorfList(std::string_view format, std::initializer_list<FmtArg> args) {
  const Error* wrapped = nullptr;
  std::string text = Render(format, args, &wrapped);
  if (wrapped) return Error::Wrapping(std::move(text), *wrapped);
  return Error(std::move(text));
}

}  // namespace vellumix
