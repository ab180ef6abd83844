// A server's listings name each member by the server's own word (its display
// name). Names that stand for a place rather than name a member ("", ".",
// "..", anything with "/" or "\"), trees nested without end and trees of
// endless size are refused: the names are left out, the tree is given up
// past kMaxRemoteTreeDepth levels or kMaxRemoteTreeNodes members.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "dav/script_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {
namespace {

using testing::HttpExchange;
using testing::HttpReply;
using testing::HttpScriptServer;

struct Member {
  std::string href;
  std::string display;  // "" sends none
  bool dir = false;
};

std::string Response(const Member& m) {
  std::string prop;
  if (!m.display.empty()) prop += "<displayname>" + m.display + "</displayname>";
  prop += m.dir ? "<resourcetype><collection/></resourcetype>" : "<resourcetype/><getcontentlength>2</getcontentlength>";
  return "<response><href>" + m.href + "</href><propstat><prop>" + prop +
         "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

// A Depth 1 answer: the folder itself, then its members.
HttpReply Listing(const std::string& self, const std::vector<Member>& members) {
  std::string body = "<multistatus xmlns=\"DAV:\">" + Response({self, "", true});
  for (const auto& m : members) body += Response(m);
  return HttpReply::Status(207, body + "</multistatus>");
}

// A server with the folder /Vault whose folder listings come from list
// (given the folder's path with its trailing slash; nullopt: 404). Past
// kRequestCap listings it answers 500, so code that would list for ever
// fails instead of running the test out of stack.
constexpr int kRequestCap = 2000;
std::unique_ptr<HttpScriptServer> ListingServer(
    std::function<std::optional<HttpReply>(const std::string& dir)> list,
    std::function<std::optional<HttpReply>(const HttpExchange&)> other = nullptr) {
  auto propfinds = std::make_shared<std::atomic<int>>(0);
  return std::make_unique<HttpScriptServer>([=](const HttpExchange& ex) {
    if (ex.method == "OPTIONS" || ex.method == "MKCOL") return HttpReply::Status(201);
    if (other) {
      if (auto r = other(ex)) return *r;
    }
    if (ex.method == "PROPFIND" && ex.Header("Depth") == "0" && (ex.target == "/Vault" || ex.target == "/Vault/")) {
      return Listing("/Vault/", {});
    }
    if (ex.method == "PROPFIND" && ex.Header("Depth") == "1" && ex.target.ends_with('/')) {
      if (++*propfinds > kRequestCap) return HttpReply::Status(500);
      if (auto r = list(ex.target)) return *r;
    }
    return HttpReply::Status(404);
  });
}

std::shared_ptr<WebDAVVault> OpenOn(const HttpScriptServer& s, const testing::TempDir& cache) {
  auto v = OpenWebDAV({.endpoint = s.url(), .user = "u", .password = "p", .path = "/Vault", .cache_dir = cache.path()});
  EXPECT_TRUE(v) << (v ? "" : v.error().message());
  return v ? std::static_pointer_cast<WebDAVVault>(*v) : nullptr;
}

std::vector<std::string> Names(const std::vector<TreeNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.path);
  return out;
}

// Folders named ".", "..", "a/b", "a\b" would each map back to the vault's
// own folder or another place ("." and ".." to the top, listed again and
// again for ever); they are left out, and so are files named so.
TEST(RemoteHostileListing, MembersNamedAsPlacesAreLeftOut) {
  auto server = ListingServer([](const std::string& dir) -> std::optional<HttpReply> {
    if (dir == "/Vault/") {
      return Listing(dir, {{"/Vault/dot/", ".", true},
                           {"/Vault/up/", "..", true},
                           {"/Vault/slash/", "a/b", true},
                           {"/Vault/back/", "..\\..", true},
                           {"/Vault/dotfile.excalidraw", ".", false},
                           {"/Vault/x.excalidraw", "../x.excalidraw", false},
                           {"/Vault/notes/", "", true},
                           {"/Vault/plan.excalidraw", "plan.excalidraw", false}});
    }
    if (dir == "/Vault/notes/") {
      return Listing(dir, {{"/Vault/notes/again/", "..", true}, {"/Vault/notes/in.excalidraw", "", false}});
    }
    return std::nullopt;
  });
  testing::TempDir cache;
  auto v = OpenOn(*server, cache);
  ASSERT_TRUE(v);
  testing::LogCapture log;
  auto tree = v->Tree();
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(Names(tree->children), (std::vector<std::string>{"notes", "plan.excalidraw"}));
  EXPECT_EQ(Names(tree->children.at(0).children), std::vector<std::string>{"notes/in.excalidraw"});
  EXPECT_TRUE(log.Has("remote folder \"/\": members left out, their names not one plain name: 6, such as \".\" (/Vault/dot)")) << log.Text();

  auto list = v->List("");
  ASSERT_TRUE(list) << list.error().message();
  std::vector<std::string> rels;
  for (const auto& e : *list) rels.push_back(e.path);
  EXPECT_EQ(rels, (std::vector<std::string>{"notes", "plan.excalidraw"}));
}

// Folders nested without end: given up past kMaxRemoteTreeDepth levels.
TEST(RemoteHostileListing, TreesDeeperThanTheLimitAreRefused) {
  std::atomic<int> listed{0};
  auto server = ListingServer([&](const std::string& dir) -> std::optional<HttpReply> {
    if (!dir.starts_with("/Vault/")) return std::nullopt;
    ++listed;
    return Listing(dir, {{dir + "x/", "x", true}, {dir + "d.excalidraw", "d.excalidraw", false}});
  });
  testing::TempDir cache;
  auto v = OpenOn(*server, cache);
  ASSERT_TRUE(v);
  auto tree = v->Tree();
  ASSERT_FALSE(tree);
  EXPECT_TRUE(tree.error().message().starts_with(
      "the vault's folders on the server nest deeper than 64 levels (at \"x/x/x/"))
      << tree.error().message();
  EXPECT_TRUE(tree.error().message().ends_with("\"); refusing to read further")) << tree.error().message();
  EXPECT_EQ(listed.load(), static_cast<int>(kMaxRemoteTreeDepth) + 1) << "levels 0 to 64 are listed";
}

// 10 folders of 10 folders of 1001 drawings: 100,210 members, past the limit.
TEST(RemoteHostileListing, TreesLargerThanTheLimitAreRefused) {
  auto server = ListingServer([](const std::string& dir) -> std::optional<HttpReply> {
    std::vector<Member> members;
    size_t depth = std::count(dir.begin(), dir.end(), '/') - 2;  // "/Vault/" is 0
    if (depth < 2) {
      for (int i = 0; i < 10; ++i) members.push_back({dir + "f" + std::to_string(i) + "/", "", true});
    } else {
      for (int i = 0; i < 1001; ++i) members.push_back({dir + std::to_string(i) + ".excalidraw", "", false});
    }
    return Listing(dir, members);
  });
  testing::TempDir cache;
  auto v = OpenOn(*server, cache);
  ASSERT_TRUE(v);
  auto tree = v->Tree();
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "the vault on the server holds more than 100000 folders and drawings; refusing to read further");
}

