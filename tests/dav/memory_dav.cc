/*
 * Keeps a whole WebDAV tree in one sorted map from decoded absolute path to node, and answers
 * requests by looking up and rewriting its entries. Folders are nodes too, so a child is found by
 * comparing path text, not by following links. Requests come in through Answer, which tries the
 * hook and then Serve. The public methods take mu_ and the private helpers expect it to be held,
 * since the mutex is not recursive.
 */
#include "dav/memory_dav.h"

#include <ctime>

namespace vellumix::testing {

namespace {

// Escapes a path for an href: "/a b" becomes "/a%20b". Slashes stay as separators, and bytes from
// 0x80 up are passed through as they are.
std::string encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c >= 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// "/a/b/" and "/a/b" name the same resource.
std::string clean(std::string p) {
  // Decoding comes first, so a slash written as %2F at the end is trimmed as well. Map keys are in
  // this form, and a lookup with any other spelling would miss.
  p = PercentDecoded(p);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "/" : p;
}

// "/a/b" gives "/a", "/a" gives "/", and the root is its own parent. The path must contain a
// slash.
std::string parentOf(const std::string& p) {
  size_t k = p.rfind('/');
  return k == 0 ? "/" : p.substr(0, k);
}

// True for base itself as well as for what it holds. The added slash keeps "/ab" from counting as
// below "/a".
bool below(const std::string& p, const std::string& base) {
  return p == base || base == "/" || p.starts_with(base + "/");
}

// Second 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". Two writes within one second share a date, so
// only the entity tag tells them apart.
std::string httpDate(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void MemoryDav::PutFile(const std::string& path, std::string data) {
  std::lock_guard lock(mu_);
  const std::string p = clean(path);
  makeParents(p);
  // Overwriting a file leaves the folder's member list as it was, so its time moves only for a new
  // name.
  if (!nodes_.contains(p)) touchParent(p);
  nodes_[p] = Node{.dir = false, .data = std::move(data), .tag = next_tag_++, .mtime = nowSeconds()};
}

void MemoryDav::MakeFolder(const std::string& path) {
  std::lock_guard lock(mu_);
  const std::string p = clean(path);
  makeParents(p);
  touchParent(p);
  nodes_[p] = Node{.dir = true, .mtime = nowSeconds()};
}

std::optional<std::string> MemoryDav::ReadFile(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = nodes_.find(clean(path));
  if (it == nodes_.end() || it->second.dir) return std::nullopt;
  return it->second.data;
}

bool MemoryDav::Exists(const std::string& path) const {
  std::lock_guard lock(mu_);
  return nodes_.contains(clean(path));
}

std::vector<std::string> MemoryDav::Paths(const std::string& prefix) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  const std::string base = clean(prefix);
  for (const auto& [p, n] : nodes_) {
    if (p != base && below(p, base)) out.push_back(p);
  }
  return out;
}

void MemoryDav::SetHook(Hook hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

void MemoryDav::SetEntityTags(bool on) {
  std::lock_guard lock(mu_);
  entity_tags_ = on;
}

// As a file system does: adding, removing or renaming a member changes a
// folder's time.
void MemoryDav::touchParent(const std::string& p) {
  if (auto it = nodes_.find(parentOf(p)); it != nodes_.end()) it->second.mtime = nowSeconds();
}

void MemoryDav::makeParents(const std::string& p) {
  // Climbs until a known folder is met: for "/a/b/c.txt" in an empty tree it adds "/a/b", then
  // "/a", and stops at the root.
  for (std::string dir = parentOf(p); dir != "/" && !nodes_.contains(dir); dir = parentOf(dir)) {
    nodes_[dir] = Node{.dir = true, .mtime = nowSeconds()};
  }
}

bool MemoryDav::parentExists(const std::string& p) const {
  auto it = nodes_.find(parentOf(p));
  return it != nodes_.end() && it->second.dir;
}

HttpReply MemoryDav::Answer(const HttpExchange& ex) {
  Hook hook;
  {
    std::lock_guard lock(mu_);
    // The hook is copied and then run with mu_ released, because it may call Serve, which takes
    // the same mutex.
    hook = hook_;
  }
  if (hook) {
    if (auto r = hook(ex)) return *r;
  }
  return Serve(ex);
}

HttpReply MemoryDav::Serve(const HttpExchange& ex) {
  std::lock_guard lock(mu_);
  const std::string p = clean(ex.target);
  auto it = nodes_.find(p);
  if (ex.method == "OPTIONS") return HttpReply::Status(200).With("DAV", "1, 2");
  if (ex.method == "PROPFIND") return propfind(p, ex.Header("Depth"));
  if (ex.method == "GET") {
    if (it == nodes_.end()) return HttpReply::Status(404);
    if (it->second.dir) return HttpReply::Status(405);
    return HttpReply::Status(200, it->second.data).With("ETag", "\"" + std::to_string(it->second.tag) + "\"");
  }
  if (ex.method == "PUT") return put(p, ex);
  if (ex.method == "MKCOL") {
    if (it != nodes_.end()) return HttpReply::Status(405);
    if (!parentExists(p)) return HttpReply::Status(409);
    nodes_[p] = Node{.dir = true, .mtime = nowSeconds()};
    touchParent(p);
    return HttpReply::Status(201);
  }
  if (ex.method == "DELETE") {
    if (it == nodes_.end()) return HttpReply::Status(404);
    // Takes a folder's whole subtree in one pass. Deleting "/" empties the tree but keeps the root
    // node, which parentExists needs for later writes. The iterator found above may be invalid
    // from here on.
    std::erase_if(nodes_, [&](const auto& kv) { return below(kv.first, p) && kv.first != "/"; });
    touchParent(p);
    return HttpReply::Status(204);
  }
  if (ex.method == "MOVE") return move(p, ex);
  return HttpReply::Status(405);
}

std::string MemoryDav::response(const std::string& path, const Node& n) const {
  // A folder's href ends in a slash, with the root already having its own.
  std::string href = encode(path) + (n.dir && path != "/" ? "/" : "");
  std::string props = n.dir ? "<D:resourcetype><D:collection/></D:resourcetype>"
                            : "<D:resourcetype/><D:getcontentlength>" + std::to_string(n.data.size()) +
                                  "</D:getcontentlength>";
  props += "<D:getlastmodified>" + httpDate(n.mtime) + "</D:getlastmodified>";
  if (!n.dir && entity_tags_) props += "<D:getetag>\"" + std::to_string(n.tag) + "\"</D:getetag>";
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

HttpReply MemoryDav::propfind(const std::string& p, const std::string& depth) const {
  auto it = nodes_.find(p);
  if (it == nodes_.end()) return HttpReply::Status(404);
  std::string body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + response(p, it->second);
  // Any other depth, a missing header included, describes just the resource itself. For "1" the
  // whole map is scanned, and comparing parents keeps out grandchildren.
  if (depth == "1" && it->second.dir) {
    for (const auto& [q, n] : nodes_) {
      if (q != p && q != "/" && parentOf(q) == p) body += response(q, n);
    }
  }
  return HttpReply::Status(207, body + "</D:multistatus>");
}

HttpReply MemoryDav::put(const std::string& p, const HttpExchange& ex) {
  auto it = nodes_.find(p);
  if (it != nodes_.end() && it->second.dir) return HttpReply::Status(405);
  if (!parentExists(p)) return HttpReply::Status(409);
  // "*" asks for creation only, so an existing file answers 412 and keeps its data.
  if (ex.Header("If-None-Match") == "*" && it != nodes_.end()) return HttpReply::Status(412);
  if (std::string want = ex.Header("If-Match"); !want.empty()) {
    // The header must match the quoted tag exactly: a file with tag 7 accepts "7" with its quotes.
    // A missing file fails the condition too.
    if (it == nodes_.end() || want != "\"" + std::to_string(it->second.tag) + "\"") return HttpReply::Status(412);
  }
  const bool created = it == nodes_.end();
  if (created) touchParent(p);
  Node& n = nodes_[p];
  // Each write takes a new tag, even when the data is the same, so a client holding the earlier
  // tag gets 412 on its next conditional write.
  n = Node{.dir = false, .data = ex.body, .tag = next_tag_++, .mtime = nowSeconds()};
  return HttpReply::Status(created ? 201 : 204).With("ETag", "\"" + std::to_string(n.tag) + "\"");
}

HttpReply MemoryDav::move(const std::string& p, const HttpExchange& ex) {
  if (!nodes_.contains(p)) return HttpReply::Status(404);
  std::string dest = ex.Header("Destination");
  if (size_t scheme = dest.find("://"); scheme != std::string::npos) {
    size_t slash = dest.find('/', scheme + 3);
    dest = slash == std::string::npos ? "/" : dest.substr(slash);
  }
  dest = clean(dest);
  // Refuses a move onto itself or into its own subtree. This also covers the root as source, since
  // every path is below it.
  if (below(dest, p)) return HttpReply::Status(403);
  if (!parentExists(dest)) return HttpReply::Status(409);
  const bool existed = nodes_.contains(dest);
  if (existed && ex.Header("Overwrite") == "F") return HttpReply::Status(412);
  std::erase_if(nodes_, [&](const auto& kv) { return below(kv.first, dest); });
  // Collected apart, so that the loop cannot meet an entry it has already renamed. Moving "/a" to
  // "/x" turns "/a/b.txt" into "/x" plus "/b.txt"; tags and times go along unchanged.
  std::map<std::string, Node> moved;
  for (auto i = nodes_.begin(); i != nodes_.end();) {
    if (below(i->first, p)) {
      moved[dest + i->first.substr(p.size())] = std::move(i->second);
      i = nodes_.erase(i);
    } else {
      ++i;
    }
  }
  // merge skips keys that already exist, which is why everything at the destination was erased
  // beforehand.
  nodes_.merge(moved);
  touchParent(p);
  touchParent(dest);
  return HttpReply::Status(existed ? 204 : 201);
}

}  // namespace vellumix::testing
