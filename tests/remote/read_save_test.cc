/*
 * Checks how a remote vault reads, saves, force-saves and keeps unsent drafts, against Apache or
 * rclone as the test parameter says. A test puts bytes straight on the server, acts through the
 * vault open() returns, then compares the vault's answer with the server's file. The fingerprint a
 * Read or Save returns is the base handed to the next Save, which is how a change made in between
 * shows up. Vaults opened within one test share the fixture's cache folder, so drafts outlive the
 * vault that wrote them.
 */
#include <thread>

#include "remote/remote_fixture.h"

namespace vellumix::vault {
namespace {

constexpr const char* kFile = "草图 集/计划 #1.excalidraw";

int count(const std::vector<std::string>& reqs, std::string_view method) {
  int n = 0;
  for (const auto& r : reqs) n += r.starts_with(std::string(method) + " ");
  return n;
}

TEST_P(RemoteVaultTest, ReadUsesTheCachedCopyWhileTheServerHasTheSameVersion) {
  server_->PutFile(std::string("Vault/") + kFile, Scene("a"));
  auto v = open();
  ASSERT_TRUE(v);
  auto first = v->Read(kFile);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->data, Scene("a"));
  EXPECT_EQ(first->fingerprint, fingerprint(Scene("a")));
  EXPECT_EQ(first->rel, kFile);
  EXPECT_EQ(first->path, std::string("/Vault/") + kFile);
  // Drops the requests of the opening and the first read, so that the counts below cover the
  // second read alone.
  if (apache()) newRequests();
  // Blanks around the path are trimmed, so this names the same file. The one PROPFIND asks for the
  // server's version; as that has not changed, no GET follows.
  auto second = v->Read(std::string(" ") + kFile + " ");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data, Scene("a"));
  if (apache()) {
    auto reqs = newRequests();
    EXPECT_EQ(count(reqs, "PROPFIND"), 1);
    EXPECT_EQ(count(reqs, "GET"), 0);
  }
  auto missing = v->Read("nothing.excalidraw");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "画作不存在: nothing.excalidraw");
  EXPECT_EQ(v->Read("  ").error().message(), "画作路径不能为空");
  server_->PutFile("Vault/bad.excalidraw", "{\"type\":\"other\"}");
  auto bad = v->Read("bad.excalidraw");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("bad.excalidraw is not a usable file: "));
}

TEST_P(RemoteVaultTest, SaveDetectsChangesMadeElsewhere) {
  server_->PutFile(std::string("Vault/") + kFile, Scene("a"));
  auto v = open();
  ASSERT_TRUE(v);
  auto read = v->Read(kFile);
  ASSERT_TRUE(read);
  auto saved = v->Save(kFile, Scene("b"), read->fingerprint);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(server_->ReadFile(std::string("Vault/") + kFile), Scene("b"));

  // Someone else stores a version; our next save is based on "b".
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // past the recent-sync window
  server_->PutFile(std::string("Vault/") + kFile, Scene("theirs, longer"));
  // *saved is the fingerprint of "b" while the server holds "theirs, longer", so the save is
  // refused. Unlike a save that could not reach the server, it leaves no draft.
  auto stale = v->Save(kFile, Scene("c"), *saved);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().Is(ErrFileChanged)) << stale.error().message();
  EXPECT_EQ(server_->ReadFile(std::string("Vault/") + kFile), Scene("theirs, longer"));
  EXPECT_FALSE(v->getLocalDraft(kFile));

  // A fresh vault remembers nothing: the server's version is compared.
  auto fresh = open();
  auto unremembered = fresh->Save(kFile, Scene("c"), *saved);
  ASSERT_FALSE(unremembered);
  EXPECT_TRUE(unremembered.error().Is(ErrFileChanged));

  // An empty base means the file is expected to be new: an existing name gives ErrNameTaken, not
  // ErrFileChanged, and a free one is created.
  auto taken = v->Save(kFile, Scene("new"), "");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().Is(ErrNameTaken));
  auto created = v->Save("新 文件.excalidraw", Scene("new"), "");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(server_->ReadFile("Vault/新 文件.excalidraw"), Scene("new"));

  EXPECT_EQ(v->Save("notes.txt", "x", "").error().message(),
            "refusing to save \"notes.txt\": unsupported file format");
}

TEST_P(RemoteVaultTest, ForceSaveKeepsEveryServerVersionAsACopy) {
  server_->PutFile("Vault/plan.excalidraw", Scene("theirs"));
  auto v = open();
  ASSERT_TRUE(v);
  std::string conflict1, conflict2;
  // Each call keeps what the server held as a copy and returns its path in the last argument:
  // "theirs" goes to conflict1, then "mine 1" to conflict2.
  ASSERT_TRUE(v->ForceSave("plan.excalidraw", Scene("mine 1"), conflict1));
  ASSERT_TRUE(v->ForceSave("plan.excalidraw", Scene("mine 2"), conflict2));
  ASSERT_FALSE(conflict1.empty());
  ASSERT_FALSE(conflict2.empty());
  EXPECT_NE(conflict1, conflict2);  // even within one second
  EXPECT_EQ(server_->ReadFile("Vault/" + conflict1), Scene("theirs"));
  EXPECT_EQ(server_->ReadFile("Vault/" + conflict2), Scene("mine 1"));
  EXPECT_EQ(server_->ReadFile("Vault/plan.excalidraw"), Scene("mine 2"));

  // Starts non-empty to show that ForceSave clears the argument when there was no version to keep.
  std::string none = "stale";
  ASSERT_TRUE(v->ForceSave("absent.excalidraw", Scene("x"), none));
  EXPECT_EQ(none, "");
}

