// What a remote save sends when the vault keeps history: nothing for a
// refused save, the content first and the history entry after the answer,
// and an entry that could not be sent kept on this computer until it is.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "remote/memory_vault_fixture.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/history_vault.h"
#include "vault/templates.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;
using testing::HttpExchange;
using testing::HttpReply;
using testing::HttpScriptServer;
using testing::MemoryDav;

constexpr std::string_view kHistory = "/Vault/.vellumix/history/";

// "METHOD target" of each request from index from on.
std::vector<std::string> Sent(const HttpScriptServer& s, size_t from = 0) {
  std::vector<std::string> out;
  auto reqs = s.requests();
  for (size_t i = from; i < reqs.size(); ++i) out.push_back(reqs[i].method + " " + reqs[i].target);
  return out;
}

size_t Count(const std::vector<std::string>& sent, std::string_view prefix) {
  return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const std::string& r) {
    return r.starts_with(prefix);
  }));
}

// The entries of a file on the server, waited for up to a few seconds.
std::vector<std::string> ServerEntries(const MemoryDav& dav, const std::string& file, size_t want) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  std::vector<std::string> paths;
  do {
    paths = dav.Paths(std::string(kHistory) + file);
    if (paths.size() >= want) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < until);
  return paths;
}

class RemoteHistorySaveTest : public MemoryVaultTest {
 protected:
  RemoteHistorySaveTest() : MemoryVaultTest("v1") {}

  // Opens the vault with history kept, on the test's clock.
  std::unique_ptr<HistoryVault> Open() {
    auto remote = OpenRemote();
    if (!remote) return nullptr;
    return std::make_unique<HistoryVault>(remote, RemoteHistoryStore(*remote), [this] { return Time{.unix_seconds = now_}; });
  }

  std::atomic<int64_t> now_{1797424200};
};

TEST_F(RemoteHistorySaveTest, ARefusedSaveSendsNothing) {
  auto v = Open();
  const std::string fp = v->Read("a.excalidraw")->fingerprint;
  const size_t before = server_.requests().size();
  std::string conflict;
  const std::pair<const char*, bool> refused[] = {
      {"unsupported kind", v->Save("a.txt", Scene("x"), fp).has_value()},
      {"bad content", v->Save("a.excalidraw", "{not json", fp).has_value()},
      {"stale base, known from memory", v->Save("a.excalidraw", Scene("x"), fingerprint("other")).has_value()},
      {"forced, unsupported kind", v->ForceSave("a.txt", Scene("x"), conflict).has_value()},
      {"forced, bad content", v->ForceSave("a.excalidraw", "[]", conflict).has_value()},
  };
  for (const auto& [what, saved] : refused) EXPECT_FALSE(saved) << what;
  std::this_thread::sleep_for(200ms);  // a sender would have started by now
  EXPECT_EQ(Sent(server_, before), std::vector<std::string>{});
  EXPECT_TRUE(v->ListHistory("a.excalidraw")->empty());
}

// Right after a read the save asks the server nothing: its content goes up
// first, and the replaced version follows once, after the answer, made from
// the cached copy (no download) and without making the vault's own folders.
TEST_F(RemoteHistorySaveTest, ASaveRightAfterAReadSendsItsContentFirst) {
  auto v = Open();
  const std::string fp = v->Read("a.excalidraw")->fingerprint;
  const size_t before = server_.requests().size();
  ASSERT_TRUE(v->Save("a.excalidraw", Scene("v2"), fp));
  auto entries = ServerEntries(dav_, "a.excalidraw", 1);
  ASSERT_EQ(entries.size(), 1u);
  auto sent = Sent(server_, before);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "PUT /Vault/a.excalidraw");
  EXPECT_EQ(Count(sent, "PUT /Vault/a.excalidraw"), 1u);
  EXPECT_EQ(Count(sent, "PUT " + std::string(kHistory)), 1u);
  EXPECT_EQ(Count(sent, "GET"), 0u);
  for (const auto& r : std::vector<std::string>(sent.begin() + 1, sent.end())) {
    EXPECT_TRUE(r.find(kHistory.substr(0, kHistory.size() - 1)) != std::string::npos) << r;
  }
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "MKCOL /Vault/"), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "MKCOL /Vault/.vellumix/"), sent.end());
  auto listed = v->ListHistory("a.excalidraw");
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(v->ReadHistory("a.excalidraw", listed->at(0).id)->data, Scene("v1"));
}

