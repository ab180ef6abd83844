/*
 * Judges redirects and builds the request for the next hop. Transport::RoundTrip asks isRedirect,
 * then mayFollow, then redirected, and hands the last two the chain's first request, so scheme and
 * host are compared with where the chain began and not with the hop before.
 */
#include "webdav/redirect.h"

#include "base/format.h"
#include "webdav/paths.h"

namespace vellumix::webdav {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Status mayFollow(const Request& first, const Address& to) {
  if (to.scheme != "http" && to.scheme != "https") {
    return Fail(Errorf("refusing to follow a redirect to a %q address: only http and https are allowed",
                       to.scheme));
  }
  if (first.to.scheme == "https" && to.scheme == "http") {
    return Fail(Error("refusing to follow a redirect from https to plain http"));
  }
  return Ok();
}

Request redirected(const Request& first, const Request& prev, int status, Address to) {
  Request next;
  next.method = prev.method;
  next.form = prev.form;
  next.raw_target = requestTarget(to.path.empty() ? "/" : to.path, prev.form);
  next.deadline = prev.deadline;
  // Taken from first, not prev: a login dropped for a foreign host is there again if the chain
  // returns to the first one.
  next.headers = first.headers;
  if (std::string depth = prev.Header("Depth"); !depth.empty()) next.SetHeader("Depth", depth);
  if (isDomainOrSubdomain(to.host_name, first.to.host_name)) {
    next.digest = first.digest;
  } else {
    next.RemoveHeader("Authorization");
  }
  const bool keep_body = status == 307 || status == 308 || prev.method == "PUT";
  if (keep_body) next.body = prev.body;
  next.to = std::move(to);
  return next;
}

}  // namespace vellumix::webdav
