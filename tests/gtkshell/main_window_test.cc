// The window's own operations on a real GTK window.
#include <future>
#include <thread>

#include <gtk/gtk.h>

#include "gui/window_test.h"

namespace vellumix::testing {
namespace {

class MainWindowTest : public WindowTest {
 protected:
  // CallFunction waits for the UI thread, so it runs on a task of its own
  // while this thread keeps the loop going.
  Result<std::string> Call(const std::string& body, std::chrono::milliseconds deadline) {
    // The lambda borrows body and deadline by reference, which holds because result.get() below
    // does not return before the task has ended.
    auto result = std::async(std::launch::async,
                             [&] { return window_->CallFunction(body, deadline); });
    // A wait of zero seconds only asks for the state, so the loop keeps turning. Going straight to
    // get() would block the very thread that CallFunction waits for.
    PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
  }
  void OpenReadyPage() {
    // The report proves that the script has run, so window.answer is set before a test calls into
    // the page.
    OpenPage("<!doctype html><script>window.answer = 42; App.Report('ready');</script>");
    ASSERT_EQ(WaitForReport(), "[\"ready\"]");
  }
};

TEST_F(MainWindowTest, CallFunctionAwaitsPromisesAndReportsFailures) {
  OpenReadyPage();
  const struct {
    const char* body;
    // The second row passes 0 although its promise settles only after 100 ms, so 0 must not mean
    // giving up at once. The last row's promise never settles: only its deadline can end the call,
    // and the error has to quote it.
    std::chrono::milliseconds deadline;
    // Results are JSON text: a string inside an array keeps its quotes, and undefined arrives as
    // null.
    const char* value;  // null when the call must fail
    const char* error_part;
  } cases[] = {
      {"return window.answer + 1;", std::chrono::seconds(5), "43", nullptr},
      {"return (async () => { await new Promise((r) => setTimeout(r, 100)); return [true, 'x']; })()",
       std::chrono::seconds(0), "[true,\"x\"]", nullptr},
      {"return undefined;", std::chrono::seconds(5), "null", nullptr},
      {"throw new Error('boom');", std::chrono::seconds(5), nullptr, "boom"},
      {"return Promise.reject(new Error('no'));", std::chrono::seconds(5), nullptr, "no"},
      {"return new Promise(() => {});", std::chrono::milliseconds(300), nullptr, "300 ms"},
  };
  for (const auto& c : cases) {
    auto got = Call(c.body, c.deadline);
    if (c.value != nullptr) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().message();
      EXPECT_EQ(*got, c.value) << c.body;
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_NE(got.error().message().find(c.error_part), std::string::npos)
          << got.error().message();
    }
  }
}

TEST_F(MainWindowTest, CloseListenerDecidesAndDestroyedFollows) {
  OpenReadyPage();
  int asked = 0;
  bool allow = false;
  window_->SetCloseListener([&] {
    ++asked;
    return allow;
  });
  window_->Close();
  PumpUntil([&] { return asked == 1; });
  // The refusal is already counted here. The extra 100 ms let the loop deliver a destruction that
  // might still follow, which a check made right away would miss.
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(window_->Destroyed());
  // The listener holds allow by reference, so the second Close sees the new value without setting
  // a listener again. With one question per close, asked ends at 2.
  allow = true;
  window_->Close();
  EXPECT_TRUE(PumpUntil([&] { return window_->Destroyed(); }));
  EXPECT_EQ(asked, 2);
  // A gone window refuses script calls instead of hanging.
  auto got = Call("return 1;", std::chrono::seconds(0));
  EXPECT_FALSE(got);
}

TEST_F(MainWindowTest, SizeMinimumAndCentre) {
  OpenReadyPage();
  window_->SetMinSize(720, 480);
  window_->SetSize(1280, 860);
  window_->Centre();
  int width = 0, height = 0;
  // The new size arrives through the loop, so it is read again after each turn; on a timeout the
  // message shows the last size seen.
  EXPECT_TRUE(PumpUntil([&] {
    gtk_window_get_size(window_->gtk_window(), &width, &height);
    return width == 1280 && height == 860;
  })) << width << "x" << height;
  int x = -1, y = -1;
  // The outcome is not checked here, because the two comparisons below print the actual position
  // if the wait runs out.
  PumpUntil([&] {
    gtk_window_get_position(window_->gtk_window(), &x, &y);
    return x == (1920 - 1280) / 2;
  });
  // StartXvfb makes a screen of 1920x1080, so a centred 1280x860 window has its corner at x = 320,
  // y = 110.
  EXPECT_EQ(x, (1920 - 1280) / 2);
  EXPECT_EQ(y, (1080 - 860) / 2);
}

TEST_F(MainWindowTest, IconMustBeAPng) {
  OpenReadyPage();
  EXPECT_FALSE(window_->SetIcon("not a picture"));
}

}  // namespace
}  // namespace vellumix::testing
