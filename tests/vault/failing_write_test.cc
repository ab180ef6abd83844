// Saves, creation, import, trash and library writes on a full or read-only
// file system, and with a failure injected at each step of the file layer:
// every failure leaves the vault exactly as it was, temporary files
// included.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/fs.h"
#include "local_vault_fixture.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"
#include "vault/fingerprint.h"

namespace vellumix::vault {
namespace {

using testing::Snapshot;
using testing::Tmpfs;

const std::string kBig = SceneWith(std::string(64 << 10, 'n'));
constexpr std::string_view kPlan = "notes/plan.excalidraw";

struct Op {
  const char* name;
  std::function<Status(Vault&, const std::string& trashed_id)> run;
};

Status Done(const Result<std::string>& r) { return r ? Ok() : Status(Fail(r.error())); }

const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = {
      {"Save", [](Vault& v, auto&) { return Done(v.Save(std::string(kPlan), kBig, fingerprint(SceneWith("v1")))); }},
      {"ForceSave", [](Vault& v, auto&) {
         std::string conflict;
         auto r = v.ForceSave(std::string(kPlan), kBig, conflict);
         EXPECT_EQ(conflict.empty(), !r.has_value()) << "no copy is named after a failure";
         return Done(r);
       }},
      {"CreateDrawing", [](Vault& v, auto&) { return Done(v.CreateDrawing("notes", "new.excalidraw")); }},
      {"CreateMindMap", [](Vault& v, auto&) { return Done(v.CreateMindMap("notes", "idea")); }},
      {"ImportDrawing", [](Vault& v, auto&) { return Done(v.ImportDrawing("notes", "plan.json", kBig)); }},
      {"Trash", [](Vault& v, auto&) { return v.Trash(std::string(kPlan)); }},
      {"RestoreTrash", [](Vault& v, const std::string& id) { return Done(v.RestoreTrash(id)); }},
      {"DeleteTrash", [](Vault& v, const std::string& id) { return v.DeleteTrash(id); }},
      {"SaveActiveLibrary", [](Vault& v, auto&) { return v.SaveActiveLibrary(kBig); }},
      {"SaveLibraryPackage", [](Vault& v, auto&) {
         auto r = v.SaveLibraryPackage("shapes", kBig);
         return r ? Ok() : Status(Fail(r.error()));
       }},
  };
  return ops;
}

// A vault with a drawing, a trashed drawing, an active library and a
// package; gives the trashed item's ID.
std::string Populate(const std::string& root) {
  auto v = Open(root).value();
  EXPECT_TRUE(fs::MkdirAll(root + "/notes", 0755));
  EXPECT_TRUE(v->Save(std::string(kPlan), SceneWith("v1"), ""));
  EXPECT_TRUE(v->Save("old.excalidraw", SceneWith("old"), ""));
  EXPECT_TRUE(v->Trash("old.excalidraw"));
  EXPECT_TRUE(v->SaveActiveLibrary("[1]"));
  EXPECT_TRUE(v->SaveLibraryPackage("shapes", "[2]"));
  return v->ListTrash().value().at(0).id;
}

enum class Broken { kFull, kReadOnly };

// The system's reason text as errors carry it (lower-case first letter).
std::string Reason(int errnum) {
  std::string r = std::strerror(errnum);
  r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

TEST(FailingWriteTest, FullOrReadOnlyFileSystemChangesNothing) {
  const std::pair<Broken, std::string> modes[] = {{Broken::kFull, Reason(ENOSPC)},
                                                  {Broken::kReadOnly, Reason(EROFS)}};
  for (const auto& [mode, reason] : modes) {
    for (const Op& op : Ops()) {
      SCOPED_TRACE(std::string(op.name) + (mode == Broken::kFull ? " on a full disk" : " read-only"));
      Tmpfs disk("size=2m");
      ASSERT_EQ(disk.error(), "") << "the test needs to mount a tmpfs (run as root)";
      std::string root = disk / "vault";
      ASSERT_TRUE(fs::Mkdir(root, 0755));
      std::string id = Populate(root);
      auto v = Open(root).value();
      if (mode == Broken::kFull) {
        disk.Fill();
      } else {
        ASSERT_EQ(disk.RemountReadOnly(), "");
      }
      auto before = Snapshot(root);
      auto r = op.run(*v, id);
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().message().find(reason), std::string::npos) << r.error().message();
      EXPECT_EQ(Snapshot(root), before) << "every file as it was, and no temporary file";
      if (mode == Broken::kFull) {
        disk.Drain();
        EXPECT_TRUE(op.run(*v, id)) << "succeeds once there is room";
      }
    }
  }
}

// Emptying the trash is how a user makes room: it must work on a full disk.
TEST(FailingWriteTest, EmptyTrashWorksOnAFullDisk) {
  Tmpfs disk("size=1m");
  ASSERT_EQ(disk.error(), "") << "the test needs to mount a tmpfs (run as root)";
  std::string root = disk / "vault";
  ASSERT_TRUE(fs::Mkdir(root, 0755));
  Populate(root);
  auto v = Open(root).value();
  disk.Fill();
  ASSERT_TRUE(v->EmptyTrash());
  EXPECT_TRUE(v->ListTrash().value().empty());
  EXPECT_EQ(fs::ReadFile(root + "/.vellumix/trash.json").value(), "[]");
  EXPECT_TRUE(fs::ReadDirNames(root + "/.vellumix/trash").value().empty());
}

// Fails the n-th time a step is reached; counts how often it was reached.
struct FailNth {
  std::string step;
  int n;
  int errnum;
  bool links_unsupported = false;
  std::shared_ptr<int> seen = std::make_shared<int>(0);

