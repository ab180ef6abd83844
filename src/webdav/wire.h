// The parts of a PROPFIND multistatus reply that the client reads, as they
// travel. Elements are matched by their local name whatever the prefix:
// Apache's mod_dav writes live properties as <lp1:getetag>, other servers
// use "D:", "d:" or none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vellumix::webdav {

struct xmlResourceType {
  bool collection = false;  // a <collection/> element is present
};

struct xmlProp {
  std::string display_name;
  xmlResourceType resource_type;
  int64_t content_length = 0;  // an empty or missing value reads as 0
  std::string last_modified;
  std::string etag;
};

struct xmlPropStat {
  xmlProp prop;
  std::string status;
};

struct xmlResponse {
  std::string href;
  std::vector<xmlPropStat> propstat;
};

struct xmlMultiStatus {
  std::vector<xmlResponse> responses;
};

// The reply body as the model above; a document that is not XML, or a
// content length that is not a decimal integer, fails.
Result<xmlMultiStatus> decodeMultiStatus(std::string_view body);

// The fixed request body of every PROPFIND: the five properties read back.
extern const std::string_view kPropfindBody;

}  // namespace vellumix::webdav
