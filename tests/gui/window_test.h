// A fixture for tests that show a real MainWindow with a test page, on a
// private X server, with GTK's loop pumped by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtkshell/main_window.h"
#include "gtkshell/page_host.h"
#include "support/temp_dir.h"

namespace vellumix::testing {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the frontend folder (index.html plus other files) and opens the
  // window on it.
  void OpenPage(const std::string& index_html,
                const std::vector<std::pair<std::string, std::string>>& files = {});

  // Runs GTK's loop until done() holds or the timeout passes.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void PumpFor(std::chrono::milliseconds time);

  // Waits for the page's n-th App.Report(value) call and gives its argument
  // list as JSON text.
  std::string WaitForReport(size_t n = 1);

  // Answers the page's other App calls; the default answers null.
  std::function<void(const std::string& method, const std::string& args,
                     std::function<void(Result<std::string>)> done)>
      answer_;
  std::vector<std::string> opened_uris_;  // what went to the "browser"
  gtkshell::DownloadChooser choose_download_;  // set before OpenPage; none: downloads refused

  TempDir dir_;
  std::unique_ptr<gtkshell::PageHost> host_;
  std::shared_ptr<gtkshell::MainWindow> window_;

 private:
  std::mutex mu_;
  std::vector<std::string> reports_;
};

}  // namespace vellumix::testing
