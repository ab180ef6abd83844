/*
 * Shows a page in a real window and turns GTK's loop from the test's own thread. SetUp starts the
 * display and GTK, OpenPage writes the files and opens the window on them, and the pump functions
 * let events through. Report calls from the page are gathered in reports_ under mu_, and
 * WaitForReport pumps until enough of them have come.
 */
#include "gui/window_test.h"

#include <gtk/gtk.h>

#include <thread>

#include "base/path.h"
#include "gui/leak_suppressions.h"
#include "gui/xvfb.h"

// Read by LeakSanitizer (when built in) at exit.
extern "C" const char* __lsan_default_suppressions() {
  return vellumix::testing::GuiLeakSuppressions();
}
// Full stacks, so that the suppressions can see the toolkit's frames.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace vellumix::testing {

void WindowTest::SetUp() {
#if defined(__SANITIZE_THREAD__)
  // WebKit and GLib run threads of their own that are not built with TSan;
  // their synchronisation is invisible to it and every run reports races
  // inside them.
  GTEST_SKIP() << "real-window tests do not run under ThreadSanitizer";
#endif
  StartXvfb();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open the test display";
  // Set here, so a test replaces it after SetUp. OpenPage's callback looks answer_ up at each
  // call, so a change also counts for a page already open.
  answer_ = [](const std::string&, const std::string&, std::function<void(Result<std::string>)> done) {
    done(std::string("null"));
  };
}

void WindowTest::TearDown() {
  // A test may never have opened a window, or may have closed it itself.
  if (window_ && !window_->Destroyed()) {
    gtk_widget_destroy(GTK_WIDGET(window_->gtk_window()));
  }
  window_.reset();
  // The window was opened on *host_, so the host goes last; the loop runs in between to let what
  // the destruction left pending finish.
  PumpFor(std::chrono::milliseconds(50));
  host_.reset();
}

void WindowTest::OpenPage(const std::string& index_html,
                          const std::vector<std::pair<std::string, std::string>>& files) {
  dir_.Write("web/index.html", index_html);
  for (const auto& [rel, data] : files) dir_.Write(path::Join("web", rel), data);
  gtkshell::PageSetup setup;
  setup.data_dir = dir_ / "data";
  setup.cache_dir = dir_ / "data/cache";
  setup.frontend = dir_ / "web";
  setup.call = [this](const std::string& method, const std::string& args,
                      std::function<void(Result<std::string>)> done) {
    if (method == "Report") {
      // WaitForReport reads the list under the same lock, so this callback may run on another
      // thread than the test's.
      std::lock_guard lock(mu_);
      reports_.push_back(args);
      done(std::string("null"));
      return;
    }
    answer_(method, args, std::move(done));
  };
  setup.opener = [this](const std::string& uri) { opened_uris_.push_back(uri); };
  setup.choose_download = choose_download_;
  host_ = std::make_unique<gtkshell::PageHost>(std::move(setup));
  app::WindowSettings settings;
  settings.width = 720, settings.height = 470, settings.min_width = 680, settings.min_height = 420;
  window_ = gtkshell::MainWindow::Open(*host_, settings, nullptr);
}

bool WindowTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The condition comes before the clock, so one that already holds gives true even with a
    // timeout of zero.
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE keeps the call from blocking, since with no events it could otherwise outlast the
    // timeout. The short sleep comes only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void WindowTest::PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// Reports are counted from 1 and are not used up: n = 2 reads reports_[1], and asking again gives
// the same one. After a timeout the text returned is not JSON, so a comparison fails with a
// readable message.
std::string WindowTest::WaitForReport(size_t n) {
  bool arrived = PumpUntil([&] {
    std::lock_guard lock(mu_);
    return reports_.size() >= n;
  });
  if (!arrived) return "(no report from the page)";
  std::lock_guard lock(mu_);
  return reports_[n - 1];
}

}  // namespace vellumix::testing
