// The vellumix program itself, started as a child process on a private X
// server, with a test page as its frontend.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <thread>

#include "base/fs.h"
#include "base/json.h"
#include "gui/app_process.h"
#include "gui/x_window.h"
#include "gui/xvfb.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;

// A drawing whose extra member carries what the page wants the test to see.
constexpr char kReportFn[] = R"JS(
  const report = (name, value) => App.ImportDrawing('', name,
      JSON.stringify({ type: 'excalidraw', elements: [], report: value }));
)JS";

class VellumixTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the program's web engine threads are not built with ThreadSanitizer";
#endif
  }

  void WritePage(const std::string& script) {
    dir_.Write("app/web/index.html",
               "<!doctype html><meta charset=\"utf-8\"><script>" + std::string(kReportFn) +
                   script + "</script>");
  }

  // A vault the program reopens at start.
  void StoreVault() {
    ASSERT_TRUE(fs::MkdirAll(dir_ / "vault", 0755));
    dir_.Write("app/userdata/config.json",
               Json{{"schemaVersion", 1}, {"vaultAbs", dir_ / "vault"}}.dump());
  }

  // The "report" member of a drawing the page wrote, once it exists.
  Json WaitForReport(const std::string& rel, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (auto text = fs::ReadFile(dir_ / rel)) return Json::parse(*text).at("report");
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << rel << " never appeared; stderr:\n" << app_.Stderr();
    return nullptr;
  }

  TempDir dir_;
  AppProcess app_{VX_PROGRAM, dir_.path()};
};

TEST_F(VellumixTest, FatalStartsEndWithStatusOne) {
  // No frontend beside the program (a page in the working folder does not
  // count): the message names the folder it looked for.
  dir_.Write("web/dist/index.html", "<p>");
  app_.Start(false);
  EXPECT_EQ(app_.Wait(30s), 1);
  EXPECT_NE(app_.Stderr().find(
                " cannot read the frontend: the frontend is missing: " + app_.app_dir() +
                "/web/index.html not found\n"),
            std::string::npos)
      << app_.Stderr();

  // With a frontend but no display, the event loop cannot start.
  WritePage("");
  app_.Start(false);
  EXPECT_EQ(app_.Wait(30s), 1);
  EXPECT_NE(app_.Stderr().find(" cannot open display: \n"), std::string::npos) << app_.Stderr();
}

TEST_F(VellumixTest, WindowIsSmallWithoutAVaultAndLargeWithOne) {
  const struct {
    bool vault;
    int width, height, min_width, min_height;
  } cases[] = {{false, 720, 470, 680, 420}, {true, 1280, 860, 720, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault ? "stored vault" : "no vault");
    if (c.vault) StoreVault();
    WritePage("");
    app_.Start();
    auto win = WaitForWindow("Vellumix", 30s);
    ASSERT_TRUE(win) << app_.Stderr();
    EXPECT_EQ(win->width, c.width);
    EXPECT_EQ(win->height, c.height);
    EXPECT_EQ(win->min_width, c.min_width);
    EXPECT_EQ(win->min_height, c.min_height);
    // A page without a flush hook lets the window close; the program ends.
    RequestClose(win->id);
    EXPECT_EQ(app_.Wait(30s), 0) << app_.Stderr();
    auto log = fs::ReadFile(app_.app_dir() + "/userdata/vellumix.log");
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->ends_with(" exit\n")) << *log;
  }
}

TEST_F(VellumixTest, PageCallsReachTheAppAndTheDisk) {
  WritePage(R"JS(
    (async () => {
      const parent = )JS" + Json(dir_.path()).dump() + R"JS(;
      const bad = await App.NewVault(parent, 'a/b').then(() => 'resolved', (e) => e.message);
      const state = await App.NewVault(parent, 'notes');
      const path = await App.CreateDrawing('', 'first.excalidraw');
      const drawing = await App.Read(path);
      const content = JSON.stringify({ type: 'excalidraw', elements: [{ id: 'x' }] });
      const saved = await App.Save(path, content, drawing.fingerprint);
      const stale = await App.Save(path, content, drawing.fingerprint);
      await report('report.excalidraw', { bad, vault: state.vault, path, saved: saved.state,
                                          stale: stale.state });
    })();
  )JS");
  app_.Start();
  Json got = WaitForReport("notes/report.excalidraw");
  EXPECT_EQ(got.value("bad", ""), "名称 \"a/b\" 含有不能用于文件夹的字符");
  EXPECT_EQ(got.value("vault", ""), dir_ / "notes");
  EXPECT_EQ(got.value("path", ""), "first.excalidraw");
  EXPECT_EQ(got.value("saved", ""), "saved");
  EXPECT_EQ(got.value("stale", ""), "stale");
  EXPECT_EQ(dir_.Read("notes/first.excalidraw"),
            R"({"type":"excalidraw","elements":[{"id":"x"}]})");
}

