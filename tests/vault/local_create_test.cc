/*
 * Covers the vault operations that make or relocate items: creating drawings, mind maps and
 * folders, importing scenes, renaming and moving. The calls return the item's new path relative to
 * the vault, which the tests compare and often use to read the file back. Most tests are one
 * running sequence in which a step works on what the previous one left, so reordering steps
 * changes what they prove. Refusals are checked together with the files that must survive them.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "local_vault_fixture.h"
#include "vault/content.h"
#include "vault/templates.h"

namespace vellumix::vault {
namespace {

TEST_F(LocalVaultTest, CreateDrawingAndMindMapWriteTheTemplates) {
  dir_.Write("notes/keep.txt", "");
  // Outer slashes on the folder are dropped, and the extension is accepted in any case and kept as
  // typed.
  auto d = v().CreateDrawing("/notes/", "Plan.EXCALIDRAW");
  ASSERT_TRUE(d.has_value()) << d.error().message();
  EXPECT_EQ(*d, "notes/Plan.EXCALIDRAW");
  EXPECT_EQ(dir_.Read(*d), kNewDrawing);
  EXPECT_TRUE(validateScene(kNewDrawing));
  // There is no plain query for the umask, so the lambda sets it to 0, reads the old value and
  // puts it back. With a umask of 022 the expected mode is 0644; with 077 it is 0600.
  EXPECT_EQ(fs::Stat(dir_ / *d)->mode, 0644u & ~[] { mode_t m = umask(0); umask(m); return m; }());

  // A blank mind map name falls back to the default one, and the extension is added.
  auto m = v().CreateMindMap("notes", "   ");
  ASSERT_TRUE(m.has_value()) << m.error().message();
  EXPECT_EQ(*m, "notes/新思维导图.mindmap");
  EXPECT_EQ(dir_.Read(*m), kNewMindMap);
  EXPECT_TRUE(validateMindMap(kNewMindMap));
  // Mind map names are trimmed, and a known extension such as .SMM stays. An unknown one is
  // treated as part of the name, so plan.txt becomes plan.txt.mindmap.
  EXPECT_EQ(v().CreateMindMap("", " idea.SMM ").value(), "idea.SMM");
  EXPECT_EQ(v().CreateMindMap("", "plan.txt").value(), "plan.txt.mindmap");
}

TEST_F(LocalVaultTest, CreateRefusals) {
  dir_.Write("taken.excalidraw", "mine");
  // Unlike mind maps, drawings do not get a missing extension added; the name is refused.
  EXPECT_EQ(v().CreateDrawing("", "plan").error().message(), "drawing names must end in .excalidraw");
  EXPECT_EQ(v().CreateDrawing("", "plan.json").error().message(),
            "drawing names must end in .excalidraw");
  EXPECT_EQ(v().CreateDrawing("", "a:b.excalidraw").error().message(),
            R"(name "a:b.excalidraw" contains a character Windows does not allow)");
  EXPECT_TRUE(Is(v().CreateDrawing("", "taken.excalidraw").error(), ErrNameTaken));
  EXPECT_EQ(dir_.Read("taken.excalidraw"), "mine");
  // The extension is added before the name is checked, so the message speaks of con.mindmap: a
  // reserved name stays reserved with an extension.
  EXPECT_EQ(v().CreateMindMap("", "con").error().message(),
            R"(name "con.mindmap" is reserved on Windows)");
  EXPECT_TRUE(Is(v().CreateDrawing("../", "x.excalidraw").error(), ErrOutsideVault));
  EXPECT_TRUE(IsNotExist(v().CreateDrawing("missing", "x.excalidraw").error()));
}

TEST_F(LocalVaultTest, CreateFolder) {
  auto f = v().CreateFolder("", "notes");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(*f, "notes");
  EXPECT_TRUE(fs::Stat(dir_ / "notes")->is_dir);
  EXPECT_EQ(v().CreateFolder("notes", "sub").value(), "notes/sub");
  EXPECT_TRUE(Is(v().CreateFolder("", "notes").error(), ErrNameTaken));
  EXPECT_TRUE(IsNotExist(v().CreateFolder("missing", "x").error()));
  EXPECT_EQ(v().CreateFolder("", " x").value(), " x") << "no trimming";
}

// All three suggested names clean up to the stem "Trip", so the second and third imports have to
// find free numbers.
TEST_F(LocalVaultTest, ImportDrawingPicksFreeNumberedNames) {
  std::string scene = SceneWith("trip");
  EXPECT_EQ(v().ImportDrawing("", "Trip.JSON", scene).value(), "Trip.excalidraw");
  EXPECT_EQ(v().ImportDrawing("", "/downloads/Trip.excalidraw", scene).value(),
            "Trip (1).excalidraw");
  EXPECT_EQ(v().ImportDrawing("", "Trip", "\xEF\xBB\xBF" + scene).value(), "Trip (2).excalidraw");
  EXPECT_EQ(dir_.Read("Trip (2).excalidraw"), scene) << "stored without the byte-order mark";

  dir_.Write("file.txt", "");
  EXPECT_EQ(v().ImportDrawing("file.txt", "x", scene).error().message(), R"("file.txt" is not a folder)");
  EXPECT_TRUE(IsNotExist(v().ImportDrawing("missing", "x", scene).error()));
  EXPECT_EQ(v().ImportDrawing("", "lib", R"({"type":"excalidrawlib","libraryItems":[]})")
                .error()
                .message(),
            "该文件是 Excalidraw 素材包 (.excalidrawlib)，请通过左下角「素材库」导入");
  EXPECT_TRUE(v().ImportDrawing("", "bad", "nope").error().message().starts_with(
      "不是有效的 Excalidraw 画作文件: "));
}

TEST_F(LocalVaultTest, ImportGivesUpAfterThousandNames) {
  dir_.Write("x.excalidraw", "");
  // Together with the plain name this takes 1000 candidates, x and x (1) to x (999), which is
  // where the search stops.
  for (int i = 1; i < 1000; ++i) dir_.Write("x (" + std::to_string(i) + ").excalidraw", "");
  EXPECT_EQ(v().ImportDrawing("", "x", kScene).error().message(),
            "同名文件过多，无法自动生成导入文件名");
}

TEST_F(LocalVaultTest, RenameTable) {
  dir_.Write("notes/a.excalidraw", "a");
  dir_.Write("notes/b.excalidraw", "b");
  // Renaming an item to the name it already has succeeds and must not be mistaken for a clash with
  // itself.
  EXPECT_EQ(v().Rename("notes/a.excalidraw", "a.excalidraw").value(), "notes/a.excalidraw");
  EXPECT_TRUE(Is(v().Rename("notes/a.excalidraw", "b.excalidraw").error(), ErrNameTaken));
  EXPECT_EQ(dir_.Read("notes/b.excalidraw"), "b");
  // Rename accepts an extension that the vault would not list, so the file can still be addressed
  // as notes/c.txt in the next step.
  EXPECT_EQ(v().Rename("notes/a.excalidraw", "c.txt").value(), "notes/c.txt");
  EXPECT_EQ(dir_.Read("notes/c.txt"), "a");
  EXPECT_EQ(v().Rename("notes\\c.txt", "d.excalidraw").value(), "notes/d.excalidraw")
      << "the new name stays in the item's own folder";
  EXPECT_EQ(v().Rename("notes", "folder").value(), "folder");
  EXPECT_EQ(dir_.Read("folder/d.excalidraw"), "a");
  EXPECT_TRUE(IsNotExist(v().Rename("missing.excalidraw", "x.excalidraw").error()));
  EXPECT_EQ(v().Rename("folder/d.excalidraw", "con").error().message(),
            R"(name "con" is reserved on Windows)");
  // The last spelling names the root only after the dots are resolved, so the check must work on
  // the resolved path and not on the text given.
  for (const char* root : {"", "/", ".", "folder/.."}) {
    EXPECT_EQ(v().Rename(root, "x").error().message(), "cannot rename the vault root") << root;
  }
}

TEST_F(LocalVaultTest, CaseOnlyRenameChangesCaseAndNeverReplacesAnotherItem) {
  dir_.Write("a.excalidraw", "a");
  auto renamed = v().Rename("a.excalidraw", "A.excalidraw");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().message();
  EXPECT_EQ(*renamed, "A.excalidraw");
  // The folder is read by listing because opening the file by name would succeed under either
  // spelling where letter case is ignored.
  auto names = fs::ReadDirNames(dir_.path()).value();
  EXPECT_EQ(names, std::vector<std::string>{"A.excalidraw"});

  // On a case-sensitive file system a different item may hold the new name.
  dir_.Write("b.excalidraw", "lower");
  dir_.Write("B.excalidraw", "upper");
  // Where case is ignored, the second write went to the first file, so both names lead to one file
  // and there is no other item to protect.
  if (fs::Stat(dir_ / "b.excalidraw")->SameFile(*fs::Stat(dir_ / "B.excalidraw"))) {
    GTEST_SKIP() << "this file system ignores letter case";
  }
  EXPECT_TRUE(Is(v().Rename("b.excalidraw", "B.excalidraw").error(), ErrNameTaken));
  EXPECT_EQ(dir_.Read("b.excalidraw"), "lower");
  EXPECT_EQ(dir_.Read("B.excalidraw"), "upper");
}

TEST_F(LocalVaultTest, MoveTable) {
  dir_.Write("a/b/c.excalidraw", "c");
  dir_.Write("a/x.excalidraw", "x");
  dir_.Write("other/x.excalidraw", "other");
  // A folder can go neither below itself nor to its own path, since the destination would move
  // along with it.
  EXPECT_EQ(v().Move("a", "a/b").error().message(), R"(cannot move "a" into itself)");
  EXPECT_EQ(v().Move("a", "a").error().message(), R"(cannot move "a" into itself)");
  // Moving an item to the folder it is already in counts as a taken name, whereas renaming it to
  // its own name succeeds.
  EXPECT_TRUE(Is(v().Move("a/x.excalidraw", "a").error(), ErrNameTaken));
  EXPECT_TRUE(Is(v().Move("a/x.excalidraw", "other").error(), ErrNameTaken));
  EXPECT_EQ(dir_.Read("other/x.excalidraw"), "other");
  // This takes c out of a/b first, so the folder moved next is empty and c.excalidraw is at the
  // root for the later checks.
  EXPECT_EQ(v().Move("a/b/c.excalidraw", "").value(), "c.excalidraw");
  EXPECT_EQ(v().Move("a/b", "/other/").value(), "other/b");
  EXPECT_TRUE(IsNotExist(v().Move("missing", "").error()));
  EXPECT_TRUE(IsNotExist(v().Move("c.excalidraw", "missing").error()));
  EXPECT_TRUE(Is(v().Move("c.excalidraw", "..").error(), ErrOutsideVault));
  for (const char* root : {"", "/", ".", "a/.."}) {
    EXPECT_EQ(v().Move(root, "other").error().message(), "cannot move the vault root") << root;
  }
  EXPECT_EQ(dir_.Read("c.excalidraw"), "c");
}

TEST_F(LocalVaultTest, MoveKeepsALinksOwnName) {
  dir_.Write("target.excalidraw", kScene);
  ASSERT_TRUE(fs::Mkdir(dir_ / "sub", 0755));
  // The link stores the target's full path, so it still leads there after it has moved into
  // another folder. A result named after the target would mean that the link had been resolved
  // before the move.
  ASSERT_EQ(symlink((dir_ / "target.excalidraw").c_str(), (dir_ / "link.excalidraw").c_str()), 0);
  EXPECT_EQ(v().Move("link.excalidraw", "sub").value(), "sub/link.excalidraw");
  EXPECT_EQ(dir_.Read("sub/link.excalidraw"), kScene);
}

}  // namespace
}  // namespace vellumix::vault
