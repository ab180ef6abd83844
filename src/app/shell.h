// What the application asks of the desktop web-view shell, as one small
// interface: the GTK/WebKitGTK shell implements it for the real window and a
// headless shell implements it for tests and the automation driver.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vellumix::app {

struct FileFilter {
  std::string name;                     // shown to the user
  std::vector<std::string> extensions;  // without the leading point
};

enum class DialogKind { kOpenFile, kOpenFiles, kOpenFolder, kSave };

// A native dialog, shown without a parent window, hidden files not shown, no
// folder creation offered, packages not opened as folders.
struct DialogOptions {
  DialogKind kind = DialogKind::kOpenFile;
  std::string title;
  std::string button;
  std::string start;  // starting folder; for a save dialog the suggested file name
  std::vector<FileFilter> filters;
};

struct WindowSettings {
  std::string title = "Vellumix";
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool maximisable = true;
};

// The main window. Methods may be called from any thread; the shell hands
// the work to its UI thread.
class Window {
 public:
  virtual ~Window() = default;

  virtual void SetMinSize(int width, int height) = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void SetResizable(bool on) = 0;
  virtual void SetMaximisable(bool on) = 0;
  // Centres the window on its screen; does not wait for it.
  virtual void Centre() = 0;
  // Asks the window to close (the close listener runs); does not wait.
  virtual void Close() = 0;
  virtual bool Destroyed() const = 0;
  virtual Status SetIcon(std::string_view png) = 0;

  // Runs body as the body of a function in the page, awaits a returned
  // promise and gives the value as JSON text. Fails when the deadline passes,
  // the script throws or the page is gone. A zero deadline waits forever.
  virtual Result<std::string> CallFunction(const std::string& body,
                                           std::chrono::milliseconds deadline) = 0;

  // The listener runs on the UI thread for every close request; returning
  // false keeps the window open. It must not wait.
  virtual void SetCloseListener(std::function<bool()> listener) = 0;
  // The listener runs on the UI thread whenever the window gains (true) or
  // loses (false) the keyboard focus. It must not wait.
  virtual void SetFocusListener(std::function<void(bool)> listener) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Shows a native dialog on the UI thread while the calling task waits.
  // Gives the chosen paths (a save dialog gives one); empty when cancelled.
  virtual Result<std::vector<std::string>> ShowDialog(const DialogOptions& options) = 0;

  // Opens a folder in the desktop's file manager.
  virtual Status OpenFolder(const std::string& path) = 0;

  // Runs fn on the UI thread; does not wait.
  virtual void RunOnUiThread(std::function<void()> fn) = 0;
};

}  // namespace vellumix::app
