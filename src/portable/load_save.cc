/*
 * Reads and writes config.json while keeping the remote password out of it. Load fills an empty
 * password from the credential store; a password found in the file goes through Save, which hands
 * it to StorePassword before rewriting the file.
 */
#include "base/format.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "portable/locations.h"
#include "portable/password_store.h"

namespace vellumix::portable {

std::string App::ConfigPath() const { return path::Join(data_dir, kConfigFile); }

Result<Config> App::Load() const {
  auto text = fs::ReadFile(ConfigPath());
  if (!text) {
    if (IsNotExist(text.error())) return Config{.schema_version = kSchemaVersion};
    return Fail(text.error());
  }
  auto c = ConfigFromJson(*text);
  if (!c) return Fail(Errorf("config.json is damaged: %w", c.error()));
  // Only a higher number is refused: a file that states no schema reads as 0 and passes, schema 2
  // fails.
  if (c->schema_version > kSchemaVersion) {
    return Fail(Errorf("config.json was written by a newer Vellumix (schema %d)", c->schema_version));
  }
  if (!c->webdav) return c;
  if (c->webdav->password.empty()) {
    c->webdav->password = LookupPassword(c->webdav->endpoint, c->webdav->user);
    return c;
  }
  // Files of earlier versions hold the password itself: it moves to the
  // credential store at once rather than waiting in the clear for the next
  // save.
  if (auto st = Save(*c); !st) {
    Logf("cannot move the WebDAV password out of config.json: %v", st.error());
  }
  // The record still holds its password, because Save worked on its own copy.
  return c;
}

Status App::Save(Config c) const {
  c.schema_version = kSchemaVersion;
  // An empty password is not stored, so saving a record loaded while the store was unreachable
  // leaves the stored password alone.
  if (c.webdav && !c.webdav->password.empty()) {
    StorePassword(c.webdav->endpoint, c.webdav->user, c.webdav->password);
  }
  // A record that cannot be rendered returns here, before the old config.json is touched.
  auto text = ToFileJson(ConfigToJson(c));
  if (!text) return Fail(text.error());
  RemoveLeftovers();
  return fs::WriteAtomic(ConfigPath(), *text, kConfigTempPrefix, kConfigTempSuffix, 0600, replace);
}

void App::RemoveLeftovers() const {
  constexpr int64_t kDay = 24 * 60 * 60;
  (void)fs::RemoveStaleTemps(data_dir, kConfigTempPrefix, kConfigTempSuffix, kDay);
  (void)fs::RemoveStaleTemps(data_dir, kTempPrefix, kTempSuffix, kDay);
}

}  // namespace vellumix::portable
