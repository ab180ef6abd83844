// Earlier versions of a file: their names, which of them are kept as time
// passes, and their compressed form. Entries live in the vault's metadata
// folder under "history/<file's path>/<time>.<ext>.zst".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/limits.h"
#include "base/time.h"

namespace vellumix::vault {

// One earlier version. size: bytes stored (compressed).
struct HistoryEntry {
  std::string id;  // the entry's file name
  Time time;       // when the version was replaced
  int64_t size = 0;
};

inline constexpr size_t kMaxHistoryEntries = 100;

extern const Error ErrNoHistoryEntry;  // "历史版本不存在"
extern const Error ErrNoHistory;       // "这个资料库没有版本历史"

// "20261216T163800.123Z.excalidraw.zst" for a version of a ".excalidraw"
// file replaced at that instant (UTC, milliseconds).
std::string historyName(const Time& t, std::string_view file_name);
// The time a history name carries; none for any other name.
std::optional<Time> historyTime(std::string_view name);

// The file's own path as the history folder mirrors it, cleaned; refused
// for the root, anything outside the vault and the metadata folder.
Result<std::string> historyRel(std::string_view rel);

// A version replaced now becomes an entry unless one already stands for
// this moment: the last hour keeps at most one per 5 minutes.
bool historyEntryDue(const std::vector<HistoryEntry>& entries, const Time& now);

// The entries to remove so that what stays keeps, by age, at most one per
// 5 minutes for the last hour, one per hour for a day, one per day for 30
// days and one per week after that (the newest of each span), and no more
// than kMaxHistoryEntries (the oldest go first).
std::vector<std::string> historyEntriesToDrop(std::vector<HistoryEntry> entries, const Time& now);

// Newest first.
void sortHistory(std::vector<HistoryEntry>& entries);

Json ToJson(const HistoryEntry& e);

std::string compressHistory(std::string_view data);
// The content of a stored entry (one or more zstd frames), at most max_bytes
// of it: an entry that would unpack to more is refused, whether its frame
// states its size or not, before more than that is held.
Result<std::string> decompressHistory(std::string_view data, size_t max_bytes = kMaxDrawingBytes);

}  // namespace vellumix::vault
