// A shell without a screen, for tests and the automation driver: dialogs
// answer from a queue, folder reveals and dialogs are recorded, and the
// window records what it is asked to be.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell.h"
#include "base/json.h"

namespace vellumix::app {

class HeadlessShell : public Shell {
 public:
  HeadlessShell();
  ~HeadlessShell() override;

  Result<std::vector<std::string>> ShowDialog(const DialogOptions& options) override;
  Status OpenFolder(const std::string& path) override;
  void RunOnUiThread(std::function<void()> fn) override;

  // The answer of the next dialog: the chosen paths, empty for a cancel.
  // With nothing queued a dialog is cancelled.
  void QueueDialog(std::vector<std::string> paths);
  std::vector<DialogOptions> Dialogs();
  std::vector<std::string> Revealed();
  // Returns once everything posted to the UI thread so far has run.
  void Drain();

 private:
  void Loop();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ui_queue_;        // guarded by mu_
  bool stopping_ = false;                             // guarded by mu_
  std::deque<std::vector<std::string>> answers_;      // guarded by mu_
  std::vector<DialogOptions> dialogs_;                // guarded by mu_
  std::vector<std::string> revealed_;                 // guarded by mu_
  std::thread ui_thread_;
};

// What the headless window was last asked to be.
struct WindowState {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = false;
  bool maximisable = false;
  bool centred = false;
};

// Made with std::make_shared: work it posts to the UI thread keeps it alive.
class HeadlessWindow : public Window, public std::enable_shared_from_this<HeadlessWindow> {
 public:
  // Answers a script run in the page: the JSON result or an error.
  using PageFunction = std::function<Result<std::string>(const std::string& body,
                                                         std::chrono::milliseconds deadline)>;

  HeadlessWindow(std::shared_ptr<Shell> shell, const WindowSettings& settings);

  void SetMinSize(int width, int height) override;
  void SetSize(int width, int height) override;
  void SetResizable(bool on) override;
  void SetMaximisable(bool on) override;
  void Centre() override;
  void Close() override;
  bool Destroyed() const override;
  Status SetIcon(std::string_view png) override;
  Result<std::string> CallFunction(const std::string& body,
                                   std::chrono::milliseconds deadline) override;
  void SetCloseListener(std::function<bool()> listener) override;
  void SetFocusListener(std::function<void(bool)> listener) override;

  // With no page there is nothing to save: every script answers true unless
  // a page function is set.
  void SetPage(PageFunction page);
  WindowState State() const;
  // The scripts run in the page since the last look, oldest first.
  std::vector<std::string> TakePageCalls();
  // As if the window gained or lost the focus.
  void SetFocused(bool focused);

 private:
  // Weak: work the window posts keeps the window alive, and the last
  // reference to the shell must never be dropped on the shell's own UI
  // thread (its destructor joins that thread).
  std::weak_ptr<Shell> shell_;
  void Post(std::function<void()> fn);
  mutable std::mutex mu_;
  WindowState state_;                // guarded by mu_
  bool destroyed_ = false;           // guarded by mu_
  std::function<bool()> listener_;   // guarded by mu_
  PageFunction page_;                // guarded by mu_
  std::function<void(bool)> focus_listener_;  // guarded by mu_
  std::vector<std::string> page_calls_;       // guarded by mu_
};

Json ToJson(const DialogOptions& d);
Json ToJson(const WindowState& w);

}  // namespace vellumix::app