// Outside the recent window the save asks for the file's properties, and
// downloads it only when its entity tag changed.
TEST_F(RemoteHistorySaveTest, OutsideTheRecentWindowTheSaveChecksFirst) {
  auto v = Open();
  std::string fp = v->Read("a.excalidraw")->fingerprint;
  struct Case {
    const char* what;
    bool rewritten;  // the same bytes written again by another program
    std::vector<std::string> before_content;
  };
  const Case cases[] = {
      {"unchanged", false, {"PROPFIND /Vault/a.excalidraw"}},
      {"same bytes, new tag", true, {"PROPFIND /Vault/a.excalidraw", "GET /Vault/a.excalidraw"}},
  };
  int n = 1;
  for (const auto& c : cases) {
    std::this_thread::sleep_for(3100ms);
    if (c.rewritten) dav_.PutFile("/Vault/a.excalidraw", *dav_.ReadFile("/Vault/a.excalidraw"));
    now_ += 3600;
    const size_t before = server_.requests().size();
    auto saved = v->Save("a.excalidraw", Scene("v" + std::to_string(++n)), fp);
    ASSERT_TRUE(saved) << c.what << ": " << saved.error().message();
    fp = *saved;
    ASSERT_EQ(ServerEntries(dav_, "a.excalidraw", static_cast<size_t>(n - 1)).size(), static_cast<size_t>(n - 1)) << c.what;
    auto sent = Sent(server_, before);
    auto want = c.before_content;
    want.push_back("PUT /Vault/a.excalidraw");
    ASSERT_GE(sent.size(), want.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(want.size())), want) << c.what;
    EXPECT_EQ(Count(sent, "PUT " + std::string(kHistory)), 1u) << c.what;
  }
}

TEST_F(RemoteHistorySaveTest, ConcurrentSavesWithOneBaseSendOneEntry) {
  auto v = Open();
  const std::string fp = v->Read("a.excalidraw")->fingerprint;
  const size_t before = server_.requests().size();
  std::atomic<int> saved{0}, stale{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto r = v->Save("a.excalidraw", Scene("n" + std::to_string(i)), fp);
      if (r) ++saved;
      else if (r.error().Is(ErrFileChanged)) ++stale;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(stale, 5);
  ASSERT_EQ(ServerEntries(dav_, "a.excalidraw", 1).size(), 1u);
  std::this_thread::sleep_for(200ms);
  auto sent = Sent(server_, before);
  EXPECT_EQ(Count(sent, "PUT /Vault/a.excalidraw"), 1u);
  EXPECT_EQ(Count(sent, "PUT " + std::string(kHistory)), 1u);
}

// The server refuses the entry: the save is still saved, the entry is
// listed and readable from this computer, and the next opening sends it.
TEST_F(RemoteHistorySaveTest, AnEntryTheServerRefusedIsSentAtTheNextOpening) {
  std::atomic<int> refused{0};
  dav_.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.method == "PUT" && ex.target.starts_with(kHistory)) {
      ++refused;
      return HttpReply::Status(503);
    }
    return std::nullopt;
  });
  {
    auto v = Open();
    const std::string fp = v->Read("a.excalidraw")->fingerprint;
    ASSERT_TRUE(v->Save("a.excalidraw", Scene("v2"), fp));
    (void)WaitFor([&] { return refused > 0; }, 5s, 10ms);
    ASSERT_GT(refused, 0);
    auto listed = v->ListHistory("a.excalidraw");
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(v->ReadHistory("a.excalidraw", listed->at(0).id)->data, Scene("v1"));
  }
  EXPECT_TRUE(dav_.Paths(std::string(kHistory) + "a.excalidraw").empty());
  dav_.SetHook(nullptr);
  auto v = Open();
  ASSERT_EQ(ServerEntries(dav_, "a.excalidraw", 1).size(), 1u);
  auto listed = v->ListHistory("a.excalidraw");
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(v->ReadHistory("a.excalidraw", listed->at(0).id)->data, Scene("v1"));
}

// A new file's untouched template is replaced without an entry (the cached
// copy it would have been made from is not sent); the next opening's first
// save keeps the version it started from though the span holds an entry.
TEST_F(RemoteHistorySaveTest, NoEntryForATemplateAndOneForEachOpeningsStart) {
  dav_.PutFile("/Vault/a.excalidraw", std::string(kNewDrawing));
  {
    auto v = Open();
    for (const char* next : {"v2", "v3"}) {
      const std::string fp = v->Read("a.excalidraw")->fingerprint;
      ASSERT_TRUE(v->Save("a.excalidraw", Scene(next), fp));
    }
    ASSERT_EQ(ServerEntries(dav_, "a.excalidraw", 1).size(), 1u);
    auto listed = v->ListHistory("a.excalidraw");
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(v->ReadHistory("a.excalidraw", listed->at(0).id)->data, Scene("v2"));
  }
  now_ += 60;
  auto v = Open();
  const std::string fp = v->Read("a.excalidraw")->fingerprint;
  ASSERT_TRUE(v->Save("a.excalidraw", Scene("v4"), fp));
  auto listed = v->ListHistory("a.excalidraw");
  ASSERT_FALSE(listed->empty());
  auto newest = v->ReadHistory("a.excalidraw", listed->front().id);
  ASSERT_TRUE(newest) << listed->front().id << ": " << newest.error().message();
  EXPECT_EQ(newest->data, Scene("v3"));
}

}  // namespace
}  // namespace vellumix::vault
