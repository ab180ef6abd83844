// A drawing changed on disk by another program while it is open, with no
// edits of its own: the real page in the real window shows the new version
// at once and does not write over it.
#include <cstdio>
#include <fstream>

#include "notebook/window_fixture.h"

namespace vellumix::testing {
namespace {

namespace stdfs = std::filesystem;

// A scene of one large filled rectangle; the editor centres it in view.
std::string FilledScene(const std::string& id, const std::string& color) {
  nlohmann::json rect = {
      {"id", id},         {"type", "rectangle"},   {"x", 0},          {"y", 0},
      {"width", 600},     {"height", 400},         {"version", 1},    {"versionNonce", 1},
      {"seed", 1},        {"strokeColor", color},  {"backgroundColor", color},
      {"fillStyle", "solid"}, {"roughness", 0},    {"opacity", 100},  {"strokeWidth", 1},
  };
  return nlohmann::json{{"type", "excalidraw"}, {"version", 2}, {"elements", {rect}},
                        {"appState", {{"viewBackgroundColor", "#ffffff"}}}, {"files", nlohmann::json::object()}}
      .dump();
}

bool Bluish(unsigned long p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 40; }
bool Dark(unsigned long p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

TEST_F(NotebookTest, DrawingChangedOnDiskIsShownWithoutBeingOverwritten) {
  Input& in = input();
  const std::string file = vault + "/plan.excalidraw";
  ASSERT_TRUE(fs::WriteAtomic(file, FilledScene("ours", "#a5d8ff")));
  auto win = Start("plan.excalidraw");
  ASSERT_TRUE(win) << app.Stderr();
  auto shot = [&](const char* name) { in.Screenshot(std::string(VX_SCREENSHOT_DIR) + "/" + name); };
  // The middle of the canvas, beside the 270 px tree, below the 30 px bar.
  const int px = win->x + 270 + (win->width - 270) / 2, py = win->y + 30 + (win->height - 30) / 2;
  bool opened = WaitFor([&] { return Bluish(in.Pixel(px, py)); }, 30s);
  shot("live-change-before.png");
  ASSERT_TRUE(opened) << "the drawing did not show: " << app.Stderr();
  std::this_thread::sleep_for(1s);  // the page has told the program what it has open

  // Another program replaces the file as careful programs do: a new file
  // beside it, renamed over it.
  const std::string theirs = FilledScene("theirs", "#1e1e1e");
  const std::string temp = vault + "/.plan.excalidraw.part";
  {
    std::ofstream out(temp, std::ios::binary);
    out << theirs;
  }
  ASSERT_EQ(::rename(temp.c_str(), file.c_str()), 0);
  bool shown = WaitFor([&] { return Dark(in.Pixel(px, py)); }, 2s);
  shot("live-change-after.png");
  ASSERT_TRUE(shown) << "the new version was not shown within 2 s";

  // Taking their version is no edit: nothing is saved over it, no conflict
  // copy appears, and closing the window leaves it as it is.
  std::this_thread::sleep_for(2s);
  RequestClose(win->id);
  auto status = app.Wait(40s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*status, 0) << app.Stderr();
  EXPECT_EQ(ReadText(file), theirs);
  for (const auto& e : stdfs::directory_iterator(vault)) {
    EXPECT_EQ(e.path().filename().string().find("冲突"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace vellumix::testing
