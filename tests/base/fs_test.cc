#include "base/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellumix {
namespace {

using testing::TempDir;

size_t CountEntries(const std::string& dir) { return fs::ReadDirNames(dir).value().size(); }

TEST(WriteAtomicTest, ReplacesWholeFileWithOwnerOnlyPermissions) {
  TempDir dir;
  dir.Write("a.txt", "old content that is longer");
  ASSERT_TRUE(fs::WriteAtomic(dir / "a.txt", "new"));
  EXPECT_EQ(dir.Read("a.txt"), "new");
  EXPECT_EQ(fs::Stat(dir / "a.txt")->mode, 0600u);
  EXPECT_EQ(CountEntries(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(WriteAtomicTest, FailedRenameKeepsOldContentAndLeavesNoTemporary) {
  TempDir dir;
  // The target is a non-empty folder: the rename over it must fail.
  dir.Write("target/keep.txt", "kept");
  auto s = fs::WriteAtomic(dir / "target", "new");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(dir.Read("target/keep.txt"), "kept");
  EXPECT_EQ(CountEntries(dir.path()), 1u);
}

TEST(WriteAtomicTest, MissingFolderFailsWithNotExist) {
  TempDir dir;
  auto s = fs::WriteAtomic(dir / "missing/a.txt", "x");
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(IsNotExist(s.error())) << s.error().message();
}

TEST(CreateTempTest, UniqueExclusiveNamesWithPrefixAndSuffix) {
  TempDir dir;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto t = fs::CreateTemp(dir.path(), "config-", ".json", 0600);
    ASSERT_TRUE(t.has_value());
    ::close(t->fd);
    std::string name = t->path.substr(dir.path().size() + 1);
    EXPECT_TRUE(name.starts_with("config-") && name.ends_with(".json")) << name;
    EXPECT_TRUE(seen.insert(name).second);
  }
}

TEST(FsTest, ErrorsNameOperationPathAndReason) {
  TempDir dir;
  auto r = fs::ReadFile(dir / "nope");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "open " + (dir / "nope") + ": no such file or directory");
  EXPECT_TRUE(IsNotExist(r.error()));
}

}  // namespace
}  // namespace vellumix
