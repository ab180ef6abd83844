/*
 * Runs the real bridge program in temporary folders and checks it from outside: the JSON lines it
 * answers, the files and log it leaves, and its exit status. Most steps send one call and read its
 * answer before the next; the concurrency and signal tests send first and read later. Log and
 * configuration are read after the process has ended, when nothing more can be written to them.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "driver/bridge_process.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

// The window answer expected from the bridge; the tests vary the size, the minimum and the
// centring, while the other two flags are always true.
Json WindowState(int w, int h, int min_w, int min_h, bool centred) {
  return {{"width", w},        {"height", h},           {"minWidth", min_w}, {"minHeight", min_h},
          {"resizable", true}, {"maximisable", true}, {"centred", centred}};
}

// Follows one vault through two processes on the same folder. The inner scope ends the first
// before the log is read, and the second must find the vault and the last file from what was left
// on disk.
TEST(Bridge, FirstRunNewVaultDrawingAndTheLastFileAcrossARestart) {
  TempDir dir;
  std::string app_dir = dir / "Stick/Vellumix";
  {
    BridgeProcess bridge(app_dir);
    EXPECT_EQ(bridge.Call("Bridge.Window")["result"], WindowState(720, 470, 680, 420, false));
    Json state = bridge.Call("App.State")["result"];
    EXPECT_EQ(state["vault"], "");
    EXPECT_EQ(state["error"], "");

    // The empty first argument places the vault in the program's own folder, and the blanks around
    // the name are expected to be trimmed: "  Notes " becomes Notes.
    Json opened = bridge.Call("App.NewVault", R"(["", "  Notes "])");
    ASSERT_TRUE(opened.contains("result")) << opened.dump();
    EXPECT_EQ(opened["result"]["vault"], app_dir + "/Notes");
    // Opening a vault changes the window from 720x470 to 1280x860 and asks for centring. The
    // restarted process below starts at the larger size with centring off.
    EXPECT_EQ(bridge.Call("Bridge.Window")["result"], WindowState(1280, 860, 720, 480, true));

    Json created = bridge.Call("App.CreateDrawing", R"(["", "first.excalidraw"])");
    ASSERT_EQ(created["result"], "first.excalidraw") << created.dump();
    Json read = bridge.Call("App.Read", R"(["first.excalidraw"])")["result"];
    std::string fp = read["fingerprint"];
    Json saved = bridge.Call("App.Save", Json::array({"first.excalidraw", R"({"type":"excalidraw","elements":[]})", fp}).dump());
    EXPECT_EQ(saved["result"]["state"], "saved") << saved.dump();
    // Sends the fingerprint from before the first save again. That save changed the file, so the
    // fingerprint no longer fits and the second content must be turned down.
    Json stale = bridge.Call(
        "App.Save", Json::array({"first.excalidraw", R"({"type":"excalidraw","elements":[],"v":2})", fp}).dump());
    EXPECT_EQ(stale["result"]["state"], "stale");
    EXPECT_EQ(stale["result"]["error"], "检测到外部修改，本次未覆盖。");
    EXPECT_EQ(bridge.Call("App.Flush")["result"], nullptr);
    EXPECT_EQ(bridge.Finish(), 0);
  }
  std::string log = fs::ReadFile(app_dir + "/userdata/vellumix.log").value();
  // Compares only the end of the first line, so whatever precedes " starting:" is free. The
  // compiler version comes from this test's own macros, so the test and the bridge have to be
  // built with the same g++.
  EXPECT_TRUE(log.substr(0, log.find('\n')).ends_with(" starting: Vellumix v1.0.10 (linux/amd64, g++ " +
                                                       std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
                                                       "." + std::to_string(__GNUC_PATCHLEVEL__) + ")"))
      << log;
  EXPECT_TRUE(log.ends_with(" exit\n")) << log;

  // The program file is already in the folder, so it is started again without a new copy, next to
  // the data of the first run.
  BridgeProcess again(app_dir);
  EXPECT_EQ(again.Call("Bridge.Window")["result"], WindowState(1280, 860, 720, 480, false));
  Json state = again.Call("App.State")["result"];
  EXPECT_EQ(state["lastFile"], "first.excalidraw");
  EXPECT_EQ(state["portable"], true);
  EXPECT_EQ(again.Finish(), 0);
}

TEST(Bridge, ProtocolAnswersAndDriverMethods) {
  TempDir dir;
  dir.Write("Notes/.keep", "");
  dir.Write("in/a.excalidraw", R"({"type":"excalidraw","elements":[]})");
  BridgeProcess bridge(dir / "App");
  // answer is the start of the expected line, not always all of it: a parser's message and the
  // rest of the vault state are left open. Rows that end in a closing brace fix everything up to
  // there.
  struct Case {
    std::string request;
    std::string answer;
  } cases[] = {
      {"not json", R"({"id":null,"error":"invalid request: )"},
      {R"({"method":"App.State"})", R"({"id":null,"error":"invalid request: )"},
      {R"({"id":"s","method":"App.HasVault"})", R"({"id":"s","result":false})"},
      {R"({"id":1,"method":"App.Nope","args":[]})", R"({"id":1,"error":"unknown method \"App.Nope\""})"},
      {R"({"id":2,"method":"Bridge.Nope"})", R"({"id":2,"error":"unknown method \"Bridge.Nope\""})"},
      {R"({"id":3,"method":"App.List","args":[]})", R"({"id":3,"error":"还没有打开资料库"})"},
      {R"({"id":4,"method":"App.Read","args":[1]})",
       R"({"id":4,"error":"invalid argument 1: json: cannot unmarshal number into value of type string"})"},
      {R"({"id":5,"method":"App.OpenVaultAt","args":[{"a":1,"a":2}]})",
       R"({"id":5,"error":"invalid argument 1: duplicate member \"a\""})"},
      {R"({"id":6,"method":"Bridge.QueueDialog","args":[[")" + dir / "Notes" + R"("]]})", R"({"id":6,"result":null})"},
      {R"({"id":7,"method":"App.ChooseVault"})", R"({"id":7,"result":{"version":"v1.0.10","vault":")" + dir / "Notes"},
      {R"({"id":8,"method":"Bridge.QueueDialog","args":[[")" + dir / "in/a.excalidraw" + R"("]]})", R"({"id":8,"result":null})"},
      {R"({"id":9,"method":"App.ImportDrawingsDialog","args":[""]})", R"({"id":9,"result":["a.excalidraw"]})"},
      {R"({"id":10,"method":"App.ExportLibraryDialog","args":["[]"]})", R"({"id":10,"result":""})"},
      {R"({"id":11,"method":"App.RevealVault"})", R"({"id":11,"result":null})"},
      {R"({"id":12,"method":"Bridge.Revealed"})", R"({"id":12,"result":[")" + dir / "Notes" + R"("]})"},
  };
  // The order of the rows matters. Row 3 needs that no vault is open yet, row 6 queues the folder
  // that row 7 picks, and row 8 queues the file that row 9 imports. Nothing is queued for row 10,
  // which therefore answers with an empty path.
  for (const auto& c : cases) {
    bridge.Send(c.request);
    std::string got = bridge.ReadLine();
    EXPECT_TRUE(got.starts_with(c.answer)) << c.request << "\n gave " << got;
  }
  // The three dialogs come from rows 7, 9 and 10, in that order; the export is listed although it
  // got no path.
  Json dialogs = bridge.Call("Bridge.Dialogs")["result"];
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0], Json::parse(R"({"kind":"openFolder","title":"选择资料库文件夹","button":"选择","start":"","filters":[]})"));
  EXPECT_EQ(dialogs[1]["kind"], "openFiles");
  EXPECT_EQ(dialogs[2], Json::parse(R"j({"kind":"save","title":"导出 Excalidraw 素材包","button":"导出素材包",
      "start":"library.excalidrawlib","filters":[{"name":"Excalidraw 素材包 (*.excalidrawlib)","extensions":["excalidrawlib"]},
      {"name":"JSON 文件 (*.json)","extensions":["json"]}]})j"));
  EXPECT_EQ(bridge.Finish(), 0);
}

// The version a save replaces can be listed, read and restored by the page.
TEST(Bridge, HistoryOfADrawing) {
  TempDir dir;
  BridgeProcess bridge(dir / "App");
  ASSERT_TRUE(bridge.Call("App.NewVault", R"(["", "Notes"])").contains("result"));
  Json created = bridge.Call("App.CreateDrawing", R"(["", "a.excalidraw"])");
  ASSERT_EQ(created["result"], "a.excalidraw") << created.dump();
  // The new file's untouched content is not kept; the first drawn version is.
  const std::string first = R"({"type":"excalidraw","elements":[{"id":"first"}]})";
  const std::string mine = R"({"type":"excalidraw","elements":[{"id":"mine"}]})";
  // The fingerprint is read anew in each round, because the save of the round before has changed
  // it and the old one would give "stale".
  for (const std::string& content : {first, mine}) {
    std::string fp = bridge.Call("App.Read", R"(["a.excalidraw"])")["result"]["fingerprint"];
    ASSERT_EQ(bridge.Call("App.Save", Json::array({"a.excalidraw", content, fp}).dump())["result"]["state"], "saved");
  }

  Json list = bridge.Call("App.ListHistory", R"(["a.excalidraw"])")["result"];
  // Two saves leave one entry, holding what the second save replaced.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  std::string id = list[0]["id"];
  EXPECT_TRUE(list[0]["time"].get<std::string>().ends_with("Z")) << list.dump();
  EXPECT_EQ(bridge.Call("App.ReadHistory", Json::array({"a.excalidraw", id}).dump())["result"]["data"], first);
  Json restored = bridge.Call("App.RestoreHistory", Json::array({"a.excalidraw", id}).dump());
  ASSERT_TRUE(restored.contains("result")) << restored.dump();
  EXPECT_EQ(bridge.Call("App.Read", R"(["a.excalidraw"])")["result"]["data"], first);
  // The version the restore replaced is kept: it now stands for these 5
  // minutes (the restored one is the current content again).
  list = bridge.Call("App.ListHistory", R"(["a.excalidraw"])")["result"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(bridge.Call("App.ReadHistory", Json::array({"a.excalidraw", list[0]["id"]}).dump())["result"]["data"], mine);
  // An id that is a path instead of a listed version is answered as a version that does not exist,
  // even though it names a drawing.
  EXPECT_EQ(bridge.Call("App.ReadHistory", R"(["a.excalidraw", "../../a.excalidraw"])")["error"], "历史版本不存在");
  EXPECT_EQ(bridge.Finish(), 0);
}

// Sends 3 rounds of 8 files with 4 calls each, 96 requests in all, without reading in between.
// Answers are matched by id because their order is not fixed.
TEST(Bridge, ManyCallsAtOnceAllAnswerAndConfigHoldsTheLastWord) {
  TempDir dir;
  dir.Write("App/Notes/.keep", "");
  BridgeProcess bridge(dir / "App");
  ASSERT_TRUE(bridge.Call("App.OpenVaultAt", Json::array({dir / "App/Notes"}).dump()).contains("result"));
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(bridge.Call("App.CreateDrawing", "[\"\", \"f" + std::to_string(i) + ".excalidraw\"]").contains("result"));
  }
  std::set<std::string> ids;
  int n = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      // The files read here were created above, so every read has something to find. Folder names
      // carry round and index, such as d2-7, so no two calls ask for the same folder.
      std::string f = "f" + std::to_string(i) + ".excalidraw";
      for (const auto& [method, args] : std::vector<std::pair<std::string, Json>>{
               {"App.Read", {f}},
               // Its own files: the local vault moves a file aside while it
               // force-saves, and a read at that moment finds none.
               {"App.ForceSave", {"g" + std::to_string(i) + ".excalidraw", R"({"type":"excalidraw","elements":[]})"}},
               {"App.State", Json::array()},
               {"App.CreateFolder", {"", "d" + std::to_string(round) + "-" + std::to_string(i)}},
           }) {
        std::string id = "c" + std::to_string(n++);
        ids.insert(id);
        bridge.Send(Json{{"id", id}, {"method", method}, {"args", args}}.dump());
      }
    }
  }
  std::set<std::string> answered;
  // Reads as many lines as there were requests. If one id were answered twice, another would be
  // missing from these lines and the sets would differ.
  for (size_t k = 0; k < ids.size(); ++k) {
    Json a = Json::parse(bridge.ReadLine());
    EXPECT_TRUE(a.contains("result")) << a.dump();
    answered.insert(a["id"].get<std::string>());
  }
  EXPECT_EQ(answered, ids);
  // Asked after all answers are in. Which file is last is left open; the test needs only that the
  // configuration on disk agrees with the state the bridge last reported.
  std::string last = bridge.Call("App.State")["result"]["lastFile"];
  EXPECT_EQ(bridge.Finish(), 0);
  Json config = Json::parse(fs::ReadFile(dir / "App/userdata/config.json").value());
  EXPECT_EQ(config["lastFile"], last);
}

// A stop signal lets a call that is running finish and answer, then the
// driver ends as it does at the end of its input.
TEST(Bridge, StopSignalsLetRunningCallsFinish) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    // sigabbrev_np gives the name without its prefix, such as TERM, which is why the log check
    // below puts " SIG" in front.
    SCOPED_TRACE(sigabbrev_np(signo));
    TempDir dir;
    dir.Write("App/Notes/.keep", "");
    BridgeProcess bridge(dir / "App");
    ASSERT_TRUE(bridge.Call("App.OpenVaultAt", Json::array({dir / "App/Notes"}).dump()).contains("result"));
    // Large enough that the save is seen under way.
    const std::string content =
        Json{{"type", "excalidraw"}, {"elements", Json::array({std::string(8 << 20, 'x')})}}.dump();
    // The element is a string of 8 << 20 characters, 8388608 in all. The call is sent without
    // waiting for its answer, so that the signal can arrive in between.
    bridge.Send(Json{{"id", "big"}, {"method", "App.ForceSave"}, {"args", {"big.excalidraw", content}}}.dump());
    // Under way once its temporary file or the file itself shows.
    auto started = [&] {
      for (const auto& name : fs::ReadDirNames(dir / "App/Notes").value_or(std::vector<std::string>{})) {
        if (name != ".keep") return true;
      }
      return false;
    };
    // Looks about once a millisecond, up to 30000 times, so it gives up after roughly 30 seconds
    // at the earliest. A folder that cannot be listed counts as not started.
    for (int i = 0; i < 30000 && !started(); ++i) usleep(1000);
    ASSERT_TRUE(started());
    bridge.Signal(signo);
    // Read before Wait, which closes the output pipe and would lose the answer.
    Json answer = Json::parse(bridge.ReadLine());
    EXPECT_EQ(answer["id"], "big");
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    // Wait leaves the input open until the process has ended, so the end of input cannot be what
    // stopped it. A process killed by the signal would give -1 here.
    EXPECT_EQ(bridge.Wait(), 0);
    // The whole content has to be there, which shows that the save was finished and not cut short
    // by the signal.
    EXPECT_EQ(fs::ReadFile(dir / "App/Notes/big.excalidraw").value_or(""), content);
    std::string log = fs::ReadFile(dir / "App/userdata/vellumix.log").value();
    EXPECT_NE(log.find(std::string(" SIG") + sigabbrev_np(signo) + ": saving before exit\n"), std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" exit\n")) << log;
  }
}

}  // namespace
}  // namespace vellumix::testing
