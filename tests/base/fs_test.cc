/*
 * Exercises the file helpers on real files in a temporary folder: atomic and exclusive writes,
 * renames and links that never replace, listings, and reads restricted to regular files. The tests
 * check the returned value or error and also what the disk holds afterwards; counting the folder's
 * entries exposes a temporary file left behind. A fault hook sees the steps of a write by name and
 * can make them fail. It stays set until it is replaced, so the test that uses it has to clear it.
 */
#include "base/fs.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellumix {
namespace {

using testing::TempDir;

size_t CountEntries(const std::string& dir) { return fs::ReadDirNames(dir).value().size(); }

TEST(WriteAtomicTest, ReplacesWholeFileWithOwnerOnlyPermissions) {
  TempDir dir;
  // Longer than the new content, so that overwriting in place without truncating would leave a
  // visible tail.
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
  // Counts direct entries: the target folder is the one, and a leftover temporary would be a
  // second.
  EXPECT_EQ(CountEntries(dir.path()), 1u);
}

TEST(WriteAtomicTest, MissingFolderFailsWithNotExist) {
  TempDir dir;
  auto s = fs::WriteAtomic(dir / "missing/a.txt", "x");
  ASSERT_FALSE(s.has_value());
  // The parent folder is not created on the way, and the caller can recognise this failure without
  // reading the message.
  EXPECT_TRUE(IsNotExist(s.error())) << s.error().message();
}

TEST(CreateTempTest, UniqueExclusiveNamesWithPrefixAndSuffix) {
  TempDir dir;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // The descriptor comes back open and is the caller's to close. The files stay in place, so
    // each round has to find a name that is still free.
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

TEST(RenameNoReplaceTest, NeverReplacesFileOrFolder) {
  TempDir dir;
  dir.Write("a", "a");
  dir.Write("b", "b");
  dir.Write("d1/x", "x");
  dir.Write("d2/y", "y");
  auto file = fs::RenameNoReplace(dir / "a", dir / "b");
  ASSERT_FALSE(file.has_value());
  // A plain rename(2) would silently replace b. EEXIST lets a caller tell a taken name from other
  // failures.
  EXPECT_EQ(file.error().Errno(), EEXIST);
  EXPECT_EQ(dir.Read("a"), "a");
  EXPECT_EQ(dir.Read("b"), "b");
  EXPECT_FALSE(fs::RenameNoReplace(dir / "d1", dir / "d2").has_value());
  EXPECT_TRUE(dir.Exists("d1/x"));
  ASSERT_TRUE(fs::RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_EQ(dir.Read("c"), "a");
  EXPECT_FALSE(dir.Exists("a"));
}

TEST(CreateExclusiveTest, WritesNewFilesOnly) {
  TempDir dir;
  ASSERT_TRUE(fs::CreateExclusive(dir / "n", "data", 0644));
  EXPECT_EQ(dir.Read("n"), "data");
  auto again = fs::CreateExclusive(dir / "n", "other", 0644);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Errno(), EEXIST);
  EXPECT_EQ(dir.Read("n"), "data");
}

// The name shows nothing until the whole content is flushed, and a failed
// write leaves neither the name nor a temporary file.
TEST(CreateExclusiveTest, NameAppearsOnlyWithWholeContent) {
  TempDir dir;
  std::vector<std::string> seen;
  fs::SetFaultHook([&](std::string_view op, const std::string&) {
    // The hook runs before the step it names: at "rename" the name n is still absent, and
    // "syncdir" is the first step to see it, with its full content.
    seen.push_back(std::string(op) + (dir.Exists("n") ? " n=" + dir.Read("n") : ""));
    return 0;
  });
  ASSERT_TRUE(fs::CreateExclusive(dir / "n", "data", 0644));
  // The order matters: syncing before the rename keeps a crash from leaving the name on partial
  // content, and syncing the folder afterwards makes the name itself last.
  EXPECT_EQ(seen, (std::vector<std::string>{"create", "write", "sync", "close", "rename", "syncdir n=data"}));

  // The returned errno is what the step fails with; 0 lets it run. Replacing the first hook also
  // ends its use of the local list.
  fs::SetFaultHook([](std::string_view op, const std::string&) { return op == "write" || op == "close" ? EIO : 0; });
  auto failed = fs::CreateExclusive(dir / "m", "data", 0644);
  // Cleared before the checks, because a failing ASSERT returns at once and would leave the hook
  // set for later tests.
  fs::SetFaultHook(nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Errno(), EIO);
  EXPECT_EQ(std::count(failed.error().message().begin(), failed.error().message().end(), '\n'), 1)
      << "write and close each reported: " << failed.error().message();
  // The one entry is n from the first half; m and its temporary are gone.
  EXPECT_EQ(CountEntries(dir.path()), 1u);
}

TEST(LinkTest, SecondNameNeverReplaces) {
  TempDir dir;
  dir.Write("a", "a");
  dir.Write("b", "b");
  ASSERT_TRUE(fs::Link(dir / "a", dir / "c"));
  // Both names must lead to one file; a copy with equal content would not do.
  EXPECT_TRUE(fs::Stat(dir / "a")->SameFile(*fs::Stat(dir / "c")));
  auto taken = fs::Link(dir / "a", dir / "b");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().Errno(), EEXIST);
  EXPECT_EQ(dir.Read("b"), "b");
}

TEST(FileEqualsTest, ComparesWholeContent) {
  TempDir dir;
  std::string big(200000, 'x');
  dir.Write("f", big);
  EXPECT_TRUE(fs::FileEquals(dir / "f", big).value());
  // The file is a prefix of this text, so a comparison that stops at the end of the file would
  // wrongly call them equal.
  EXPECT_FALSE(fs::FileEquals(dir / "f", big + "y").value());
  EXPECT_FALSE(fs::FileEquals(dir / "f", big.substr(1)).value());
  std::string changed = big;
  // Same length and a difference far from the start, so neither the size nor the first part of the
  // file can settle the answer.
  changed[150000] = 'z';
  EXPECT_FALSE(fs::FileEquals(dir / "f", changed).value());
  EXPECT_TRUE(IsNotExist(fs::FileEquals(dir / "missing", "").error()));
}

TEST(ReadDirInfoTest, OwnInformationAndNoFollowOption) {
  TempDir dir;
  dir.Write("d/file", "12345");
  ASSERT_EQ(symlink((dir / "d").c_str(), (dir / "link").c_str()), 0);
  auto infos = fs::ReadDirInfo(dir.path()).value();
  // The entries are d and link. The link is described as itself, not as the folder it points to.
  ASSERT_EQ(infos.size(), 2u);
  for (const auto& fi : infos) {
    if (fi.name == "link") {
      EXPECT_TRUE(fi.is_symlink);
      EXPECT_FALSE(fi.is_dir);
    } else {
      EXPECT_TRUE(fi.is_dir);
    }
  }
  // Given as the folder to list, the link is followed by default and shows the one file in d. With
  // follow_link off the call fails, although the target is a folder.
  EXPECT_EQ(fs::ReadDirInfo(dir / "link").value().size(), 1u);
  EXPECT_FALSE(fs::ReadDirInfo(dir / "link", /*follow_link=*/false).has_value());
  EXPECT_EQ(fs::ReadDirInfo(dir / "d").value()[0].size, 5);
}

// Files that anyone may have placed: only a regular file is read, a FIFO
// or device never makes the read wait or run on, and the size is bounded.
TEST(ReadRegularFileTest, ReadsRegularFilesWithinTheLimitOnly) {
  TempDir dir;
  dir.Write("f", "12345");
  // The limit is inclusive: 5 bytes pass a limit of 5 and are refused at 4.
  EXPECT_EQ(fs::ReadRegularFile(dir / "f", 5).value(), "12345");
  EXPECT_EQ(fs::ReadRegularFile(dir / "f", 100).value(), "12345");
  dir.Write("empty", "");
  EXPECT_EQ(fs::ReadRegularFile(dir / "empty", 0).value(), "");
  EXPECT_TRUE(IsNotExist(fs::ReadRegularFile(dir / "missing", 5).error()));

  auto big = fs::ReadRegularFile(dir / "f", 4);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), dir / "f" + " is larger than 4 bytes; refusing to read it");
  EXPECT_EQ(big.error().Errno(), EFBIG);
  // A sparse file past the limit is refused by its size, before any read.
  ASSERT_EQ(truncate((dir / "f").c_str(), (off_t{3} << 20) + 1), 0);
  // The file is 3,145,729 bytes, one more than the limit of 3 << 20 = 3,145,728. A limit of whole
  // megabytes is reported in MB, the small one above in bytes.
  EXPECT_EQ(fs::ReadRegularFile(dir / "f", size_t{3} << 20).error().message(),
            dir / "f" + " is larger than 3 MB; refusing to read it");

  ASSERT_TRUE(fs::Mkdir(dir / "d", 0755));
  EXPECT_EQ(fs::ReadRegularFile(dir / "d", 5).error().message(),
            dir / "d" + " is not a regular file; refusing to read it");
}

