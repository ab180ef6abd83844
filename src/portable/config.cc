/*
 * Converts the config between its struct and JSON. Reading runs each object member through a table
 * of setters keyed by lower-cased name, with a nested table for the WebDAV part; the first value
 * of a wrong type ends the read with an error. Writing goes through PutPlace, which leaves out
 * empty texts and blanks the password, so a config written and read back has lost it.
 */
#include "portable/config.h"

#include <functional>
#include <map>

#include "base/format.h"
#include "base/json_scan.h"
#include "base/unicode.h"

namespace vellumix::portable {

const Error ErrNoVaultConfigured = Error::Named("no vault configured");

namespace {

// Field setters by lower-cased member name; each checks the value's type.
template <typename Rec>
using Setters = std::map<std::string, std::function<Status(Rec&, const Json&)>>;

// Makes a setter for one text field. A null value leaves the field as it was, and member is there
// for the error message.
template <typename Rec>
auto TextField(std::string Rec::*field, std::string member) {
  return [field, member](Rec& r, const Json& v) -> Status {
    if (v.is_null()) return Ok();
    if (!v.is_string()) return Fail(JsonTypeError(JsonKindOf(v), member, "string"));
    r.*field = v.get<std::string>();
    return Ok();
  };
}

// Unknown members are skipped, so a file with extra settings still loads. Members applied before a
// failure stay in rec, which callers here discard on error.
template <typename Rec>
Status ApplyMembers(Rec& rec, const Json& obj, const Setters<Rec>& setters, std::string_view type) {
  if (obj.is_null()) return Ok();
  if (!obj.is_object()) return Fail(JsonTypeError(JsonKindOf(obj), "", type));
  for (const auto& [key, value] : obj.items()) {
    auto it = setters.find(ToLowerEach(key));
    if (it == setters.end()) continue;
    if (auto st = it->second(rec, value); !st) return st;
  }
  return Ok();
}

const Setters<WebDAVConfig>& WebDAVSetters() {
  static const Setters<WebDAVConfig> setters = {
      {"endpoint", TextField(&WebDAVConfig::endpoint, "endpoint")},
      {"user", TextField(&WebDAVConfig::user, "user")},
      {"password", TextField(&WebDAVConfig::password, "password")},
      {"path", TextField(&WebDAVConfig::path, "path")},
      {"insecureskipverify",
       [](WebDAVConfig& w, const Json& v) -> Status {
         if (v.is_null()) return Ok();
         if (!v.is_boolean()) return Fail(JsonTypeError(JsonKindOf(v), "insecureSkipVerify", "bool"));
         w.insecure_skip_verify = v.get<bool>();
         return Ok();
       }},
  };
  return setters;
}

const Setters<Config>& ConfigSetters() {
  static const Setters<Config> setters = {
      {"schemaversion",
       [](Config& c, const Json& v) -> Status {
         if (v.is_null()) return Ok();
         // Only whole numbers pass: 2 is accepted, but 2.0 parses as a floating-point number and
         // is refused.
         if (!v.is_number_integer()) return Fail(JsonTypeError(JsonKindOf(v), "schemaVersion", "int"));
         c.schema_version = v.get<int64_t>();
         return Ok();
       }},
      {"vaultrel", TextField(&Config::vault_rel, "vaultRel")},
      {"vaultabs", TextField(&Config::vault_abs, "vaultAbs")},
      {"lastfile", TextField(&Config::last_file, "lastFile")},
      {"remotetype", TextField(&Config::remote_type, "remoteType")},
      {"webdav",
       [](Config& c, const Json& v) -> Status {
         if (v.is_null()) {
           c.webdav.reset();
           return Ok();
         }
         // Works on a copy so that a bad member leaves c.webdav untouched. Starting from the
         // present value lets two spellings of the key, such as "webdav" and "WebDAV", add up
         // instead of the later one wiping the earlier.
         WebDAVConfig w = c.webdav.value_or(WebDAVConfig{});
         if (auto st = ApplyMembers(w, v, WebDAVSetters(), "WebDAVConfig"); !st) return st;
         c.webdav = std::move(w);
         return Ok();
       }},
  };
  return setters;
}

}  // namespace

// Writes the password as it stands; a caller that must not store it has to clear it first, as
// PutPlace does.
Json ToJson(const WebDAVConfig& w) {
  Json j = Json::object();
  j["endpoint"] = w.endpoint;
  j["user"] = w.user;
  j["password"] = w.password;
  j["path"] = w.path;
  if (w.insecure_skip_verify) j["insecureSkipVerify"] = true;
  return j;
}

namespace {

// Every member but the schema version, the part a recent vault shares.
void PutPlace(Json& j, const Config& c) {
  PutOmitEmpty(j, "vaultRel", c.vault_rel);
  PutOmitEmpty(j, "vaultAbs", c.vault_abs);
  PutOmitEmpty(j, "lastFile", c.last_file);
  PutOmitEmpty(j, "remoteType", c.remote_type);
  if (c.webdav) {
    // Clearing a copy keeps the password in the caller's config. The member is still written, as
    // an empty string.
    WebDAVConfig w = *c.webdav;
    w.password.clear();
    j["webdav"] = ToJson(w);
  }
}

}  // namespace

Json ConfigToJson(const Config& c) {
  Json j = Json::object();
  j["schemaVersion"] = c.schema_version;
  PutPlace(j, c);
  return j;
}

Json PlaceToJson(const Config& c) {
  Json j = Json::object();
  PutPlace(j, c);
  return j;
}

// A document that is just null gives a default Config, while any other non-object is a type error.
Result<Config> ConfigFromValue(const Json& doc) {
  Config c;
  if (auto st = ApplyMembers(c, doc, ConfigSetters(), "Config"); !st) return Fail(st.error());
  return c;
}

Result<Config> ConfigFromJson(std::string_view text) {
  Json doc;
  // Parse errors are thrown, and turned into a Result here so that callers handle them like type
  // errors.
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(Error(e.what()));
  }
  return ConfigFromValue(doc);
}

}  // namespace vellumix::portable
