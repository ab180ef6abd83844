// A remote vault against servers that answer in ways of their own, against
// uploads that fail half way and a server that goes away: no version is
// ever lost, and nothing this computer keeps is taken for a change made
// elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "remote/memory_vault_fixture.h"
#include "support/temp_dir.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/history_vault.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;
using testing::HttpExchange;
using testing::HttpReply;
using testing::HttpScriptServer;
using testing::MemoryDav;

class ServerQuirksTest : public MemoryVaultTest {
 protected:
  ServerQuirksTest() : MemoryVaultTest("theirs") {}
  std::shared_ptr<WebDAVVault> Open() { return OpenRemote(); }

  // Saves content to rel while every upload is refused, so it waits as a
  // draft; the fingerprint the save was based on.
  std::string SaveAsDraft(WebDAVVault& v, const std::string& rel, const std::string& content) {
    const std::string fp = v.Read(rel)->fingerprint;
    dav_.SetHook([](const HttpExchange& ex) -> std::optional<HttpReply> {
      if (ex.method == "PUT") return HttpReply::Status(503);
      return std::nullopt;
    });
    EXPECT_FALSE(v.Save(rel, content, fp));
    EXPECT_TRUE(v.getLocalDraft(rel));
    dav_.SetHook(nullptr);
    return fp;
  }

  // Carries out ex, then drops the connection before the answer.
  HttpReply ServedButLost(const HttpExchange& ex) {
    (void)dav_.Serve(ex);
    HttpReply lost;
    lost.fault = HttpReply::Fault::kDrop;
    return lost;
  }
};

bool IsCopyUpload(const HttpExchange& ex) { return ex.method == "PUT" && ex.Header("If-None-Match") == "*"; }

// A forced save replaces the server's version only once that version is
// safe as a conflict copy; otherwise it fails and keeps the content as a
// draft.
TEST_F(ServerQuirksTest, AForcedSaveNeverReplacesAVersionItCouldNotKeep) {
  HttpReply drop;
  drop.fault = HttpReply::Fault::kDrop;
  struct Case {
    const char* what;
    std::function<bool(const HttpExchange&)> when;
    HttpReply reply;
  };
  const Case cases[] = {
      {"copy dropped", IsCopyUpload, drop},
      {"server full", IsCopyUpload, HttpReply::Status(507)},
      {"copy forbidden", IsCopyUpload, HttpReply::Status(403)},
      {"version unreadable", [](const HttpExchange& ex) { return ex.method == "GET"; }, HttpReply::Status(500)},
  };
  auto v = Open();
  for (const auto& c : cases) {
    dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
      if (c.when(ex)) return c.reply;
      return std::nullopt;
    });
    std::string conflict;
    auto saved = v->ForceSave("a.excalidraw", Scene("mine"), conflict);
    ASSERT_FALSE(saved) << c.what;
    EXPECT_TRUE(saved.error().message().starts_with("覆盖保存失败: ")) << c.what << ": " << saved.error().message();
    EXPECT_EQ(conflict, "") << c.what;
    EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("theirs")) << c.what;
    auto draft = v->getLocalDraft("a.excalidraw");
    ASSERT_TRUE(draft) << c.what;
    EXPECT_EQ(draft->data, Scene("mine")) << c.what;
  }
  dav_.SetHook(nullptr);
  std::string conflict;
  ASSERT_TRUE(v->ForceSave("a.excalidraw", Scene("mine"), conflict));
  EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("mine"));
  EXPECT_EQ(dav_.ReadFile("/Vault/" + conflict), Scene("theirs"));
  EXPECT_FALSE(v->getLocalDraft("a.excalidraw"));
}

