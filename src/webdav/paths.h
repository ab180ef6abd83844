// How server paths are composed, written on the wire and read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumix::webdav {

// The full server path of p below the endpoint's own path: p's leading
// slashes dropped, cleaned as a rooted path (so ".." never climbs above the
// endpoint), joined and cleaned again; a trailing slash of p is kept.
std::string composePath(std::string_view endpoint_path, std::string_view p);

// The request target: only space, "#", "%" and "?" are escaped; every
// other byte, UTF-8 included, travels as it is.
std::string encodeRawURIPath(std::string_view full_path);

// How a path is written in a request target and a MOVE's "Destination":
// raw UTF-8 (encodeRawURIPath), or every byte outside ASCII's path
// characters percent-encoded (escapePath) for servers that refuse raw bytes.
enum class TargetForm { kRaw, kEscaped };
std::string requestTarget(std::string_view full_path, TargetForm form);

// Ordinary address escaping of a path (everything outside the unreserved
// and path characters as %XX).
std::string escapePath(std::string_view full_path);

// Backslashes as slashes, rooted, cleaned, no trailing slash but for "/".
std::string normalizePath(std::string_view p);

// Entity tag without white space, weak prefix and surrounding quotes.
std::string cleanETag(std::string_view t);

// Percent-decoding; nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view s);

// The decoded path of an address, absolute or relative; nullopt when it
// cannot be parsed.
std::optional<std::string> addressPath(std::string_view address);

// True when s starts with prefix (given in lower case), ASCII letters
// compared without regard to case.
bool hasPrefixNoCase(std::string_view s, std::string_view prefix);

// True when host is domain itself or one of its sub-domains.
bool isDomainOrSubdomain(std::string_view host, std::string_view domain);

}  // namespace vellumix::webdav
