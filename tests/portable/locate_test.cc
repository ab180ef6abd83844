/*
 * Checks which folders portable::Locate picks for a given executable path. A plain folder keeps
 * userdata beside the program, while a macOS bundle takes the user config folder. Each test builds
 * its layout in a TempDir; failures come back as an error whose full text is compared.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/fs.h"
#include "portable/locations.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

// The .app suffix matches in either case and a trailing slash is ignored, but Contents and MacOS
// must match exactly.
TEST(IsMacAppBundle, Names) {
  struct Case {
    const char* folder;
    bool bundle;
  } cases[] = {
      {"/Applications/Vellumix.app/Contents/MacOS", true},
      {"/Applications/X.APP/Contents/MacOS/", true},
      {"/Applications/.app/Contents/MacOS", true},
      {"/Applications/Vellumix.app/Contents/macos", false},
      {"/Applications/Vellumix.app/contents/MacOS", false},
      {"/Applications/Vellumix/Contents/MacOS", false},
      {"/Contents/MacOS", false},
      {"/Volumes/Stick/Vellumix", false},
  };
  for (const auto& c : cases) EXPECT_EQ(portable::isMacAppBundle(c.folder), c.bundle) << c.folder;
}

TEST(Locate, PlainFolderKeepsDataBesideTheExecutable) {
  TempDir dir;
  dir.Write("Vellumix/vellumix", "");
  // The link lies outside Vellumix, so its own parent folder would be the wrong answer; Locate has
  // to follow it.
  ASSERT_EQ(::symlink((dir / "Vellumix/vellumix").c_str(), (dir / "link").c_str()), 0);
  for (const auto& exe : {dir / "Vellumix/vellumix", dir / "link"}) {
    auto loc = portable::Locate(exe);
    ASSERT_TRUE(loc) << loc.error().message();
    EXPECT_EQ(loc->exe_dir, dir / "Vellumix") << exe;
    EXPECT_EQ(loc->data_dir, dir / "Vellumix/userdata") << exe;
    EXPECT_TRUE(fs::Stat(loc->data_dir).value().is_dir);
  }
}

TEST(Locate, AppBundleUsesTheUserConfigFolder) {
  TempDir dir;
  dir.Write("Apps/Vellumix.app/Contents/MacOS/vellumix", "");
  std::string old = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  auto loc = portable::Locate(dir / "Apps/Vellumix.app/Contents/MacOS/vellumix");
  // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave the
  // changed variable to later tests.
  if (old.empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  ASSERT_TRUE(loc) << loc.error().message();
  // The folder holding the bundle, not the one holding the binary.
  EXPECT_EQ(loc->exe_dir, dir / "Apps");
  EXPECT_EQ(loc->data_dir, dir / "config/Vellumix");
}

TEST(Locate, DataFolderThatCannotBeMade) {
  TempDir dir;
  dir.Write("Vellumix/vellumix", "");
  dir.Write("Vellumix/userdata", "a file in the way");
  auto loc = portable::Locate(dir / "Vellumix/vellumix");
  ASSERT_FALSE(loc);
  EXPECT_EQ(loc.error().message(),
            "cannot create " + (dir / "Vellumix/userdata") + ": mkdir " + (dir / "Vellumix/userdata") +
                ": not a directory");
}

}  // namespace
}  // namespace vellumix::testing
