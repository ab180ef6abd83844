// A remote vault against a scripted server: uploads that hang, break off or
// cannot be kept locally.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "dav/script_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vault/fingerprint.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {
namespace {

using testing::HttpExchange;
using testing::HttpReply;
using testing::HttpScriptServer;

// The marker goes in unescaped, so it must not contain quotes or backslashes. Different markers
// let a test tell which content it got back.
std::string Scene(std::string_view marker) {
  return std::string(R"({"type":"excalidraw","elements":[{"id":")") + std::string(marker) + "\"}]}";
}

// A server with the folder /Vault and nothing else; put decides how PUT
// requests are answered.
std::unique_ptr<HttpScriptServer> vaultServer(std::function<HttpReply(const HttpExchange&)> put) {
  // The lambda copies put, but what put itself captured by reference must live longer than the
  // server. The tests therefore declare their replies before it.
  return std::make_unique<HttpScriptServer>([put](const HttpExchange& ex) {
    if (ex.method == "OPTIONS" || ex.method == "MKCOL") return HttpReply::Status(201);
    if (ex.method == "PUT") return put(ex);
    // The folder is answered with and without its final slash. A PROPFIND for anything else falls
    // through to 404, so every file looks absent.
    if (ex.method == "PROPFIND" && (ex.target == "/Vault" || ex.target == "/Vault/")) {
      return HttpReply::Status(207,
          "<multistatus xmlns=\"DAV:\"><response><href>/Vault/</href><propstat><prop>"
          "<resourcetype><collection/></resourcetype></prop></propstat></response></multistatus>");
    }
    return HttpReply::Status(404);
  });
}

WebDAVConfig config(const HttpScriptServer& s, const std::string& cache) {
  return {.endpoint = s.url(), .user = "u", .password = "p", .path = "/Vault", .cache_dir = cache};
}

// Returns null after recording the failure, so callers must check the pointer before using it. The
// cast gives the tests the draft and cache methods of WebDAVVault, and is unchecked: it relies on
// OpenWebDAV having made that type.
std::shared_ptr<WebDAVVault> openVault(const WebDAVConfig& cfg, const RemoteTimeouts& t = {}) {
  auto v = OpenWebDAV(cfg, t);
  EXPECT_TRUE(v) << (v ? "" : v.error().message());
  return v ? std::static_pointer_cast<WebDAVVault>(*v) : nullptr;
}

// Three drafts wait for upload while the server leaves each PUT unanswered, so the opening can end
// only through its own deadline. All three must still be there afterwards.
TEST(RemoteFaultTest, DraftsPastTheOpeningDeadlineStayPending) {
  HttpReply hang;
  hang.fault = HttpReply::Fault::kHang;
  auto server = vaultServer([&](const HttpExchange&) { return hang; });
  testing::TempDir cache;
  {
    // Built directly instead of through OpenWebDAV, so the drafts are laid down without an opening
    // that would try to upload them. The block ends this vault before the real one opens the same
    // cache folder.
    WebDAVVault seed(config(*server, cache.path()),
                     webdav::NewClient({.endpoint = server->url()}).value(), "/Vault", cache.path(), {});
    for (const char* f : {"a.excalidraw", "b.excalidraw", "c/d.excalidraw"}) {
      ASSERT_TRUE(seed.writeLocalDraft(f, Scene(f), ""));
    }
  }
  RemoteTimeouts quick;
  // Shortened so that the hanging uploads hold the test up for about a second and a half.
  quick.open = std::chrono::milliseconds(1500);
  auto v = openVault(config(*server, cache.path()), quick);
  ASSERT_TRUE(v);  // the opening succeeds whatever the recovery achieved
  for (const char* f : {"a.excalidraw", "b.excalidraw", "c/d.excalidraw"}) {
    auto draft = v->getLocalDraft(f);
    ASSERT_TRUE(draft) << f;
    EXPECT_EQ(draft->data, Scene(f));
  }
}

// The connection breaks during the PUT, so neither save may report success. The draft has to hold
// the newest content: first that of Save, then that of ForceSave.
TEST(RemoteFaultTest, AnUploadCutOffKeepsTheDraft) {
  HttpReply drop;
  drop.fault = HttpReply::Fault::kDrop;
  auto server = vaultServer([&](const HttpExchange&) { return drop; });
  testing::TempDir cache;
  auto v = openVault(config(*server, cache.path()));
  ASSERT_TRUE(v);
  auto saved = v->Save("plan.excalidraw", Scene("mine"), "");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("写入群晖失败: PUT 请求失败: ")) << saved.error().message();
  auto draft = v->getLocalDraft("plan.excalidraw");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->data, Scene("mine"));
  std::string conflict;
  auto forced = v->ForceSave("plan.excalidraw", Scene("forced"), conflict);
  ASSERT_FALSE(forced);
  EXPECT_TRUE(forced.error().message().starts_with("覆盖保存失败: ")) << forced.error().message();
  // The first save had an empty base, and the failed forced save leaves the draft with an empty
  // one too.
  EXPECT_EQ(v->getLocalDraft("plan.excalidraw")->base, "");
  // The server never stored the file and answers 404 for it, so this content can come only from
  // the draft.
  EXPECT_EQ(v->Read("plan.excalidraw")->data, Scene("forced"));
}

