/*
 * Builds one GTK window around a WebKit view and lets other threads drive it. Open ties the view
 * to the host's shared context, call handler and address opener, connects signal handlers that
 * hold a raw pointer to the object, and loads the page. Later changes go through OnUi, which
 * queues them on the main loop and drops them once the window is gone. The destroy signal ends all
 * use of the widgets by clearing both pointers. CallFunction goes the other way and blocks a
 * worker thread until the page's result comes back.
 */
#include "gtkshell/main_window.h"

#include <future>

#include "base/format.h"
#include "gtkshell/icon.h"
#include "gtkshell/page_scheme.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {

std::shared_ptr<MainWindow> MainWindow::Open(PageHost& host, const app::WindowSettings& settings,
                                             std::function<void()> on_destroyed) {
  // The constructor is private, which rules out make_shared. The shared pointer has to exist
  // before OnUi can use weak_from_this.
  std::shared_ptr<MainWindow> self(new MainWindow());
  self->on_destroyed_ = std::move(on_destroyed);
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(self->window_, settings.title.c_str());
  gtk_window_set_default_size(self->window_, settings.width, settings.height);
  self->title_ = settings.title;
  self->width_ = settings.width;
  self->height_ = settings.height;
  self->SetMinSize(settings.min_width, settings.min_height);
  gtk_window_set_resizable(self->window_, settings.resizable);
  self->maximisable_ = settings.maximisable;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context(),
                                             "user-content-manager", content, nullptr));
  // The view holds its own reference, so the manager stays alive for InstallBridge below.
  g_object_unref(content);
  InstallBridge(content, self->view_, &host.setup().call);
  // The opener is a pointer into the host's setup, not a copy, so the host must outlive the view.
  GuardNavigation(self->view_, &host.setup().opener);
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));

  // The page names what is open (file and vault) in its title.
  g_signal_connect(self->view_, "notify::title", G_CALLBACK(OnTitle), self.get());
  g_signal_connect(self->window_, "delete-event", G_CALLBACK(OnDelete), self.get());
  g_signal_connect(self->window_, "notify::is-active", G_CALLBACK(OnActive), self.get());
  g_signal_connect(self->window_, "destroy", G_CALLBACK(OnDestroy), self.get());
  // The maximise setting needs a GDK window, which does not exist before realize; showing the
  // window below brings that about.
  g_signal_connect_swapped(self->window_, "realize",
                           G_CALLBACK(+[](MainWindow* w) { w->ApplyMaximisable(); }),
                           self.get());
  webkit_web_view_load_uri(self->view_, kPageAddress);
  gtk_widget_show_all(GTK_WIDGET(self->window_));
  return self;
}

// Finds a live window when the last shared pointer goes before GTK destroys it. Weak pointers have
// expired by then, so OnUi would drop the work; the queued call holds the bare GTK pointer
// instead. With the handlers detached, on_destroyed_ is not called on this path.
MainWindow::~MainWindow() {
  if (destroyed_.load()) return;
  // The signal handlers point at this object: detach them before it goes.
  GtkWindow* window = window_;
  g_signal_handlers_disconnect_by_data(window, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  RunOnUi([window] { gtk_widget_destroy(GTK_WIDGET(window)); });
}

// The weak pointer is locked when the work runs, not when it is queued. A window gone by then
// drops fn silently, and a live one is kept alive until fn returns.
void MainWindow::OnUi(std::function<void(MainWindow&)> fn) {
  RunOnUi([weak = weak_from_this(), fn = std::move(fn)] {
    auto self = weak.lock();
    if (self && !self->Destroyed()) fn(*self);
  });
}

void MainWindow::SetMinSize(int width, int height) {
  auto apply = [width, height](MainWindow& w) {
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    gtk_window_set_geometry_hints(w.window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  };
  // Applying at once on the UI thread lets Open set the limits before the window is shown; other
  // threads have to queue the change.
  if (OnUiThread() && window_ != nullptr && !Destroyed()) {
    apply(*this);
  } else {
    OnUi(apply);
  }
}

void MainWindow::SetSize(int width, int height) {
  OnUi([width, height](MainWindow& w) {
    w.width_ = width;
    w.height_ = height;
    gtk_window_resize(w.window_, width, height);
  });
}

void MainWindow::SetResizable(bool on) {
  OnUi([on](MainWindow& w) { gtk_window_set_resizable(w.window_, on); });
}

void MainWindow::SetMaximisable(bool on) {
  OnUi([on](MainWindow& w) {
    w.maximisable_ = on;
    w.ApplyMaximisable();
  });
}

void MainWindow::ApplyMaximisable() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return;  // applied again on realize
  // GDK_FUNC_ALL combined with other bits means "all but those".
  gdk_window_set_functions(gdk, maximisable_ ? GDK_FUNC_ALL
                                             : static_cast<GdkWMFunction>(GDK_FUNC_ALL |
                                                                          GDK_FUNC_MAXIMIZE));
}

void MainWindow::Centre() {
  OnUi([](MainWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window_));
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                         : gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor, so the first one stands in.
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // A resize asked for just before may not have reached the window yet.
    int width = w.width_, height = w.height_;
    if (width <= 0 || height <= 0) gtk_window_get_size(w.window_, &width, &height);
    // A 1200 by 800 window in a 1920 by 1040 work area lands 360 right of and 120 below its
    // corner. For a window larger than the area the offset is held at 0, which keeps its top left
    // corner in view.
    gtk_window_move(w.window_, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
  });
}

