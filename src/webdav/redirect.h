// How a redirected request is sent again. Redirects are followed here, not
// by the HTTP library, so that the method, the raw request target and the
// credentials are under our control.
#pragma once

#include "webdav/request.h"

namespace vellumix::webdav {

// Requests in one chain, the first included.
inline constexpr int kMaxRequests = 10;

// Statuses that send the request elsewhere (given a Location).
bool isRedirect(int status);

// Whether a chain that began with first may go on to the address to: only
// to http or https, and never from https down to http, where the login and
// the body would travel readable.
Status mayFollow(const Request& first, const Address& to);

// The request that follows a redirect of prev (answered with status) to the
// address to: the method of prev, the headers of the first request with
// "Depth" set again from prev, "Authorization" and the Digest login only for
// the first host or one of its sub-domains, the new path written in prev's
// form, and the body
// again on 307 and 308 — and on any redirect of a PUT, which must never
// reach the server empty.
Request redirected(const Request& first, const Request& prev, int status, Address to);

}  // namespace vellumix::webdav
