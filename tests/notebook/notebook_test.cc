// The real program with the real page in a window on a private X server,
// driven with synthetic mouse and keyboard input as a person would use it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/fs.h"
#include "gui/app_process.h"
#include "gui/x_window.h"
#include "gui/xvfb.h"
#include "support/temp_dir.h"

// Xlib's macros (None, Status, Bool) collide with names above: include last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// Synthetic input through the XTest extension.
class Input {
 public:
  Input() : dpy_(XOpenDisplay(nullptr)) {}
  ~Input() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  void Move(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XFlush(dpy_);
    std::this_thread::sleep_for(15ms);
  }
  void Click(int x, int y) {
    Move(x, y);
    Button(true);
    Button(false);
  }
  void Drag(int x1, int y1, int x2, int y2) {
    Move(x1, y1);
    Button(true);
    for (int i = 1; i <= 10; ++i) Move(x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10);
    Button(false);
  }
  void Key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XFlush(dpy_);
    std::this_thread::sleep_for(30ms);
  }
  // A shape drawn with the rectangle tool: Escape first, so that the key
  // does not go into the text of a shape that is still selected.
  void Rectangle(int x1, int y1, int x2, int y2) {
    Key(XK_Escape);
    Key(XK_r);
    Drag(x1, y1, x2, y2);
  }
  void Type(const std::string& lower_ascii) {
    for (char c : lower_ascii) Key(XStringToKeysym(std::string(1, c).c_str()));
  }

  // Saves the whole screen as a PNG.
  bool Screenshot(const std::string& path) {
    Window root = DefaultRootWindow(dpy_);
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy_, root, &attrs);
    XImage* img = XGetImage(dpy_, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img) return false;
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, attrs.width, attrs.height);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < attrs.height; ++y) {
      for (int x = 0; x < attrs.width; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        guchar* d = px + y * stride + x * 3;
        d[0] = (p >> 16) & 0xFF, d[1] = (p >> 8) & 0xFF, d[2] = p & 0xFF;
      }
    }
    XDestroyImage(img);
    bool saved = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
    return saved;
  }

 private:
  void Button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    XFlush(dpy_);
    std::this_thread::sleep_for(40ms);
  }
  Display* dpy_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::string ReadText(const std::string& path) {
  auto r = fs::ReadFile(path);
  return r ? *r : std::string();
}

// How many elements of a kind the scene file holds (0 when unreadable).
int Count(const std::string& scene_text, const std::string& type) {
  auto j = nlohmann::json::parse(scene_text, nullptr, false);
  if (!j.is_object() || !j["elements"].is_array()) return 0;
  int n = 0;
  for (const auto& e : j["elements"]) {
    if (e.value("type", "") == type && !e.value("isDeleted", false)) ++n;
  }
  return n;
}

void CopyTree(const std::string& from, const std::string& to) {
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

TEST(NotebookTest, DrawSaveStaleChoiceAndCloseWithPendingChange) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "real-window tests do not run under ThreadSanitizer";
#endif
  // Synthetic input against the real editor still depends on timing on a
  // loaded machine; the run is asked for explicitly until it is steady.
  if (getenv("VX_NOTEBOOK_E2E") == nullptr) GTEST_SKIP() << "set VX_NOTEBOOK_E2E=1 to run";
  const std::string page = VX_PAGE_DIST;
  if (!stdfs::exists(page + "/index.html")) GTEST_SKIP() << "the page is not built: " << page;
  StartXvfb();
  Input in;
  ASSERT_TRUE(in.ok());

  TempDir dir;
  const std::string vault = dir / "vault";
  ASSERT_TRUE(fs::MkdirAll(vault, 0755));
  AppProcess app(VX_PROGRAM, dir.path());
  CopyTree(page, app.app_dir() + "/web");
  dir.Write("app/userdata/config.json",
            nlohmann::json{{"schemaVersion", 1}, {"vaultAbs", vault}}.dump());
  app.Start();

  auto win = WaitForWindow("Vellumix", 30s);
  ASSERT_TRUE(win) << app.Stderr();
  ASSERT_EQ(win->width, 1280);
  const int x0 = win->x, y0 = win->y;
  std::this_thread::sleep_for(6s);  // the page and its editors load

  // A new drawing through the sidebar's first button.
  in.Click(x0 + 40, y0 + 57);
  std::this_thread::sleep_for(800ms);
  in.Type("plan");
  in.Key(XK_Return);
  const std::string file = vault + "/plan.excalidraw";
  ASSERT_TRUE(WaitFor([&] { return stdfs::exists(file); }, 10s)) << app.Stderr();
  std::this_thread::sleep_for(3s);

  // A rectangle on the canvas is saved on its own.
  const int cx = x0 + 700, cy = y0 + 350;
  in.Click(x0 + 1100, y0 + 700);  // focus the canvas, away from the shapes
  std::this_thread::sleep_for(700ms);  // no double click with the next press
  in.Rectangle(cx, cy, cx + 150, cy + 100);
  bool first = WaitFor([&] { return Count(ReadText(file), "rectangle") == 1; }, 20s);
  in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/notebook.png");
  ASSERT_TRUE(first) << ReadText(file);

  // A second one is saved too: the page carried the new fingerprint.
  in.Rectangle(cx + 200, cy, cx + 300, cy + 80);
  bool second = WaitFor([&] { return Count(ReadText(file), "rectangle") == 2; }, 10s);
  in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/notebook-second.png");
  ASSERT_TRUE(second) << ReadText(file);

  // Someone else changes the file: the page must not overwrite it.
  const std::string theirs =
      R"({"type":"excalidraw","version":2,"elements":[{"id":"x","type":"ellipse","x":0,"y":0,"width":10,"height":10,"version":1}],"appState":{},"files":{}})";
  ASSERT_TRUE(fs::WriteAtomic(file, theirs));
  in.Rectangle(cx, cy + 150, cx + 100, cy + 220);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(ReadText(file), theirs);
  in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/notebook-stale.png");

  // Keeping mine: theirs survives as a conflict copy.
  in.Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return Count(ReadText(file), "rectangle") == 3; }, 10s));
  bool conflict_kept = false;
  for (const auto& e : stdfs::directory_iterator(vault)) {
    std::string name = e.path().filename().string();
    if (name.find("冲突") != std::string::npos && ReadText(e.path().string()) == theirs) conflict_kept = true;
  }
  EXPECT_TRUE(conflict_kept);

  // Closing right after a change: the change is saved before the window goes.
  in.Rectangle(cx + 200, cy + 150, cx + 260, cy + 200);
  in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/notebook-closing.png");
  RequestClose(win->id);
  auto status = app.Wait(40s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0) << app.Stderr();
  EXPECT_EQ(Count(ReadText(file), "rectangle"), 4);
}

}  // namespace
}  // namespace vellumix::testing
