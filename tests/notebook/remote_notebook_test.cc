// A vault on a real WebDAV server, set up and used from the real page in
// the real window: the connection form, the folder browser, creating the
// vault, saving while the server comes and goes, exporting a picture
// through the save dialog, and closing with a drawing kept only here.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "dav/dav_server.h"
#include "notebook/window_fixture.h"

namespace vellumix::testing {
namespace {

namespace stdfs = std::filesystem;

// A scene file under dir (the local cache) holding n rectangles.
bool KeptWith(const std::string& dir, int n) {
  std::error_code ec;
  for (const auto& e : stdfs::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file() && Count(ReadText(e.path().string()), "rectangle") == n) return true;
  }
  return false;
}

// Whether path is a PNG picture with something drawn on its white.
bool IsPngWithDrawing(const std::string& path) {
  if (ReadText(path).rfind("\x89PNG\r\n\x1a\n", 0) != 0) return false;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (pb == nullptr) return false;
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  int dark = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * channels;
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) ++dark;
    }
  }
  g_object_unref(pb);
  return w > 20 && h > 20 && dark > 50;
}

using RemoteNotebookTest = RealWindowTest;

TEST_F(RemoteNotebookTest, SetUpDrawOfflineAndBackThenExportAPicture) {
  Input& in = input();
  auto server = StartRclone();
  server->PutFile("team/readme.txt", "a folder already on the server");

  TempDir dir;
  AppProcess app(VX_PROGRAM, dir.path());
  CopyTree(page, app.app_dir() + "/web");
  app.Start();
  auto shot = [&](const char* name) { in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/" + name); };

  // The chooser's server tab puts the keyboard in the address field.
  auto win = WaitForWindow("Vellumix", 30s);
  ASSERT_TRUE(win) << app.Stderr();
  ASSERT_EQ(win->width, 720);
  std::this_thread::sleep_for(5s);  // the page loads
  shot("remote-chooser.png");
  in.Click(win->x + 487, win->y + 93);
  std::this_thread::sleep_for(500ms);
  in.Type(server->url() + "/");
  in.Key(XK_Tab);
  in.Type(server->user());
  in.Key(XK_Tab);
  in.Type(server->password());
  in.Key(XK_Tab);  // the folder, "/" already
  in.Key(XK_Tab);  // the certificate choice, left off
  in.Key(XK_Tab);
  in.Key(XK_space);  // test the connection
  std::this_thread::sleep_for(2s);
  shot("remote-tested.png");

  // Browse the root, into "team" (the keyboard lands on its first folder),
  // and create a vault there.
  in.Key(XK_Tab);
  in.Key(XK_space);
  std::this_thread::sleep_for(2s);
  shot("remote-browse-root.png");
  in.Key(XK_Return);
  std::this_thread::sleep_for(2s);
  shot("remote-browse-team.png");
  in.Key(XK_Tab);  // from "open this vault" to the new vault's name
  in.Type("plans");
  in.Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return server->Exists("team/plans/.vellumix"); }, 20s))
      << "no vault was created on the server\n" << app.Stderr();

  // The notebook in the large window, titled after the vault.
  ASSERT_TRUE(WaitFor([&] {
    auto w = FindWindow("plans - Vellumix");
    return w && w->width == 1280;
  }, 20s)) << app.Stderr();
  win = FindWindow("plans - Vellumix");
  const int x0 = win->x, y0 = win->y;
  std::this_thread::sleep_for(3s);
  shot("remote-notebook.png");

  const std::string rel = "team/plans/plan.excalidraw";
  ASSERT_TRUE(CreateDrawing(in, x0, y0, "plan", [&] { return server->Exists(rel); }, 75)) << app.Stderr();
  ASSERT_TRUE(WaitFor([&] { return FindWindow("plan.excalidraw - plans - Vellumix").has_value(); }, 10s))
      << "the window title does not name the open drawing";
  std::this_thread::sleep_for(3s);

  const int cx = x0 + 700, cy = y0 + 350;
  const int empty_x = x0 + 1100, empty_y = y0 + 700;
  auto on_server = [&] { return Count(server->ReadFile(rel), "rectangle"); };
  Canvas canvas{in, empty_x, empty_y};
  ASSERT_TRUE(canvas.DrawUntil(cx, cy, 150, 100, [&] { return on_server() == 1; })) << server->ReadFile(rel);
  shot("remote-saved.png");

  // The server goes away: the next shape is kept on this computer.
  server->Stop();
  const std::string cache = app.app_dir() + "/userdata/cache/webdav";
  bool kept = canvas.DrawUntil(cx + 200, cy, 100, 80, [&] { return KeptWith(cache, 2); });
  std::this_thread::sleep_for(1s);
  shot("remote-kept-locally.png");
  ASSERT_TRUE(kept) << "no local copy of the unsent drawing\n" << app.Stderr();
  // Past a round of the check for changes made elsewhere (every 30 s while
  // the window has the focus): the drawing kept here is no such change.
  std::this_thread::sleep_for(35s);

  // It comes back: a retry uploads the kept drawing. Retries come 2, 5, 10
  // and then 30 s apart, and one that met the server while it was starting
  // again may wait out its 30 s deadline first.
  server->Start();
  ASSERT_TRUE(WaitFor([&] { return on_server() == 2; }, 120s)) << app.Stderr();
  std::this_thread::sleep_for(1s);
  shot("remote-uploaded.png");
  for (const auto& e : stdfs::directory_iterator(server->root() + "/team/plans")) {
    EXPECT_EQ(e.path().filename().string().find("冲突副本"), std::string::npos)
        << "a conflict copy of a file nobody else changed: " << e.path();
  }

  // A PNG through the editor's export and the save dialog, answered by
  // typing the whole path into its name field. In the address-checked build
  // the dialog is too slow for typed input: it looks up the folder while the
  // path is still being typed and stops on its own error box, so there the
  // export is left to the plain build (and to the downloads test, which
  // answers the dialog without typing).
