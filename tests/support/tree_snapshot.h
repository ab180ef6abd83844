// Everything below a folder as it is on disk, links not followed: for tests
// that must show a folder came through an operation byte for byte.
#pragma once

#include <map>
#include <string>

namespace vellumix::testing {

// Vault-relative path -> "dir", "file:<content>", "link:<target>", "fifo"
// or "other"; the folder itself is "." (missing: an empty map). Only regular
// files are read, so a FIFO in the folder never blocks.
std::map<std::string, std::string> SnapshotTree(const std::string& dir);

}  // namespace vellumix::testing