void MainWindow::Close() {
  // This raises delete-event like the title bar's button, so the close listener can still refuse.
  OnUi([](MainWindow& w) { gtk_window_close(w.window_); });
}

// Decodes on the calling thread so that a bad image is reported to the caller. A window that is
// already gone is not reported.
Status MainWindow::SetIcon(std::string_view png) {
  auto image = DecodePng(png);
  if (!image) return Fail(image.error());
  GdkPixbuf* pixbuf = *image;
  OnUi([pixbuf](MainWindow& w) { gtk_window_set_icon(w.window_, pixbuf); });
  // Queued apart from the change above, because OnUi skips its work for a destroyed window and the
  // image would then leak. Queue order puts it after the window has taken its own reference.
  RunOnUi([pixbuf] { g_object_unref(pixbuf); });
  return Ok();
}

void MainWindow::SetCloseListener(std::function<bool()> listener) {
  std::lock_guard lock(listener_mu_);
  close_listener_ = std::move(listener);
}

void MainWindow::SetFocusListener(std::function<void(bool)> listener) {
  std::lock_guard lock(listener_mu_);
  focus_listener_ = std::move(listener);
}

void MainWindow::OnActive(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->window_ == nullptr) return;
  // The listener is copied under the lock and called without it, so it may set listeners itself
  // without a deadlock.
  std::function<void(bool)> listener;
  {
    std::lock_guard lock(w->listener_mu_);
    listener = w->focus_listener_;
  }
  if (listener) listener(gtk_window_is_active(w->window_) != FALSE);
}

// With no listener, or one that returns true, GTK goes on to destroy the window; a listener
// returning false stops that.
gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  std::function<bool()> listener;
  {
    std::lock_guard lock(w->listener_mu_);
    listener = w->close_listener_;
  }
  // TRUE keeps the window open.
  return listener && !listener() ? TRUE : FALSE;
}

void MainWindow::OnTitle(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->window_ == nullptr) return;
  const char* title = webkit_web_view_get_title(w->view_);
  gtk_window_set_title(w->window_, title != nullptr && *title != '\0' ? title : w->title_.c_str());
}

void MainWindow::OnDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // The flag and both pointers change before the callback, so code it runs already sees the window
  // as destroyed.
  w->destroyed_.store(true);
  w->window_ = nullptr;
  w->view_ = nullptr;
  if (w->on_destroyed_) w->on_destroyed_();
}

namespace {

// Shared by the waiting thread and the UI thread. After a timeout the page may still answer, so
// whichever side lets go last frees it.
struct PendingCall {
  std::promise<Result<std::string>> answer;
  GCancellable* cancel = g_cancellable_new();
  ~PendingCall() { g_object_unref(cancel); }
};

void OnCallFinished(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the heap-held shared pointer passed as user data, so it is released on both ways
  // out.
  std::unique_ptr<std::shared_ptr<PendingCall>> call(static_cast<std::shared_ptr<PendingCall>*>(data));
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                         result, &err);
  if (value == nullptr) {
    (*call)->answer.set_value(Fail(Error(err != nullptr ? err->message : "the script failed")));
    if (err != nullptr) g_error_free(err);
    return;
  }
  // A result with no JSON form, such as undefined, gives a null pointer and is answered as "null".
  char* json = jsc_value_to_json(value, 0);
  (*call)->answer.set_value(std::string(json != nullptr ? json : "null"));
  g_free(json);
  g_object_unref(value);
}

}  // namespace

Result<std::string> MainWindow::CallFunction(const std::string& body,
                                             std::chrono::milliseconds deadline) {
  // The work queued below needs the main loop, which could not run while this thread waits.
  if (OnUiThread()) return Fail(Error("cannot wait for the page on the UI thread"));
  auto call = std::make_shared<PendingCall>();
  auto answer = call->answer.get_future();
  RunOnUi([weak = weak_from_this(), call, body] {
    auto self = weak.lock();
    if (!self || self->Destroyed()) {
      call->answer.set_value(Fail(Error("the window is gone")));
      return;
    }
    webkit_web_view_call_async_javascript_function(
        self->view_, body.c_str(), -1, nullptr, nullptr, nullptr, call->cancel, OnCallFinished,
        new std::shared_ptr<PendingCall>(call));
  });
  // A deadline of zero or less waits without limit. On a timeout the script call is cancelled, and
  // its late answer goes to a promise that nobody reads.
  if (deadline.count() > 0 &&
      answer.wait_for(deadline) == std::future_status::timeout) {
    g_cancellable_cancel(call->cancel);
    return Fail(Errorf("no answer from the page within %d ms", deadline.count()));
  }
  return answer.get();
}

}  // namespace vellumix::gtkshell