TEST(RemoteFaultTest, ACacheFolderThatCannotBeWrittenStillSavesToTheServer) {
  // Declared before the server, whose handler writes to it. It holds the body of the latest PUT.
  std::string stored;
  auto server = vaultServer([&](const HttpExchange& ex) {
    stored = ex.body;
    return HttpReply::Status(201);
  });
  testing::TempDir dir;
  dir.Write("blocker", "a file where the cache folder would be");
  testing::LogCapture log;
  // A path below a regular file cannot be created, whatever rights the test runs with, so this
  // works for root as well.
  auto v = openVault(config(*server, dir / "blocker/cache"));
  ASSERT_TRUE(v);
  auto saved = v->Save("plan.excalidraw", Scene("mine"), "");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(stored, Scene("mine"));
  // The lost draft is reported in the log alone; the save itself counts as successful because the
  // server took the content.
  EXPECT_TRUE(log.Has("cannot keep a local draft of plan.excalidraw: ")) << log.Text();
}

// A full disk on the NAS: every upload is refused with 507 Insufficient
// Storage. Nothing is reported saved, and a save's content stays here.
TEST(RemoteFaultTest, AFullServerRefusesEveryUpload) {
  auto server = vaultServer([](const HttpExchange&) { return HttpReply::Status(507); });
  testing::TempDir cache;
  auto v = openVault(config(*server, cache.path()));
  ASSERT_TRUE(v);
  struct Case {
    const char* what;
    Result<std::string> got;
    const char* message_start;
  } cases[] = {
      {"save", v->Save("plan.excalidraw", Scene("mine"), ""), "写入群晖失败: "},
      {"create", v->CreateDrawing("", "new"), "在群晖上创建画作失败: "},
      {"mind map", v->CreateMindMap("", "map"), "在群晖上创建思维导图失败: "},
      {"import", v->ImportDrawing("", "in.excalidraw", Scene("in")), ""},
  };
  // The import has an empty expected start, which matches any message, so for it only the 507 is
  // really checked.
  for (auto& c : cases) {
    ASSERT_FALSE(c.got) << c.what;
    const std::string& m = c.got.error().message();
    EXPECT_TRUE(m.starts_with(c.message_start) && m.find("507") != std::string::npos) << c.what << ": " << m;
  }
  EXPECT_EQ(v->getLocalDraft("plan.excalidraw")->data, Scene("mine"));
}

