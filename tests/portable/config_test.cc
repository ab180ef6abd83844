/*
 * Checks how config.json is written, read, refused and set aside, and how a vault's place is
 * recorded in a Config. The tests go through a portable::App whose folders lie in a temporary tree
 * laid out like a stick. Save is held against text spelled out in full and Load against
 * hand-written JSON, so a mistake made alike in both cannot cancel itself out. The vault test
 * leaves the file alone: it passes one Config in memory from SetVault to ResolveVault, then
 * resolves it again under another program folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs.h"
#include "portable/locations.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    // The program folder sits one level below Stick, so a vault_rel that begins with ../ still
    // lands inside the temporary tree.
    loc_.exe_dir = dir_ / "Stick/Vellumix";
    loc_.data_dir = dir_ / "Stick/Vellumix/userdata";
    (void)fs::MkdirAll(loc_.data_dir, 0755);
  }
  void Write(std::string_view text) { dir_.Write("Stick/Vellumix/userdata/config.json", text); }
  std::string Read() { return dir_.Read("Stick/Vellumix/userdata/config.json"); }

  TempDir dir_;
  portable::App loc_;
};

TEST_F(ConfigTest, FileFormat) {
  portable::Config c{.schema_version = 7, .vault_rel = "../Vaults/<Notes> & co", .last_file = "a\u2028.excalidraw"};
  ASSERT_TRUE(loc_.Save(c));
  EXPECT_EQ(Read(),
            "{\n  \"schemaVersion\": 1,\n  \"vaultRel\": \"../Vaults/\\u003cNotes\\u003e \\u0026 co\",\n"
            "  \"lastFile\": \"a\\u2028.excalidraw\"\n}");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "Stick/Vellumix/userdata/config.json").c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, which can hold a
  // WebDAV password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::ReadDirNames(loc_.data_dir).value(), std::vector<std::string>{"config.json"})
      << "no config-*.json left behind";

  portable::Config remote;
  // Inside the webdav object an empty password is still written, unlike the empty top-level
  // fields.
  loc_.SetWebDAVVault(remote, {.endpoint = "https://nas:5006", .user = "me", .path = "/v", .insecure_skip_verify = true});
  ASSERT_TRUE(loc_.Save(remote));
  EXPECT_EQ(Read(),
            "{\n  \"schemaVersion\": 1,\n  \"remoteType\": \"webdav\",\n  \"webdav\": {\n"
            "    \"endpoint\": \"https://nas:5006\",\n    \"user\": \"me\",\n    \"password\": \"\",\n"
            "    \"path\": \"/v\",\n    \"insecureSkipVerify\": true\n  }\n}");
}

TEST_F(ConfigTest, LenientReading) {
  // Keys match in any letter case and a later duplicate wins, so VaultRel "a" followed by vaultrel
  // "b" gives "b". An unknown key is skipped together with its nested value, and null leaves the
  // field as it was.
  struct Case {
    const char* text;
    portable::Config want;
  } cases[] = {
      {"{}", {}},
      {R"({"SCHEMAVERSION":1,"VaultRel":"a","vaultrel":"b","unknown":[1,{}]})", {.schema_version = 1, .vault_rel = "b"}},
      {R"({"lastFile":"x","lastFile":"y","vaultAbs":null})", {.last_file = "y"}},
      {R"({"webdav":{"ENDPOINT":"e","insecureskipverify":true}})",
       {.webdav = portable::WebDAVConfig{.endpoint = "e", .insecure_skip_verify = true}}},
  };
  for (const auto& c : cases) {
    Write(c.text);
    auto got = loc_.Load();
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST_F(ConfigTest, LoadFailures) {
  // A missing file counts as a first start, not as an error: Load returns a Config with schema
  // version 1 and creates nothing on disk.
  auto missing = loc_.Load();
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, portable::Config{.schema_version = 1});
  EXPECT_FALSE(dir_.Exists("Stick/Vellumix/userdata/config.json"));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"schemaVersion":2})", "config.json was written by a newer Vellumix (schema 2)"},
      {R"({"vaultRel":5})", "config.json is damaged: json: cannot unmarshal number into field \"vaultRel\" of type string"},
      {R"({"schemaVersion":"1"})", "config.json is damaged: json: cannot unmarshal string into field \"schemaVersion\" of type int"},
      {R"({"webdav":{"insecureSkipVerify":"yes"}})", "config.json is damaged: json: cannot unmarshal string into field \"insecureSkipVerify\" of type bool"},
      {R"([1])", "config.json is damaged: json: cannot unmarshal array into value of type Config"},
      {"{", "config.json is damaged: "},
  };
  for (const auto& c : cases) {
    Write(c.text);
    auto got = loc_.Load();
    ASSERT_FALSE(got) << c.text;
    // Only the start is compared, since the last case, a lone brace, leaves the parser's own
    // wording open.
    EXPECT_TRUE(got.error().message().starts_with(c.error)) << got.error().message();
  }
}

TEST_F(ConfigTest, DamagedConfigIsKeptAsideAndLogged) {
  Write(R"({"schemaVersion":2,"vaultRel":"x"})");
  // The error is taken by value because the result of Load is gone after this statement.
  auto err = loc_.Load().error();
  LogCapture log;
  portable::KeepBrokenConfig(loc_, err);
  // The set-aside copy must match the refused text exactly, so nothing the user had is lost when
  // config.json is next saved.
  EXPECT_EQ(dir_.Read("Stick/Vellumix/userdata/config.broken.json"), R"({"schemaVersion":2,"vaultRel":"x"})");
  EXPECT_EQ(Read(), R"({"schemaVersion":2,"vaultRel":"x"})") << "left in place until the next save";
  EXPECT_TRUE(log.Has("config.json could not be read (config.json was written by a newer Vellumix (schema 2)); "
                      "keeping it as " + (dir_ / "Stick/Vellumix/userdata/config.broken.json") +
                      " and asking for the vault"));
}

TEST_F(ConfigTest, VaultLocations) {
  dir_.Write("Stick/Vaults/Notes/.keep", "");
  dir_.Write("Stick/file", "");
  portable::Config c{.last_file = "kept"};
  // The Config starts out as a remote one, to show that choosing a local vault clears remote_type
  // and webdav but keeps last_file.
  c.remote_type = "webdav";
  c.webdav = portable::WebDAVConfig{.endpoint = "e"};
  // True means the relative form was stored: from Stick/Vellumix one step up is Stick, then down
  // to Vaults/Notes, giving ../Vaults/Notes.
  EXPECT_EQ(loc_.SetVault(c, dir_ / "Stick/Vaults/Notes").value(), true);
  EXPECT_EQ(c, (portable::Config{.vault_rel = "../Vaults/Notes", .last_file = "kept"}));
  EXPECT_EQ(loc_.ResolveVault(c).value(), dir_ / "Stick/Vaults/Notes");

  // The stick mounted elsewhere: the same record resolves to the new place.
  portable::App moved{.data_dir = "", .exe_dir = dir_ / "Elsewhere/Stick/Vellumix"};
  dir_.Write("Elsewhere/Stick/Vaults/Notes/.keep", "");
  EXPECT_EQ(moved.ResolveVault(c).value(), dir_ / "Elsewhere/Stick/Vaults/Notes");

  // The first case has both forms, and the relative one wins although the absolute path does not
  // exist. A path that leads to a plain file is refused as well as one that leads nowhere.
  struct Case {
    portable::Config c;
    std::string result;
  } cases[] = {
      {{.vault_rel = "../Vaults/Notes", .vault_abs = "/nonexistent"}, dir_ / "Stick/Vaults/Notes"},
      {{.vault_abs = dir_ / "Stick/Vaults/Notes"}, dir_ / "Stick/Vaults/Notes"},
      {{}, "error: no vault configured"},
      {{.vault_rel = "../file"}, "error: vault path " + (dir_ / "Stick/file") + " is not a folder"},
      {{.vault_abs = "/nonexistent/v"}, "error: vault not found at /nonexistent/v: stat /nonexistent/v: no such file or directory"},
  };
  for (const auto& k : cases) {
    auto r = loc_.ResolveVault(k.c);
    EXPECT_EQ(r ? *r : "error: " + r.error().message(), k.result);
  }
  // Callers can tell this error by its identity, without comparing message text.
  EXPECT_TRUE(Is(loc_.ResolveVault({}).error(), portable::ErrNoVaultConfigured));

  // Relative locations also climb out; only a relative executable folder
  // leaves the absolute form.
  portable::App relative{.data_dir = "", .exe_dir = "Vellumix"};
  portable::Config r;
  EXPECT_EQ(relative.SetVault(r, "/srv/Notes").value(), false);
  EXPECT_EQ(r, (portable::Config{.vault_abs = "/srv/Notes"}));
}

}  // namespace
}  // namespace vellumix::testing