// lighttpd answers a folder's MOVE with "200 OK": the folder is in the
// trash folder on the server, so it must be in the trash list too.
TEST_F(ServerQuirksTest, AMoveAnsweredWith200IsDone) {
  dav_.PutFile("/Vault/F/b.excalidraw", Scene("b"));
  dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.method != "MOVE") return std::nullopt;
    HttpReply r = dav_.Serve(ex);
    if (r.status == 201 || r.status == 204) r.status = 200;
    return r;
  });
  auto v = Open();
  ASSERT_TRUE(v->Rename("F", "G"));
  auto trashed = v->Trash("G");
  ASSERT_TRUE(trashed) << trashed.error().message();
  auto items = v->ListTrash();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->at(0).original_path, "G");
  EXPECT_EQ(dav_.ReadFile("/Vault/.vellumix/trash/" + items->at(0).id + "/b.excalidraw"), Scene("b"));
  auto restored = v->RestoreTrash(items->at(0).id);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(dav_.ReadFile("/Vault/G/b.excalidraw"), Scene("b"));
}

// A server that reports no entity tag: another program's change of the
// same size must not be overwritten, whatever the times say.
TEST_F(ServerQuirksTest, WithoutEntityTagsAChangeOfTheSameSizeIsFound) {
  dav_.SetEntityTags(false);
  auto v = Open();
  const std::string fp = v->Read("a.excalidraw")->fingerprint;
  std::this_thread::sleep_for(3100ms);  // past the window in which the vault trusts its memory
  dav_.PutFile("/Vault/a.excalidraw", Scene("THEIRS"));
  auto saved = v->Save("a.excalidraw", Scene("mine"), fp);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().Is(ErrFileChanged)) << saved.error().message();
  EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("THEIRS"));
}

// While an upload fails the content waits as a draft; the server's file has
// not changed, and the change check must say so (it used to report the
// draft itself, which the page took for a change made elsewhere).
TEST_F(ServerQuirksTest, APendingDraftIsNoChangeMadeElsewhere) {
  auto v = Open();
  const std::string fp = SaveAsDraft(*v, "a.excalidraw", Scene("mine"));
  EXPECT_EQ(v->CurrentFingerprint("a.excalidraw").value(), fp);
  dav_.PutFile("/Vault/a.excalidraw", Scene("changed on the server"));
  EXPECT_EQ(v->CurrentFingerprint("a.excalidraw").value(), fingerprint(Scene("changed on the server")));
}

// A draft the opening could not send is read back with its base; the next
// save over that base goes through when the server still holds it, and is
// refused when the server's version changed meanwhile.
TEST_F(ServerQuirksTest, ADraftReadBackSavesOverItsBase) {
  const std::string base = fingerprint(Scene("theirs"));
  for (bool changed : {false, true}) {
    testing::TempDir cache;
    dav_.PutFile("/Vault/a.excalidraw", Scene("theirs"));
    dav_.SetHook([](const HttpExchange& ex) -> std::optional<HttpReply> {
      if (ex.method == "GET" || ex.method == "PUT") return HttpReply::Status(503);
      return std::nullopt;
    });
    const WebDAVConfig cfg{.endpoint = server_.url(), .user = "u", .password = "p", .path = "/Vault",
                           .cache_dir = cache.path()};
    {
      WebDAVVault seed(cfg, webdav::NewClient({.endpoint = server_.url()}).value(), "/Vault", cache.path(), {});
      ASSERT_TRUE(seed.writeLocalDraft("a.excalidraw", Scene("draft"), base));
    }
    auto opened = OpenWebDAV(cfg);
    ASSERT_TRUE(opened);
    auto& v = static_cast<WebDAVVault&>(**opened);
    dav_.SetHook(nullptr);
    if (changed) dav_.PutFile("/Vault/a.excalidraw", Scene("changed meanwhile"));
    auto read = v.Read("a.excalidraw");
    ASSERT_EQ(read->data, Scene("draft"));
    ASSERT_EQ(read->fingerprint, base);
    auto saved = v.Save("a.excalidraw", Scene("next"), base);
    if (changed) {
      ASSERT_FALSE(saved);
      EXPECT_TRUE(saved.error().Is(ErrFileChanged)) << saved.error().message();
      EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("changed meanwhile"));
    } else {
      ASSERT_TRUE(saved) << saved.error().message();
      EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("next"));
    }
  }
}

