#include "gtkshell/frontend_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vellumix::gtkshell {
namespace {

// Runs the search from inside the temporary folder, as the working folder.
class FrontendFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_cwd_ = buf;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

  std::string exe() const { return dir_ / "bundle/MacOS/vellumix"; }

  testing::TempDir dir_;
  std::string old_cwd_;
};

TEST_F(FrontendFolderTest, TakesTheFirstCandidateHoldingAnIndexFile) {
  // Each row adds one more candidate; the earliest one present wins.
  const struct {
    const char* add;
    std::string want;
  } steps[] = {
      {"dist/Vellumix/web/index.html", "dist/Vellumix/web"},
      {"web/dist/index.html", "web/dist"},
      {"bundle/Resources/web/index.html", dir_ / "bundle/Resources/web"},
      {"bundle/MacOS/web/index.html", dir_ / "bundle/MacOS/web"},
  };
  for (const auto& s : steps) {
    dir_.Write(s.add, "<p>");
    auto got = FindFrontend(exe());
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, s.want);
  }
}

TEST_F(FrontendFolderTest, SkipsAFolderNamedIndexHtml) {
  dir_.Write("bundle/MacOS/web/index.html/x", "");
  dir_.Write("web/dist/index.html", "<p>");
  auto got = FindFrontend(exe());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "web/dist");
}

TEST_F(FrontendFolderTest, MissingEverywhereNamesCandidatesOneThreeAndFour) {
  dir_.Write("bundle/MacOS/web/other.html", "");
  auto got = FindFrontend(exe());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "the frontend is missing: " + (dir_ / "bundle/MacOS/web") +
                "/index.html not found (also searched in [web/dist dist/Vellumix/web])");
}

}  // namespace
}  // namespace vellumix::gtkshell
