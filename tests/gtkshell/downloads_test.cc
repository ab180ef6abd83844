// Files the page hands out land only where the save dialog says.
#include "gtkshell/downloads.h"

#include <atomic>
#include <filesystem>

#include "base/fs.h"
#include "gui/window_test.h"

namespace vellumix::testing {
namespace {

using DownloadsTest = WindowTest;

// A page that hands out a file the way an editor's export does: an
// <a download> on a blob address, clicked by script.
const char kExportPage[] = R"(<!doctype html><script>
window.exportFile = (name, text) => {
  const a = document.createElement('a');
  a.download = name;
  a.href = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
  document.body.appendChild(a);
  a.click();
};
window.__vellumixDownloaded = (path) => App.Report('saved ' + path);
App.Report('ready');
</script><body></body>)";

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

TEST_F(DownloadsTest, SavedWhereChosenAndNothingWrittenOnCancel) {
  std::mutex mu;
  std::vector<std::string> asked;
  std::string answer;  // the next choice: a path, or "" to cancel
  choose_download_ = [&](const std::string& name) -> Result<std::string> {
    std::lock_guard lock(mu);
    asked.push_back(name);
    return answer;
  };
  ASSERT_TRUE(fs::MkdirAll(dir_ / "out", 0755));
  dir_.Write("out/plan.png", "an older export");
  OpenPage(kExportPage);
  ASSERT_EQ(WaitForReport(), "[\"ready\"]");

  auto asked_count = [&] {
    std::lock_guard lock(mu);
    return asked.size();
  };
  {
    std::lock_guard lock(mu);
    answer = dir_ / "out/plan.png";
  }
  webkit_web_view_evaluate_javascript(window_->web_view(), "exportFile('plan.png', 'PNG bytes')",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return dir_.Read("out/plan.png") == "PNG bytes"; }))
      << dir_.Read("out/plan.png");
  EXPECT_EQ(asked.at(0), "plan.png");
  EXPECT_EQ(WaitForReport(2), "[\"saved " + (dir_ / "out/plan.png") + "\"]")
      << "the page is told where the file went";
  PumpUntil([&] { return FilesIn(dir_ / "out").size() == 1; }, std::chrono::seconds(2));
  EXPECT_EQ(FilesIn(dir_ / "out"), std::vector<std::string>{"plan.png"}) << "no temporary left";

  {
    std::lock_guard lock(mu);
    answer = "";
  }
  webkit_web_view_evaluate_javascript(window_->web_view(), "exportFile('other.svg', '<svg/>')",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return asked_count() == 2; }));
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(asked.at(1), "other.svg");
  EXPECT_EQ(FilesIn(dir_ / "out"), std::vector<std::string>{"plan.png"});
  EXPECT_EQ(dir_.Read("out/plan.png"), "PNG bytes");
}

TEST(DownloadTempPathTest, HiddenBesideTheTarget) {
  EXPECT_EQ(gtkshell::DownloadTempPath("/home/a/plan.png", 3), "/home/a/.plan.png.vellumix-3.part");
}

}  // namespace
}  // namespace vellumix::testing
