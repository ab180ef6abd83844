/*
 * Defines the errors that callers test by identity, and builds the two whose text depends on the
 * reply or its cap.
 */
#include "webdav/errors.h"

#include "base/format.h"
#include "webdav/request.h"

namespace vellumix::webdav {

const Error ErrNotFound = Error::Named("remote resource not found");
const Error ErrPreconditionFailed = Error::Named("remote precondition failed");
const Error ErrAuthDenied = Error::Named("authentication or permission denied");
const Error ErrMethodNotAllowed = Error::Named("method not allowed (405)");

Error authDenied(const Response& resp) {
  if (!resp.digest_refused) return ErrAuthDenied;
  return Errorf("%w: 服务器要求 Digest 登录，用户名或密码被拒绝", ErrAuthDenied);
}

Error replyTooLarge(size_t max_bytes) {
  // The shift gives whole units of 1048576 bytes, rounded down, so a cap below one unit would read
  // as 0.
  return Errorf("the reply is larger than %d MB", max_bytes >> 20);
}

}  // namespace vellumix::webdav
