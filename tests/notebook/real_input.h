// Synthetic input, screenshots and waiting, for tests that use the real
// program in a window as a person would.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/fs.h"
#include "support/wait.h"

// Xlib's macros (None, Status, Bool) collide with names above: include last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vellumix::testing {

using namespace std::chrono_literals;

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
  // Printable ASCII text (a keysym of that range is the character's code);
  // Shift is held for characters on a key's second level.
  void Type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = static_cast<unsigned char>(c);
      const KeyCode code = XKeysymToKeycode(dpy_, sym);
      const bool shifted = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
      if (shifted) Modifier(XK_Shift_L, true);
      Key(sym);
      if (shifted) Modifier(XK_Shift_L, false);
    }
  }
  // A key with modifiers held, as Ctrl+A: Chord({XK_Control_L}, XK_a).
  void Chord(std::initializer_list<KeySym> modifiers, KeySym sym) {
    for (KeySym m : modifiers) Modifier(m, true);
    Key(sym);
    for (KeySym m : modifiers) Modifier(m, false);
  }
  void Modifier(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, CurrentTime);
    XFlush(dpy_);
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

inline std::string ReadText(const std::string& path) {
  auto r = fs::ReadFile(path);
  return r ? *r : std::string();
}

// How many elements of a kind the scene file holds (0 when unreadable).
inline int Count(const std::string& scene_text, const std::string& type) {
  auto j = nlohmann::json::parse(scene_text, nullptr, false);
  if (!j.is_object() || !j["elements"].is_array()) return 0;
  int n = 0;
  for (const auto& e : j["elements"]) {
    if (e.value("type", "") == type && !e.value("isDeleted", false)) ++n;
  }
  return n;
}

inline void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// The notebook in a large window at (x0, y0): a new drawing through the
// sidebar's first button, asked again while the page is still loading.
// button_y: where the "new drawing" button is, below the window's top; a
// remote vault's server line under its name puts it lower.
inline bool CreateDrawing(Input& in, int x0, int y0, const std::string& name,
                          const std::function<bool()>& created, int button_y = 57) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    in.Key(XK_Escape);
    in.Click(x0 + 40, y0 + button_y);
    std::this_thread::sleep_for(800ms);
    in.Type(name);
    in.Key(XK_Return);
    if (WaitFor(created, 8s)) return true;
  }
  return false;
}

// The canvas of that notebook: where it is white, away from the shapes.
struct Canvas {
  Input& in;
  int empty_x, empty_y;
  std::chrono::milliseconds wait = 10s;

  // Input can be lost while the editor is busy: a rectangle whose effect
  // never shows is drawn again a little further down.
  bool DrawUntil(int x, int y, int w, int h, const std::function<bool()>& shown) {
    for (int attempt = 0; attempt < 3; ++attempt, y += 20) {
      in.Rectangle(empty_x, empty_y, x, y, x + w, y + h);
      if (WaitFor(shown, wait)) return true;
    }
    return false;
  }
};

}  // namespace vellumix::testing
