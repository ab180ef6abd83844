// Dates in the three forms HTTP/1.1 allows, and the one some servers use instead.
#pragma once

#include <string_view>

#include "base/time.h"

namespace vellumix::webdav {

// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), then the obsolete RFC 850
// form ("Sunday, 06-Nov-94 08:49:37 GMT"), then asctime ("Sun Nov  6
// 08:49:37 1994"), and last RFC 3339 ("1994-11-06T08:49:37Z", which some
// servers send); the first that fits wins. The zero time when none fits.
Time parseHTTPDate(std::string_view text);

}  // namespace vellumix::webdav
