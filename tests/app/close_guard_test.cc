/*
 * Tests that closing a window first asks its page to save, and that the answer decides whether the
 * window goes. ScriptedPage plays the page: it records the scripts run in it and can hold back the
 * flush answer, so a test can act while a flush is under way. Guarded wires such a page to a
 * headless window and attaches the close guard to a newly started App. The tests then call Close,
 * Flush or StopSession and check the recorded scripts, the captured log and whether the window was
 * destroyed.
 */
#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/app_fixture.h"
#include "support/wait.h"
#include "app/errors.h"
#include "support/log_capture.h"

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;

// A page that answers the flush script with a scripted value and records
// every script it is given.
class ScriptedPage {
 public:
  explicit ScriptedPage(Result<std::string> flush_answer) : answer_(std::move(flush_answer)) {}

  Result<std::string> Run(const std::string& body, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mu_);
    // Recorded before any wait, so WaitFor can see a flush that is still held.
    scripts_.push_back({body, deadline});
    changed_.notify_all();
    // Other scripts, the failure notice among them, are answered at once even while the flush is
    // held.
    if (body.find("__vellumixFlush") == std::string::npos) return std::string("null");
    changed_.wait(lock, [&] { return !held_; });
    return answer_;
  }
  void Hold() { std::lock_guard lock(mu_); held_ = true; }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until n scripts have been run.
  std::vector<std::pair<std::string, std::chrono::milliseconds>> WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    // A timeout is not reported: the caller gets whatever was recorded and its size check fails,
    // so a missing script cannot hang the test. More than n scripts may come back too.
    changed_.wait_for(lock, 5s, [&] { return scripts_.size() >= n; });
    return scripts_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  Result<std::string> answer_;
  bool held_ = false;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> scripts_;
};

class CloseGuardTest : public AppTest {
 protected:
  std::shared_ptr<app::HeadlessWindow> Guarded(ScriptedPage& page) {
    auto win = std::make_shared<app::HeadlessWindow>(shell_, app::WindowSettings{});
    // The callback holds page by reference, so page has to outlive any flush that may still call
    // it.
    win->SetPage([&page](const std::string& body, std::chrono::milliseconds d) { return page.Run(body, d); });
    Start().SetWindow(win);
    app_->AttachCloseGuard(win);
    return win;
  }
  static bool WaitDestroyed(const app::HeadlessWindow& win) {
    return WaitFor([&] { return win.Destroyed(); }, 5s, 10ms);
  }
};

// Compared word for word with the script the App runs. A page without the hook counts as saved,
// and a hook's answer counts only when it is exactly true.
constexpr const char* kFlushScript =
    "return (async () => {\n"
    "  if (typeof window.__vellumixFlush !== 'function') return true;\n"
    "  return (await window.__vellumixFlush()) === true;\n"
    "})()";

TEST_F(CloseGuardTest, PageSavedClosesTheWindow) {
  ScriptedPage page(std::string("true"));
  auto win = Guarded(page);
  LogCapture log;
  win->Close();
  ASSERT_TRUE(WaitDestroyed(*win));
  auto scripts = page.WaitFor(1);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].first, kFlushScript);
  EXPECT_EQ(scripts[0].second, 30s);
  EXPECT_TRUE(log.Has("closing: saving before exit"));
  EXPECT_FALSE(log.Has("not closing"));
}

// The answer is JSON text, so the string "true" and the number 1 fail like false. The last error
// case also checks that quotes and line breaks are escaped inside the failure script.
TEST_F(CloseGuardTest, AnyAnswerButTrueKeepsTheWindowOpen) {
  const char* kNotSaved =
      "window.__vellumixCloseFailed && window.__vellumixCloseFailed(\"画作尚未保存成功，保持窗口打开以防改动丢失。\")";
  struct Case {
    Result<std::string> answer;
    std::string log;
    std::string failure_script;
  } cases[] = {
      {std::string("false"), "not closing: the drawing could not be saved", kNotSaved},
      {std::string("\"true\""), "not closing: the drawing could not be saved", kNotSaved},
      {std::string("1"), "not closing: the drawing could not be saved", kNotSaved},
      {Fail(Error("deadline exceeded")),
       "not closing: the page did not answer the save request: deadline exceeded",
       "window.__vellumixCloseFailed && window.__vellumixCloseFailed(\"the page did not answer the "
       "save request: deadline exceeded\")"},
      {Fail(Error("Error: bad \"x\"\nline")), "not closing: the page did not answer the save request",
       "window.__vellumixCloseFailed && window.__vellumixCloseFailed(\"the page did not answer the "
       "save request: Error: bad \\\"x\\\"\\nline\")"},
  };
  for (const auto& c : cases) {
    ScriptedPage page(c.answer);
    auto win = Guarded(page);
    LogCapture log;
    win->Close();
    auto scripts = page.WaitFor(2);
    ASSERT_EQ(scripts.size(), 2u) << c.log;
    EXPECT_EQ(scripts[1].first, c.failure_script);
    EXPECT_EQ(scripts[1].second, 0ms) << "the failure script has no deadline";
    shell_->Drain();
    EXPECT_FALSE(win->Destroyed());
    EXPECT_TRUE(log.Has(c.log)) << log.Text();
    app_.reset();  // waits for the flush task
  }
}

