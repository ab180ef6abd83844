/*
 * Builds errors as chains linked by shared, immutable causes, so a copied error keeps its identity
 * and its causes. Is and Errno walk the chain from the outermost error inwards and stop at the
 * first match.
 */
#include "base/error.h"

#include <cerrno>

namespace vellumix {

Error::Error(std::string message) : message_(std::move(message)) {}

Error Error::Named(std::string message) {
  Error e(std::move(message));
  e.identity_ = std::make_shared<const Identity>();
  return e;
}

Error Error::Wrapping(std::string message, Error cause) {
  Error e(std::move(message));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::FromErrno(std::string message, int errnum) {
  Error e(std::move(message));
  e.errno_ = errnum;
  return e;
}

bool Error::Is(const Error& target) const {
  // Without this check, two plain errors would match, since both identities are null.
  if (!target.identity_) return false;
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->identity_ == target.identity_) return true;
  }
  return false;
}

int Error::Errno() const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->errno_ != 0) return e->errno_;
  }
  return 0;
}

bool IsNotExist(const Error& err) { return err.Errno() == ENOENT; }

}  // namespace vellumix
