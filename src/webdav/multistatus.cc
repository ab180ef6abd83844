#include "base/format.h"
#include "base/limits.h"
#include "base/unicode.h"
#include "webdav/client.h"
#include "webdav/http_date.h"
#include "webdav/paths.h"
#include "webdav/wire.h"

namespace vellumix::webdav {

namespace {

// The path an href names: the decoded path of the address it holds, else
// the whole href percent-decoded, else the href as it is. An href names a
// resource, never a fragment of one, so a "#" in it belongs to the name:
// chezdav leaves it unescaped, as in
//   <D:href>http://127.0.0.1:18082/%E8%B5%84%20#1/a%20#2.txt</D:href>
std::string hrefPath(std::string_view given) {
  std::string href;
  for (char c : given) {
    if (c == '#') {
      href += "%23";
    } else {
      href += c;
    }
  }
  if (auto p = addressPath(href); p && !p->empty()) return *p;
  if (auto p = percentDecode(href)) return *p;
  return std::string(href);
}

// The first propstat that reports success; servers that send no status
// with a propstat mean success too.
const xmlPropStat* pickPropStat(const xmlResponse& r) {
  for (const xmlPropStat& ps : r.propstat) {
    if (ps.status.empty() || ps.status.find("200") != std::string::npos) return &ps;
  }
  return nullptr;
}

std::string lastElement(std::string_view p) {
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return ".";
  return std::string(p.substr(p.rfind('/') + 1));
}

}  // namespace

Result<std::vector<FileInfo>> parseMultiStatus(std::string_view body) {
  // The parsed document takes many times the text: a listing past the cap
  // is refused before parsing.
  if (body.size() > kMaxListingBytes) {
    return Fail(Errorf("解析 WebDAV XML 失败: %w", replyTooLarge(kMaxListingBytes)));
  }
  auto ms = decodeMultiStatus(body);
  if (!ms) return Fail(Errorf("解析 WebDAV XML 失败: %w", ms.error()));
  std::vector<FileInfo> out;
  for (const xmlResponse& r : ms->responses) {
    std::string_view href = TrimSpace(r.href);
    const xmlPropStat* ps = pickPropStat(r);
    if (!ps) continue;
    FileInfo fi;
    fi.path = normalizePath(hrefPath(href));
    fi.is_dir = ps->prop.resource_type.collection || href.ends_with('/');
    if (!ps->prop.last_modified.empty()) fi.mod_time = parseHTTPDate(ps->prop.last_modified);
    fi.name = ps->prop.display_name.empty() ? lastElement(fi.path) : ps->prop.display_name;
    fi.size = ps->prop.content_length;
    fi.etag = cleanETag(ps->prop.etag);
    out.push_back(std::move(fi));
  }
  return out;
}

}  // namespace vellumix::webdav
