// The configuration record kept in config.json, and its file form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vellumix::portable {

// Settings of a remote vault; also the argument record of the remote setup
// operations.
struct WebDAVConfig {
  std::string endpoint;
  std::string user;
  std::string password;  // kept in the credential store, written as ""
  std::string path;
  bool insecure_skip_verify = false;

  bool operator==(const WebDAVConfig&) const = default;
};

struct Config {
  int64_t schema_version = 0;
  std::string vault_rel;  // relative to the executable folder
  std::string vault_abs;
  std::string last_file;  // vault-relative
  std::string remote_type;  // "webdav" or empty
  std::optional<WebDAVConfig> webdav;

  bool operator==(const Config&) const = default;
};

inline constexpr int64_t kSchemaVersion = 1;
inline constexpr std::string_view kRemoteTypeWebDAV = "webdav";

extern const Error ErrNoVaultConfigured;  // "no vault configured"

// The file form's members in field order, members empty by rule left out.
// The password is written as "" whatever the record holds.
Json ConfigToJson(const Config& c);

// The same without the schema version: where a vault is and its last file.
Json PlaceToJson(const Config& c);

// Lenient reading: member names match without regard to letter case, unknown
// members are ignored, a later duplicate wins, null leaves a field empty; a
// value of the wrong JSON type fails.
Result<Config> ConfigFromJson(std::string_view text);
// The same reading of a parsed value.
Result<Config> ConfigFromValue(const Json& doc);

// The page's form of the remote settings: exact member names.
Json ToJson(const WebDAVConfig& w);

}  // namespace vellumix::portable
