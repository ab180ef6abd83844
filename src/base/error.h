// The one error type of the system: a message text, an optional wrapped
// cause, and an identity for named errors that survives any wrapping.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vellumix {

class Error {
 public:
  // A plain error with no identity of its own.
  explicit Error(std::string message);

  // A named error: a fixed object made once per process and tested with Is().
  static Error Named(std::string message);

  // An error whose text already contains the cause's text (the "%w" form);
  // Is() looks through it to the cause.
  static Error Wrapping(std::string message, Error cause);

  // An operating-system error with its errno value.
  static Error FromErrno(std::string message, int errnum);

  // The full text, wrapped causes included.
  const std::string& message() const { return message_; }
  const char* what() const { return message_.c_str(); }

  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the identity of target.
  bool Is(const Error& target) const;

  // The errno of the first operating-system error in the chain, or 0.
  int Errno() const;

 private:
  struct Identity {};
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const Identity> identity_;
  int errno_ = 0;
};

// Is(err, ErrFileChanged) reads better at call sites than err.Is(...).
inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

// True when the error chain holds ENOENT (the item does not exist).
bool IsNotExist(const Error& err);

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline Status Ok() { return {}; }

}  // namespace vellumix
