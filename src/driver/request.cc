/*
 * Walks one request line from left to right with a single position, which each helper moves past
 * what it took, and fills a PlainRequest as the members turn up in whatever order. The first
 * mismatch ends the reading with nullopt, so a half-filled request never gets out. The id stays a
 * view into the line, so the line must outlive the request.
 */
#include "driver/request.h"

#include "base/json_scan.h"
#include "base/json_text.h"

namespace vellumix::driver {
namespace {

void SkipSpace(std::string_view text, size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' ||
                               text[pos] == '\n')) {
    ++pos;
  }
}

// A number or string id at pos, checked as the general reading would.
bool TakeId(std::string_view text, size_t& pos, std::string_view& id) {
  const size_t start = pos;
  if (pos < text.size() && text[pos] == '"') {
    std::string ignored;
    if (!DecodeStrictString(text, pos, ignored)) return false;
  } else {
    while (pos < text.size() && std::string_view("+-.0123456789eE").find(text[pos]) != std::string_view::npos) ++pos;
  }
  // The character set only finds where a number stops: 1-2 is taken whole here and left to
  // ScanJson to judge.
  id = text.substr(start, pos - start);
  auto scanned = ScanJson(id);
  return scanned && (scanned->kind == JsonKind::kNumber || scanned->kind == JsonKind::kString);
}

}  // namespace

std::optional<PlainRequest> ReadPlainRequest(std::string_view line) {
  PlainRequest req;
  bool seen_id = false, seen_method = false, seen_args = false;
  size_t pos = 0;
  SkipSpace(line, pos);
  if (pos >= line.size() || line[pos++] != '{') return std::nullopt;
  for (bool first = true;; first = false) {
    SkipSpace(line, pos);
    // Only before the first member: in {"id":1,} the brace after the comma meets the key check and
    // is refused.
    if (first && pos < line.size() && line[pos] == '}') break;
    std::string key;
    if (pos >= line.size() || line[pos] != '"' || !DecodeStrictString(line, pos, key)) return std::nullopt;
    SkipSpace(line, pos);
    if (pos >= line.size() || line[pos++] != ':') return std::nullopt;
    SkipSpace(line, pos);
    bool ok = false;
    // A repeated member finds its flag already set, matches no branch and leaves ok false.
    if (key == "id" && !std::exchange(seen_id, true)) {
      ok = TakeId(line, pos, req.id);
    } else if (key == "method" && !std::exchange(seen_method, true)) {
      ok = pos < line.size() && line[pos] == '"' && DecodeStrictString(line, pos, req.method);
    } else if (key == "args" && !std::exchange(seen_args, true)) {
      auto args = app::TakePlainArgs(line, pos);
      ok = args.has_value();
      if (ok) req.args = std::move(*args);
    }
    if (!ok) return std::nullopt;
    SkipSpace(line, pos);
    if (pos >= line.size()) return std::nullopt;
    const char c = line[pos++];
    if (c == '}') break;
    if (c != ',') return std::nullopt;
  }
  SkipSpace(line, pos);
  if (pos != line.size() || !seen_id || !seen_method) return std::nullopt;
  return req;
}

}  // namespace vellumix::driver
