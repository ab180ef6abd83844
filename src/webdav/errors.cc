#include "webdav/errors.h"

namespace vellumix::webdav {

const Error ErrNotFound = Error::Named("remote resource not found");
const Error ErrPreconditionFailed = Error::Named("remote precondition failed");
const Error ErrAuthDenied = Error::Named("authentication or permission denied");
const Error ErrMethodNotAllowed = Error::Named("method not allowed (405)");

}  // namespace vellumix::webdav
