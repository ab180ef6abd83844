/*
 * Keeps the list of recent vaults in memory and converts it to and from its JSON form; reading and
 * writing the file is left to the caller. RecentList compares entries by KeyOf, not member by
 * member, so a vault whose last file or password changed is still the same vault.
 */
#include "portable/recent.h"

#include <algorithm>
#include <utility>

#include "base/json_scan.h"
#include "base/path.h"

namespace vellumix::portable {

RecentList::RecentList(std::string exe_dir, std::vector<RecentVault> entries)
    : exe_dir_(std::move(exe_dir)), entries_(std::move(entries)) {
  // Entries with an empty key are dropped, as they name no vault to reopen. KeyOf reads exe_dir_,
  // which is already set at this point.
  std::erase_if(entries_, [this](const RecentVault& e) { return KeyOf(e).empty(); });
}

std::string RecentList::KeyOf(const Config& c) const {
  if (c.remote_type == kRemoteTypeWebDAV) {
    if (!c.webdav) return "";
    // Endpoint "h/" with path "docs" gives "webdav h /docs", the same key as endpoint "h". The
    // user is not part of the key, so the same folder under another user replaces the entry.
    std::string endpoint = c.webdav->endpoint;
    while (endpoint.ends_with('/')) endpoint.pop_back();
    return "webdav " + endpoint + " " + path::Clean("/" + c.webdav->path);
  }
  // The relative folder wins when both are set, the same order as in ResolveVault.
  if (!c.vault_rel.empty()) return "local " + path::Clean(path::Join(exe_dir_, c.vault_rel));
  if (!c.vault_abs.empty()) return "local " + path::Clean(c.vault_abs);
  return "";
}

void RecentList::Note(const Config& c) {
  const std::string key = KeyOf(c);
  if (key.empty()) return;
  RecentVault entry{.vault_rel = c.vault_rel,
                    .vault_abs = c.vault_abs,
                    .last_file = c.last_file,
                    .remote_type = c.remote_type,
                    .webdav = c.webdav};
  if (entry.webdav) entry.webdav->password.clear();
  Forget(key);
  entries_.insert(entries_.begin(), std::move(entry));
  // An eleventh entry pushes out the last one. A longer list given to the constructor is cut here
  // too, not before.
  if (entries_.size() > kRecentLimit) entries_.resize(kRecentLimit);
}

bool RecentList::Forget(const std::string& key) {
  return std::erase_if(entries_, [&](const RecentVault& e) { return KeyOf(e) == key; }) > 0;
}

// The pointer leads into entries_, so it must not be used after a later Note or Forget.
const RecentVault* RecentList::Find(const std::string& key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const RecentVault& e) { return KeyOf(e) == key; });
  return it == entries_.end() ? nullptr : &*it;
}

Json RecentToJson(const std::vector<RecentVault>& entries) {
  Json vaults = Json::array();
  for (const auto& e : entries) vaults.push_back(PlaceToJson(e));
  Json j = Json::object();
  j["vaults"] = std::move(vaults);
  return j;
}

Result<std::vector<RecentVault>> RecentFromJson(std::string_view text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(Error(e.what()));
  }
  std::vector<RecentVault> out;
  if (!doc.is_object()) return Fail(JsonTypeError(JsonKindOf(doc), "", "RecentVaults"));
  auto it = doc.find("vaults");
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) return Fail(JsonTypeError(JsonKindOf(*it), "vaults", "array"));
  for (const auto& v : *it) {
    // One entry that cannot be read fails the whole list. An entry without a location passes here
    // and is dropped by the RecentList constructor.
    auto e = ConfigFromValue(v);
    if (!e) return Fail(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace vellumix::portable
