// The records App answers the page with, and their JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "portable/config.h"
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
  // Why the stored vault did not open, when error is set: "network",
  // "login" (the server refused the login) or "missing"; the failure's
  // own text; and the recent entry of that vault. Each left out when empty.
  std::string error_kind;
  std::string error_detail;
  std::string failed_vault;
  // The open remote vault works from this computer's copy, its server not
  // reached; and, with no vault open, whether the stored remote vault that
  // failed can be opened so. Each left out when false.
  bool offline = false;
  bool offline_copy = false;
};

// One recently opened vault, for the chooser's list.
struct RecentVaultView {
  std::string id;        // what OpenRecentVault and ForgetRecentVault take
  std::string name;      // the vault's folder name
  bool is_remote = false;
  std::string server;    // a remote vault's server address; "" for a local one
  std::string location;  // the whole folder path or server address and folder
  std::string last_file;
  bool current = false;  // the vault open now
};

// The outcome of Save and ForceSave.
struct SaveResult {
  std::string fingerprint;
  std::string conflict;
  std::string state;  // "saved", "stale" or "failed"
  std::string error;
};

// One child of a server folder, for the remote folder browser.
struct WebDAVDirEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  bool is_vault = false;  // never set: only the listed folder is judged
  int64_t size = 0;
  Time mod_time;
};

// A server folder's children, for the remote folder browser.
struct WebDAVDirListResult {
  std::string current_path;
  std::string parent_path;  // "" for the root
  bool is_vault = false;
  std::vector<WebDAVDirEntry> entries;
};

struct ImportPackageResult {
  vault::LibraryPackage package;
  std::string data;
};

Json ToJson(const State& s);
Json ToJson(const RecentVaultView& v);
Json ToJson(const std::vector<RecentVaultView>& list);
// The remote settings, password included (the page fills its form with it).
Json ToJson(const portable::WebDAVConfig& w);
Json ToJson(const SaveResult& r);
Json ToJson(const ImportPackageResult& r);
Json ToJson(const WebDAVDirEntry& e);
Json ToJson(const WebDAVDirListResult& r);
// The locations under their field names.
Json ToJson(const portable::App& loc);

}  // namespace vellumix::app