TEST_F(CloseGuardTest, OneFlushForRequestsThatArriveTogetherAndANewOneAfterAFailure) {
  ScriptedPage page(std::string("false"));
  page.Hold();
  auto win = Guarded(page);
  LogCapture log;
  win->Close();
  win->Close();
  // The first flush has now reached the page and is held there, so the next Close surely arrives
  // during it.
  page.WaitFor(1);
  win->Close();
  shell_->Drain();
  page.Release();
  auto scripts = page.WaitFor(2);  // one flush, then the failure script
  shell_->Drain();
  // Time for a stray second flush to show up before the scripts are counted again.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(page.WaitFor(2).size(), 2u) << "a second close while flushing starts nothing";
  std::string text = log.Text();
  EXPECT_EQ(text.find("closing: saving before exit"), text.rfind("closing: saving before exit"));

  win->Close();  // after the failure, a new request flushes again
  // Two scripts from the first round, then a second flush and its failure script.
  EXPECT_EQ(page.WaitFor(4).size(), 4u);
  EXPECT_FALSE(win->Destroyed());
}

TEST_F(CloseGuardTest, FlushWithoutALiveWindowEvaluatesNothing) {
  ScriptedPage page(std::string("false"));
  app::App& app = Start();
  EXPECT_TRUE(app.Flush()) << "no window yet";
  auto win = std::make_shared<app::HeadlessWindow>(shell_, app::WindowSettings{});
  win->SetPage([&page](const std::string& body, std::chrono::milliseconds d) { return page.Run(body, d); });
  app.SetWindow(win);
  // Flush asks the page even with no guard attached; this is the one script counted at the end.
  EXPECT_TRUE(Is(app.Flush().error(), app::ErrDrawingNotSaved));
  win->Close();  // no guard: it just closes
  shell_->Drain();
  ASSERT_TRUE(win->Destroyed());
  EXPECT_TRUE(app.Flush());
  EXPECT_EQ(page.WaitFor(1).size(), 1u);
}

// A stop request saves through the same hook and deadline, and the window
// goes whatever the hook answered: the session is ending.
TEST_F(CloseGuardTest, StopSessionSavesThenClosesEvenWhenSavingFails) {
  struct Case {
    Result<std::string> answer;
    bool saved;
  } cases[] = {{std::string("true"), true}, {std::string("false"), false}, {Fail(Error("deadline exceeded")), false}};
  for (const auto& c : cases) {
    ScriptedPage page(c.answer);
    auto win = Guarded(page);
    LogCapture log;
    Status st = app_->StopSession("SIGTERM");
    EXPECT_EQ(static_cast<bool>(st), c.saved);
    ASSERT_TRUE(WaitDestroyed(*win));
    EXPECT_FALSE(app_->WindowOpen());
    // Counted after the window has gone, so a failure script sent on the way would be seen.
    auto scripts = page.WaitFor(1);
    ASSERT_EQ(scripts.size(), 1u) << "no failure shown in a page that is going";
    EXPECT_EQ(scripts[0].first, kFlushScript);
    EXPECT_EQ(scripts[0].second, 30s);
    EXPECT_TRUE(log.Has("SIGTERM: saving before exit"));
    EXPECT_EQ(log.Has("exiting without saving: "), !c.saved) << log.Text();
    app_.reset();
  }
}

}  // namespace
}  // namespace vellumix::testing
