/*
 * Builds the requests sent to the server and judges the replies to the two connectivity checks.
 * NewClient turns the typed endpoint into an Address, and request paths are then composed below
 * its path. newRequest reads the two learnt flags, escaped_targets_ and digest_, so what one reply
 * taught shapes later requests from any thread. Ping and CheckLogin differ only in the request
 * they send; judgeCheck reads both replies alike.
 */
#include "webdav/client.h"

#include <openssl/evp.h>

#include "base/format.h"
#include "webdav/paths.h"
#include "webdav/wire.h"

namespace vellumix::webdav {

namespace {

constexpr std::string_view kUserAgent = "Vellumix-WebDAV/1.0";

// Base64 gives four characters for every three bytes begun: "a:b" needs 4, "ab:c" needs 8.
// EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
std::string basicAuth(std::string_view user, std::string_view password) {
  std::string plain = std::string(user) + ":" + std::string(password);
  std::string out(4 * ((plain.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
  out.resize(static_cast<size_t>(n));
  return "Basic " + out;
}

}  // namespace

Result<std::unique_ptr<Client>> NewClient(Config cfg) {
  // Must come before cfg is moved into the client, since it reads cfg.endpoint.
  auto base = parseEndpoint(cfg.endpoint);
  if (!base) return Fail(base.error());
  return std::make_unique<Client>(std::move(cfg), std::move(*base));
}

Client::Client(Config cfg, Address base)
    : cfg_(std::move(cfg)),
      base_(std::move(base)),
      transport_(std::make_unique<Transport>(cfg_.insecure_skip_verify)) {}

std::string Client::fullPath(std::string_view path) const { return composePath(base_.path, path); }

std::string Client::buildURL(std::string_view path) const {
  return base_.scheme + "://" + base_.host + escapePath(fullPath(path));
}

std::string Client::buildRawURL(std::string_view path) const {
  return base_.scheme + "://" + base_.host + encodeRawURIPath(fullPath(path));
}

Request Client::newRequest(Deadline d, std::string_view method, std::string_view path,
                           std::optional<std::string_view> body) const {
  Request req;
  req.method = std::string(method);
  req.to = base_;
  req.to.path = fullPath(path);
  // Needs req.to.path, so it follows the assignment above.
  retarget(req, escaped_targets_ || digest_ ? TargetForm::kEscaped : TargetForm::kRaw);
  req.body = body;
  req.deadline = d;
  // Either field alone is enough to send a login. Basic goes out with the first request, without
  // waiting for a 401.
  if (!cfg_.user.empty() || !cfg_.password.empty()) {
    if (digest_) {
      req.digest = DigestLogin{cfg_.user, cfg_.password};
    } else {
      req.SetHeader("Authorization", basicAuth(cfg_.user, cfg_.password));
    }
  }
  req.SetHeader("User-Agent", std::string(kUserAgent));
  return req;
}

// Works from the unescaped paths kept in req, so a request can be rewritten in the other form
// without escaping a "%" twice.
void Client::retarget(Request& req, TargetForm form) const {
  req.form = form;
  req.raw_target = requestTarget(req.to.path, form);
  if (req.destination) {
    req.SetHeader("Destination", base_.scheme + "://" + base_.host + requestTarget(*req.destination, form));
  }
}

namespace {

// A connectivity check's reply: any answer but a refused login or a server
// fault counts as reachable.
Status judgeCheck(const Result<Response>& resp) {
  if (!resp) return Fail(Errorf("无法连接群晖 WebDAV 服务: %w", resp.error()));
  const int status = resp->status;
  // A refused login keeps its own text and carries ErrAuthDenied's identity,
  // so callers can tell it from a server they could not reach.
  if (resp->digest_refused) {
    // Tested before the plain 401 and 403, whose text would hide that Digest was asked for.
    return Fail(Error::Wrapping(
        Sprintf("群晖 WebDAV 认证失败：服务器要求 Digest 登录，请检查用户名或密码 (HTTP %d)", status), ErrAuthDenied));
  }
  if (status == 401 || status == 403) {
    return Fail(Error::Wrapping(Sprintf("群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP %d)", status), ErrAuthDenied));
  }
  // 404 and 405 still prove that a server answered; other codes from 400 up, such as 400 or 500,
  // fail.
  if (status < 400 || status == 404 || status == 405) return Ok();
  return Fail(Errorf("群晖 WebDAV 返回错误代码 HTTP %d", status));
}

}  // namespace

Status Client::Ping(Deadline d) const { return judgeCheck(send(newRequest(d, "OPTIONS", "/", std::nullopt))); }

Status Client::CheckLogin(Deadline d) const {
  Request req = newRequest(d, "PROPFIND", "/", kPropfindBody);
  // Depth 0 asks for the folder alone, and the reply is capped like a listing. Only its status is
  // judged; the XML is not parsed.
  req.max_reply = kMaxListingBytes;
  req.SetHeader("Depth", "0");
  req.SetHeader("Content-Type", "application/xml; charset=\"utf-8\"");
  return judgeCheck(send(req));
}

}  // namespace vellumix::webdav