TEST(ReadRegularFileTest, FifosAndDevicesAreRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  // Without a writer, opening the FIFO for reading would wait for ever.
  for (const char* name : {"fifo", "zero"}) {
    // The limit of 1 GiB is far from what refuses these two: the kind of file has to be judged
    // first. The link to /dev/zero is followed, so its target counts.
    auto got = fs::ReadRegularFile(dir / name, size_t{1} << 30);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().message(), dir / name + " is not a regular file; refusing to read it");
    // The chunked reader opens files the same way.
    auto streamed = fs::StreamFile(dir / name, [](std::string_view) {});
    ASSERT_FALSE(streamed) << name;
    EXPECT_EQ(streamed.error().message(), dir / name + " is not a regular file; refusing to read it");
    // Tests the result object and not a comparison: the call must fail, which differs from
    // answering that the contents are unequal.
    EXPECT_FALSE(fs::FileEquals(dir / name, "")) << name;
  }
  EXPECT_FALSE(fs::ReadFile(dir / "fifo"));
}

TEST(ReadRegularFileTest, AFinalLinkIsFollowedOrRefusedAsAsked) {
  TempDir dir;
  dir.Write("target", "content");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  EXPECT_EQ(fs::ReadRegularFile(dir / "link", 100).value(), "content");
  EXPECT_EQ(fs::ReadRegularFile(dir / "link", 100, fs::FinalLink::kFollow).value(), "content");
  // The dangling link must be reported as a link too, not as a missing file, so the refusal cannot
  // depend on the target.
  for (const char* name : {"link", "dangling"}) {
    auto refused = fs::ReadRegularFile(dir / name, 100, fs::FinalLink::kRefuse);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message(), dir / name + " is a link; refusing to follow it");
    EXPECT_EQ(refused.error().Errno(), ELOOP);
  }
  // Links earlier in the path are the caller's to check.
  ASSERT_TRUE(fs::Mkdir(dir / "d", 0755));
  dir.Write("d/inner", "inner");
  ASSERT_EQ(symlink((dir / "d").c_str(), (dir / "dlink").c_str()), 0);
  EXPECT_EQ(fs::ReadRegularFile(dir / "dlink/inner", 100, fs::FinalLink::kRefuse).value(), "inner");
}

}  // namespace
}  // namespace vellumix
