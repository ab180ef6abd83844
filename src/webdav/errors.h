// The client's named errors, tested by identity through any wrapping.
#pragma once

#include <cstddef>

#include "base/error.h"

namespace vellumix::webdav {

extern const Error ErrNotFound;            // "remote resource not found"
extern const Error ErrPreconditionFailed;  // "remote precondition failed"
extern const Error ErrAuthDenied;          // "authentication or permission denied"
extern const Error ErrMethodNotAllowed;    // "method not allowed (405)"

struct Response;
// ErrAuthDenied for a refusing reply, saying so when it refused a Digest
// login (the server asked for one).
Error authDenied(const Response& resp);

// A reply whose body passed the request's cap of max_bytes.
Error replyTooLarge(size_t max_bytes);

}  // namespace vellumix::webdav
