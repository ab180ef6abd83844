#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix::vault {

// "sha256:" and the 64 lower-case hexadecimal digits of the SHA-256 digest
// of exactly these bytes.
std::string fingerprint(std::string_view data);

// The fingerprint of a file's bytes, streamed through the digest in small
// chunks so a large drawing is never read whole.
Result<std::string> fileFingerprint(const std::string& path);

}  // namespace vellumix::vault
