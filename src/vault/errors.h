// The vault package's named errors, tested by identity through any wrapping.
#pragma once

#include "base/error.h"

namespace vellumix::vault {

extern const Error ErrOutsideVault;  // "path is outside the vault"
extern const Error ErrFileChanged;   // "the file changed on disk"
extern const Error ErrNameTaken;     // "a file with that name already exists"

}  // namespace vellumix::vault
