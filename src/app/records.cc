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
  PutOmitEmpty(j, "remoteType", s.remote_type);
  PutOmitEmpty(j, "remoteURL", s.remote_url);
  return j;
}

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

Json ToJson(const portable::App& loc) {
  Json j = Json::object();
  j["DataDir"] = loc.data_dir;
  j["ExeDir"] = loc.exe_dir;
  return j;
}

}  // namespace vellumix::app
