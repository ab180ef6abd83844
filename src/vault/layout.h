// Names inside a vault's metadata folder, and the prefixes of the
// short-lived files the local kind writes beside a target.
#pragma once

#include <string_view>

#include "base/fs.h"

namespace vellumix::vault {

inline constexpr std::string_view kMetaDir = ".vellumix";
inline constexpr std::string_view kTrashDir = "trash";
inline constexpr std::string_view kTrashFile = "trash.json";
inline constexpr std::string_view kTrashPendingFile = "trash-pending.json";
inline constexpr std::string_view kLibrariesDir = "libraries";
inline constexpr std::string_view kLibraryFile = "library.json";
inline constexpr std::string_view kVaultFile = "vault.json";
inline constexpr std::string_view kHistoryDir = "history";  // earlier versions of every file

using fs::kTempPrefix;
using fs::kTempSuffix;
inline constexpr std::string_view kRenameTempPrefix = ".vellumix-rename-";

}  // namespace vellumix::vault
