// Before the main window closes the page is asked to save its pending work;
// the window stays open when that does not succeed, unless the session is
// being stopped.
#include <atomic>
#include <chrono>

#include "app/app.h"
#include "app/errors.h"
#include "base/format.h"
#include "base/log.h"
#include "base/page_hooks.h"

namespace vellumix::app {
namespace {

constexpr auto kFlushDeadline = std::chrono::seconds(30);

// A page without the hook answers true and so does not hold the window open. With the hook, only a
// strict true counts as saved; undefined or a truthy object gives false.
std::string FlushScript() {
  return Sprintf(
    "return (async () => {\n"
    "  if (typeof window.%s !== 'function') return true;\n"
    "  return (await window.%s()) === true;\n"
    "})()",
    kPageHookFlush, kPageHookFlush);
}

// Shared by the close listener and the task it starts, so the flags outlive whichever of the two
// ends first.
struct GuardFlags {
  std::atomic<bool> close_allowed{false};
  std::atomic<bool> flush_running{false};
};

}  // namespace

Status App::Flush() {
  auto win = window();
  if (!win || win->Destroyed()) return Ok();
  auto answer = win->CallFunction(FlushScript(), kFlushDeadline);
  if (!answer) return Fail(Errorf("the page did not answer the save request: %w", answer.error()));
  if (*answer != "true") return Fail(ErrDrawingNotSaved);
  return Ok();
}

void App::AttachCloseGuard(std::shared_ptr<Window> win) {
  auto flags = std::make_shared<GuardFlags>();
  // Held weakly, since a strong pointer inside the window's own listener would keep the window
  // alive.
  std::weak_ptr<Window> weak = win;
  win->SetCloseListener([this, flags, weak]() -> bool {
    if (flags->close_allowed.load() || stopping_.load()) return true;
    // exchange returns the previous value, so a second close request during a running save is
    // refused without starting another.
    if (flags->flush_running.exchange(true)) return false;
    LogLine("closing: saving before exit");
    tasks_.Go([this, flags, weak] {
      auto st = Flush();
      auto win = weak.lock();
      if (!st) {
        Logf("not closing: %v", st.error());
        reportCloseFailure(win, st.error());
        // Cleared after a failure so that the next close request tries the save again.
        flags->flush_running.store(false);
        return;
      }
      // Must be set before Close: flush_running is still true here, so a close request that did
      // not find this flag would be refused.
      flags->close_allowed.store(true);
      if (win) win->Close();
      flags->flush_running.store(false);
    });
    return false;
  });
}

Status App::StopSession(std::string_view why) {
  Logf("%s: saving before exit", why);
  Status st = Flush();
  if (!st) Logf("exiting without saving: %v", st.error());
  // Set before Close, so that the listener lets the window go even when the save failed.
  stopping_.store(true);
  if (auto win = window(); win && !win->Destroyed()) win->Close();
  return st;
}

bool App::WindowOpen() {
  auto win = window();
  return win && !win->Destroyed();
}

void App::reportCloseFailure(const std::shared_ptr<Window>& win, const Error& err) {
  if (!win || win->Destroyed()) return;
  std::string message = Is(err, ErrDrawingNotSaved)
                            ? "画作尚未保存成功，保持窗口打开以防改动丢失。"
                            : err.message();
  std::string script = CallPageHookWithText(kPageHookCloseFailed, message);
  if (auto answer = win->CallFunction(script, std::chrono::milliseconds(0)); !answer) {
    Logf("cannot show the close error in the page: %v", answer.error());
  }
}

}  // namespace vellumix::app