// The server goes away after the name was found free and before the MOVE:
// the rename fails and the pending draft stays under the old name.
TEST(RemoteFaultTest, ServerGoneBeforeTheMoveKeepsEverythingInPlace) {
  HttpReply drop;
  drop.fault = HttpReply::Fault::kDrop;
  // Written out instead of using vaultServer, which would answer 404 both for a.excalidraw and for
  // MOVE. Here the source exists, the new names are free, and the connection drops at the MOVE
  // itself.
  auto server = std::make_unique<HttpScriptServer>([&](const HttpExchange& ex) {
    if (ex.method == "OPTIONS" || ex.method == "MKCOL") return HttpReply::Status(201);
    if (ex.method == "MOVE") return drop;
    if (ex.method == "PROPFIND" && ex.target.starts_with("/Vault/a.excalidraw")) {
      return HttpReply::Status(207,
          "<multistatus xmlns=\"DAV:\"><response><href>/Vault/a.excalidraw</href><propstat><prop>"
          "<getcontentlength>2</getcontentlength></prop></propstat></response></multistatus>");
    }
    if (ex.method == "PROPFIND" && (ex.target == "/Vault" || ex.target == "/Vault/")) {
      return HttpReply::Status(207,
          "<multistatus xmlns=\"DAV:\"><response><href>/Vault/</href><propstat><prop>"
          "<resourcetype><collection/></resourcetype></prop></propstat></response></multistatus>");
    }
    return HttpReply::Status(404);
  });
  testing::TempDir cache;
  auto v = openVault(config(*server, cache.path()));
  ASSERT_TRUE(v);
  // Written after the opening, so that the opening has no draft to upload.
  ASSERT_TRUE(v->writeLocalDraft("a.excalidraw", Scene("unsent"), ""));
  auto renamed = v->Rename("a.excalidraw", "b.excalidraw");
  ASSERT_FALSE(renamed);
  auto moved = v->Move("a.excalidraw", "sub");
  ASSERT_FALSE(moved);
  // Local state may follow a rename only once the server has done it. Otherwise the unsent text
  // would sit under a name the server does not have.
  EXPECT_EQ(v->getLocalDraft("a.excalidraw")->data, Scene("unsent"));
  EXPECT_FALSE(v->getLocalDraft("b.excalidraw"));
  EXPECT_FALSE(v->getLocalDraft("sub/a.excalidraw"));
}

// Both name and age decide. The two old files with digits in their names go; 789 is too fresh,
// since another writer may still be using it, and x is old enough but its name does not fit.
TEST(RemoteCacheTest, OpeningRemovesOnlyStaleTemporaryFiles) {
  auto server = vaultServer([](const HttpExchange&) { return HttpReply::Status(201); });
  testing::TempDir cache;
  cache.Write("drafts/a/.draft-123.tmp", "old");
  cache.Write("blobs/.blob-456.tmp", "old");
  cache.Write("drafts/.draft-789.tmp", "being written");
  cache.Write("drafts/.draft-x.tmp", "not ours");
  // The first value is the access time and the second the modification time; both are set two days
  // back.
  const timespec two_days_ago[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
  for (const char* f : {"drafts/a/.draft-123.tmp", "blobs/.blob-456.tmp", "drafts/.draft-x.tmp"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (cache / f).c_str(), two_days_ago, 0), 0);
  }
  // The vault is released at the end of this statement, so the cleanup must be finished by then.
  ASSERT_TRUE(openVault(config(*server, cache.path())));
  EXPECT_FALSE(cache.Exists("drafts/a/.draft-123.tmp"));
  EXPECT_FALSE(cache.Exists("blobs/.blob-456.tmp"));
  EXPECT_TRUE(cache.Exists("drafts/.draft-789.tmp"));
  EXPECT_TRUE(cache.Exists("drafts/.draft-x.tmp"));
}