TEST_F(VellumixTest, ClosingWaitsForTheFlushHook) {
  StoreVault();
  // The hook saves a drawing, then answers; window.refuse decides the answer.
  WritePage(R"JS(
    window.refuse = true;
    let path = null;
    window.__vellumixFlush = async () => {
      path = path || await App.CreateDrawing('', 'flushed.excalidraw');
      const drawing = await App.Read(path);
      const content = JSON.stringify({ type: 'excalidraw', elements: [window.refuse ? 1 : 2] });
      const saved = await App.Save(path, content, drawing.fingerprint);
      if (window.refuse) { window.refuse = false; return false; }
      return saved.state === 'saved';
    };
    window.__vellumixCloseFailed = (text) => report('failed.excalidraw', text);
    report('ready.excalidraw', true);
  )JS");
  app_.Start();
  auto win = WaitForWindow("Vellumix", 30s);
  ASSERT_TRUE(win) << app_.Stderr();
  ASSERT_EQ(WaitForReport("vault/ready.excalidraw"), true);  // the hooks are in place

  // First close: the hook answers false, the window stays, the page is told.
  RequestClose(win->id);
  EXPECT_EQ(WaitForReport("vault/failed.excalidraw"),
            "画作尚未保存成功，保持窗口打开以防改动丢失。");
  EXPECT_TRUE(app_.Running());
  EXPECT_TRUE(FindWindow("Vellumix"));

  // Second close: the hook saves and answers true; the program ends cleanly.
  RequestClose(win->id);
  EXPECT_EQ(app_.Wait(40s), 0) << app_.Stderr();
  EXPECT_EQ(dir_.Read("vault/flushed.excalidraw"), R"({"type":"excalidraw","elements":[2]})");
  auto log = fs::ReadFile(app_.app_dir() + "/userdata/vellumix.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" closing: saving before exit\n"), std::string::npos) << *log;
  EXPECT_NE(log->find(" not closing: the drawing could not be saved\n"), std::string::npos) << *log;
  EXPECT_TRUE(log->ends_with(" exit\n")) << *log;
}

// The page keeps a change in memory that only its flush hook writes, as the
// editor does between autosaves; window.answer is what the hook then says.
constexpr char kPendingChangePage[] = R"JS(
  window.answer = true;
  window.__vellumixFlush = async () => {
    if (window.answer === 'hang') {
      await report('flushing.excalidraw', true);
      return new Promise(() => {});
    }
    const path = await App.CreateDrawing('', 'pending.excalidraw');
    const drawing = await App.Read(path);
    const content = JSON.stringify({ type: 'excalidraw', elements: [{ id: 'late' }] });
    const saved = await App.Save(path, content, drawing.fingerprint);
    return saved.state === 'saved' && window.answer;
  };
  report('ready.excalidraw', true);
)JS";

TEST_F(VellumixTest, StopSignalsSaveThePendingChangeBeforeExit) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signo));
    ASSERT_TRUE(fs::RemoveAll(dir_ / "vault"));
    StoreVault();
    WritePage(kPendingChangePage);
    app_.Start();
    ASSERT_EQ(WaitForReport("vault/ready.excalidraw"), true) << app_.Stderr();
    app_.Signal(signo);
    EXPECT_EQ(app_.Wait(40s), 0) << app_.Stderr();
    EXPECT_EQ(dir_.Read("vault/pending.excalidraw"), R"({"type":"excalidraw","elements":[{"id":"late"}]})");
    auto log = fs::ReadFile(app_.app_dir() + "/userdata/vellumix.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find(std::string(" SIG") + sigabbrev_np(signo) + ": saving before exit\n"),
              std::string::npos)
        << *log;
    EXPECT_TRUE(log->ends_with(" exit\n")) << *log;
  }
}

// The session is ending: a hook that fails does not keep the program, but
// the status and the log say the work was not saved.
TEST_F(VellumixTest, StopSignalExitsWithStatusOneWhenTheHookFails) {
  StoreVault();
  WritePage(std::string(kPendingChangePage) + "window.answer = false;");
  app_.Start();
  ASSERT_EQ(WaitForReport("vault/ready.excalidraw"), true) << app_.Stderr();
  app_.Signal(SIGTERM);
  EXPECT_EQ(app_.Wait(40s), 1) << app_.Stderr();
  auto log = fs::ReadFile(app_.app_dir() + "/userdata/vellumix.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" exiting without saving: the drawing could not be saved\n"), std::string::npos)
      << *log;
  EXPECT_TRUE(log->ends_with(" exit\n")) << *log;
}

// A hook that never answers would hold the program for the whole deadline;
// a second signal ends it at once.
TEST_F(VellumixTest, SecondStopSignalExitsAtOnce) {
  StoreVault();
  WritePage(std::string(kPendingChangePage) + "window.answer = 'hang';");
  app_.Start();
  ASSERT_EQ(WaitForReport("vault/ready.excalidraw"), true) << app_.Stderr();
  app_.Signal(SIGTERM);
  ASSERT_EQ(WaitForReport("vault/flushing.excalidraw"), true) << app_.Stderr();
  EXPECT_TRUE(app_.Running());
  app_.Signal(SIGINT);
  // Well inside the flush deadline of 30 s.
  EXPECT_EQ(app_.Wait(10s), 128 + SIGINT) << app_.Stderr();
}

// With no vault open there is nothing to save: a stop ends the program
// without a word about unsaved work.
TEST_F(VellumixTest, StopSignalWithNoVaultExitsCleanly) {
  WritePage("App.State();");
  app_.Start();
  const std::string log_path = app_.app_dir() + "/userdata/vellumix.log";
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end &&
         fs::ReadFile(log_path).value_or("").find("first page call answered") == std::string::npos) {
    std::this_thread::sleep_for(100ms);
  }
  app_.Signal(SIGTERM);
  EXPECT_EQ(app_.Wait(40s), 0) << app_.Stderr();
  auto log = fs::ReadFile(log_path);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->find("without saving"), std::string::npos) << *log;
  EXPECT_TRUE(log->ends_with(" exit\n")) << *log;
}

}  // namespace
}  // namespace vellumix::testing
