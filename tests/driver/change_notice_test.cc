// The page hears, through its hook, of changes other programs make to the
// files it has open and to the vault's tree; never of this program's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/bridge_process.h"
#include "driver/page_notices.h"
#include "dav/dav_server.h"
#include "base/path.h"
#include "support/scenes.h"
#include "support/temp_dir.h"
#include "vault/fingerprint.h"
#include "vault/names.h"

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;

// The notice, merged: every file told, and whether the tree changed.
struct Merged {
  Json files = Json::array();
  bool tree = false;
};
Merged Merge(const std::vector<Json>& notices) {
  Merged m;
  for (const auto& n : notices) {
    for (const auto& f : n["files"]) m.files.push_back(f);
    m.tree = m.tree || n["tree"].get<bool>();
  }
  return m;
}

Json Changed(const std::string& path, const std::string& content) {
  return {{"path", path}, {"fingerprint", vault::fingerprint(content)}, {"removed", false}};
}
Json Removed(const std::string& path) { return {{"path", path}, {"fingerprint", ""}, {"removed", true}}; }

void WriteInPlace(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// As most programs save: a temporary file renamed over the old one.
void Replace(const std::string& path, const std::string& data) {
  WriteInPlace(path + ".part", data);
  ASSERT_EQ(rename((path + ".part").c_str(), path.c_str()), 0);
}

TEST(ChangeNotices, LocalChangesReachThePageWithinTwoSecondsAndOwnSavesDoNot) {
  TempDir dir;
  BridgeProcess bridge(dir / "App");
  ASSERT_TRUE(bridge.Call("App.NewVault", R"(["", "Notes"])").contains("result"));
  const std::string root = dir / "App/Notes";
  ASSERT_TRUE(bridge.Call("App.CreateFolder", R"(["", "docs"])").contains("result"));
  for (const char* rel : {"a.excalidraw", "docs/b.excalidraw", "docs/quiet.excalidraw"}) {
    ASSERT_TRUE(bridge.Call("App.ImportDrawing", Json::array({vault::parentRel(rel), path::Base(rel), Scene("x")}).dump())
                    .contains("result"));
  }
  std::string fp = bridge.Call("App.Read", R"(["a.excalidraw"])")["result"]["fingerprint"];
  ASSERT_TRUE(bridge.Call("App.Read", R"(["docs/b.excalidraw"])").contains("result"));
  ASSERT_EQ(bridge.Call("App.WatchFiles", R"([["a.excalidraw", "docs/b.excalidraw"]])")["result"], nullptr);
  // What the set-up itself caused is over once the vault was quiet a while.
  std::this_thread::sleep_for(1500ms);
  TakeNotices(bridge);

  // This program's own saves, and files nobody has open written in place,
  // are nothing to tell.
  for (int i = 0; i < 3; ++i) {
    Json saved = bridge.Call("App.Save", Json::array({"a.excalidraw", Scene("mine" + std::to_string(i)), fp}).dump());
    ASSERT_EQ(saved["result"]["state"], "saved") << saved.dump();
    fp = saved["result"]["fingerprint"];
  }
  WriteInPlace(root + "/docs/quiet.excalidraw", Scene("quiet"));
  EXPECT_EQ(WaitForNotices(bridge, 1500ms), std::vector<Json>{});

  struct Case {
    const char* what;
    std::function<void()> change;
    Json files;
    bool tree;
  } cases[] = {
      {"open file replaced", [&] { Replace(root + "/a.excalidraw", Scene("theirs")); },
       Json::array({Changed("a.excalidraw", Scene("theirs"))}), true},
      {"open file written in place", [&] { WriteInPlace(root + "/docs/b.excalidraw", Scene("in place")); },
       Json::array({Changed("docs/b.excalidraw", Scene("in place"))}), false},
      {"open file removed", [&] { ASSERT_EQ(unlink((root + "/a.excalidraw").c_str()), 0); },
       Json::array({Removed("a.excalidraw")}), true},
      {"a drawing appears", [&] { WriteInPlace(root + "/docs/new.excalidraw", Scene("new")); }, Json::array(), true},
      {"a folder appears", [&] { ASSERT_EQ(mkdir((root + "/later").c_str(), 0755), 0); }, Json::array(), true},
      {"a drawing appears in that folder", [&] { WriteInPlace(root + "/later/c.excalidraw", Scene("c")); },
       Json::array(), true},
      {"the open file's folder renamed away", [&] { ASSERT_EQ(rename((root + "/docs").c_str(), (root + "/moved").c_str()), 0); },
       Json::array({Removed("docs/b.excalidraw")}), true},
  };
  for (const auto& c : cases) {
    c.change();
    Merged got = Merge(WaitForNotices(bridge, 2s));
    EXPECT_EQ(got.files, c.files) << c.what;
    EXPECT_EQ(got.tree, c.tree) << c.what;
    // A save of several steps is told once.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Merge(TakeNotices(bridge)).files, Json::array()) << c.what;
  }
  EXPECT_EQ(bridge.Finish(), 0);
}

// A remote vault is asked when the window gains the focus: a changed entity
// tag of an open file, and items that appeared since the page's tree, are
// told; this program's own uploads are not.
TEST(ChangeNotices, RemoteChangesAreSeenWhenTheWindowGainsTheFocus) {
  auto server = StartRclone();
  TempDir dir;
  BridgeProcess bridge(dir / "App");
  Json settings = {{"endpoint", server->url()}, {"user", server->user()}, {"password", server->password()},
                   {"path", "/"}};
  ASSERT_TRUE(bridge.Call("App.NewWebDAVVault", Json::array({settings, "Team"}).dump()).contains("result"));
  ASSERT_TRUE(bridge.Call("App.ImportDrawing", Json::array({"", "a.excalidraw", Scene("x")}).dump()).contains("result"));
  std::string fp = bridge.Call("App.Read", R"(["a.excalidraw"])")["result"]["fingerprint"];
  ASSERT_EQ(bridge.Call("App.WatchFiles", R"([["a.excalidraw"]])")["result"], nullptr);
  // The tree the page shows is what later trees are compared with.
  ASSERT_TRUE(bridge.Call("App.Tree").contains("result"));
  auto refocus = [&] {
    ASSERT_TRUE(bridge.Call("Bridge.Focus", "[false]").contains("result"));
    ASSERT_TRUE(bridge.Call("Bridge.Focus", "[true]").contains("result"));
  };
  refocus();
  EXPECT_EQ(WaitForNotices(bridge, 1500ms), std::vector<Json>{}) << "nothing changed";

  Json saved = bridge.Call("App.Save", Json::array({"a.excalidraw", Scene("mine"), fp}).dump());
  ASSERT_EQ(saved["result"]["state"], "saved") << saved.dump();
  refocus();
  EXPECT_EQ(Merge(WaitForNotices(bridge, 1500ms)).files, Json::array()) << "own upload";

  // rclone's entity tags follow the file's time and size.
  server->PutFile("Team/a.excalidraw", Scene("theirs, longer"));
  server->PutFile("Team/b.excalidraw", Scene("b"));
  refocus();
  Merged got = Merge(WaitForNotices(bridge, 5s));
  EXPECT_EQ(got.files, Json::array({Changed("a.excalidraw", Scene("theirs, longer"))}));
  EXPECT_TRUE(got.tree);
  // Told once: the page decides what to do with it.
  refocus();
  EXPECT_EQ(Merge(WaitForNotices(bridge, 1500ms)).files, Json::array());
  EXPECT_EQ(bridge.Finish(), 0);
}

}  // namespace
}  // namespace vellumix::testing
