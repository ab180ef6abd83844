/*
 * Converts between decoded server paths and their written forms, and compares tags, prefixes and
 * hosts. On the way out, composePath places a caller's path below the endpoint and requestTarget
 * escapes it. On the way back, addressPath isolates the path of an address and decodes it, and
 * normalizePath gives it one spelling. The escaping functions expect decoded input: run twice, "a
 * b" becomes "a%20b" and then "a%2520b".
 */
#include "webdav/paths.h"

#include "base/path.h"
#include "base/unicode.h"

namespace vellumix::webdav {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Characters a path may hold unescaped in an ordinary address.
bool isPathChar(unsigned char c) {
  if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c))) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&':
    case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@':
      return true;
    default:
      return false;
  }
}

// The scheme of an address, if it has one, and what follows its ":";
// false for a text that starts with ":".
bool splitScheme(std::string_view s, std::string_view& scheme, std::string_view& rest) {
  scheme = {};
  rest = s;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      // A scheme must start with a letter, so "1:2" has none, which is not an error here.
      if (i == 0) return true;
      continue;
    }
    if (c == ':') {
      if (i == 0) return false;
      scheme = s.substr(0, i);
      rest = s.substr(i + 1);
    }
    // Any other character ends the search: in "a/b:c" the slash comes first, so there is no
    // scheme.
    return true;
  }
  return true;
}

}  // namespace

std::string composePath(std::string_view endpoint_path, std::string_view p) {
  // Noted now because Clean drops the slash. With endpoint "/dav", "../a/" is rooted as "/a",
  // joined as "/dav/a" and returned as "/dav/a/".
  const bool trailing = !p.empty() && p.back() == '/';
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string rooted = path::Clean("/" + std::string(p));
  std::string full = endpoint_path.empty() ? rooted : path::Join(endpoint_path, rooted);
  if (trailing && full.back() != '/') full += '/';
  return full;
}

std::string encodeRawURIPath(std::string_view full_path) {
  std::string out;
  out.reserve(full_path.size() + 8);
  for (char c : full_path) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '#': out += "%23"; break;
      // Escaped so that a name holding a literal "%20" is not read back as a space.
      case '%': out += "%25"; break;
      case '?': out += "%3F"; break;
      default: out += c;
    }
  }
  return out;
}

std::string requestTarget(std::string_view full_path, TargetForm form) {
  return form == TargetForm::kRaw ? encodeRawURIPath(full_path) : escapePath(full_path);
}

std::string escapePath(std::string_view full_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(full_path.size() + 8);
  for (char ch : full_path) {
    // char may be signed; without the cast, a byte such as 0xE8 could give a negative index into
    // kHex.
    auto c = static_cast<unsigned char>(ch);
    if (isPathChar(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string normalizePath(std::string_view p) {
  std::string s(p);
  for (char& c : s) {
    // Done before Clean, so ".." between backslashes is resolved too: "a\..\b" becomes "/b".
    if (c == '\\') c = '/';
  }
  if (s.empty() || s.front() != '/') s.insert(s.begin(), '/');
  return path::Clean(s);
}

std::string cleanETag(std::string_view t) {
  t = TrimSpace(t);
  // The prefix stands outside the quotes, so it has to go first: W/"abc" gives abc.
  if (t.starts_with("W/")) t.remove_prefix(2);
  while (!t.empty() && t.front() == '"') t.remove_prefix(1);
  while (!t.empty() && t.back() == '"') t.remove_suffix(1);
  return std::string(t);
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the "%": "%4" fails, while "%41" gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]);
    int lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> addressPath(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  // The fragment goes before the query, since a "?" after "#" belongs to the fragment.
  if (size_t k = s.find('#'); k != std::string_view::npos) s = s.substr(0, k);
  std::string_view scheme, rest;
  if (!splitScheme(s, scheme, rest)) return std::nullopt;
  if (size_t k = rest.find('?'); k != std::string_view::npos) rest = rest.substr(0, k);
  const bool has_scheme = !scheme.empty();
  // An empty path, not a failure: "mailto:x" parses but names no path.
  if (has_scheme && !rest.starts_with('/')) return std::string();  // opaque: no path
  if ((has_scheme || !rest.starts_with("///")) && rest.starts_with("//")) {
    size_t k = rest.find('/', 2);
    rest = k == std::string_view::npos ? std::string_view() : rest.substr(k);
  } else if (!has_scheme) {
    // A colon in the first segment of a relative address, as in "1:2/x", could pass for a scheme,
    // so it is refused.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }
  // Decoded last, so that an escaped "?" or "#" stays part of the name instead of cutting it.
  return percentDecode(rest);
}

bool hasPrefixNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && asciiLower(s.substr(0, prefix.size())) == prefix;
}

bool isDomainOrSubdomain(std::string_view host, std::string_view domain) {
  std::string h = asciiLower(host);
  std::string d = asciiLower(domain);
  if (h == d) return true;
  if (h.find_first_of(":%") != std::string::npos) return false;  // IPv6 literal
  // The dot keeps "myexample.com" from matching "example.com", and the size test keeps the index
  // in range.
  return h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.';
}

}  // namespace vellumix::webdav
