/*
 * Covers opening a vault, turning relative paths into disk paths, and showing what is in it
 * through List and Tree. The central rule is that no path may lead outside the root, whether by
 * dots, by leading slashes or through a symbolic link in a holding folder; resolve enforces it,
 * and several tests confirm it through the public calls too. Tests that depend on permission bits
 * run their check through RunUnprivileged, since those bits do not stop root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "local_vault_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vellumix::vault {
namespace {

using testing::TempDir;

TEST(OpenTest, GivesAbsoluteCleanRootAndLeavesNothingBehind) {
  TempDir dir;
  // The folder sub does not exist, so the system itself would reject this path; it has to be
  // cleaned as text before it is used.
  auto v = Open(dir.path() + "/./sub/..");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ((*v)->Root(), dir.path());
  EXPECT_FALSE((*v)->IsRemote());
  EXPECT_TRUE(fs::ReadDirNames(dir.path())->empty()) << "no probe file, no metadata folder";
}

TEST(OpenTest, RelativePathIsTakenFromWorkingFolder) {
  TempDir dir;
  dir.Write("vault/a.excalidraw", kScene);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto v = Open("vault");
  // The working folder is restored before the result is checked, so a failure cannot leave later
  // tests in a folder that is about to go. Root must also hold the full path by now, as "vault"
  // alone would no longer lead there.
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ((*v)->Root(), dir / "vault");
}

TEST(OpenTest, FailsForFileMissingFolderAndReadOnlyFolder) {
  TempDir dir;
  dir.Write("file.txt", "x");
  auto file = Open(dir / "file.txt");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message(), dir / "file.txt" + " is not a folder");

  auto missing = Open(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(IsNotExist(missing.error()));

  ASSERT_TRUE(fs::Mkdir(dir / "ro", 0555));
  // Other users must be able to pass through the outer folder, so that the refusal comes from the
  // mode of ro itself.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string ro = dir / "ro";
  EXPECT_TRUE(testing::RunUnprivileged([&] {
    auto v = Open(ro);
    return !v.has_value() && v.error().message().starts_with("the vault is not writable: open ");
  }));
}

TEST_F(LocalVaultTest, ResolveTable) {
  const std::string root = dir_.path();
  struct Case {
    std::string rel;
    std::string want;  // "" for ErrOutsideVault
  };
  // Dots are fine as long as the result stays inside: a/.. is the root, but a/../../x climbs one
  // level too far. One leading slash means the vault root, while two, of either kind, are refused.
  const Case cases[] = {
      {"", root},           {"/", root},          {".", root},
      {"a/..", root},       {"a\\b", root + "/a/b"}, {"/a/b", root + "/a/b"},
      {"a//b/./c", root + "/a/b/c"}, {"..", ""},   {"../x", ""},
      {"a/../../x", ""},    {"//x", ""},          {"\\\\x", ""},
  };
  for (const auto& c : cases) {
    auto got = local().resolve(c.rel);
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value()) << c.rel;
      EXPECT_TRUE(Is(got.error(), ErrOutsideVault)) << c.rel;
      EXPECT_EQ(got.error().message(), "path is outside the vault");
    } else {
      ASSERT_TRUE(got.has_value()) << c.rel << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.rel;
    }
  }
}

TEST_F(LocalVaultTest, ResolveChecksLinkedHoldingFolder) {
  TempDir outside;
  outside.Write("secret.excalidraw", kScene);
  dir_.Write("inner/a.excalidraw", kScene);
  // One link leads out of the vault and one to a folder inside it, so the test can tell a check of
  // the link's target from a plain ban on links.
  ASSERT_EQ(symlink(outside.path().c_str(), (dir_ / "out").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "inner").c_str(), (dir_ / "in").c_str()), 0);
  ASSERT_EQ(symlink((outside / "secret.excalidraw").c_str(), (dir_ / "last.excalidraw").c_str()), 0);

  auto out = local().resolve("out/secret.excalidraw");
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), ErrOutsideVault));
  // Refused before anything is touched.
  EXPECT_FALSE(v().Save("out/secret.excalidraw", kScene, "").has_value());
  EXPECT_EQ(outside.Read("secret.excalidraw"), kScene);

  // The path comes back as it was asked for, through the link, and not rewritten to
  // inner/a.excalidraw.
  EXPECT_EQ(local().resolve("in/a.excalidraw").value(), dir_ / "in/a.excalidraw");
  EXPECT_EQ(local().resolve("missing/x.excalidraw").value(), dir_ / "missing/x.excalidraw");
  // Only the holding folder is examined; the last element may be a link.
  EXPECT_EQ(local().resolve("last.excalidraw").value(), dir_ / "last.excalidraw");
}

// Folders not made yet under a link that leads out would be made outside.
TEST_F(LocalVaultTest, ResolveChecksMissingHoldersAtTheirNearestFolder) {
  TempDir outside;
  ASSERT_EQ(symlink(outside.path().c_str(), (dir_ / "out").c_str()), 0);
  // The nearest existing folder is the link "out" in both cases, one level up in the first and two
  // in the second, so looking only at the direct parent would miss it.
  for (const char* rel : {"out/new/a.excalidraw", "out/new/deeper/a.excalidraw"}) {
    auto got = local().resolve(rel);
    ASSERT_FALSE(got.has_value()) << rel;
    EXPECT_TRUE(Is(got.error(), ErrOutsideVault)) << rel;
  }
  EXPECT_FALSE(v().Save("out/new/a.excalidraw", kScene, "").has_value());
  EXPECT_FALSE(v().CreateFolder("out/new", "x").has_value());
  // Neither call may have made the folder outside before failing.
  EXPECT_FALSE(fs::Lstat(outside / "new").has_value());
  // Here the nearest existing folder is the vault root, so missing folders alone are no reason to
  // refuse.
  EXPECT_EQ(local().resolve("fresh/new/a.excalidraw").value(), dir_ / "fresh/new/a.excalidraw");
}

// The comparison goes by whole path elements: /ab begins with the text /a but is not below it. The
// root "/" already ends in a slash and needs its own case.
TEST(WithinTest, Table) {
  EXPECT_TRUE(within("/a", "/a"));
  EXPECT_TRUE(within("/a", "/a/b/c"));
  EXPECT_TRUE(within("/", "/a"));
  EXPECT_FALSE(within("/a", "/ab"));
  EXPECT_FALSE(within("/a/b", "/a"));
  EXPECT_FALSE(within("/a", "rel"));
}

TEST(ChildPathTest, DropsOuterSlashesOnly) {
  EXPECT_EQ(childPath("", "x"), "x");
  EXPECT_EQ(childPath("/", "x"), "x");
  EXPECT_EQ(childPath("/notes/", "x"), "notes/x");
  // The inner "." stays, so the function only joins text and leaves cleaning to others.
  EXPECT_EQ(childPath("a/./b", "x"), "a/./b/x");
}

TEST_F(LocalVaultTest, ListShowsVisibleItemsInListingOrder) {
  // The files cover each reason to show or hide an item. Other dot folders such as .git and
  // .vellumix2 are shown, so just the exact name .vellumix is hidden, not everything that begins
  // with it.
  dir_.Write("notes/b-folder/x.excalidraw", kScene);
  dir_.Write("notes/c.MINDMAP", "{}");
  dir_.Write("notes/A.excalidraw", kScene);
  dir_.Write("notes/b.txt", "");
  dir_.Write("notes/.vellumix/trash.json", "[]");
  dir_.Write("notes/.vellumix-1.tmp", "");
  dir_.Write("notes/~$lock.excalidraw", "");
  dir_.Write("notes/.git/HEAD", "");
  dir_.Write("notes/.vellumix2/x", "");
  ASSERT_TRUE(fs::Mkdir(dir_ / "target", 0755));
  // A link to a folder is left out of the list, while the link to a drawing below is kept.
  ASSERT_EQ(symlink((dir_ / "target").c_str(), (dir_ / "notes/linkdir").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "notes/A.excalidraw").c_str(), (dir_ / "notes/link.excalidraw").c_str()), 0);

  auto entries = v().List("/notes/");
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  std::vector<std::string> paths;
  // The added slash lets one comparison check both the order and which entries are folders.
  for (const auto& e : *entries) paths.push_back(e.path + (e.dir ? "/" : ""));
  EXPECT_EQ(paths, (std::vector<std::string>{"notes/.git/", "notes/.vellumix2/", "notes/b-folder/",
                                             "notes/A.excalidraw", "notes/c.MINDMAP",
                                             "notes/link.excalidraw"}));
  // A link is listed by its own information.
  auto link = std::find_if(entries->begin(), entries->end(),
                           [](const Entry& e) { return e.name == "link.excalidraw"; });
  // The size of a symbolic link is the length of the path it stores, so this compares with the
  // length of the path and not with the size of the drawing.
  EXPECT_EQ(link->size, static_cast<int64_t>((dir_ / "notes/A.excalidraw").size()));
}

TEST_F(LocalVaultTest, ListErrors) {
  dir_.Write("a.excalidraw", kScene);
  EXPECT_TRUE(v().List("").value().size() == 1);
  EXPECT_TRUE(IsNotExist(v().List("missing").error()));
  // A file has no listing, and asking for one is an error and not an empty result.
  EXPECT_FALSE(v().List("a.excalidraw").has_value());
  EXPECT_TRUE(Is(v().List("../x").error(), ErrOutsideVault));
}

TEST_F(LocalVaultTest, TreeOfEmptyVaultHasNoChildrenMember) {
  auto tree = v().Tree();
  ASSERT_TRUE(tree.has_value());
  Json j = ToJson(*tree);
  EXPECT_EQ(j["name"], path::Base(dir_.path()));
  EXPECT_EQ(j["path"], "");
  // The root carries a fixed time here, not the real one of its folder.
  EXPECT_EQ(j["mod"], "0001-01-01T00:00:00Z");
  EXPECT_FALSE(j.contains("children"));
}

TEST_F(LocalVaultTest, TreeWalksFoldersWithoutFollowingLinks) {
  dir_.Write("b/deep/z.smm", "{}");
  dir_.Write("b/y.excalidraw", kScene);
  dir_.Write("a.excalidraw", kScene);
  dir_.Write("empty/readme.txt", "");
  dir_.Write(".vellumix/trash/1_x.excalidraw", kScene);
  // This link leads back to the vault itself, so a walk that followed links would never end.
  ASSERT_EQ(symlink(dir_.path().c_str(), (dir_ / "loop").c_str()), 0);

  auto tree = v().Tree();
  ASSERT_TRUE(tree.has_value()) << tree.error().message();
  Json j = ToJson(*tree);
  // The three are b, empty and a.excalidraw, with folders before files. The folder empty is shown
  // although its only file is of a kind that is not listed, and it has no children member.
  ASSERT_EQ(j["children"].size(), 3u);
  EXPECT_EQ(j["children"][0]["path"], "b");
  EXPECT_EQ(j["children"][0]["children"][0]["path"], "b/deep");
  EXPECT_EQ(j["children"][0]["children"][0]["children"][0]["path"], "b/deep/z.smm");
  EXPECT_EQ(j["children"][0]["children"][1]["path"], "b/y.excalidraw");
  EXPECT_EQ(j["children"][1]["path"], "empty");
  EXPECT_FALSE(j["children"][1].contains("children"));
  EXPECT_EQ(j["children"][2]["path"], "a.excalidraw");
}

TEST_F(LocalVaultTest, TreeLeavesOutUnreadableFolder) {
  dir_.Write("open/a.excalidraw", kScene);
  dir_.Write("closed/b.excalidraw", kScene);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "open").c_str(), 0755), 0);
  // Without any permission bits the folder cannot be read, yet Tree must still succeed and return
  // the rest.
  ASSERT_EQ(chmod((dir_ / "closed").c_str(), 0), 0);
  auto vault = vault_;
  EXPECT_TRUE(testing::RunUnprivileged([&] {
    auto tree = vault->Tree();
    return tree && tree->children.size() == 1 && tree->children[0].path == "open" &&
           tree->children[0].children.size() == 1;
  }));
  // Access is given back so that the folder's content can be removed after the test.
  ASSERT_EQ(chmod((dir_ / "closed").c_str(), 0755), 0);
}

}  // namespace
}  // namespace vellumix::vault
