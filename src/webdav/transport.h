// Sends requests over libcurl: pooled connections, HTTP/1.1 only, the raw
// request target, the time limits, and our own redirect loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/error.h"
#include "webdav/handle_pool.h"
#include "webdav/request.h"

namespace vellumix::webdav {

class Transport {
 public:
  // Limit of one request, its redirects included.
  static constexpr std::chrono::seconds kRequestLimit{60};
  // Limit of connecting, the TLS handshake included.
  static constexpr std::chrono::seconds kConnectLimit{10};

  explicit Transport(bool insecure_skip_verify);

  // Sends req, following redirects; fails only when no reply arrives
  // (connection, TLS, deadline, time limit, too many redirects).
  Result<Response> RoundTrip(const Request& req);

  // Connections opened so far (for measurements).
  int64_t ConnectionsOpened() const { return connections_.load(); }

 private:
  // One request without redirects; location receives where a redirect
  // points, resolved against the request's address.
  Result<Response> send(CURL* h, const Request& req, Deadline chain, std::string& location);

  const bool insecure_;
  HandlePool pool_;
  std::atomic<int64_t> connections_{0};
};

}  // namespace vellumix::webdav
