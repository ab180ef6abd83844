// Fixtures for tests of the real program with the built page in a window on
// the private X server, driven with synthetic input.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "gui/app_process.h"
#include "gui/x_window.h"
#include "gui/xvfb.h"
#include "support/temp_dir.h"
// Last: it brings in Xlib, whose macros collide with names above.
#include "notebook/real_input.h"

namespace vellumix::testing {

// Skipped under ThreadSanitizer (the web engine's own threads are not built
// with it) and when the page is not built.
class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "real-window tests do not run under ThreadSanitizer";
#endif
    if (!std::filesystem::exists(page + "/index.html")) GTEST_SKIP() << "the page is not built: " << page;
    StartXvfb();
    input_.emplace();  // on the server just started
    ASSERT_TRUE(input_->ok());
  }

  Input& input() { return *input_; }

  const std::string page = VX_PAGE_DIST;

 private:
  std::optional<Input> input_;
};

// The program on a local vault (dir/vault), as config.json names it.
class NotebookTest : public RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fs::MkdirAll(vault, 0755));
  }

  // Starts the program, which opens last_file when one is given, and waits
  // for its window.
  std::optional<XWindowInfo> Start(const std::string& last_file = "") {
    CopyTree(page, app.app_dir() + "/web");
    nlohmann::json config = {{"schemaVersion", 1}, {"vaultAbs", vault}};
    if (!last_file.empty()) config["lastFile"] = last_file;
    dir.Write("app/userdata/config.json", config.dump());
    app.Start();
    return WaitForWindow("Vellumix", 30s);
  }

  TempDir dir;
  const std::string vault = dir / "vault";
  AppProcess app{VX_PROGRAM, dir.path()};
};

}  // namespace vellumix::testing
