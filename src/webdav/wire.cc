/*
 * Holds the PROPFIND request body and decodes the multistatus reply with pugixml.
 * decodeMultiStatus walks the root's response elements and their propstat children, and decodeProp
 * reads each prop through child and text. A missing element comes back as an empty node, whose
 * text is empty, so absence needs no checks of its own. A broken document, an absent root or one
 * bad length fails the whole reply.
 */
#include "webdav/wire.h"

#include <charconv>
#include <pugixml.hpp>

#include "base/format.h"
#include "base/unicode.h"

namespace vellumix::webdav {

const std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
    "<D:propfind xmlns:D=\"DAV:\">\n"
    "  <D:prop>\n"
    "    <D:displayname/>\n"
    "    <D:resourcetype/>\n"
    "    <D:getcontentlength/>\n"
    "    <D:getlastmodified/>\n"
    "    <D:getetag/>\n"
    "  </D:prop>\n"
    "</D:propfind>";

namespace {

std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  // "lp1:getetag" has its colon at 3 and gives "getetag"; a name without a colon is returned
  // whole.
  size_t k = name.rfind(':');
  return k == std::string_view::npos ? name : name.substr(k + 1);
}

// The first child element with the local name, or an empty node.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && localName(n) == local) return n;
  }
  return {};
}

// The character data directly inside an element (text and CDATA).
std::string text(const pugi::xml_node& n) {
  // A CDATA section splits an element's text into several nodes, so the pieces are joined in
  // document order.
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return out;
}

Result<int64_t> decodeLength(std::string_view s) {
  s = TrimSpace(s);
  if (s.empty()) return int64_t{0};
  // std::from_chars takes no leading plus sign, so "+12" is passed on as "12".
  std::string_view digits = s.front() == '+' ? s.substr(1) : s;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // "12kB" parses as 12 but stops before the end, and a number too large for int64_t sets ec; both
  // are refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail(Errorf("content length %q is not a decimal integer", s));
  }
  return v;
}

Result<xmlProp> decodeProp(const pugi::xml_node& n) {
  xmlProp p;
  p.display_name = text(child(n, "displayname"));
  p.resource_type.collection = static_cast<bool>(child(child(n, "resourcetype"), "collection"));
  auto length = decodeLength(text(child(n, "getcontentlength")));
  if (!length) return Fail(length.error());
  p.content_length = *length;
  p.last_modified = text(child(n, "getlastmodified"));
  p.etag = text(child(n, "getetag"));
  return p;
}

}  // namespace

Result<xmlMultiStatus> decodeMultiStatus(std::string_view body) {
  pugi::xml_document doc;
  // No entities beyond the predefined ones are expanded, and no document
  // type is loaded: a reply cannot make the parser read anything else.
  pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default);
  if (!parsed) {
    return Fail(Errorf("%s at offset %d", parsed.description(), static_cast<int64_t>(parsed.offset)));
  }
  pugi::xml_node root = doc.document_element();
  if (!root) return Fail(Error("no root element"));
  xmlMultiStatus ms;
  for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element || localName(r) != "response") continue;
    xmlResponse resp;
    resp.href = text(child(r, "href"));
    for (pugi::xml_node ps = r.first_child(); ps; ps = ps.next_sibling()) {
      // A response may carry several propstat blocks, such as one for found properties and one for
      // those missing. Each is kept with its own status, unjudged here.
      if (ps.type() != pugi::node_element || localName(ps) != "propstat") continue;
      auto prop = decodeProp(child(ps, "prop"));
      if (!prop) return Fail(prop.error());
      resp.propstat.push_back({std::move(*prop), text(child(ps, "status"))});
    }
    ms.responses.push_back(std::move(resp));
  }
  return ms;
}

}  // namespace vellumix::webdav
