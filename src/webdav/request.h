// One HTTP exchange as the client sends it and reads its reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/deadline.h"
#include "base/error.h"
#include "base/limits.h"
#include "webdav/address.h"

namespace vellumix::webdav {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  Address to;              // path: the decoded full server path
  std::string raw_target;  // the request target, sent unchanged
  Headers headers;
  std::optional<std::string_view> body;  // the caller keeps the bytes alive
  Deadline deadline = Deadline::Never();
  // The reply's body is refused past this many bytes.
  size_t max_reply = kMaxDrawingBytes;

  // The value of a header (names compared without regard to case), or "".
  std::string Header(std::string_view name) const;
  void SetHeader(std::string name, std::string value);
  void RemoveHeader(std::string_view name);
};

struct Response {
  int status = 0;
  std::string body;
  std::string etag;  // the "ETag" header as sent
  std::string path;  // decoded path of the address that answered
  // Set when the status and headers arrived but the body did not arrive
  // whole.
  std::optional<Error> body_error;
};

}  // namespace vellumix::webdav
