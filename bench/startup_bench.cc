// Start-up of the desktop program on a private X server, each the fastest
// of several runs:
//  - from starting `vellumix` (no vault yet) to the page's first answered
//    call, against a bare WebKitGTK window of the same size that loads an
//    empty page from the same vellumix:// scheme and answers one call;
//  - with a stored vault of 2,000 drawings (and one of 20,000), from start
//    to the notebook's tree painted in the sidebar (seen on the screen).
// Needs the page built (scripts/build-web.sh). Fails when the display, the
// page or the program cannot start.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "gtkshell/page_scheme.h"
#include "gui/x_window.h"
#include "gui/xvfb.h"
#include "portable/config.h"
#include "support/files.h"

// After the project's headers: Xlib defines Status as a macro.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace vx = vellumix;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr double kLimit = 1.3;
constexpr char kReadyLine[] = "first page call answered";
constexpr char kBareReady[] = "bare window ready";
// The window of the vault chooser, as the app opens it without a vault.
constexpr int kSmallWidth = 720, kSmallHeight = 470;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// A child whose standard error goes to a file, killed when it goes.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& err_file) : err_(err_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) Die("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Waits until the child's standard error holds text.
  bool WaitFor(const char* text, std::chrono::seconds timeout = 60s) const {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (vx::fs::ReadFile(err_).value_or("").find(text) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  std::string Stderr() const { return vx::fs::ReadFile(err_).value_or(""); }

 private:
  pid_t pid_ = -1;
  std::string err_;
};

// A portable folder of the program with the built page, and config.json
// naming vault when one is given.
std::string MakeAppFolder(const std::string& root, const std::string& vault) {
  const std::string dir = root + "/Vellumix";
  stdfs::create_directories(dir + "/userdata");
  stdfs::copy_file(VX_APP_EXE, dir + "/vellumix");
  stdfs::copy(VX_PAGE_DIR, dir + "/web", stdfs::copy_options::recursive);
  if (!vault.empty()) {
    vx::portable::Config c{.schema_version = vx::portable::kSchemaVersion, .vault_abs = vault};
    vx::bench::WriteFile(dir + "/userdata/config.json", vx::portable::ConfigToJson(c).dump(2));
  }
  return dir + "/vellumix";
}

// A vault of folders × per_folder drawings.
void MakeVault(const std::string& dir, int folders, int per_folder) {
  const std::string drawing = R"({"type":"excalidraw","version":2,"elements":[],"appState":{},"files":{}})";
  for (int f = 0; f < folders; ++f) {
    const std::string folder = dir + "/folder " + std::to_string(f);
    stdfs::create_directories(folder);
    for (int i = 0; i < per_folder; ++i) {
      vx::bench::WriteFile(folder + "/drawing " + std::to_string(i) + ".excalidraw", drawing);
    }
  }
}

// The fastest time from start to text on the child's standard error.
double FastestStart(const std::vector<std::string>& argv, const char* text, const std::string& err) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    Child c(argv, err);
    if (!c.WaitFor(text)) Die("no \"" + std::string(text) + "\" from " + argv[0] + ":\n" + c.Stderr());
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

// Whether the sidebar's tree area of the window titled name shows rows:
// a light, painted panel (a window not painted yet is black) with enough
// dark pixels (text) for a few rows of names.
bool SidebarShowsRows(Display* d, const std::string& name) {
  auto w = vx::testing::FindWindow(name);
  if (!w) return false;
  const int x = w->x + 10, y = w->y + 120, width = 240, height = 300;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  long ink = 0, light = 0;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      unsigned long p = XGetPixel(img, i, j);
      unsigned luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
      if (luma < 110) ++ink;
      if (luma > 200) ++light;
    }
  }
  XDestroyImage(img);
  return ink >= 400 && light >= width * height / 2;
}

// The fastest time from start until the sidebar shows rows of the tree.
double FastestNotebookPaint(const std::string& exe, const std::string& err) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) Die("cannot open the display");
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    Child c({exe}, err);
    for (;;) {
      if (SidebarShowsRows(d, "Vellumix")) break;
      if (Clock::now() - start > 60s) Die("the notebook's tree did not show:\n" + c.Stderr());
      std::this_thread::sleep_for(5ms);
    }
    best = std::min(best, Ms(Clock::now() - start));
  }
  XCloseDisplay(d);
  return best;
}

// The baseline program: a window of the given size whose empty page, served
// from the vellumix:// scheme, answers one call at once.
int BareWindow(const char* root, int width, int height) {
  gtk_init(nullptr, nullptr);
  const std::string data = std::string(root) + "/bare-data";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", (data + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  static const std::string page = std::string(root) + "/bare-page";
  vx::gtkshell::ServePage(context, page);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ready", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ready",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*) {
                     std::fprintf(stderr, "%s\n", kBareReady);
                     _exit(0);
                     return TRUE;
                   }),
                   nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), vx::gtkshell::kPageAddress);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--bare-window") == 0) {
    return BareWindow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (!stdfs::exists(std::string(VX_PAGE_DIR) + "/index.html")) {
    Die(std::string("the page is not built (") + VX_PAGE_DIR + "): run scripts/build-web.sh");
  }
  try {
    vx::testing::StartXvfb();
  } catch (const std::exception& e) {
    Die(std::string("cannot start the display: ") + e.what());
  }
  setenv("GSETTINGS_BACKEND", "memory", 1);
  const std::string root = vx::bench::MakeTempDir("startup");

  // The bare window's page: empty but for the one call.
  stdfs::create_directories(root + "/bare-page");
  vx::bench::WriteFile(root + "/bare-page/index.html",
                       "<!doctype html><meta charset=\"utf-8\"><script>"
                       "window.webkit.messageHandlers.ready.postMessage(1)</script>");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) Die("cannot find this program");
  self[n] = '\0';
  const double bare = FastestStart({self, "--bare-window", root, std::to_string(kSmallWidth),
                                    std::to_string(kSmallHeight)},
                                   kBareReady, root + "/bare.err");

  const double app = FastestStart({MakeAppFolder(root + "/chooser", "")}, kReadyLine, root + "/app.err");

  const std::string vault = root + "/vault";
  MakeVault(vault, 100, 20);
  const double notebook =
      FastestNotebookPaint(MakeAppFolder(root + "/notebook", vault), root + "/notebook.err");
  // Ten times the drawings in twenty times the folders: what the tree adds.
  const std::string big_vault = root + "/big-vault";
  MakeVault(big_vault, 2000, 10);
  const double big_notebook =
      FastestNotebookPaint(MakeAppFolder(root + "/big-notebook", big_vault), root + "/big-notebook.err");

  const double ratio = app / bare;
  const bool ok = ratio <= kLimit;
  std::printf("start to first answered page call: vellumix %.0f ms, bare WebKitGTK window %.0f ms, "
              "ratio %.2f (target <= %.1f) %s\n",
              app, bare, ratio, kLimit, ok ? "ok" : "OVER");
  std::printf("start to the notebook's tree on screen: 2,000 drawings in 100 folders %.0f ms, "
              "20,000 drawings in 2,000 folders %.0f ms\n",
              notebook, big_notebook);
  (void)vx::fs::RemoveAll(root);
  return ok ? 0 : 1;
}
