// The tree a remote vault keeps on this computer, shown at once at the next
// opening while a fresh one is read from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "base/fs.h"
#include "base/path.h"
#include "remote/memory_vault_fixture.h"

namespace vellumix::vault {
namespace {

class CachedTreeTest : public MemoryVaultTest {
 protected:
  CachedTreeTest() : MemoryVaultTest("v1") {
    dav_.PutFile("/Vault/子 夹/b #1.excalidraw", Scene("b"));
    dav_.MakeFolder("/Vault/empty");
  }
  std::string treeFile() const { return path::Join(cache_.path(), std::string(kCachedTreeFile)); }
  std::shared_ptr<WebDAVVault> v_;
};

TEST_F(CachedTreeTest, TheLastTreeIsReadBackAtTheNextOpening) {
  auto v = OpenRemote();
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->CachedTree().value().has_value()) << "no tree was read yet";
  auto tree = v->Tree();
  ASSERT_TRUE(tree) << tree.error().message();
  v.reset();

  auto again = OpenRemote();
  ASSERT_TRUE(again);
  auto cached = again->CachedTree();
  ASSERT_TRUE(cached) << cached.error().message();
  ASSERT_TRUE(cached->has_value());
  EXPECT_EQ(ToJson(**cached), ToJson(*tree));

  // Changed on the server: the next Tree replaces the kept one.
  dav_.PutFile("/Vault/new.excalidraw", Scene("n"));
  auto fresh = again->Tree();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(ToJson(**again->CachedTree()), ToJson(*fresh));
  EXPECT_NE(ToJson(*fresh), ToJson(*tree));
}

// A kept tree that is damaged is as good as none; it never fails the vault.
TEST_F(CachedTreeTest, ADamagedTreeIsNone) {
  auto v = OpenRemote();
  ASSERT_TRUE(v);
  for (const char* damaged : {"", "{", "[]", R"({"name":"Vault","path":"","dir":false,"size":0,"mod":""})",
                              R"({"name":"Vault","path":"","dir":true,"size":0,"mod":"","children":[{"name":1}]})"}) {
    ASSERT_TRUE(fs::WriteAtomic(treeFile(), damaged));
    auto cached = v->CachedTree();
    ASSERT_TRUE(cached) << damaged;
    EXPECT_FALSE(cached->has_value()) << damaged;
  }
}

// A check for changes made elsewhere lists only the folders whose time
// changed and those holding folders, and finds what Tree finds.
TEST_F(CachedTreeTest, AQuickTreeListsOnlyWhatMayHaveChanged) {
  dav_.PutFile("/Vault/a/1.excalidraw", Scene("1"));
  dav_.PutFile("/Vault/c/d/3.excalidraw", Scene("3"));
  std::mutex mu;
  std::vector<std::string> listed;
  dav_.SetHook([&](const testing::HttpExchange& ex) -> std::optional<testing::HttpReply> {
    if (ex.method == "PROPFIND" && ex.Header("Depth") == "1") {
      std::lock_guard lock(mu);
      listed.push_back(testing::PercentDecoded(ex.target));
    }
    return std::nullopt;
  });
  const auto quick = [&] {
    {
      std::lock_guard lock(mu);
      listed.clear();
    }
    auto tree = v_->QuickTree();
    EXPECT_TRUE(tree) << tree.error().message();
    std::lock_guard lock(mu);
    std::sort(listed.begin(), listed.end());
    return std::pair(tree ? ToJson(*tree) : Json(), listed);
  };
  v_ = OpenRemote();
  ASSERT_TRUE(v_);
  ASSERT_TRUE(v_->Tree());
  // Folder times are whole seconds: what changes next is a second later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  const std::vector<std::string> all{"/Vault/", "/Vault/a/", "/Vault/c/", "/Vault/c/d/", "/Vault/empty/", "/Vault/子 夹/"};
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> asked;
  } cases[] = {
      // Until a folder was seen with new members and a new time, the
      // server's folder times are not trusted.
      {"nothing, folder times unknown", [] {}, all},
      {"a file added in a leaf folder, its time now known to follow",
       [&] { dav_.PutFile("/Vault/a/new.excalidraw", Scene("n")); }, all},
      {"nothing", [] {}, {"/Vault/", "/Vault/c/"}},
      {"a file added in a leaf folder", [&] { dav_.PutFile("/Vault/empty/x.excalidraw", Scene("x")); },
       {"/Vault/", "/Vault/c/", "/Vault/empty/"}},
      {"a folder added in a leaf folder", [&] { dav_.MakeFolder("/Vault/c/d/e"); },
       {"/Vault/", "/Vault/c/", "/Vault/c/d/", "/Vault/c/d/e/"}},
      {"nothing, a folder deeper", [] {}, {"/Vault/", "/Vault/c/", "/Vault/c/d/"}},
  };
  for (const auto& c : cases) {
    c.change();
    auto [changed, now_asked] = quick();
    EXPECT_EQ(changed, ToJson(v_->Tree().value())) << c.what;
    EXPECT_EQ(now_asked, c.asked) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
}

}  // namespace
}  // namespace vellumix::vault