// A forced save the server refused leaves a draft based on nothing; the
// next opening keeps the server's version as a recovery copy before
// sending it.
TEST_F(ServerQuirksTest, AFailedForcedSaveSentAtTheNextOpeningKeepsTheServersVersion) {
  {
    auto v = Open();
    dav_.SetHook([](const HttpExchange& ex) -> std::optional<HttpReply> {
      if (ex.method == "PUT") return HttpReply::Status(507);
      return std::nullopt;
    });
    std::string conflict;
    ASSERT_FALSE(v->ForceSave("a.excalidraw", Scene("mine"), conflict));
  }
  dav_.SetHook(nullptr);
  auto v = Open();
  EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("mine"));
  std::vector<std::string> copies;
  for (const auto& p : dav_.Paths("/Vault")) {
    if (p.find("未提交恢复副本") != std::string::npos) copies.push_back(p);
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(dav_.ReadFile(copies[0]), Scene("theirs"));
  EXPECT_FALSE(v->getLocalDraft("a.excalidraw"));
}

// A trash list the server could not hand over is not an empty one: the
// item stays where it is, and the items already in the trash stay listed.
TEST_F(ServerQuirksTest, AnUnreadableTrashListForgetsNothing) {
  dav_.PutFile("/Vault/b.excalidraw", Scene("b"));
  auto v = Open();
  ASSERT_TRUE(v->Trash("b.excalidraw"));
  dav_.SetHook([](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.method == "GET" && ex.target.ends_with("trash.json")) return HttpReply::Status(503);
    return std::nullopt;
  });
  auto trashed = v->Trash("a.excalidraw");
  ASSERT_FALSE(trashed);
  EXPECT_TRUE(trashed.error().message().starts_with("移入回收站失败: ")) << trashed.error().message();
  EXPECT_FALSE(v->ListTrash());
  EXPECT_FALSE(v->EmptyTrash());
  EXPECT_EQ(dav_.ReadFile("/Vault/a.excalidraw"), Scene("theirs"));
  dav_.SetHook(nullptr);
  auto items = v->ListTrash();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->at(0).original_path, "b.excalidraw");
}

// A trash whose MOVE the server carried out but whose answer was lost, and
// whose look at the trash folder then failed too: the item may be there, so
// the trash list keeps naming it. One the server surely did not move leaves
// no entry behind.
TEST_F(ServerQuirksTest, ATrashWithItsAnswerLostKeepsTheItemListed) {
  dav_.PutFile("/Vault/b.excalidraw", Scene("b"));
  auto v = Open();
  for (const bool moved_all_the_same : {true, false}) {
    const std::string rel = moved_all_the_same ? "a.excalidraw" : "b.excalidraw";
    dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
      const bool in_trash = ex.target.find("/.vellumix/trash/") != std::string::npos;
      if (ex.method == "MOVE" && in_trash == false) {
        if (!moved_all_the_same) return HttpReply::Status(503);
        return ServedButLost(ex);
      }
      if (ex.method == "PROPFIND" && in_trash && moved_all_the_same) return HttpReply::Status(503);
      return std::nullopt;
    });
    EXPECT_FALSE(v->Trash(rel)) << rel;
    dav_.SetHook(nullptr);
    auto items = v->ListTrash();
    ASSERT_TRUE(items) << items.error().message();
    if (moved_all_the_same) {
      ASSERT_EQ(items->size(), 1u) << "an item in the trash folder that the list does not name";
      EXPECT_EQ(items->at(0).original_path, rel);
    } else {
      EXPECT_EQ(dav_.ReadFile("/Vault/" + rel), Scene("b"));
      EXPECT_EQ(dav_.ReadFile("/Vault/.vellumix/trash.json")->find(rel), std::string::npos) << "an entry left behind";
    }
  }
}

