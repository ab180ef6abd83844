#include "vault/history.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <map>
#include <utility>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "vault/errors.h"
#include "vault/layout.h"
#include "vault/names.h"

namespace vellumix::vault {

const Error ErrNoHistoryEntry = Error::Named("历史版本不存在");

namespace {

constexpr std::string_view kHistorySuffix = ".zst";
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The span an entry of this age shares with its neighbours.
int64_t spanFor(int64_t age_seconds) {
  if (age_seconds < kHour) return 5 * kMinute;
  if (age_seconds < kDay) return kHour;
  if (age_seconds < 30 * kDay) return kDay;
  return 7 * kDay;
}

// Which span an entry falls in: its width and its index since 1970.
std::pair<int64_t, int64_t> spanOf(const Time& t, const Time& now) {
  int64_t width = spanFor(std::max<int64_t>(0, now.unix_seconds - t.unix_seconds));
  int64_t index = t.unix_seconds / width - (t.unix_seconds % width < 0 ? 1 : 0);
  return {width, index};
}

bool newer(const HistoryEntry& a, const HistoryEntry& b) {
  return std::pair(a.time.unix_seconds, a.time.nanos) > std::pair(b.time.unix_seconds, b.time.nanos);
}

}  // namespace

std::string historyName(const Time& t, std::string_view file_name) {
  Time utc = t;
  utc.offset_seconds = 0;
  utc.nanos = t.nanos / 1000000 * 1000000;
  std::string stamp = FormatRFC3339(utc);
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  std::string_view ext = Ext(file_name);  // with its dot
  return stamp + std::string(ext) + std::string(kHistorySuffix);
}

std::optional<Time> historyTime(std::string_view name) {
  // yyyymmddThhmmss[.fff]Z
  size_t z = name.find('Z');
  if (z == std::string_view::npos || z < 15 || !name.ends_with(kHistorySuffix) || !IsPlainName(name)) {
    return std::nullopt;
  }
  std::string_view stamp = name.substr(0, z);
  if (stamp[8] != 'T') return std::nullopt;
  std::string text = Sprintf("%s-%s-%sT%s:%s:%s%sZ", stamp.substr(0, 4), stamp.substr(4, 2), stamp.substr(6, 2),
                             stamp.substr(9, 2), stamp.substr(11, 2), stamp.substr(13, 2), stamp.substr(15));
  auto t = ParseRFC3339(text);
  if (!t) return std::nullopt;
  return *t;
}

Result<std::string> historyRel(std::string_view rel) {
  std::string p(rel);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.starts_with('/')) p.erase(0, 1);
  p = path::Clean(p);
  if (p == "." || p == ".." || p.starts_with("../")) return Fail(ErrOutsideVault);
  if (p == kMetaDir || p.starts_with(std::string(kMetaDir) + "/")) return Fail(ErrOutsideVault);
  return p;
}

bool historyEntryDue(const std::vector<HistoryEntry>& entries, const Time& now) {
  const auto span = spanOf(now, now);
  return std::none_of(entries.begin(), entries.end(),
                      [&](const HistoryEntry& e) { return spanOf(e.time, now) == span; });
}

std::vector<std::string> historyEntriesToDrop(std::vector<HistoryEntry> entries, const Time& now) {
  sortHistory(entries);
  std::map<std::pair<int64_t, int64_t>, bool> taken;
  std::vector<std::string> drop;
  size_t kept = 0;
  for (const auto& e : entries) {
    bool& span_taken = taken[spanOf(e.time, now)];
    if (span_taken || kept == kMaxHistoryEntries) {
      drop.push_back(e.id);
      continue;
    }
    span_taken = true;
    ++kept;
  }
  return drop;
}

void sortHistory(std::vector<HistoryEntry>& entries) { std::stable_sort(entries.begin(), entries.end(), newer); }

Json ToJson(const HistoryEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["time"] = FormatRFC3339(e.time);
  j["size"] = e.size;
  return j;
}

std::string compressHistory(std::string_view data) {
  std::string out;
  // Level 1: a few times faster than the default for drawings, which
  // compress well at any level. The buffer is not cleared first: for a big
  // drawing that alone costs as much as the compression.
  out.resize_and_overwrite(ZSTD_compressBound(data.size()), [&](char* buf, size_t cap) {
    size_t n = ZSTD_compress(buf, cap, data.data(), data.size(), 1);
    return ZSTD_isError(n) ? 0 : n;
  });
  return out;
}

Result<std::string> decompressHistory(std::string_view data, size_t max_bytes) {
  const Error damaged("history entry is damaged");
  auto too_large = [&] {
    return Fail(Errorf("history entry is larger than %s once unpacked; refusing to read it",
                       fs::SizeLimitText(max_bytes)));
  };
  // The first frame's header may state the size: refused at once when it
  // is past the limit. A frame that states none, a false statement and the
  // frames after the first are held to the limit while they are unpacked.
  const unsigned long long stated = ZSTD_getFrameContentSize(data.data(), data.size());
  if (stated == ZSTD_CONTENTSIZE_ERROR) return Fail(damaged);
  if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > max_bytes) return too_large();
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) return Fail(Error("cannot start unpacking a history entry"));
  std::string out;
  if (stated != ZSTD_CONTENTSIZE_UNKNOWN) out.reserve(static_cast<size_t>(stated));
  std::string chunk(ZSTD_DStreamOutSize(), '\0');
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  size_t pending = 1;  // 0 once a frame is complete and nothing of it is left
  while (in.pos < in.size || pending != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    const size_t before = in.pos;
    pending = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(pending)) return Fail(damaged);
    if (o.pos > max_bytes - out.size()) return too_large();
    out.append(chunk.data(), o.pos);
    // No input taken and no output made: the input ends inside a frame.
    if (o.pos == 0 && in.pos == before) return Fail(damaged);
  }
  return out;
}

}  // namespace vellumix::vault