TEST(RemoteCacheTest, DraftsAndCopies) {
  testing::TempDir cache;
  // No server is started here: the calls below work on the cache folder alone.
  WebDAVVault v({.endpoint = "http://127.0.0.1:1"}, webdav::NewClient({.endpoint = "http://127.0.0.1:1"}).value(),
                "/Vault", cache.path(), {});
  const std::string base = fingerprint("base");
  ASSERT_TRUE(v.writeLocalDraft("a/b.excalidraw", "text", base));
  EXPECT_EQ(v.getLocalDraft("a/b.excalidraw")->base, base);
  ASSERT_TRUE(v.writeLocalDraft("../c.excalidraw", "text", ""));  // never outside the folder
  EXPECT_TRUE(cache.Exists("drafts/c.excalidraw"));
  EXPECT_EQ(v.getLocalDraft("c.excalidraw")->base, "");
  // The base is kept in a side file next to the draft. Without it the text survives and the base
  // reads as empty, as for a draft that never had one.
  ASSERT_EQ(::unlink((cache / "drafts/a/b.excalidraw.meta").c_str()), 0);
  EXPECT_EQ(v.getLocalDraft("a/b.excalidraw")->base, "");
  v.clearLocalDraft("a/b.excalidraw");
  EXPECT_FALSE(v.getLocalDraft("a/b.excalidraw"));

  v.putCachedBlob("x.excalidraw", "v1", "V");
  EXPECT_EQ(v.getCachedBlob("x.excalidraw", "V"), "v1");
  // Tags are compared exactly, so one extra newline is a miss, and an empty tag does not match
  // either.
  EXPECT_FALSE(v.getCachedBlob("x.excalidraw", "V\n"));
  EXPECT_FALSE(v.getCachedBlob("x.excalidraw", ""));
  // A copy known by the older side file only.
  cache.Write("blobs/y.excalidraw", "old");
  // Here the tag sits in a file of its own beside the content.
  cache.Write("blobs/y.excalidraw.etag", "E");
  EXPECT_EQ(v.getCachedBlob("y.excalidraw", "E"), "old");
  // Writing a new copy must also overrule the older side file, or the tag E would still be
  // accepted and return the wrong content.
  v.putCachedBlob("y.excalidraw", "new", "W");
  EXPECT_EQ(v.getCachedBlob("y.excalidraw", "W"), "new");
  EXPECT_FALSE(v.getCachedBlob("y.excalidraw", "E"));
  v.deleteCachedBlob("y.excalidraw");
  EXPECT_FALSE(cache.Exists("blobs/y.excalidraw"));
}

// Moves local state from folder A to folder B. Drafts hold unsent work and are carried along;
// cached copies can be fetched again and are dropped.
TEST(RemoteCacheTest, RekeyCarriesDraftsAndDropsCopies) {
  testing::TempDir cache;
  WebDAVVault v({.endpoint = "http://127.0.0.1:1"}, webdav::NewClient({.endpoint = "http://127.0.0.1:1"}).value(),
                "/Vault", cache.path(), {});
  ASSERT_TRUE(v.writeLocalDraft("A/x.excalidraw", "x", fingerprint("bx")));
  ASSERT_TRUE(v.writeLocalDraft("A/sub/y.mindmap", "y", ""));
  // AB begins with the same letter but is a different folder, so a plain prefix comparison would
  // wrongly carry this draft along.
  ASSERT_TRUE(v.writeLocalDraft("AB/z.excalidraw", "z", ""));
  v.putCachedBlob("A/x.excalidraw", "x", "V");
  v.rekeyLocalState("A", "B");
  EXPECT_FALSE(v.getLocalDraft("A/x.excalidraw"));
  EXPECT_EQ(v.getLocalDraft("B/x.excalidraw")->data, "x");
  // The base travels with the text, so a later upload can still tell which version the edit
  // started from.
  EXPECT_EQ(v.getLocalDraft("B/x.excalidraw")->base, fingerprint("bx"));
  EXPECT_EQ(v.getLocalDraft("B/sub/y.mindmap")->data, "y");
  EXPECT_EQ(v.getLocalDraft("AB/z.excalidraw")->data, "z");
  EXPECT_FALSE(cache.Exists("blobs/A/x.excalidraw"));
  // The copy was not carried to the new name either, even though its tag is the one it was stored
  // with.
  EXPECT_FALSE(v.getCachedBlob("B/x.excalidraw", "V"));

  // A draft already at the new place is never written over: the carried one
  // stays at its old place, to be uploaded there at the next opening.
  ASSERT_TRUE(v.writeLocalDraft("C/x.excalidraw", "kept at C", fingerprint("bc")));
  // Text and base differ between the two folders, so the checks below would notice either half
  // being overwritten or mixed with the other.
  ASSERT_TRUE(v.writeLocalDraft("D/x.excalidraw", "kept at D", fingerprint("bd")));
  v.rekeyLocalState("C", "D");
  EXPECT_EQ(v.getLocalDraft("D/x.excalidraw")->data, "kept at D");
  EXPECT_EQ(v.getLocalDraft("D/x.excalidraw")->base, fingerprint("bd"));
  EXPECT_EQ(v.getLocalDraft("C/x.excalidraw")->data, "kept at C");
  EXPECT_EQ(v.getLocalDraft("C/x.excalidraw")->base, fingerprint("bc"));
}

}  // namespace
}  // namespace vellumix::vault
