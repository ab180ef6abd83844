// The parts of a server address the client works with.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix::webdav {

struct Address {
  std::string scheme;     // "http" or "https", lower case
  std::string host;       // with ":port" when the address names one
  std::string host_name;  // without the port, for comparing hosts
  std::string path;       // decoded; may be empty
};

// An absolute address as its parts; the parser's error when it is not one.
Result<Address> parseAddress(std::string_view text);

// The endpoint as typed, normalised: white space and trailing slashes
// dropped, "https://" put in front when no http or https scheme is given.
Result<Address> parseEndpoint(std::string_view typed);

}  // namespace vellumix::webdav
