/*
 * Stands in for a desktop: posted work runs one item at a time on a thread the shell owns, while
 * dialogs and folder requests are answered from memory. The window hands closures to RunOnUiThread
 * through Post, and Loop takes them off in order. Shell and window each guard their state with a
 * mutex of their own. Size and flag setters act at once on the calling thread, but Centre, Close
 * and focus changes take effect when the UI thread reaches them, so call Drain before looking at
 * their result.
 */
#include "app/headless_shell.h"

#include <future>

namespace vellumix::app {
namespace {

// With 1000 scripts held, the next one pushes out the oldest, so the list stays at 1000.
constexpr size_t kKeptPageCalls = 1000;

}  // namespace

// ui_thread_ is the last member declared, so the mutex, the condition variable and the queue exist
// before Loop touches them.
HeadlessShell::HeadlessShell() : ui_thread_([this] { Loop(); }) {}

// Work already queued still runs before the join returns. Must not run on the UI thread, which
// cannot join itself.
HeadlessShell::~HeadlessShell() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  ui_thread_.join();
}

void HeadlessShell::Loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !ui_queue_.empty(); });
      // Tests the queue and not stopping_: a stop with two closures waiting runs both and returns
      // on the third pass.
      if (ui_queue_.empty()) return;
      fn = std::move(ui_queue_.front());
      ui_queue_.pop_front();
    }
    // Called with mu_ released, so fn may post more work or use the shell's other methods without
    // a deadlock.
    fn();
  }
}

void HeadlessShell::RunOnUiThread(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ui_queue_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

// Posts a marker behind the queued work and waits for it. Work that those closures post in turn
// may land behind the marker and is not waited for. On the UI thread this would hang, as the
// marker could not run.
void HeadlessShell::Drain() {
  std::promise<void> done;
  RunOnUiThread([&done] { done.set_value(); });
  done.get_future().wait();
}

Result<std::vector<std::string>> HeadlessShell::ShowDialog(const DialogOptions& options) {
  std::lock_guard lock(mu_);
  dialogs_.push_back(options);
  if (answers_.empty()) return std::vector<std::string>{};
  auto paths = std::move(answers_.front());
  answers_.pop_front();
  // Kinds with a single choice keep the first path: three queued paths answer kOpenFiles with
  // three but kSave with one.
  if (options.kind != DialogKind::kOpenFiles && paths.size() > 1) paths.resize(1);
  return paths;
}

Status HeadlessShell::OpenFolder(const std::string& path) {
  std::lock_guard lock(mu_);
  revealed_.push_back(path);
  return Ok();
}

void HeadlessShell::QueueDialog(std::vector<std::string> paths) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(paths));
}

std::vector<DialogOptions> HeadlessShell::Dialogs() {
  std::lock_guard lock(mu_);
  return dialogs_;
}

std::vector<std::string> HeadlessShell::Revealed() {
  std::lock_guard lock(mu_);
  return revealed_;
}

HeadlessWindow::HeadlessWindow(std::shared_ptr<Shell> shell, const WindowSettings& settings)
    : shell_(std::move(shell)) {
  state_ = {settings.width, settings.height, settings.min_width, settings.min_height,
            settings.resizable, settings.maximisable, false};
}

void HeadlessWindow::Post(std::function<void()> fn) {
  // A shell that is gone runs nothing any more, as a closed application.
  if (auto shell = shell_.lock()) shell->RunOnUiThread(std::move(fn));
}

void HeadlessWindow::SetMinSize(int width, int height) {
  std::lock_guard lock(mu_);
  state_.min_width = width, state_.min_height = height;
}

void HeadlessWindow::SetSize(int width, int height) {
  std::lock_guard lock(mu_);
  state_.width = width, state_.height = height;
}

void HeadlessWindow::SetResizable(bool on) {
  std::lock_guard lock(mu_);
  state_.resizable = on;
}

void HeadlessWindow::SetMaximisable(bool on) {
  std::lock_guard lock(mu_);
  state_.maximisable = on;
}

void HeadlessWindow::Centre() {
  // self holds the window until the closure has run. shared_from_this throws if no shared_ptr owns
  // the window.
  Post([self = shared_from_this(), this] {
    std::lock_guard lock(mu_);
    state_.centred = true;
  });
}

// The listener is copied out and called unlocked, since it may call back into the window and mu_
// is not recursive. A refusal leaves the window open; once destroyed_ is set, later requests
// return before asking the listener.
void HeadlessWindow::Close() {
  Post([self = shared_from_this(), this] {
    std::function<bool()> listener;
    {
      std::lock_guard lock(mu_);
      if (destroyed_) return;
      listener = listener_;
    }
    if (listener && !listener()) return;
    std::lock_guard lock(mu_);
    destroyed_ = true;
  });
}

bool HeadlessWindow::Destroyed() const {
  std::lock_guard lock(mu_);
  return destroyed_;
}

Status HeadlessWindow::SetIcon(std::string_view) { return Ok(); }

Result<std::string> HeadlessWindow::CallFunction(const std::string& body,
                                                 std::chrono::milliseconds deadline) {
  PageFunction page;
  {
    std::lock_guard lock(mu_);
    // The copy lets the page function run unlocked on the caller's thread, where it may take its
    // time or call SetPage. The script is recorded even when no page is set.
    page = page_;
    // A driver that never looks keeps only the latest.
    if (page_calls_.size() >= kKeptPageCalls) page_calls_.erase(page_calls_.begin());
    page_calls_.push_back(body);
  }
  if (!page) return std::string("true");
  return page(body, deadline);
}

void HeadlessWindow::SetCloseListener(std::function<bool()> listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void HeadlessWindow::SetFocusListener(std::function<void(bool)> listener) {
  std::lock_guard lock(mu_);
  focus_listener_ = std::move(listener);
}

void HeadlessWindow::SetFocused(bool focused) {
  std::function<void(bool)> listener;
  {
    std::lock_guard lock(mu_);
    // The listener is picked now, not when the closure runs, so one set in between misses this
    // change.
    listener = focus_listener_;
  }
  if (listener) Post([listener, focused] { listener(focused); });
}

std::vector<std::string> HeadlessWindow::TakePageCalls() {
  std::lock_guard lock(mu_);
  return std::exchange(page_calls_, {});
}

void HeadlessWindow::SetPage(PageFunction page) {
  std::lock_guard lock(mu_);
  page_ = std::move(page);
}

WindowState HeadlessWindow::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

Json ToJson(const DialogOptions& d) {
  // Indexed by the enum's value, so the order must follow DialogKind: kSave is 3 and gives "save".
  static constexpr const char* kKinds[] = {"openFile", "openFiles", "openFolder", "save"};
  Json filters = Json::array();
  for (const auto& f : d.filters) {
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  }
  Json j = Json::object();
  j["kind"] = kKinds[static_cast<int>(d.kind)];
  j["title"] = d.title;
  j["button"] = d.button;
  j["start"] = d.start;
  j["filters"] = std::move(filters);
  return j;
}

Json ToJson(const WindowState& w) {
  Json j = Json::object();
  j["width"] = w.width;
  j["height"] = w.height;
  j["minWidth"] = w.min_width;
  j["minHeight"] = w.min_height;
  j["resizable"] = w.resizable;
  j["maximisable"] = w.maximisable;
  j["centred"] = w.centred;
  return j;
}

}  // namespace vellumix::app