// The folders of one level are listed at once (a distant server costs a
// round trip per level, not per folder), giving the tree a walk one folder
// at a time gave; one unreadable folder among them still fails the tree.
TEST(RemoteHostileListing, FoldersOfALevelAreListedAtOnce) {
  std::atomic<int> in_flight{0}, most{0};
  std::atomic<bool> break_one{false};
  auto server = ListingServer([&](const std::string& dir) -> std::optional<HttpReply> {
    const int now = ++in_flight;
    for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --in_flight;
    if (break_one && dir == "/Vault/f7/") return HttpReply::Status(500);
    std::vector<Member> members;
    if (dir == "/Vault/") {
      members.push_back({"/Vault/top.excalidraw", "", false});
      for (int i = 11; i >= 0; --i) members.push_back({"/Vault/f" + std::to_string(i) + "/", "", true});
    } else if (dir == "/Vault/f0/") {
      members = {{"/Vault/f0/sub/", "", true}, {"/Vault/f0/d.excalidraw", "", false}};
    } else if (dir.starts_with("/Vault/f") && dir.find('/', 8) == dir.size() - 1) {
      members = {{dir + "d.excalidraw", "", false}};
    } else if (dir != "/Vault/f0/sub/") {
      return std::nullopt;
    }
    return Listing(dir, members);
  });
  testing::TempDir cache;
  auto v = OpenOn(*server, cache);
  ASSERT_TRUE(v);
  auto tree = v->Tree();
  ASSERT_TRUE(tree) << tree.error().message();
  ASSERT_EQ(tree->children.size(), 13u);
  EXPECT_EQ(tree->children.back().path, "top.excalidraw") << "folders first, as a listing is ordered";
  for (size_t i = 0; i + 1 < tree->children.size(); ++i) {
    const TreeNode& f = tree->children[i];
    EXPECT_TRUE(f.dir) << f.path;
    std::vector<std::string> want{f.path + "/d.excalidraw"};
    if (f.path == "f0") want.insert(want.begin(), "f0/sub");
    EXPECT_EQ(Names(f.children), want);
  }
  auto listed = v->List("");
  ASSERT_TRUE(listed);
  for (size_t i = 0; i < listed->size(); ++i) EXPECT_EQ(tree->children[i].path, listed->at(i).path);
  EXPECT_GE(most.load(), 2) << "no two folders were listed at once";
  EXPECT_LE(most.load(), static_cast<int>(kTreeListers));

  break_one = true;
  EXPECT_FALSE(v->Tree()) << "an unreadable folder fails the whole tree";
}

// A package listed under a name that is not one plain name would be read
// from outside the libraries folder: it is left out.
TEST(RemoteHostileListing, PackagesNamedAsPlacesAreLeftOut) {
  std::atomic<int> outside_reads{0};
  auto server = ListingServer(
      [](const std::string& dir) -> std::optional<HttpReply> {
        if (dir != "/Vault/.vellumix/libraries/") return std::nullopt;
        return Listing(dir, {{"/Vault/.vellumix/libraries/evil.json", "../vault.json", false},
                             {"/Vault/.vellumix/libraries/p.excalidrawlib", "", false}});
      },
      [&](const HttpExchange& ex) -> std::optional<HttpReply> {
        if (ex.method != "GET") return std::nullopt;
        if (ex.target == "/Vault/.vellumix/libraries/p.excalidrawlib") {
          return HttpReply::Status(200, R"({"name":"P","libraryItems":[1]})");
        }
        ++outside_reads;
        return HttpReply::Status(200, R"({"name":"Elsewhere","libraryItems":[1,2]})");
      });
  testing::TempDir cache;
  auto v = OpenOn(*server, cache);
  ASSERT_TRUE(v);
  auto packages = v->ListLibraryPackages();
  ASSERT_TRUE(packages) << packages.error().message();
  ASSERT_EQ(packages->size(), 1u);
  EXPECT_EQ(packages->at(0).filename, "p.excalidrawlib");
  EXPECT_EQ(packages->at(0).title, "P");
  EXPECT_EQ(outside_reads.load(), 0);
}

}  // namespace
}  // namespace vellumix::vault
