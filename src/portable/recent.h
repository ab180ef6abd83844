// The vaults opened lately, newest first, for reopening with one click. The
// list lives in recent.json in the data folder, never in a vault; remote
// entries hold no password (the credential store keeps it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "portable/config.h"

namespace vellumix::portable {

// One recent vault: a Config's location members and the file last open in
// it; the schema version is not used.
using RecentVault = Config;

inline constexpr std::string_view kRecentFile = "recent.json";
inline constexpr size_t kRecentLimit = 10;

class RecentList {
 public:
  explicit RecentList(std::string exe_dir, std::vector<RecentVault> entries = {});

  // What tells one vault from another: the absolute folder of a local vault
  // (a portable one resolved against the executable folder), the server and
  // folder of a remote one; "" when c names no vault.
  std::string KeyOf(const Config& c) const;
  // Puts the vault c names first with c's last file, in place of its earlier
  // entry; the oldest entries beyond kRecentLimit go.
  void Note(const Config& c);
  // Removes the entry of key; false when there was none.
  bool Forget(const std::string& key);
  // The entry of key, or nullptr.
  const RecentVault* Find(const std::string& key) const;
  const std::vector<RecentVault>& entries() const { return entries_; }

 private:
  std::string exe_dir_;
  std::vector<RecentVault> entries_;
};

// The file form: {"vaults": [entry, ...]} with config.json's member names.
Json RecentToJson(const std::vector<RecentVault>& entries);
// Read as leniently as config.json; a member of the wrong type fails.
Result<std::vector<RecentVault>> RecentFromJson(std::string_view text);

}  // namespace vellumix::portable
