/*
 * Defines each shared error object once, so that code returning it and code testing for it mean
 * the same object.
 */
#include "vault/errors.h"

namespace vellumix::vault {

const Error ErrOutsideVault = Error::Named("path is outside the vault");
const Error ErrFileChanged = Error::Named("the file changed on disk");
const Error ErrNameTaken = Error::Named("a file with that name already exists");
const Error ErrOffline = Error::Named("离线时无法进行此操作");
const Error ErrNoLocalCopy = Error::Named("离线时无法打开：这个文件没有保存在本机");

}  // namespace vellumix::vault
