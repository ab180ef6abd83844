/*
 * Covers reading and saving, and above all what happens when the file on disk is not the one the
 * caller last saw. Read returns a fingerprint of the content; Save takes it back and writes only
 * if the disk still matches, while ForceSave writes regardless and first keeps a differing disk
 * version as a conflict copy, whose path it returns through its last argument. The remaining tests
 * make saves fail and check that the disk is left as it was, without stray copies or temporary
 * files.
 */
#include <signal.h>
#include <sys/resource.h>

#include <regex>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "local_vault_fixture.h"
#include "vault/fingerprint.h"

namespace vellumix::vault {
namespace {

// Counts names directly in this folder only. The dash keeps the .vellumix metadata folder out of
// the count.
size_t CountTemporaries(const std::string& dir) {
  size_t n = 0;
  auto names = fs::ReadDirNames(dir).value();
  for (const auto& name : names) n += name.starts_with(".vellumix-");
  return n;
}

TEST_F(LocalVaultTest, ReadThenSaveThenStaleSave) {
  dir_.Write("notes/plan.excalidraw", SceneWith("v1"));
  auto d = v().Read("notes/plan.excalidraw");
  ASSERT_TRUE(d.has_value()) << d.error().message();
  EXPECT_EQ(d->path, "notes/plan.excalidraw");
  EXPECT_EQ(d->rel, "notes/plan.excalidraw");
  EXPECT_EQ(d->data, SceneWith("v1"));
  EXPECT_EQ(d->fingerprint, fingerprint(SceneWith("v1")));

  // The fingerprint from Read proves that the caller knows v1. The one returned here stands for v2
  // and is what the next save would have to pass.
  auto fp = v().Save("notes/plan.excalidraw", SceneWith("v2"), d->fingerprint);
  ASSERT_TRUE(fp.has_value()) << fp.error().message();
  EXPECT_EQ(*fp, fingerprint(SceneWith("v2")));
  EXPECT_EQ(dir_.Read("notes/plan.excalidraw"), SceneWith("v2"));
  // A saved file ends up readable and writable by its owner only, whereas a newly created drawing
  // gets 0644 less the umask.
  EXPECT_EQ(fs::Stat(dir_ / "notes/plan.excalidraw")->mode, 0600u);
  EXPECT_EQ(CountTemporaries(dir_ / "notes"), 0u);

  // This passes the fingerprint of v1 again while the disk holds v2, so writing would silently
  // lose v2.
  auto stale = v().Save("notes/plan.excalidraw", SceneWith("v3"), d->fingerprint);
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(Is(stale.error(), ErrFileChanged));
  EXPECT_EQ(dir_.Read("notes/plan.excalidraw"), SceneWith("v2"));
}

TEST_F(LocalVaultTest, SaveWithEmptyExpectationCreatesOnlyNewFiles) {
  dir_.Write("notes/old.excalidraw", kScene);
  // An empty fingerprint says that the caller expects no file at this path, so an existing one is
  // a taken name and not a changed file.
  ASSERT_TRUE(v().Save("notes/new.excalidraw", kScene, "").has_value());
  EXPECT_EQ(dir_.Read("notes/new.excalidraw"), kScene);

  auto taken = v().Save("notes/old.excalidraw", SceneWith("x"), "");
  ASSERT_FALSE(taken.has_value());
  EXPECT_TRUE(Is(taken.error(), ErrNameTaken));
  EXPECT_EQ(dir_.Read("notes/old.excalidraw"), kScene);

  auto no_folder = v().Save("missing/new.excalidraw", kScene, "");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_TRUE(IsNotExist(no_folder.error())) << no_folder.error().message();
}

TEST_F(LocalVaultTest, SaveOfVanishedFileIsChangedAndCreatesNothing) {
  // A real fingerprint means the caller once saw the file. Its absence is therefore reported as a
  // change, not as a missing file, and the save does not bring it back.
  auto gone = v().Save("gone.excalidraw", kScene, fingerprint(kScene));
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(Is(gone.error(), ErrFileChanged));
  EXPECT_FALSE(dir_.Exists("gone.excalidraw"));
}

TEST_F(LocalVaultTest, SaveRefusesBadTargetsAndContentBeforeTouchingDisk) {
  dir_.Write("a.excalidraw", kScene);
  dir_.Write("m.mindmap", R"({"root":{}})");
  struct Case {
    std::string rel, content, want;
  };
  const Case cases[] = {
      {"notes.txt", std::string(kScene), R"(refusing to save "notes.txt": unsupported file format)"},
      {"a.excalidraw", R"({"type":"excalidraw"})", R"(missing "elements")"},
      {"m.mindmap", std::string(kScene), R"(missing "root" in mindmap)"},
      {"a.excalidraw", "not json", ""},  // the decoder's own message
  };
  for (const auto& c : cases) {
    for (bool force : {false, true}) {
      std::string conflict;
      // ForceSave skips the comparison with the disk but not the checks on format and content. The
      // fingerprint given to Save matches a.excalidraw but not m.mindmap, so getting the content
      // message for the latter shows that content is checked before the fingerprint.
      auto r = force ? v().ForceSave(c.rel, c.content, conflict)
                     : v().Save(c.rel, c.content, fingerprint(kScene));
      ASSERT_FALSE(r.has_value()) << c.rel;
      if (!c.want.empty()) {
        EXPECT_EQ(r.error().message(), c.want) << c.rel;
      }
      EXPECT_TRUE(conflict.empty());
    }
  }
  EXPECT_EQ(dir_.Read("a.excalidraw"), kScene);
  EXPECT_EQ(dir_.Read("m.mindmap"), R"({"root":{}})");
  EXPECT_FALSE(dir_.Exists("notes.txt"));
}

TEST_F(LocalVaultTest, ReadRefusesUnusableFiles) {
  // Reading does not strip a byte-order mark as importing does; the file is refused.
  dir_.Write("bom.excalidraw", "\xEF\xBB\xBF" + std::string(kScene));
  auto bom = v().Read("bom.excalidraw");
  ASSERT_FALSE(bom.has_value());
  EXPECT_TRUE(bom.error().message().starts_with("bom.excalidraw is not a usable file: "))
      << bom.error().message();
  dir_.Write("m.smm", std::string(kScene));
  EXPECT_EQ(v().Read("m.smm").error().message(),
            R"(m.smm is not a usable file: missing "root" in mindmap)");
  EXPECT_TRUE(IsNotExist(v().Read("missing.excalidraw").error()));
  EXPECT_TRUE(Is(v().Read("../x.excalidraw").error(), ErrOutsideVault));
}

TEST_F(LocalVaultTest, ForceSaveKeepsDifferingDiskVersionAsNumberedCopies) {
  dir_.Write("notes/plan.excalidraw", SceneWith("theirs-1"));
  std::string conflict;
  auto fp = v().ForceSave("notes/plan.excalidraw", SceneWith("mine-1"), conflict);
  ASSERT_TRUE(fp.has_value()) << fp.error().message();
  EXPECT_EQ(*fp, fingerprint(SceneWith("mine-1")));
  // The time is written with dashes because Windows does not allow colons in file names.
  const std::regex first(R"(notes/plan \(冲突 \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.excalidraw)");
  EXPECT_TRUE(std::regex_match(conflict, first)) << conflict;
  EXPECT_EQ(dir_.Read(conflict), SceneWith("theirs-1"));
  EXPECT_EQ(dir_.Read("notes/plan.excalidraw"), SceneWith("mine-1"));

  // A second conflict within the same second gets " 2"; across a second
  // boundary a fresh unnumbered name is just as right.
  dir_.Write("notes/plan.excalidraw", SceneWith("theirs-2"));
  std::string second;
  ASSERT_TRUE(v().ForceSave("notes/plan.excalidraw", SceneWith("mine-2"), second).has_value());
  ASSERT_NE(second, conflict);
  // Cutting the 11 characters of the extension leaves the path up to the closing bracket, to which
  // a copy from the same second adds " 2".
  std::string same_second = conflict.substr(0, conflict.size() - std::string(".excalidraw").size());
  if (second.starts_with(same_second)) {
    EXPECT_EQ(second, same_second + " 2.excalidraw");
  }
  EXPECT_EQ(dir_.Read(second), SceneWith("theirs-2"));
  EXPECT_EQ(CountTemporaries(dir_ / "notes"), 0u);
}

TEST_F(LocalVaultTest, ForceSaveWithoutCopyWhenSameOrMissing) {
  dir_.Write("same.excalidraw", kScene);
  // The argument starts out filled to show that ForceSave clears it when no copy is made.
  std::string conflict = "stale";
  ASSERT_TRUE(v().ForceSave("same.excalidraw", kScene, conflict).has_value());
  EXPECT_EQ(conflict, "");
  ASSERT_TRUE(v().ForceSave("new.excalidraw", kScene, conflict).has_value());
  EXPECT_EQ(conflict, "");
  EXPECT_EQ(dir_.Read("new.excalidraw"), kScene);
  // Just the two drawings remain, so neither call left a copy, a temporary file or a metadata
  // folder.
  EXPECT_EQ(fs::ReadDirNames(dir_.path())->size(), 2u);
}

TEST_F(LocalVaultTest, ConflictNamesRunOutAfterHundred) {
  dir_.Write("p.excalidraw", kScene);
  // Freeze the names by filling every candidate for the next few seconds.
  const Time start = Time::Now();
  // Three seconds with 100 names each make 300 files. ForceSave has to run within those seconds to
  // find every candidate taken.
  for (int s = 0; s < 3; ++s) {
    Time t = start;
    t.unix_seconds += s;
    // Conflict names use local time, so the names made here must be built from local time as well.
    CivilTime c = LocalCivil(t);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d-%02d-%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    for (int n = 1; n <= 100; ++n) {
      // The first candidate has no number and the second ends in " 2", so n = 1 gets an empty
      // suffix.
      std::string suffix = n == 1 ? "" : " " + std::to_string(n);
      dir_.Write(std::string("p (冲突 ") + when + ")" + suffix + ".excalidraw", "");
    }
  }
  std::string conflict;
  auto r = v().ForceSave("p.excalidraw", SceneWith("mine"), conflict);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "cannot pick a name for the conflict copy");
  // No copy could be made, so the path stays empty and the disk version is not overwritten.
  EXPECT_EQ(conflict, "");
  EXPECT_EQ(dir_.Read("p.excalidraw"), kScene);
}

// A write that fails after the disk version was moved aside must not leave
// the saved path without a file: the disk version goes back in place.
TEST_F(LocalVaultTest, ForceSaveWriteFailurePutsDiskVersionBack) {
  dir_.Write("p.excalidraw", SceneWith("theirs"));
  // The filler alone is 65536 bytes, far above the limit of 4096 set below, while the small disk
  // version stays under it.
  std::string big = SceneWith(std::string(64 << 10, 'x'));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the file size limit raises SIGXFSZ, which would end the test process. With the signal
  // ignored, the write fails with an error that ForceSave can handle.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit goes down; an unprivileged process could not raise the hard limit again.
  small.rlim_cur = 4096;  // the new content cannot be written whole
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string conflict;
  auto r = v().ForceSave("p.excalidraw", big, conflict);
  // The limit and the handler go back before the result is checked, because a failed ASSERT
  // returns at once and would leave the limit on for later tests.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(conflict, "");
  EXPECT_EQ(dir_.Read("p.excalidraw"), SceneWith("theirs"));
  EXPECT_EQ(fs::ReadDirNames(dir_.path())->size(), 1u) << "no copy and no temporary left";
}

}  // namespace
}  // namespace vellumix::vault
