/*
 * Checks which folder FindFrontend picks for a program path and a build tree, and what its error
 * says when no folder has a page. Both tests lay out files under a temporary root, pass absolute
 * paths built on it and compare the answer as text. The first covers the choice between
 * candidates, the second the wording of the failure.
 */
#include "gtkshell/frontend_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "base/fs.h"
#include "support/temp_dir.h"

namespace vellumix::gtkshell {
namespace {

// Each case runs in a fresh folder that is also the working folder, so a
// page found there by a relative path would show.
TEST(FrontendFolderTest, LooksOnlyBesideTheProgramAndInItsOwnBuild) {
  const struct {
    const char* name;
    std::vector<const char*> pages;  // folders given an index.html
    const char* exe;
    const char* build_dir;  // "": not a build; "link" is a link to src/build
    const char* want;       // the folder found; "": none
  } cases[] = {
      {"beside the program", {"app/web", "web/dist"}, "app/vellumix", "", "app/web"},
      {"bundle resources", {"bundle/Resources/web"}, "bundle/MacOS/vellumix", "", "bundle/Resources/web"},
      {"beside wins over the bundle", {"bundle/MacOS/web", "bundle/Resources/web"}, "bundle/MacOS/vellumix", "",
       "bundle/MacOS/web"},
      {"working folder ignored", {"web/dist", "dist/Vellumix/web"}, "app/vellumix", "", ""},
      {"build tree serves the source's page", {"src/web/dist"}, "src/build/vellumix", "src/build", "src/web/dist"},
      {"below the build tree too", {"src/web/dist"}, "src/build/cmd/vellumix", "src/build", "src/web/dist"},
      {"build tree through a link", {"src/web/dist"}, "src/build/vellumix", "link", "src/web/dist"},
      {"beside wins over the build", {"src/build/web", "src/web/dist"}, "src/build/vellumix", "src/build",
       "src/build/web"},
      {"a copy outside the build", {"src/web/dist"}, "copy/vellumix", "src/build", ""},
      {"a sibling sharing the name's start", {"src/web/dist"}, "src/build2/vellumix", "src/build", ""},
      {"a folder named index.html", {}, "odd/vellumix", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // Expected paths are compared as text, so links in the temporary path itself are resolved
    // before anything is built on it.
    const std::string root = fs::EvalSymlinks(dir.path()).value();
    // Makes index.html a folder, not a file. Only the last row has its program in odd, so a check
    // for mere existence would wrongly accept odd/web there.
    dir.Write("odd/web/index.html/x", "");
    for (const char* page : c.pages) dir.Write(std::string(page) + "/index.html", "<p>");
    dir.Write("src/build/CMakeCache.txt", "");
    ASSERT_EQ(symlink((root + "/src/build").c_str(), (root + "/link").c_str()), 0);
    BuildTree build;
    // The first member is the build folder, the second the source. In the "link" row the program
    // sits in src/build while the tree is given as root/link, so the two match only once the link
    // is resolved.
    if (*c.build_dir) build = {root + "/" + c.build_dir, root + "/src"};

    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    auto got = FindFrontend(root + "/" + c.exe, build);
    // The working folder belongs to the whole process. It is put back before the result is
    // checked, because a failed ASSERT below leaves the test at once.
    ASSERT_EQ(chdir(old_cwd), 0);

    if (*c.want) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, root + "/" + c.want);
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
}

TEST(FrontendFolderTest, MissingNamesTheFoldersSearched) {
  testing::TempDir dir;
  const std::string root = fs::EvalSymlinks(dir.path()).value();
  // Creates the build folder without a page in it; src is never created, so src/web/dist is
  // missing too.
  dir.Write("build/x", "");
  const struct {
    std::string exe;
    std::string want;
  } cases[] = {
      {root + "/app/vellumix",
       "the frontend is missing: " + root + "/app/web/index.html not found"},
      {root + "/build/vellumix", "the frontend is missing: " + root +
                                     "/build/web/index.html not found (also searched in " + root +
                                     "/src/web/dist)"},
  };
  for (const auto& c : cases) {
    // Both rows pass the same build tree. The program in app lies outside it, so its message names
    // one folder; the one in build gets both.
    auto got = FindFrontend(c.exe, {root + "/build", root + "/src"});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.want);
  }
}

}  // namespace
}  // namespace vellumix::gtkshell
