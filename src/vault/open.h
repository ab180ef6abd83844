// Opening a vault that lives in a local folder.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "vault/vault.h"

namespace vellumix::vault {

// Opens the folder at path (absolute, or relative to the working folder) as
// a local vault; fails when it is missing, not a folder or not writable.
Result<std::shared_ptr<Vault>> Open(const std::string& path);

}  // namespace vellumix::vault
