/*
 * Turns a percent-encoded request path into the real path of a file under the frontend folder.
 * ResolvePagePath decodes once, refuses NUL bytes and ".." elements, then resolves symbolic links
 * and compares the real locations, so a link inside the folder cannot lead out of it.
 */
#include "gtkshell/page_path.h"

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"

namespace vellumix::gtkshell {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be present: "%2F" gives 2 * 16 + 15 = 47, a slash, while "%2" at the end is
    // an error.
    int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
    int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
    if (lo < 0) return Fail(Errorf("bad escape in page path %q", s));
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// True when inner is root itself or lies below it.
bool Within(const std::string& root, const std::string& inner) {
  // The slash check keeps root "/srv/page" from accepting "/srv/page2/x", which shares its first
  // nine characters.
  return inner == root || (inner.starts_with(root) && (root == "/" || inner[root.size()] == '/'));
}

}  // namespace

Result<std::string> ResolvePagePath(const std::string& root, std::string_view url_path) {
  auto decoded = PercentDecode(url_path);
  if (!decoded) return Fail(decoded.error());
  std::string rel = *decoded;
  if (rel.find('\0') != std::string::npos) return Fail(Errorf("page path %q holds a NUL", url_path));
  if (rel.empty() || rel.back() == '/') rel += "index.html";
  // Elements are checked before cleaning so that "a/../../x" cannot hide.
  for (size_t start = 0; start <= rel.size();) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0) {
      return Fail(Errorf("page path %q leaves the frontend folder", url_path));
    }
    start = end + 1;
  }
  // The root is resolved too, since a root reached through a link would never match the real path
  // of its files.
  auto real_root = fs::EvalSymlinks(root);
  if (!real_root) return Fail(real_root.error());
  std::string joined = path::Join(*real_root, path::Clean("/" + rel));
  auto real = fs::EvalSymlinks(joined);
  if (!real) return Fail(real.error());
  if (!Within(*real_root, *real)) {
    return Fail(Errorf("page path %q leaves the frontend folder", url_path));
  }
  return *real;
}

}  // namespace vellumix::gtkshell
