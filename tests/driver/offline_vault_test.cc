// A stored remote vault whose server cannot be reached, opened from this
// computer's copy through the driver, and back online once the server
// answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dav/dav_server.h"
#include "driver/bridge_process.h"
#include "driver/page_notices.h"
#include "support/scenes.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;

std::string Args(std::initializer_list<Json> args) { return Json(args).dump(); }

// The names of the tree's top level.
std::vector<std::string> TopNames(const Json& tree) {
  std::vector<std::string> names;
  for (const auto& c : tree.value("children", Json::array())) names.push_back(c["name"]);
  return names;
}

class OfflineVault : public ::testing::Test {
 protected:
  // A vault made online: A saved once, B read, C never read by this
  // computer (put on the server by another), a folder; the tree read once.
  void SetUp() override {
    BridgeProcess bridge(app_dir_);
    Json made = bridge.Call("App.NewWebDAVVault",
                            Args({{{"endpoint", server_->url()},
                                   {"user", server_->user()},
                                   {"password", server_->password()},
                                   {"path", ""}},
                                  "Team"}));
    ASSERT_TRUE(made.contains("result")) << made.dump();
    ASSERT_EQ(bridge.Call("App.CreateDrawing", R"(["", "A"])")["result"], "A.excalidraw");
    ASSERT_EQ(bridge.Call("App.CreateDrawing", R"(["", "B"])")["result"], "B.excalidraw");
    ASSERT_EQ(bridge.Call("App.CreateFolder", R"(["", "Sub"])")["result"], "Sub");
    server_->PutFile("Team/C.excalidraw", Scene("c"));
    const std::string fp = bridge.Call("App.Read", R"(["A.excalidraw"])")["result"]["fingerprint"];
    ASSERT_EQ(bridge.Call("App.Save", Args({"A.excalidraw", Scene("a1"), fp}))["result"]["state"], "saved");
    b_ = bridge.Call("App.Read", R"(["B.excalidraw"])")["result"]["data"];
    tree_ = bridge.Call("App.Tree")["result"];
    ASSERT_EQ(bridge.Finish(), 0);
  }

  std::unique_ptr<DavServer> server_ = StartRclone();
  TempDir dir_;
  std::string app_dir_ = dir_ / "Stick/Vellumix";
  Json tree_;
  std::string b_;
};

