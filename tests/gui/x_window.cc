/*
 * Finds and closes top-level windows over Xlib, from outside the program that owns them.
 * FindWindow searches the root window's direct children once, WaitForWindow repeats that until the
 * size holds still, and RequestClose messages a window by its id. Each lookup or request opens its
 * own connection, so the id is all that carries over between them.
 */
#include "gui/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <thread>

namespace vellumix::testing {
namespace {

// A window may vanish between looking it up and using it; such errors are
// expected here and must not end the test program.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct Display_ {
  // The comma puts the handler in place before the connection is opened. Xlib keeps one handler
  // for the whole process, so it stays set after the connection closes. The pointer is null when
  // no display can be opened.
  Display* d = (XSetErrorHandler(IgnoreXErrors), XOpenDisplay(nullptr));
  ~Display_() {
    if (d != nullptr) XCloseDisplay(d);
  }
};

// The app's window is titled name, or names what is open before it
// ("plan.excalidraw - vault - Vellumix").
bool TitleMatches(const std::string& title, const std::string& name) {
  // The separator has to match too: "vault - Vellumix" fits "Vellumix", "MyVellumix" does not.
  return title == name || title.ends_with(" - " + name);
}

std::optional<XWindowInfo> Find(Display* d, const std::string& name) {
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  // Windows nested deeper are not seen. As the parent is the root, the x and y read below are
  // screen coordinates. Children come bottom to top, so the lowest match wins.
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return std::nullopt;
  std::optional<XWindowInfo> found;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) && title != nullptr) {
      if (TitleMatches(title, name)) {
        XWindowInfo info{children[i], attrs.x, attrs.y, attrs.width, attrs.height};
        XSizeHints hints;
        long supplied = 0;
        // The minimum fields mean something only with PMinSize set; otherwise the zeros in info
        // stay.
        if (XGetWMNormalHints(d, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
          info.min_width = hints.min_width;
          info.min_height = hints.min_height;
        }
        found = info;
      }
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::optional<XWindowInfo> FindWindow(const std::string& name) {
  Display_ x;
  if (x.d == nullptr) return std::nullopt;
  return Find(x.d, name);
}

std::optional<XWindowInfo> WaitForWindow(const std::string& name,
                                         std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::optional<XWindowInfo> last;
  while (std::chrono::steady_clock::now() < end) {
    auto now = FindWindow(name);
    // Settled: seen twice in a row with the same geometry.
    if (now && last && now->width == last->width && now->height == last->height) return now;
    // A look that finds nothing clears last, so two equal looks have to follow again.
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Time ran out: this is the latest look, which may be empty or hold a size still changing.
  return last;
}

void RequestClose(unsigned long id) {
  Display_ x;
  if (x.d == nullptr) return;
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window. Nothing here waits for a reaction, so the caller has to watch for the window or
  // program to end.
  XSendEvent(x.d, id, False, NoEventMask, &ev);
  XFlush(x.d);
}

}  // namespace vellumix::testing
