// The app's window: a GTK window holding a web view that shows the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/shell.h"
#include "gtkshell/page_host.h"

namespace vellumix::gtkshell {

class MainWindow : public app::Window, public std::enable_shared_from_this<MainWindow> {
 public:
  // Makes and shows the window with the page loaded; on the UI thread.
  // on_destroyed runs on the UI thread once the window is gone.
  static std::shared_ptr<MainWindow> Open(PageHost& host, const app::WindowSettings& settings,
                                          std::function<void()> on_destroyed);
  ~MainWindow() override;

  void SetMinSize(int width, int height) override;
  void SetSize(int width, int height) override;
  void SetResizable(bool on) override;
  void SetMaximisable(bool on) override;
  void Centre() override;
  void Close() override;
  bool Destroyed() const override { return destroyed_.load(); }
  Status SetIcon(std::string_view png) override;
  Result<std::string> CallFunction(const std::string& body,
                                   std::chrono::milliseconds deadline) override;
  void SetCloseListener(std::function<bool()> listener) override;
  void SetFocusListener(std::function<void(bool)> listener) override;

  // For the UI thread only; null once destroyed.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  MainWindow() = default;
  // Runs fn on the UI thread while the window exists.
  void OnUi(std::function<void(MainWindow&)> fn);
  void ApplyMaximisable();
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static void OnTitle(GObject*, GParamSpec*, gpointer self);
  static void OnActive(GObject*, GParamSpec*, gpointer self);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> destroyed_{false};
  bool maximisable_ = true;
  std::string title_;  // shown while the page has no title of its own
  int width_ = 0, height_ = 0;  // last size asked for
  std::function<void()> on_destroyed_;
  std::mutex listener_mu_;
  std::function<bool()> close_listener_;    // guarded by listener_mu_
  std::function<void(bool)> focus_listener_;  // guarded by listener_mu_
};

}  // namespace vellumix::gtkshell
