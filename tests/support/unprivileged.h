// Permission bits are not enforced for root, and tests run as root: checks
// that need them enforced run in a child process that has dropped to an
// unprivileged user.
#pragma once

#include <functional>
#include <string>

namespace vellumix::testing {

// Runs check in a child process as user and group 65534 when this process
// is root (otherwise as this user) and gives its result. The folders the
// check uses must be reachable by that user.
bool RunUnprivileged(const std::function<bool()>& check);

}  // namespace vellumix::testing