// A rename or move the server carried out but whose answer was lost counts
// as done, and the draft kept here follows the file: it is uploaded to the
// file's new place, never left behind to be taken for another file's.
TEST_F(ServerQuirksTest, AMoveWithItsAnswerLostTakesTheDraftAlong) {
  dav_.MakeFolder("/Vault/F");
  auto v = Open();
  SaveAsDraft(*v, "a.excalidraw", Scene("kept here"));
  const std::pair<const char*, std::function<Result<std::string>()>> moves[] = {
      {"rename", [&] { return v->Rename("a.excalidraw", "b.excalidraw"); }},
      {"move", [&] { return v->Move("b.excalidraw", "F"); }},
  };
  for (const auto& [what, move] : moves) {
    dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
      if (ex.method == "PUT") return HttpReply::Status(503);
      if (ex.method != "MOVE") return std::nullopt;
      return ServedButLost(ex);
    });
    auto moved = move();
    ASSERT_TRUE(moved) << what << ": " << moved.error().message();
  }
  dav_.SetHook(nullptr);
  EXPECT_FALSE(v->getLocalDraft("a.excalidraw"));
  EXPECT_FALSE(v->getLocalDraft("b.excalidraw"));
  ASSERT_TRUE(v->getLocalDraft("F/b.excalidraw"));
  EXPECT_EQ(v->getLocalDraft("F/b.excalidraw")->data, Scene("kept here"));
}

// The decoded path of a request target or a Destination address.
std::string PathOf(std::string_view target) {
  if (size_t scheme = target.find("://"); scheme != std::string_view::npos) {
    target = target.substr(std::min(target.size(), target.find('/', scheme + 3)));
  }
  return testing::PercentDecoded(target);
}

// nginx wants a folder named with its trailing slash in a MOVE (source and
// Destination) and a DELETE, and a file without one (see itemPath).
TEST_F(ServerQuirksTest, FoldersAreNamedWithTheirSlash) {
  auto isDir = [&](std::string p) {
    while (p.size() > 1 && p.ends_with('/')) p.pop_back();
    return dav_.Exists(p) && !dav_.ReadFile(p);
  };
  std::vector<std::string> refused;
  dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.method != "MOVE" && ex.method != "DELETE") return std::nullopt;
    const std::string src = PathOf(ex.target);
    if (!dav_.Exists(src.ends_with('/') ? src.substr(0, src.size() - 1) : src)) return std::nullopt;
    const bool slash_right = src.ends_with('/') == isDir(src) &&
                             (ex.method == "DELETE" || PathOf(ex.Header("Destination")).ends_with('/') == isDir(src));
    if (slash_right) return std::nullopt;
    refused.push_back(ex.method + " " + ex.target);
    return HttpReply::Status(ex.method == "MOVE" && !src.ends_with('/') ? 400 : 409);
  });
  dav_.PutFile("/Vault/F/b.excalidraw", Scene("b"));
  dav_.PutFile("/Vault/.vellumix/history/F/b.excalidraw/20240101T000000Z", "old");
  auto v = WithHistory(Open());

  ASSERT_TRUE(v->Rename("F", "G"));
  EXPECT_TRUE(dav_.Exists("/Vault/G/b.excalidraw"));
  EXPECT_TRUE(dav_.Exists("/Vault/.vellumix/history/G/b.excalidraw/20240101T000000Z"));
  ASSERT_TRUE(v->Rename("G", "g"));
  ASSERT_TRUE(v->CreateFolder("", "Sub"));
  auto moved = v->Move("g", "Sub");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_TRUE(dav_.Exists("/Vault/Sub/g/b.excalidraw"));
  EXPECT_TRUE(dav_.Exists("/Vault/.vellumix/history/Sub/g/b.excalidraw/20240101T000000Z"));
  ASSERT_TRUE(v->Rename("Sub/g/b.excalidraw", "c.excalidraw"));
  ASSERT_TRUE(v->Move("Sub/g/c.excalidraw", ""));

  ASSERT_TRUE(v->Trash("Sub/g"));
  auto items = v->ListTrash();
  ASSERT_EQ(items->size(), 1u);
  ASSERT_TRUE(v->RestoreTrash(items->at(0).id));
  EXPECT_TRUE(dav_.Exists("/Vault/Sub/g"));
  ASSERT_TRUE(v->Trash("Sub/g"));
  ASSERT_TRUE(v->Trash("c.excalidraw"));
  ASSERT_TRUE(v->EmptyTrash());
  EXPECT_EQ(dav_.Paths("/Vault/.vellumix/trash"), std::vector<std::string>{});
  EXPECT_FALSE(dav_.Exists("/Vault/.vellumix/history/Sub/g"));
  EXPECT_EQ(refused, std::vector<std::string>{});
}

}  // namespace
}  // namespace vellumix::vault
