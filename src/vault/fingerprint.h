#pragma once

#include <string>
#include <string_view>

namespace vellumix::vault {

// "sha256:" and the 64 lower-case hexadecimal digits of the SHA-256 digest
// of exactly these bytes.
std::string fingerprint(std::string_view data);

}  // namespace vellumix::vault