#if defined(__SANITIZE_ADDRESS__)
  std::printf("export through the save dialog is checked in the plain build only\n");
  const bool check_export = false;
#else
  const bool check_export = true;
#endif
  if (check_export) {
    const std::string out_dir = "/tmp/vxexport" + std::to_string(::getpid());
    ASSERT_TRUE(fs::MkdirAll(out_dir, 0755));
    const std::string png = out_dir + "/plan.png";
    in.Click(empty_x, empty_y);
    in.Click(x0 + 299, y0 + 59);  // the editor's menu
    std::this_thread::sleep_for(1s);
    shot("remote-editor-menu.png");
    in.Click(x0 + 351, y0 + 133);  // "export image"
    std::this_thread::sleep_for(2s);
    shot("remote-export-dialog.png");
    in.Click(x0 + 862, y0 + 592);  // its PNG button
    std::this_thread::sleep_for(2s);
    shot("remote-save-dialog.png");
    // Without a window manager the keys go to the window under the pointer;
    // the dialog opens at the screen's top left corner.
    in.Move(100, 100);
    in.Chord({XK_Control_L}, XK_a);
    // A leading "/" makes the dialog start looking the path up, and a key
    // typed at once after it can be lost (seen when it ran after other
    // window tests): the rest follows a moment later.
    in.Type("/");
    std::this_thread::sleep_for(500ms);
    in.Type(png.substr(1));
    in.Key(XK_Return);
    bool exported = WaitFor([&] { return IsPngWithDrawing(png); }, 15s);
    shot("remote-exported.png");
    EXPECT_TRUE(exported) << "no PNG of the drawing at " << png << "\n" << app.Stderr();
    (void)fs::RemoveAll(out_dir);
  }

  in.Key(XK_Escape);

  // The server goes away again, and the window is closed with a shape kept
  // only on this computer: closing asks once, with two answers ("仍然关闭"
  // first, taken by Enter), and then ends at once, waiting for no server.
  server->Stop();
  ASSERT_TRUE(canvas.DrawUntil(cx, cy + 180, 100, 80, [&] { return KeptWith(cache, 3); })) << app.Stderr();
  RequestClose(win->id);
  std::this_thread::sleep_for(2s);
  shot("remote-close-kept.png");
  EXPECT_TRUE(app.Running()) << "closed without asking about the kept drawing";
  const auto answered = std::chrono::steady_clock::now();
  in.Key(XK_Return);
  auto status = app.Wait(40s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0) << app.Stderr();
  EXPECT_LT(std::chrono::steady_clock::now() - answered, 6s) << "closing waited for the server";
  EXPECT_TRUE(KeptWith(cache, 3)) << "the kept drawing is gone";

  // Started again with the server still gone: the chooser names the failure
  // and offers this computer's copy. Taken, the notebook opens offline on
  // the drawing kept here, and once the server answers again (the first
  // try comes 30 s after the opening) the drawing goes up by itself.
  app.Start();
  win = WaitForWindow("Vellumix", 30s);
  ASSERT_TRUE(win) << app.Stderr();
  std::this_thread::sleep_for(5s);
  shot("remote-offline-choice.png");
  in.Click(win->x + 568, win->y + 80);  // "使用本机副本继续"
  ASSERT_TRUE(WaitFor([&] {
    auto w = FindWindow("plan.excalidraw - plans - Vellumix");
    return w && w->width == 1280;
  }, 20s)) << "the notebook did not open offline on the kept drawing\n" << app.Stderr();
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(canvas.DrawUntil(cx - 200, cy + 150, 100, 80, [&] { return KeptWith(cache, 4); }))
      << "no shape drawn offline was kept here\n" << app.Stderr();
  shot("remote-offline-notebook.png");
  server->Start();
  EXPECT_TRUE(WaitFor([&] { return on_server() == 4; }, 60s)) << "the kept drawing did not go up\n" << app.Stderr();
  std::this_thread::sleep_for(2s);
  shot("remote-back-online.png");
  win = FindWindow("plan.excalidraw - plans - Vellumix");
  ASSERT_TRUE(win);
  RequestClose(win->id);
  status = app.Wait(40s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0) << app.Stderr();
}

}  // namespace
}  // namespace vellumix::testing
