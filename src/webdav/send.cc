// Sending a request, and sending it once more in the form a server turned
// out to need. What a server needs is learnt from its replies and kept for
// the client's life, so each lesson costs one extra request.
#include "base/log.h"
#include "webdav/client.h"

namespace vellumix::webdav {

namespace {

bool hasNonASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// PHP's built-in web server (in front of SabreDAV) closes the connection
// without a word when the request line holds raw UTF-8; its log says
//   127.0.0.1:38468 Invalid request (Malformed HTTP request)
// and the client sees an empty reply. Other servers may say 400.
bool rawTargetRefused(const Request& req, const Result<Response>& resp) {
  if (req.form != TargetForm::kRaw) return false;
  if (!hasNonASCII(req.raw_target) && !hasNonASCII(req.Header("Destination"))) return false;
  if (resp) return resp->status == 400;
  return !req.deadline.Expired();
}

// A server that takes Digest only refuses the Basic login; chezdav says
//   HTTP/1.1 401 Unauthorized
//   WWW-Authenticate: Digest realm="dav", nonce="945013939302561797506683", qop="auth", algorithm=MD5
bool asksForDigestOnly(const Response& resp) {
  if (resp.status != 401) return false;
  bool digest = false;
  for (const std::string& scheme : resp.auth_schemes) {
    if (scheme == "basic") return false;
    if (scheme == "digest") digest = true;
  }
  return digest;
}

}  // namespace

Result<Response> Client::send(Request req) const {
  auto resp = transport_->RoundTrip(req);
  if (rawTargetRefused(req, resp)) {
    retarget(req, TargetForm::kEscaped);
    auto again = transport_->RoundTrip(req);
    if (again && again->status != 400) {
      if (!escaped_targets_.exchange(true)) {
        Logf("WebDAV server %s refuses raw UTF-8 in request targets: sending them percent-encoded", base_.host);
      }
      resp = std::move(again);
    }
  }
  if (resp && !req.digest && !req.Header("Authorization").empty() && asksForDigestOnly(*resp)) {
    req.RemoveHeader("Authorization");
    req.digest = DigestLogin{cfg_.user, cfg_.password};
    // libcurl writes the Digest answer's uri= from the address, which it
    // percent-encodes, not from the request target; servers compare the
    // two, so a request with a Digest login goes percent-encoded.
    retarget(req, TargetForm::kEscaped);
    resp = transport_->RoundTrip(req);
    if (resp && resp->status != 401) {
      if (!digest_.exchange(true)) Logf("WebDAV server %s takes Digest logins only", base_.host);
    } else if (resp) {
      resp->digest_refused = true;
    }
  } else if (resp && req.digest && resp->status == 401) {
    resp->digest_refused = true;
  }
  return resp;
}

}  // namespace vellumix::webdav
