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
#include "webdav/paths.h"

namespace vellumix::webdav {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A login the HTTP library answers a server's Digest challenge with.
struct DigestLogin {
  std::string user;
  std::string password;
};

struct Request {
  std::string method;
  Address to;              // path: the decoded full server path
  std::string raw_target;  // the request target, sent unchanged
  TargetForm form = TargetForm::kRaw;  // how raw_target was written
  // A MOVE's decoded full destination path on the endpoint's server; its
  // "Destination" header is written from it in the request's form.
  std::optional<std::string> destination;
  Headers headers;
  // Set instead of a Basic "Authorization" header for servers that ask
  // for Digest only.
  std::optional<DigestLogin> digest;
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
  // The schemes of the reply's "WWW-Authenticate" headers, in lower case.
  std::vector<std::string> auth_schemes;
  // A Digest login was sent and refused.
  bool digest_refused = false;
  // Set when the status and headers arrived but the body did not arrive
  // whole.
  std::optional<Error> body_error;
};

}  // namespace vellumix::webdav
