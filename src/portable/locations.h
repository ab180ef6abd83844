// Where the program keeps its own files (the locations) and the operations
// on config.json that need them.
#pragma once

#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "portable/config.h"
#include "portable/recent.h"

namespace vellumix::portable {

inline constexpr std::string_view kConfigFile = "config.json";
inline constexpr std::string_view kBrokenConfigFile = "config.broken.json";
inline constexpr std::string_view kLogFile = "vellumix.log";
// Names of the short-lived files written beside config.json.
inline constexpr std::string_view kConfigTempPrefix = "config-";
inline constexpr std::string_view kConfigTempSuffix = ".json";
using fs::kTempPrefix;
using fs::kTempSuffix;

// The locations: fixed at start-up, never changed.
struct App {
  std::string data_dir;  // config.json, the log, the cache folder
  std::string exe_dir;   // base of a portable vault location

  std::string ConfigPath() const;

  // Reads config.json; a missing file gives schema 1 and nothing else.
  Result<Config> Load() const;
  // Writes config.json atomically (schema 1, password never in the file),
  // first removing what interrupted earlier writes left in the data folder.
  Status Save(Config c) const;
  // Removes the temporary files of config writes cut short more than a day
  // ago (a running writer holds its file for one write only).
  void RemoveLeftovers() const;
  // recent.json: the recent vaults, none when the file is missing. Written
  // atomically beside config.json, without passwords.
  std::string RecentPath() const;
  Result<std::vector<RecentVault>> LoadRecent() const;
  Status SaveRecent(const std::vector<RecentVault>& entries) const;
  // The folder of the configured local vault.
  Result<std::string> ResolveVault(const Config& c) const;
  // Stores folder as the local vault, relative to the executable folder when
  // a relative path can be formed; gives whether it was stored relative.
  Result<bool> SetVault(Config& c, const std::string& folder) const;
  void SetWebDAVVault(Config& c, const WebDAVConfig& settings) const;
};

// True when folder is the Contents/MacOS folder of an app bundle.
bool isMacAppBundle(const std::string& folder);

// Finds the data and executable folders from the running executable's path
// and creates the data folder.
Result<App> Locate(const std::string& executable);

// Renames source over target; when that fails because a folder is in the
// way, removes it and tries once more.
Status replace(const std::string& source, const std::string& target);

// What start-up does when Load fails: keeps a copy of the unreadable file as
// config.broken.json and logs why the vault is asked for again.
void KeepBrokenConfig(const App& loc, const Error& load_error);

}  // namespace vellumix::portable
