// Vault-relative paths as the page names them: slash-separated, with no
// leading or trailing slash once cleaned; the empty path is the vault's top.
#pragma once

#include <string>
#include <string_view>

namespace vellumix::vault {

// rel without slashes at either end.
std::string CleanRel(std::string_view rel);

// The vault-relative path of name inside dir: dir's outer slashes dropped,
// otherwise left as the caller wrote it.
std::string childPath(std::string_view dir, std::string_view name);

// True when rel is base itself or lies inside the folder base; the top
// holds everything.
bool AtOrUnder(std::string_view rel, std::string_view base);

}  // namespace vellumix::vault
