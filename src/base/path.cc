/*
 * Works on slash-separated paths purely as text. Clean does the normalising by keeping a stack of
 * elements, and Join, Dir and Rel pass their paths through it, while Base and Ext read the text as
 * given. Rel then compares two cleaned paths element by element.
 */
#include "base/path.h"

#include <vector>

namespace vellumix::path {

std::string Clean(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  size_t dotdots = 0;  // leading ".." that cannot be removed (relative paths)
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // Only elements above the leading ".." run can be removed. For "a/../../b" the first ".."
      // removes "a", the second is kept and counted, and the result is "../b"; in a rooted path
      // the extra ".." is dropped, so "/../a" gives "/a".
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out;
  if (rooted) out += '/';
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : Clean(b);
  if (b.empty()) return Clean(a);
  std::string s(a);
  s += '/';
  s += b;
  return Clean(s);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c) {
  return Join(Join(a, b), c);
}

std::string Base(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

std::string Dir(std::string_view p) {
  size_t k = p.rfind('/');
  if (k == std::string_view::npos) return ".";
  // The slash stays in the cut so that "/a" gives "/"; with a trailing slash, "a/b/" gives "a/b".
  return Clean(p.substr(0, k + 1));
}

bool IsAbs(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::optional<std::string> Rel(std::string_view base_in, std::string_view target_in) {
  std::string base = Clean(base_in);
  std::string target = Clean(target_in);
  if (base == target) return ".";
  // An empty base splits into no elements, so the target needs no ".." before it.
  if (base == ".") base.clear();
  if (IsAbs(base) != IsAbs(target)) return std::nullopt;
  auto split = [](std::string_view s) {
    std::vector<std::string_view> v;
    size_t i = 0;
    while (i < s.size()) {
      size_t j = s.find('/', i);
      if (j == std::string_view::npos) j = s.size();
      if (j > i) v.push_back(s.substr(i, j - i));
      i = j + 1;
    }
    return v;
  };
  auto b = split(base);
  auto t = split(target);
  // After the shared leading elements, each remaining base element costs one ".." and the rest of
  // the target follows: from "a/b" to "a/c/d" gives "../c/d".
  size_t common = 0;
  while (common < b.size() && common < t.size() && b[common] == t[common]) ++common;
  // A base that climbs out further than the target cannot be undone.
  for (size_t k = common; k < b.size(); ++k) {
    if (b[k] == "..") return std::nullopt;
  }
  std::string out;
  for (size_t k = common; k < b.size(); ++k) {
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (size_t k = common; k < t.size(); ++k) {
    if (!out.empty()) out += '/';
    out += t[k];
  }
  return out.empty() ? "." : out;
}

// The result is a view into p, valid only as long as p's text; a name such as ".profile" is all
// extension.
std::string_view Ext(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    char c = p[i - 1];
    if (c == '/') break;
    if (c == '.') return p.substr(i - 1);
  }
  return {};
}

}  // namespace vellumix::path