  int operator()(std::string_view op, const std::string&) const {
    if (links_unsupported && op == "link") return EPERM;
    if (op != step) return 0;
    return ++*seen == n ? errnum : 0;
  }
};

// Every step of every writer fails in turn, first time it is reached, then
// the second time, and so on until the operation gets through.
TEST(FailingWriteTest, FailureAtAnyStepChangesNothing) {
  // On a tmpfs, where flushing costs nothing: this makes many small vaults.
  Tmpfs disk("size=64m");
  ASSERT_EQ(disk.error(), "") << "the test needs to mount a tmpfs (run as root)";
  const char* steps[] = {"create", "write", "sync", "close", "rename", "link"};
  for (bool links_unsupported : {false, true}) {
    for (const Op& op : Ops()) {
      for (const char* step : steps) {
        for (int n = 1;; ++n) {
          SCOPED_TRACE(Sprintf("%s: %s fails the %d. time%s", op.name, step, n,
                               links_unsupported ? " (no hard links)" : ""));
          std::string root = disk / "vault";
          ASSERT_TRUE(fs::RemoveAll(root));
          ASSERT_TRUE(fs::Mkdir(root, 0755));
          std::string id = Populate(root);
          auto v = Open(root).value();
          auto before = Snapshot(root);
          FailNth hook{step, n, EIO, links_unsupported};
          fs::SetFaultHook(hook);
          auto r = op.run(*v, id);
          fs::SetFaultHook(nullptr);
          if (*hook.seen < n) {
            EXPECT_TRUE(r) << r.error().message();
            break;
          }
          ASSERT_FALSE(r.has_value());
          EXPECT_NE(r.error().message().find(Reason(EIO)), std::string::npos)
              << r.error().message();
          EXPECT_EQ(Snapshot(root), before);
          ASSERT_LT(n, 20) << "the step keeps failing the operation";
        }
      }
    }
  }
}

// At every step of a forced save the saved path holds a complete version,
// and by the time the new content is in, the disk version lies in the copy.
TEST_F(LocalVaultTest, ForceSaveNeverLeavesThePathWithoutAFile) {
  const std::string theirs = SceneWith("theirs");
  const std::string mine = SceneWith("mine");
  for (bool links_unsupported : {false, true}) {
    SCOPED_TRACE(links_unsupported ? "copy written out" : "second name");
    dir_.Write("p.excalidraw", theirs);
    std::vector<std::string> seen;  // the path's content at each step
    fs::SetFaultHook([&](std::string_view op, const std::string&) {
      std::string now = dir_.Read("p.excalidraw");
      bool copied = false;
      auto names = fs::ReadDirNames(dir_.path()).value();
      for (const auto& name : names) {
        copied |= name.find("冲突") != std::string::npos && dir_.Read(name) == theirs;
      }
      seen.push_back(now == mine && !copied ? "mine without a copy" : now);
      return links_unsupported && op == "link" ? EPERM : 0;
    });
    std::string conflict;
    auto r = v().ForceSave("p.excalidraw", mine, conflict);
    fs::SetFaultHook(nullptr);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_FALSE(seen.empty());
    size_t switched = std::find(seen.begin(), seen.end(), mine) - seen.begin();
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i < switched ? theirs : mine) << i;
    EXPECT_EQ(dir_.Read("p.excalidraw"), mine);
    EXPECT_EQ(dir_.Read(conflict), theirs);
    EXPECT_FALSE(fs::Stat(dir_ / conflict)->SameFile(*fs::Stat(dir_ / "p.excalidraw")));
    ASSERT_TRUE(fs::Remove(dir_ / conflict));
  }
}

}  // namespace
}  // namespace vellumix::vault
