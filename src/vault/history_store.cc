// What every history store shares: taking over a version held in a file,
// and thinning by the keeping rule.
#include "vault/history_store.h"

#include "base/fs.h"
#include "base/log.h"

namespace vellumix::vault {

Status HistoryStore::adopt(const std::string& rel, const std::string& id, const std::string& file) {
  auto data = fs::ReadFile(file);
  (void)fs::Remove(file);
  if (!data) return Fail(data.error());
  std::string packed = compressHistory(*data);
  if (packed.empty()) return Fail(Error("cannot compress the replaced version"));
  return write(rel, id, packed);
}

void HistoryStore::thin(const std::string& rel, std::vector<HistoryEntry> entries, const Time& now) {
  for (const auto& id : historyEntriesToDrop(std::move(entries), now)) {
    if (auto st = remove(rel, id); !st) Logf("cannot drop history entry %s of %s: %v", id, rel, st.error());
  }
}

}  // namespace vellumix::vault
