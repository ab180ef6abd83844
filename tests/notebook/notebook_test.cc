// The real program with the real page in a window on a private X server,
// driven with synthetic mouse and keyboard input as a person would use it.
#include "notebook/window_fixture.h"

namespace vellumix::testing {
namespace {

namespace stdfs = std::filesystem;

TEST_F(NotebookTest, DrawSaveStaleChoiceAndCloseWithPendingChange) {
  Input& in = input();
  auto win = Start();
  ASSERT_TRUE(win) << app.Stderr();
  ASSERT_EQ(win->width, 1280);
  const int x0 = win->x, y0 = win->y;
  std::this_thread::sleep_for(5s);  // the page and its editors load

  const std::string file = vault + "/plan.excalidraw";
  ASSERT_TRUE(CreateDrawing(in, x0, y0, "plan", [&] { return stdfs::exists(file); })) << app.Stderr();
  std::this_thread::sleep_for(3s);

  // Rectangles on the canvas are saved on their own; the second save works
  // too, so the page carried the fingerprint the first one returned.
  const int cx = x0 + 700, cy = y0 + 350;
  const int empty_x = x0 + 1100, empty_y = y0 + 700;  // white canvas, away from the shapes
  auto saved = [&] { return Count(ReadText(file), "rectangle"); };
  auto shot = [&](const char* name) { in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/" + name); };
  Canvas canvas{in, empty_x, empty_y, 8s};
  auto draw_saved = [&](int x, int y, int w, int h) {
    int before = saved();
    return canvas.DrawUntil(x, y, w, h, [&] { return saved() > before; });
  };
  bool first = draw_saved(cx, cy, 150, 100);
  shot("notebook.png");
  ASSERT_TRUE(first) << ReadText(file);
  ASSERT_TRUE(draw_saved(cx + 200, cy, 100, 80)) << ReadText(file);
  shot("notebook-second.png");
  const int ours = saved();

  // Someone else changes the file while a new shape waits for its save: the
  // page must not overwrite it, and asks (its dialog dims the white canvas).
  // A shape the editor dropped leaves nothing unsaved, and the page then
  // just shows their version; the next try draws and changes it again.
  auto theirs_of = [](int width) {
    nlohmann::json ellipse = {{"id", "x"}, {"type", "ellipse"}, {"x", 0}, {"y", 0},
                              {"width", width}, {"height", 10}, {"version", 1}};
    return nlohmann::json{{"type", "excalidraw"}, {"version", 2}, {"elements", {ellipse}},
                          {"appState", nlohmann::json::object()}, {"files", nlohmann::json::object()}}
        .dump();
  };
  auto dimmed = [&] { return (in.Pixel(empty_x, empty_y) & 0xFF) < 0xE0; };
  std::string theirs;
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    const int y = cy + 150 + 20 * attempt;
    in.Rectangle(empty_x, empty_y, cx, y, cx + 100, y + 70);
    theirs = theirs_of(10 + attempt);
    ASSERT_TRUE(fs::WriteAtomic(file, theirs));
    asked = WaitFor(dimmed, 8s);
  }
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