TEST_P(RemoteVaultTest, ManyThreadsSaveReadAndForceSave) {
  auto v = open();
  ASSERT_TRUE(v);
  const std::vector<std::string> files = {"a.excalidraw", "b.excalidraw", "子/c.excalidraw"};
  ASSERT_TRUE(v->client().MkdirAll(Deadline::After(std::chrono::seconds(10)), "/Vault/子"));
  std::vector<std::thread> threads;
  std::atomic<int> unexpected{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        // Shifts the file by thread and round so that threads meet on the same files: thread 1
        // starts at b, then c, then a.
        const std::string& f = files[(t + i) % files.size()];
        const std::string content = Scene("t" + std::to_string(t) + "-" + std::to_string(i));
        // Threads 0, 3 and 6 force their saves. These have no base to be out of date, so any
        // failure counts.
        if (t % 3 == 0) {
          std::string conflict;
          if (!v->ForceSave(f, content, conflict)) ++unexpected;
        } else {
          auto r = v->Read(f);
          // Another thread may store the file between the Read and the Save. That gives
          // ErrFileChanged, or ErrNameTaken when the Read found no file and an empty base was
          // passed; both are proper outcomes of the race.
          auto s = v->Save(f, content, r ? r->fingerprint : "");
          if (!s && !s.error().Is(ErrFileChanged) && !s.error().Is(ErrNameTaken)) ++unexpected;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(unexpected, 0);
  for (const auto& f : files) {
    EXPECT_FALSE(v->getLocalDraft(f)) << f;  // nothing left unsent
    auto r = v->Read(f);
    ASSERT_TRUE(r) << f;
    EXPECT_EQ(r->data, server_->ReadFile("Vault/" + f));
  }
}

TEST_P(RemoteVaultTest, ASaveWhileTheServerIsDownIsKeptAndUploadedAtTheNextOpening) {
  server_->PutFile("Vault/plan.excalidraw", Scene("a"));
  auto v = open();
  ASSERT_TRUE(v);
  auto read = v->Read("plan.excalidraw");
  ASSERT_TRUE(read);
  server_->Stop();
  auto failed = v->Save("plan.excalidraw", Scene("offline"), read->fingerprint);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("写入群晖失败: ")) << failed.error().message();
  auto draft = v->getLocalDraft("plan.excalidraw");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->base, read->fingerprint);
  // The server is still down, so this comes from the draft; a file with no draft fails to read.
  auto offline = v->Read("plan.excalidraw");
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->data, Scene("offline"));
  EXPECT_EQ(offline->fingerprint, read->fingerprint);  // the draft's base
  EXPECT_FALSE(v->Read("other.excalidraw"));

  server_->Start();
  // Opening sends waiting drafts before it returns. The server still holds "a", the draft's base,
  // so the draft replaces it.
  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(server_->ReadFile("Vault/plan.excalidraw"), Scene("offline"));
  EXPECT_FALSE(reopened->getLocalDraft("plan.excalidraw"));
  EXPECT_EQ(reopened->Read("plan.excalidraw")->data, Scene("offline"));
}

TEST_P(RemoteVaultTest, RecoveryKeepsAVersionStoredMeanwhile) {
  auto v = open();
  ASSERT_TRUE(v);
  // Plants drafts as an earlier session would leave them. The first is based on "base", which the
  // server will not hold, so the server's version must be kept as a copy when the draft takes the
  // name.
  ASSERT_TRUE(v->writeLocalDraft("Team/plan.excalidraw", Scene("draft"), fingerprint(Scene("base"))));
  ASSERT_TRUE(v->writeLocalDraft("Team/new.excalidraw", Scene("new"), ""));
  ASSERT_TRUE(v->writeLocalDraft("Gone/x.excalidraw", Scene("x"), ""));
  (void)v->writeLocalDraft("notes.txt", "text", "");
  server_->PutFile("Vault/Team/plan.excalidraw", Scene("someone else"));

  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(server_->ReadFile("Vault/Team/plan.excalidraw"), Scene("draft"));
  EXPECT_EQ(server_->ReadFile("Vault/Team/new.excalidraw"), Scene("new"));
  bool kept = false;
  auto team = reopened->client().ReadDir(Deadline::After(std::chrono::seconds(10)), "/Vault/Team");
  ASSERT_TRUE(team);
  for (const auto& e : *team) {
    if (e.name.starts_with("plan (未提交恢复副本 ")) {
      kept = server_->ReadFile("Vault/Team/" + e.name) == Scene("someone else");
    }
  }
  EXPECT_TRUE(kept);
  // The folder of this one is gone on the server: it waits.
  EXPECT_TRUE(reopened->getLocalDraft("Gone/x.excalidraw"));
  EXPECT_FALSE(reopened->getLocalDraft("Team/plan.excalidraw"));
}

}  // namespace
}  // namespace vellumix::vault
