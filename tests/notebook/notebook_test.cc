// The real program with the real page in a window on a private X server,
// driven with synthetic mouse and keyboard input as a person would use it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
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
  // A shape drawn with the rectangle tool. A click on an empty spot of the
  // canvas first gives the editor the keyboard (a dialog that just closed
  // may have had it), then a pause so the drag is no double click; Escape
  // ends any text editing so that "r" picks the tool.
  void Rectangle(int empty_x, int empty_y, int x1, int y1, int x2, int y2) {
    Click(empty_x, empty_y);
    std::this_thread::sleep_for(600ms);
    Key(XK_Escape);
    Key(XK_r);
    Drag(x1, y1, x2, y2);
  }
  void Type(const std::string& lower_ascii) {
    for (char c : lower_ascii) Key(XStringToKeysym(std::string(1, c).c_str()));
  }

  // The screen's pixel at (x, y) as 0xRRGGBB.
  unsigned long Pixel(int x, int y) {
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p & 0xFFFFFF;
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
  std::this_thread::sleep_for(5s);  // the page and its editors load

  // A new drawing through the sidebar's first button, asked again while the
  // page is still loading.
  const std::string file = vault + "/plan.excalidraw";
  bool created = false;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    in.Key(XK_Escape);
    in.Click(x0 + 40, y0 + 57);
    std::this_thread::sleep_for(800ms);
    in.Type("plan");
    in.Key(XK_Return);
    created = WaitFor([&] { return stdfs::exists(file); }, 6s);
  }
  ASSERT_TRUE(created) << app.Stderr();
  std::this_thread::sleep_for(3s);

  // Rectangles on the canvas are saved on their own; the second save works
  // too, so the page carried the fingerprint the first one returned.
  const int cx = x0 + 700, cy = y0 + 350;
  const int empty_x = x0 + 1100, empty_y = y0 + 700;  // white canvas, away from the shapes
  auto saved = [&] { return Count(ReadText(file), "rectangle"); };
  auto shot = [&](const char* name) { in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/" + name); };
  // Input can be lost while the editor is busy: a shape whose effect never
  // shows is drawn again a little further down.
  auto draw_until = [&](int x, int y, int w, int h, const std::function<bool()>& shown) {
    for (int attempt = 0; attempt < 3; ++attempt, y += 20) {
      in.Rectangle(empty_x, empty_y, x, y, x + w, y + h);
      if (WaitFor(shown, 8s)) return true;
    }
    return false;
  };
  auto draw_saved = [&](int x, int y, int w, int h) {
    int before = saved();
    return draw_until(x, y, w, h, [&] { return saved() > before; });
  };
  bool first = draw_saved(cx, cy, 150, 100);
  shot("notebook.png");
  ASSERT_TRUE(first) << ReadText(file);
  ASSERT_TRUE(draw_saved(cx + 200, cy, 100, 80)) << ReadText(file);
  shot("notebook-second.png");
  const int ours = saved();

  // Someone else changes the file: the page must not overwrite it, and asks
  // (its dialog dims the white canvas).
  const std::string theirs =
      R"({"type":"excalidraw","version":2,"elements":[{"id":"x","type":"ellipse","x":0,"y":0,"width":10,"height":10,"version":1}],"appState":{},"files":{}})";
  ASSERT_TRUE(fs::WriteAtomic(file, theirs));
  auto dimmed = [&] { return (in.Pixel(empty_x, empty_y) & 0xFF) < 0xE0; };
  bool asked = draw_until(cx, cy + 150, 100, 70, dimmed);
  shot("notebook-stale.png");
  ASSERT_TRUE(asked) << "no stale choice was shown";
  EXPECT_EQ(ReadText(file), theirs);

  // Keeping mine: theirs survives as a conflict copy.
  in.Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return saved() > ours; }, 10s)) << ReadText(file);
  EXPECT_EQ(Count(ReadText(file), "ellipse"), 0);
  bool conflict_kept = false;
  for (const auto& e : stdfs::directory_iterator(vault)) {
    std::string name = e.path().filename().string();
    if (name.find("冲突") != std::string::npos && ReadText(e.path().string()) == theirs) conflict_kept = true;
  }
  EXPECT_TRUE(conflict_kept);
  ASSERT_TRUE(WaitFor([&] { return !dimmed(); }, 5s)) << "the stale choice stayed open";

  // Closing right after a change: the change is saved before the window goes.
  std::this_thread::sleep_for(1500ms);  // the keep-mine save has settled
  const int before_close = saved();
  in.Rectangle(empty_x, empty_y, cx + 200, cy + 150, cx + 260, cy + 200);
  shot("notebook-closing.png");
  RequestClose(win->id);
  auto status = app.Wait(40s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0) << app.Stderr();
  EXPECT_EQ(saved(), before_close + 1);
}

}  // namespace
}  // namespace vellumix::testing
