#include "base/json_text.h"

#include <cstdint>
#include <cstring>

#include "base/format.h"
#include "base/json_bytes.h"

namespace vellumix {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Counts instead of writing: the same walk sizes the buffer and fills it.
struct Counter {
  size_t n = 0;
  void Copy(const char*, size_t len) { n += len; }
  void Put(char) { ++n; }
  void Escape(const char*, size_t len) { n += len; }
};

struct Writer {
  // Has no bound of its own: the buffer must hold what Counter counted for the same input. After
  // the walk p is the end of the output.
  char* p;
  void Copy(const char* s, size_t len) {
    std::memcpy(p, s, len);
    p += len;
  }
  void Put(char c) { *p++ = c; }
  void Escape(const char* s, size_t len) { Copy(s, len); }
};

// The page form: '"' and '\\' escaped, control characters as \b \t \n \f \r
// or \u00xx, U+2028 and U+2029 as \u2028 and \u2029, everything else as it
// is. False at the first byte that is not valid UTF-8.
template <typename Sink>
bool EncodeString(std::string_view s, Sink& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  out.Put('"');
  while (p < end) {
    const char* run = p;
    // SkipPlain can stop up to seven bytes before the byte that matters; the inner loop finds the
    // exact place, so the whole plain run goes out in one Copy.
    p = json_bytes::SkipPlain(p, end);
    while (p < end) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p;
    }
    out.Copy(run, static_cast<size_t>(p - run));
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      size_t len;
      char32_t cp = DecodeUtf8(s, static_cast<size_t>(p - s.data()), len);
      if (len == 0) return false;
      if (cp == 0x2028 || cp == 0x2029) {
        out.Escape(cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
      } else {
        out.Copy(p, len);
      }
      p += len;
      continue;
    }
    ++p;
    switch (c) {
      case '"': out.Escape("\\\"", 2); break;
      case '\\': out.Escape("\\\\", 2); break;
      case '\b': out.Escape("\\b", 2); break;
      case '\t': out.Escape("\\t", 2); break;
      case '\n': out.Escape("\\n", 2); break;
      case '\f': out.Escape("\\f", 2); break;
      case '\r': out.Escape("\\r", 2); break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.Escape(u, 6);
      }
    }
  }
  out.Put('"');
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at text[pos]; -1 when they are not there.
long Hex4(std::string_view text, size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = HexDigit(text[pos + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The escape after a backslash at text[pos]; appends its character and
// moves pos past it.
bool DecodeEscape(std::string_view text, size_t& pos, std::string& out) {
  // After false, pos may already stand past the letter, but out has gained nothing.
  if (pos >= text.size()) return false;
  char e = text[pos++];
  switch (e) {
    case '"': case '\\': case '/': out += e; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
  }
  long cp = Hex4(text, pos);
  // Refuses missing digits (-1) and a low surrogate with no high one before it.
  if (cp < 0 || (cp >= 0xDC00 && cp < 0xE000)) return false;
  pos += 4;
  if (cp >= 0xD800 && cp < 0xDC00) {
    if (pos + 2 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return false;
    long lo = Hex4(text, pos + 2);
    if (lo < 0xDC00 || lo >= 0xE000) return false;
    pos += 6;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
  }
  AppendUtf8(out, static_cast<char32_t>(cp));
  return true;
}

// The closing quote of a string whose content starts at p (or end): a
// quick pass that only steps over escapes.
const char* TokenEnd(const char* p, const char* end) {
  for (;;) {
    p = json_bytes::SkipPlain(p, end);
    if (p >= end || *p == '"') return p;
    if (*p != '\\') {
      ++p;
    } else if (end - p > 2) {
      p += 2;
    } else {
      return end;
    }
  }
}

}  // namespace

std::optional<size_t> PageStringSize(std::string_view s) {
  // The size includes both quotes: a"b takes 6 bytes. nullopt means invalid UTF-8.
  Counter c;
  if (!EncodeString(s, c)) return std::nullopt;
  return c.n;
}

char* WritePageString(std::string_view s, char* out) {
  Writer w{out};
  // The result is ignored: call PageStringSize on the same s first and go on only if it gave a
  // size, since on invalid UTF-8 the writing stops midway.
  EncodeString(s, w);
  return w.p;
}

std::optional<std::string> PageObject(std::initializer_list<PageMember> members) {
  // n members take two braces and n - 1 commas, n + 1 in all; with no members that is one short,
  // which the test after the loop makes up. {"a":1} with a raw value is 2 + 3 + 1 + 1 = 7.
  size_t size = 1 + members.size();  // braces and commas
  for (const auto& m : members) {
    auto key = PageStringSize(m.key);
    // A raw value is copied as it stands, so the caller must supply finished JSON.
    auto value = m.raw ? std::optional<size_t>(m.value.size()) : PageStringSize(m.value);
    if (!key || !value) return std::nullopt;
    size += *key + 1 + *value;
  }
  if (members.size() == 0) ++size;
  std::string out;
  out.resize_and_overwrite(size, [&](char* buf, size_t) {
    char* p = buf;
    *p++ = '{';
    bool first = true;
    for (const auto& m : members) {
      if (!first) *p++ = ',';
      first = false;
      p = WritePageString(m.key, p);
      *p++ = ':';
      if (m.raw) {
        std::memcpy(p, m.value.data(), m.value.size());
        p += m.value.size();
      } else {
        p = WritePageString(m.value, p);
      }
    }
    *p++ = '}';
    return static_cast<size_t>(p - buf);
  });
  return out;
}

std::optional<std::string> PageString(std::string_view s) {
  auto size = PageStringSize(s);
  if (!size) return std::nullopt;
  std::string out;
  out.resize_and_overwrite(*size, [&](char* buf, size_t) {
    return static_cast<size_t>(WritePageString(s, buf) - buf);
  });
  return out;
}

namespace {

// Past the ASCII bytes at p, 8 at a time where possible.
const char* SkipAscii(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & 0x8080808080808080ull) break;
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

template <typename Sink>
void EscapeNonAscii(std::string_view json, Sink& out) {
  // Works on the whole text without tracking strings, as valid JSON has non-ASCII characters
  // inside strings and nowhere else.
  const char* p = json.data();
  const char* const end = p + json.size();
  while (p < end) {
    const char* run = p;
    p = SkipAscii(p, end);
    out.Copy(run, static_cast<size_t>(p - run));
    if (p == end) break;
    size_t len;
    char32_t cp = DecodeUtf8(json, static_cast<size_t>(p - json.data()), len);
    if (len == 0) {  // not from the encoders; kept as it is
      out.Put(*p++);
      continue;
    }
    p += len;
    auto unit = [&](unsigned u) {
      const char e[6] = {'\\', 'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
      out.Escape(e, 6);
    };
    if (cp < 0x10000) {
      unit(cp);
    } else {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

}  // namespace

std::optional<std::string> AsciiJson(std::string_view json) {
  if (SkipAscii(json.data(), json.data() + json.size()) == json.data() + json.size()) {
    // nullopt means there is nothing to change, so the caller can use json itself; it is not an
    // error here.
    return std::nullopt;
  }
  Counter c;
  EscapeNonAscii(json, c);
  std::string out;
  out.resize_and_overwrite(c.n, [&](char* buf, size_t) {
    Writer w{buf};
    EscapeNonAscii(json, w);
    return static_cast<size_t>(w.p - buf);
  });
  return out;
}

bool DecodeStrictString(std::string_view text, size_t& pos, std::string& out) {
  // pos must be at the opening quote and ends just past the closing one. After false, pos and out
  // may hold partial progress.
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // The decoded text is never longer than its token: one allocation.
  out.clear();
  out.reserve(static_cast<size_t>(TokenEnd(begin + pos, end) - (begin + pos)));
  for (;;) {
    const char* run = begin + pos;
    const char* p = json_bytes::SkipPlain(run, end);
    while (p < end) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p;
    }
    out.append(run, static_cast<size_t>(p - run));
    pos = static_cast<size_t>(p - begin);
    if (p == end) return false;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      ++pos;
      if (!DecodeEscape(text, pos, out)) return false;
      continue;
    }
    if (c < 0x20) return false;
    size_t len;
    DecodeUtf8(text, pos, len);
    if (len == 0) return false;
    out.append(p, len);
    pos += len;
  }
}

}  // namespace vellumix
