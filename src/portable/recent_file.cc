/*
 * Reads and writes recent.json: LoadRecent takes a missing file for an empty list but reports an
 * unreadable or damaged one, and SaveRecent has the whole text ready before it writes.
 */
#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "portable/locations.h"

namespace vellumix::portable {

std::string App::RecentPath() const { return path::Join(data_dir, kRecentFile); }

Result<std::vector<RecentVault>> App::LoadRecent() const {
  auto text = fs::ReadFile(RecentPath());
  if (!text) {
    if (IsNotExist(text.error())) return std::vector<RecentVault>{};
    return Fail(text.error());
  }
  auto entries = RecentFromJson(*text);
  if (!entries) return Fail(Errorf("recent.json is damaged: %w", entries.error()));
  return entries;
}

Status App::SaveRecent(const std::vector<RecentVault>& entries) const {
  auto text = ToFileJson(RecentToJson(entries));
  if (!text) return Fail(text.error());
  // RemoveLeftovers looks for this same prefix and suffix, so the two must change together.
  return fs::WriteAtomic(RecentPath(), *text, kTempPrefix, kTempSuffix, 0600);
}

}  // namespace vellumix::portable