TEST_F(OfflineVault, WorksFromThisComputersCopyAndUploadsWhenTheServerIsBack) {
  server_->Stop();
  BridgeProcess bridge(app_dir_);
  // Today's answer first: no vault, the server not reached; and a way on.
  Json state = bridge.Call("App.State")["result"];
  EXPECT_EQ(state["vault"], "");
  EXPECT_EQ(state["errorKind"], "network");
  EXPECT_EQ(state.value("offlineCopy", false), true);

  state = bridge.Call("App.OpenStoredWebDAVVaultOffline")["result"];
  EXPECT_EQ(state["isRemote"], true) << state.dump();
  EXPECT_EQ(state.value("offline", false), true);
  EXPECT_EQ(state["error"], "");
  EXPECT_EQ(bridge.Call("App.Tree")["result"], tree_);
  EXPECT_EQ(bridge.Call("App.CachedTree")["result"], tree_);
  Json sub = bridge.Call("App.List", R"(["Sub"])");
  EXPECT_EQ(sub["result"], Json::array()) << sub.dump();

  // Reads: this computer's copies; a file never read here is out of reach.
  Json a = bridge.Call("App.Read", R"(["A.excalidraw"])")["result"];
  EXPECT_EQ(a["data"], Scene("a1"));
  EXPECT_EQ(bridge.Call("App.Read", R"(["B.excalidraw"])")["result"]["data"], b_);
  EXPECT_EQ(bridge.Call("App.Read", R"(["C.excalidraw"])")["error"], "离线时无法打开：这个文件没有保存在本机");

  // Saves and new files wait on this computer; what needs the server is refused.
  Json saved = bridge.Call("App.Save", Args({"A.excalidraw", Scene("a2"), a["fingerprint"]}))["result"];
  EXPECT_EQ(saved["state"], "failed");
  EXPECT_EQ(saved["error"], "写入群晖失败: 离线时无法进行此操作");
  EXPECT_EQ(bridge.Call("App.Read", R"(["A.excalidraw"])")["result"]["data"], Scene("a2"));
  EXPECT_EQ(bridge.Call("App.CreateDrawing", R"(["Sub", "New"])")["result"], "Sub/New.excalidraw");
  EXPECT_EQ(bridge.Call("App.CreateDrawing", R"(["Sub", "New"])")["error"], "a file with that name already exists");
  EXPECT_EQ(bridge.Call("App.List", R"(["Sub"])")["result"][0]["path"], "Sub/New.excalidraw");
  Json made = bridge.Call("App.Read", R"(["Sub/New.excalidraw"])")["result"];
  EXPECT_EQ(made["fingerprint"], "");
  EXPECT_EQ(bridge.Call("App.Save", Args({"Sub/New.excalidraw", Scene("n1"), ""}))["result"]["state"], "failed");
  for (const auto& [method, args] : std::vector<std::pair<std::string, std::string>>{
           {"App.Rename", R"(["B.excalidraw", "B2"])"},
           {"App.Move", R"(["B.excalidraw", "Sub"])"},
           {"App.Trash", R"(["B.excalidraw"])"},
           {"App.CreateFolder", R"(["", "Other"])"},
           {"App.ListTrash", "[]"},
       }) {
    EXPECT_EQ(bridge.Call(method, args)["error"], "离线时无法进行此操作") << method;
  }
  EXPECT_EQ(TopNames(bridge.Call("App.Tree")["result"]), TopNames(tree_)) << "nothing half-done";

  // Another program changes A on the server meanwhile; the server comes
  // back and the window gains the focus.
  server_->PutFile("Team/A.excalidraw", Scene("elsewhere"));
  server_->Start();
  (void)TakeNotices(bridge);
  bridge.Call("Bridge.Focus", "[false]");
  bridge.Call("Bridge.Focus", "[true]");
  (void)WaitFor([&] { return !bridge.Call("App.State")["result"].value("offline", false); }, 20s);
  EXPECT_FALSE(bridge.Call("App.State")["result"].contains("offline"));
  const std::vector<Json> notices = WaitForNotices(bridge, 5s);
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const Json& n) { return n["tree"] == true; }));

  // The drafts are on the server; its own version of A is kept beside it.
  EXPECT_EQ(server_->ReadFile("Team/A.excalidraw"), Scene("a2"));
  EXPECT_EQ(server_->ReadFile("Team/Sub/New.excalidraw"), Scene("n1"));
  std::vector<std::string> copies;
  const std::vector<std::string> names = fs::ReadDirNames(server_->root() + "/Team").value();
  for (const auto& name : names) {
    if (name.starts_with("A (未提交恢复副本 ")) copies.push_back(name);
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(server_->ReadFile("Team/" + copies[0]), Scene("elsewhere"));
  EXPECT_EQ(server_->ReadFile("Team/B.excalidraw"), b_) << "untouched";
  // The page, still on the versions it had offline, saves its next edits:
  // they follow the drafts that went up, no change elsewhere is seen.
  Json next = bridge.Call("App.Save", Args({"A.excalidraw", Scene("a3"), a["fingerprint"]}))["result"];
  EXPECT_EQ(next["state"], "saved") << next.dump();
  next = bridge.Call("App.Save", Args({"Sub/New.excalidraw", Scene("n2"), ""}))["result"];
  EXPECT_EQ(next["state"], "saved") << next.dump();
  EXPECT_EQ(server_->ReadFile("Team/A.excalidraw"), Scene("a3"));
  // Asked again once a vault is open (a retry got there first): the state.
  Json again = bridge.Call("App.OpenStoredWebDAVVaultOffline");
  EXPECT_EQ(again["result"]["vault"], state["vault"]) << again.dump();
  EXPECT_FALSE(again["result"].contains("offline"));
  // Online again: what was refused works.
  EXPECT_EQ(bridge.Call("App.Rename", R"(["B.excalidraw", "B2.excalidraw"])")["result"], "B2.excalidraw");
  EXPECT_EQ(bridge.Finish(), 0);
}

TEST_F(OfflineVault, NoCopyWithoutAKeptTree) {
  server_->Stop();
  // The same vault on another computer: a cache folder without its tree.
  const std::string cache = app_dir_ + "/userdata/cache/webdav";
  const std::vector<std::string> keys = fs::ReadDirNames(cache).value();
  for (const auto& key : keys) ASSERT_TRUE(fs::Remove(cache + "/" + key + "/tree.json"));
  BridgeProcess bridge(app_dir_);
  EXPECT_FALSE(bridge.Call("App.State")["result"].contains("offlineCopy"));
  EXPECT_EQ(bridge.Call("App.OpenStoredWebDAVVaultOffline")["error"], "这台电脑上没有这个资料库的本机副本");
  EXPECT_EQ(bridge.Call("App.HasVault")["result"], false);
  EXPECT_EQ(bridge.Finish(), 0);
}

}  // namespace
}  // namespace vellumix::testing
