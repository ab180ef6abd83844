// The records App answers the page with, and their JSON forms.
#pragma once

#include <string>

#include "base/json.h"
#include "portable/locations.h"
#include "vault/records.h"

namespace vellumix::app {

// What is open, for the page.
struct State {
  std::string version;
  std::string vault;
  bool portable = false;
  std::string last_file;
  std::string error;
  bool is_remote = false;
  std::string remote_type;  // left out when empty
  std::string remote_url;   // left out when empty
};

// The outcome of Save and ForceSave.
struct SaveResult {
  std::string fingerprint;
  std::string conflict;
  std::string state;  // "saved", "stale" or "failed"
  std::string error;
};

struct ImportPackageResult {
  vault::LibraryPackage package;
  std::string data;
};

Json ToJson(const State& s);
Json ToJson(const SaveResult& r);
Json ToJson(const ImportPackageResult& r);
// The locations under their field names.
Json ToJson(const portable::App& loc);

}  // namespace vellumix::app
