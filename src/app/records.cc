/*
 * Turns the application's records into the JSON the page reads, building nested lists and records
 * through further ToJson calls. Of the objects put together here, only the one for State leaves
 * keys out; the others carry each key even when its value is empty.
 */
#include "app/records.h"

namespace vellumix::app {

Json ToJson(const State& s) {
  Json j = Json::object();
  j["version"] = s.version;
  j["vault"] = s.vault;
  j["portable"] = s.portable;
  j["lastFile"] = s.last_file;
  j["error"] = s.error;
  j["isRemote"] = s.is_remote;
  // From here on a key can be absent, so a reader must take a missing one as empty or false.
  PutOmitEmpty(j, "remoteType", s.remote_type);
  PutOmitEmpty(j, "remoteURL", s.remote_url);
  PutOmitEmpty(j, "errorKind", s.error_kind);
  PutOmitEmpty(j, "errorDetail", s.error_detail);
  PutOmitEmpty(j, "failedVault", s.failed_vault);
  // Left out when false, as most states have neither.
  if (s.offline) j["offline"] = true;
  if (s.offline_copy) j["offlineCopy"] = true;
  return j;
}

Json ToJson(const RecentVaultView& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["isRemote"] = v.is_remote;
  j["server"] = v.server;
  j["location"] = v.location;
  j["lastFile"] = v.last_file;
  j["current"] = v.current;
  return j;
}

Json ToJson(const std::vector<RecentVaultView>& list) {
  // Starting from an array makes an empty list come out as [] and not null.
  Json j = Json::array();
  for (const auto& v : list) j.push_back(ToJson(v));
  return j;
}

// The qualifier matters: a plain ToJson(w) would find this same function as well.
Json ToJson(const portable::WebDAVConfig& w) { return portable::ToJson(w); }

Json ToJson(const SaveResult& r) {
  Json j = Json::object();
  j["fingerprint"] = r.fingerprint;
  j["conflict"] = r.conflict;
  j["state"] = r.state;
  j["error"] = r.error;
  return j;
}

Json ToJson(const ImportPackageResult& r) {
  Json j = Json::object();
  j["package"] = vault::ToJson(r.package);
  j["data"] = r.data;
  return j;
}

Json ToJson(const WebDAVDirEntry& e) {
  Json j = Json::object();
  j["name"] = e.name;
  j["path"] = e.path;
  j["isDir"] = e.is_dir;
  j["isVault"] = e.is_vault;
  j["size"] = e.size;
  Time whole = e.mod_time;  // the page gets whole seconds
  // Cuts the fraction off without rounding, so 14:03:05.750 goes out as 14:03:05. Done on a copy,
  // as e is const.
  whole.nanos = 0;
  j["modTime"] = FormatRFC3339(whole);
  return j;
}

Json ToJson(const WebDAVDirListResult& r) {
  Json entries = Json::array();
  for (const auto& e : r.entries) entries.push_back(ToJson(e));
  Json j = Json::object();
  j["currentPath"] = r.current_path;
  j["parentPath"] = r.parent_path;
  j["isVault"] = r.is_vault;
  j["entries"] = std::move(entries);
  return j;
}

Json ToJson(const portable::App& loc) {
  Json j = Json::object();
  // These keys begin with a capital, unlike the others written here.
  j["DataDir"] = loc.data_dir;
  j["ExeDir"] = loc.exe_dir;
  return j;
}

}  // namespace vellumix::app
