// The WebDAV password lives in the desktop's credential store (the Secret
// Service), one item per endpoint and user; config.json never holds it.
#pragma once

#include <string>

#include "base/error.h"

namespace vellumix::portable {

// Stores the password for endpoint and user. When no credential store can be
// reached it is kept in memory for this run only and one line is logged.
void StorePassword(const std::string& endpoint, const std::string& user,
                   const std::string& password);

// The stored password, "" when none is stored or the store cannot be reached.
std::string LookupPassword(const std::string& endpoint, const std::string& user);

// The credential store itself (through secret-tool), without the in-memory
// layer.
Status SecretStore(const std::string& endpoint, const std::string& user,
                   const std::string& password);
Result<std::string> SecretLookup(const std::string& endpoint, const std::string& user);

}  // namespace vellumix::portable
