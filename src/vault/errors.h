// The vault package's named errors, tested by identity through any wrapping.
#pragma once

#include "base/error.h"

namespace vellumix::vault {

extern const Error ErrOutsideVault;  // "path is outside the vault"
extern const Error ErrFileChanged;   // "the file changed on disk"
extern const Error ErrNameTaken;     // "a file with that name already exists"
// A remote vault working from this computer's copy refuses what needs its
// server, and cannot open a file this computer holds no copy of.
extern const Error ErrOffline;       // "离线时无法进行此操作"
extern const Error ErrNoLocalCopy;   // "离线时无法打开：这个文件没有保存在本机"

}  // namespace vellumix::vault
