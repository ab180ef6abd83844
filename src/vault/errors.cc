#include "vault/errors.h"

namespace vellumix::vault {

const Error ErrOutsideVault = Error::Named("path is outside the vault");
const Error ErrFileChanged = Error::Named("the file changed on disk");
const Error ErrNameTaken = Error::Named("a file with that name already exists");

}  // namespace vellumix::vault
