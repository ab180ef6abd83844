// Setting up a remote vault through the driver, against a real WebDAV server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/bridge_process.h"
#include "dav/dav_server.h"
#include "support/temp_dir.h"
#include "vault/fingerprint.h"

namespace vellumix::testing {
namespace {

// An empty password stands for the server's real one, so a caller that needs a blank password has
// to overwrite the field afterwards, as the test of the refused stored login does. An empty path
// is passed on as it is.
Json Settings(const DavServer& s, std::string path, std::string password = "") {
  return {{"endpoint", s.url()},
          {"user", s.user()},
          {"password", password.empty() ? s.password() : password},
          {"path", std::move(path)}};
}

// Turns the braces into the text of a JSON array with one element per argument. A single settings
// object is therefore sent as [{...}], one positional argument, not as a bare object.
std::string Args(std::initializer_list<Json> args) { return Json(args).dump(); }

// A missing error reads as "", so an empty return means the answer carried no error. Failure
// checks must ask for a non-empty text.
std::string ErrorOf(const Json& answer) { return answer.value("error", ""); }

// Keeps the order of the answer, so a caller that compares with a fixed list sorts first.
std::vector<std::string> Names(const Json& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e["name"]);
  return names;
}

// The members are built in this order, and app_dir_ needs dir_ to exist. The bridge is left to the
// tests because one test may start the program several times on the same app_dir_, with the server
// going away and coming back between starts.
class RemoteSetup : public ::testing::Test {
 protected:
  std::unique_ptr<DavServer> server_ = StartRclone();
  TempDir dir_;
  std::string app_dir_ = dir_ / "Stick/Vellumix";
};

TEST_F(RemoteSetup, TestingGivesTheServersAnswerAndChangesNothing) {
  BridgeProcess bridge(app_dir_);
  // The whole answer is compared, so an extra field such as an error beside the null result would
  // fail as well.
  EXPECT_EQ(bridge.Call("App.TestWebDAV", Args({Settings(*server_, "")})), Json({{"id", 0}, {"result", nullptr}}));

  struct Case {
    const char* what;
    Json settings;
    // Only the start of the message is fixed, since its end may vary. An empty start matches
    // whatever text comes, so for those cases the test asks just for some error.
    std::string error_start;
  } cases[] = {
      {"wrong password", Settings(*server_, "", "wrong"), "群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 401)"},
      {"nothing listens", {{"endpoint", "http://127.0.0.1:1"}, {"user", "u"}, {"password", "p"}, {"path", "/"}}, ""},
      {"no endpoint", {{"endpoint", ""}, {"user", "u"}, {"password", "p"}, {"path", "/"}}, ""},
  };
  for (const auto& c : cases) {
    std::string error = ErrorOf(bridge.Call("App.TestWebDAV", Args({c.settings})));
    // Needed beside the next check: an empty error also starts with "", and a call that wrongly
    // succeeded would pass the last two cases.
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.what << ": " << error;
    // The search has force in the first case, whose password is the word "wrong" itself.
    EXPECT_EQ(error.find("wrong"), std::string::npos) << "no password in a message: " << error;
  }
  Json state = bridge.Call("App.State")["result"];
  EXPECT_EQ(state["vault"], "");
  EXPECT_EQ(state["isRemote"], false);
  // Checked after one successful test and three failed ones: neither outcome may write the
  // settings down.
  EXPECT_FALSE(fs::Stat(app_dir_ + "/userdata/config.json"));
  EXPECT_EQ(bridge.Finish(), 0);
}

// A login typed into the address would end up in config.json, the window
// title and the credential store's command line: refused before anything.
TEST_F(RemoteSetup, ALoginInTheAddressIsRefusedBeforeAnythingIsStored) {
  BridgeProcess bridge(app_dir_);
  Json settings = Settings(*server_, "");
  settings["endpoint"] = "http://" + server_->user() + ":" + server_->password() + "@" + server_->url().substr(7);
  const std::pair<const char*, std::string> calls[] = {
      {"App.TestWebDAV", Args({settings})},
      {"App.ListWebDAVDir", Args({settings, "/"})},
      {"App.OpenWebDAVVault", Args({settings})},
      {"App.NewWebDAVVault", Args({settings, "Team"})},
  };
  for (const auto& [method, args] : calls) {
    EXPECT_EQ(ErrorOf(bridge.Call(method, args)), "地址里不能带用户名或密码：请把用户名和密码填在各自的栏里")
        << method;
  }
  EXPECT_EQ(bridge.Call("App.State")["result"]["vault"], "");
  // The program is ended before the disk is looked at, so nothing it writes on its way out can
  // slip past the checks below.
  EXPECT_EQ(bridge.Finish(), 0);
  EXPECT_FALSE(fs::Stat(app_dir_ + "/userdata/config.json"));
  EXPECT_FALSE(fs::Stat(app_dir_ + "/userdata/cache"));
  EXPECT_FALSE(server_->Exists("Team"));
  // A log that was never made counts as empty, which also satisfies the check.
  EXPECT_EQ(fs::ReadFile(app_dir_ + "/userdata/vellumix.log").value_or("").find(server_->password()),
            std::string::npos);
}

TEST_F(RemoteSetup, BrowsingHidesNASAndMetadataFoldersAndTellsVaultsApart) {
  server_->PutFile("Shared/@eaDir/thumb", "x");
  server_->PutFile("Shared/.DS_Store", "x");
  server_->PutFile("Shared/.vellumix/vault.json", "{}");
  // The upper-case ending checks that a drawing is recognised whatever the case of its extension,
  // and that its name is listed unchanged.
  server_->PutFile("Shared/Plan.EXCALIDRAW", "{}");
  server_->PutFile("Shared/docs/a.txt", "a");
  server_->PutFile("Plain/docs/a.txt", "a");
  server_->PutFile("Plain/@eaDir/thumb", "x");
  // Putting a file and removing it again leaves its folder behind, which gives the listing below a
  // folder with no entries.
  server_->PutFile("Empty/.keep-out", "");
  server_->Remove("Empty/.keep-out");
  BridgeProcess bridge(app_dir_);

  Json shared = bridge.Call("App.ListWebDAVDir", Args({Settings(*server_, ""), " Shared\\ "}))["result"];
  EXPECT_EQ(shared["currentPath"], "/Shared");
  EXPECT_EQ(shared["parentPath"], "/");
  EXPECT_EQ(shared["isVault"], true);
  auto names = Names(shared["entries"]);
  // The server's order is not relied on. Sorting goes by bytes, so the capital P comes before the
  // small d.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Plan.EXCALIDRAW", "docs"}));
  for (const auto& e : shared["entries"]) {
    EXPECT_EQ(e["isVault"], false);
    EXPECT_EQ(e["path"], "/Shared/" + e["name"].get<std::string>());
    EXPECT_EQ(e["isDir"], e["name"] != "Plan.EXCALIDRAW");
    if (e["name"] == "Plan.EXCALIDRAW") {
      // The two bytes are the "{}" put there above.
      EXPECT_EQ(e["size"], 2);
    }
    // The time must be in UTC and in whole seconds, in the form 2024-01-02T03:04:05Z.
    std::string mod = e["modTime"];
    EXPECT_TRUE(mod.ends_with("Z") && mod.find('.') == std::string::npos) << mod;
  }

  struct Case {
    std::string dir, current, parent;
    bool is_vault;
    // Counts what is left after hiding: the root has Shared, Plain and Empty, so 3; Plain has docs
    // but not @eaDir, so 1; Plain/docs has a.txt, so 1, as files that are no drawings are listed
    // too. The root's parent is "", which tells it from a first-level folder, whose parent is "/".
    size_t entries;
  } cases[] = {
      {"", "/", "", false, 3},
      {" Plain\\docs\\ ", "/Plain/docs", "/Plain", false, 1},
      {"Plain", "/Plain", "/", false, 1},
      {"/Empty/", "/Empty", "/", false, 0},
  };
  for (const auto& c : cases) {
    Json r = bridge.Call("App.ListWebDAVDir", Args({Settings(*server_, ""), c.dir}))["result"];
    EXPECT_EQ(r["currentPath"], c.current) << c.dir;
    EXPECT_EQ(r["parentPath"], c.parent) << c.dir;
    EXPECT_EQ(r["isVault"], c.is_vault) << c.dir;
    EXPECT_EQ(r["entries"].size(), c.entries) << c.dir << ": " << r.dump();
  }
  // A missing folder must be an error, or it would look the same as the empty one above.
  EXPECT_FALSE(ErrorOf(bridge.Call("App.ListWebDAVDir", Args({Settings(*server_, ""), "/Missing"}))).empty());
  EXPECT_EQ(bridge.Finish(), 0);
}

// A vault made on the server is stored with its cleaned path, reopened at
// the next start with the same cache folder, and a save kept on this
// computer while the server was gone reaches the server at a later start.
TEST_F(RemoteSetup, CreatedVaultComesBackAtTheNextStartWithItsPendingDraft) {
  const std::string scene = R"({"type":"excalidraw","elements":[{"id":"kept"}]})";
  {
    BridgeProcess bridge(app_dir_);
    Json made = bridge.Call("App.NewWebDAVVault", Args({Settings(*server_, ""), "  Team"}));
    ASSERT_TRUE(made.contains("result")) << made.dump();
    EXPECT_EQ(made["result"]["isRemote"], true);
    EXPECT_EQ(made["result"]["remoteType"], "webdav");
    EXPECT_EQ(made["result"]["error"], "");
    EXPECT_TRUE(server_->Exists("Team/.vellumix/vault.json"));

    Json config = Json::parse(fs::ReadFile(app_dir_ + "/userdata/config.json").value());
    EXPECT_EQ(config["remoteType"], "webdav");
    // The name was given as "  Team" under an empty path. The cleaned form matters because the
    // cache folder's key is worked out from it.
    EXPECT_EQ(config["webdav"]["path"], "/Team");
    EXPECT_EQ(config["webdav"]["password"], "");
    EXPECT_FALSE(config.contains("vaultRel"));

    // Another folder that is no vault: the open one stays, config.json too.
    EXPECT_FALSE(ErrorOf(bridge.Call("App.OpenWebDAVVault", Args({Settings(*server_, "/Nowhere")}))).empty());
    EXPECT_EQ(bridge.Call("App.State")["result"]["vault"], made["result"]["vault"]);
    // Compared as a whole, so a failed opening may not change even one field of the stored
    // settings.
    EXPECT_EQ(Json::parse(fs::ReadFile(app_dir_ + "/userdata/config.json").value()), config);

    ASSERT_EQ(bridge.Call("App.CreateDrawing", R"(["", "Plan"])")["result"], "Plan.excalidraw");
    std::string fp = bridge.Call("App.Read", R"(["Plan.excalidraw"])")["result"]["fingerprint"];
    // Stopped only after the read, so the save starts from a valid fingerprint and fails for no
    // other reason than the upload.
    server_->Stop();
    Json saved = bridge.Call("App.Save", Args({"Plan.excalidraw", scene, fp}))["result"];
    EXPECT_EQ(saved["state"], "failed");
    EXPECT_TRUE(saved["error"].get<std::string>().starts_with("写入群晖失败: ")) << saved.dump();
    EXPECT_EQ(bridge.Finish(), 0);
  }
  // Repeats how the program names the cache folder: the address, a slash and the path, which
  // brings its own slash, so the hashed text ends in "//Team". The key is the 16 characters after
  // the fingerprint's first seven. If the program's way of building it changed, drafts kept under
  // the old key would no longer be found.
  const std::string key = vault::fingerprint(server_->url() + "/" + "/Team").substr(7, 16);
  const std::string cache = app_dir_ + "/userdata/cache/webdav/" + key;
  ASSERT_TRUE(fs::Stat(cache + "/drafts")) << cache;

  {  // The server still gone: no vault, the reason in State, nothing
     // forgotten; the form can be filled from the stored settings and the
     // password in the credential store, and a retry opens the vault once
     // the server is back.
    BridgeProcess bridge(app_dir_);
    Json state = bridge.Call("App.State")["result"];
    EXPECT_EQ(state["vault"], "");
    EXPECT_EQ(state["error"], "远程资料库连接失败，请检查网络或重新配置连接。");
    EXPECT_EQ(state["errorKind"], "network");
    EXPECT_EQ(bridge.Call("App.HasVault")["result"], false);
    Json recent = bridge.Call("App.RecentVaults")["result"];
    ASSERT_EQ(recent.size(), 1u) << recent.dump();
    EXPECT_EQ(recent[0]["id"], state["failedVault"]);
    EXPECT_EQ(recent[0]["name"], "Team");
    EXPECT_EQ(recent[0]["lastFile"], "Plan.excalidraw");
    // The real password comes back although config.json holds an empty one, so it cannot have been
    // read from that file.
    EXPECT_EQ(bridge.Call("App.RecentVaultSettings", Args({state["failedVault"]}))["result"], Settings(*server_, "/Team"));
    EXPECT_EQ(bridge.Call("App.ReopenStoredVault")["result"]["errorKind"], "network");
    server_->Start();
    Json reopened = bridge.Call("App.ReopenStoredVault")["result"];
    EXPECT_EQ(reopened["isRemote"], true) << reopened.dump();
    EXPECT_EQ(reopened["lastFile"], "Plan.excalidraw");
    // After a success the field is absent, not empty, so a page may test for its presence.
    EXPECT_FALSE(reopened.contains("errorKind"));
    EXPECT_EQ(bridge.Finish(), 0);
    server_->Stop();
  }
  // Lines of the start before the log file opens go to standard error.
  std::string log = fs::ReadFile(app_dir_ + "/stderr.txt").value();
  EXPECT_NE(log.find("cannot connect to stored WebDAV vault (/Team): "), std::string::npos) << log;

  server_->Start();
  BridgeProcess bridge(app_dir_);
  Json state = bridge.Call("App.State")["result"];
  EXPECT_EQ(state["isRemote"], true) << state.dump();
  EXPECT_EQ(state["error"], "");
  // Read from the server directly. The App.Read below could be answered from this computer's copy
  // and would not prove the upload.
  EXPECT_EQ(server_->ReadFile("Team/Plan.excalidraw"), scene);
  Json read = bridge.Call("App.Read", R"(["Plan.excalidraw"])");
  EXPECT_EQ(read["result"]["data"], scene) << read.dump();

  // Opening the same folder by a path written differently finds the same cache.
  Json reopened = bridge.Call("App.OpenWebDAVVault", Args({Settings(*server_, "Team/")}));
  ASSERT_TRUE(reopened.contains("result")) << reopened.dump();
  Json config = Json::parse(fs::ReadFile(app_dir_ + "/userdata/config.json").value());
  EXPECT_EQ(config["webdav"]["path"], "/Team");
  // The tree read is kept on this computer, to show first at an opening.
  const Json tree = bridge.Call("App.Tree")["result"];
  EXPECT_EQ(bridge.Call("App.CachedTree")["result"], tree);
  EXPECT_EQ(bridge.Finish(), 0);
  // Exactly one folder: neither the retries nor the path written as "Team/" made a second cache.
  EXPECT_EQ(fs::ReadDirNames(app_dir_ + "/userdata/cache/webdav").value(), std::vector<std::string>{key});
}

// A stored vault whose password is not in the credential store: the state
// says the login was refused, not that the network failed.
TEST_F(RemoteSetup, StoredVaultWithoutItsPasswordSaysTheLoginWasRefused) {
  // The marker file is put on the server by hand, so the folder is a vault without the program
  // ever having been given a password to store.
  server_->PutFile("Team/.vellumix/vault.json", "{}");
  Json settings = Settings(*server_, "/Team");
  // A user name of its own keeps the lookup from finding a password stored for the server's real
  // user.
  settings["user"] = "nobody-stored";
  settings["password"] = "";
  ASSERT_TRUE(fs::MkdirAll(app_dir_ + "/userdata", 0755));
  ASSERT_TRUE(fs::WriteAtomic(app_dir_ + "/userdata/config.json",
                              Json({{"schemaVersion", 1}, {"remoteType", "webdav"}, {"webdav", settings}}).dump()));
  BridgeProcess bridge(app_dir_);
  Json state = bridge.Call("App.State")["result"];
  EXPECT_EQ(state["error"], "远程资料库连接失败，请检查网络或重新配置连接。");
  // The message is the same as for an unreachable server, so errorKind is what tells the two
  // apart.
  EXPECT_EQ(state["errorKind"], "login") << state.dump();
  EXPECT_EQ(bridge.Call("App.RecentVaultSettings", Args({state["failedVault"]}))["result"]["password"], "");
  EXPECT_EQ(bridge.Finish(), 0);
}

// config.json of an earlier version holds the password itself: it connects,
// and the file keeps it no longer than that start.
TEST_F(RemoteSetup, PasswordOfAnOlderConfigConnectsAndLeavesTheFile) {
  server_->PutFile("Old/.vellumix/vault.json", "{}");
  Json old = {{"schemaVersion", 1},
              {"remoteType", "webdav"},
              {"webdav", Settings(*server_, "/Old")}};
  ASSERT_TRUE(fs::MkdirAll(app_dir_ + "/userdata", 0755));
  ASSERT_TRUE(fs::WriteAtomic(app_dir_ + "/userdata/config.json", old.dump()));
  // The first start finds the password in the file. The second finds it already blanked and must
  // still connect, which shows that it was moved elsewhere and not just deleted.
  for (int start = 0; start < 2; ++start) {
    BridgeProcess bridge(app_dir_);
    Json state = bridge.Call("App.State")["result"];
    EXPECT_EQ(state["isRemote"], true) << "start " << start << ": " << state.dump();
    // Read while the program still runs, so the password has to be gone once the start is over,
    // not only at exit.
    Json config = Json::parse(fs::ReadFile(app_dir_ + "/userdata/config.json").value());
    EXPECT_EQ(config["webdav"]["password"], "") << "start " << start;
    EXPECT_EQ(bridge.Finish(), 0);
  }
}

}  // namespace
}  // namespace vellumix::testing
