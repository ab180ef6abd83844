/*
 * Checks opening and creating a remote vault against a running WebDAV server, then the path and
 * name rules beneath them as plain function calls. The parameterised tests run once for each
 * server kind named at the instantiation, each comparing what the vault reports with what the
 * server's own storage holds. The error texts are compared in full, so a change of wording fails
 * here.
 */
#include <nlohmann/json.hpp>

#include "remote/remote_fixture.h"

namespace vellumix::vault {
namespace {

TEST_P(RemoteVaultTest, OpensAFolderAndMakesItsMetadataFolders) {
  auto v = open();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsRemote());
  EXPECT_EQ(v->vaultPath(), "/Vault");
  EXPECT_TRUE(server_->Exists("Vault/.vellumix/trash"));
  EXPECT_TRUE(server_->Exists("Vault/.vellumix/libraries"));
  EXPECT_EQ(v->Root(), "webdav://127.0.0.1:" + server_->url().substr(server_->url().rfind(':') + 1) + "/Vault");
}

TEST_P(RemoteVaultTest, OpeningFailures) {
  // Gives the last case a path that exists but is a file, to tell it apart from a missing folder.
  server_->PutFile("file.excalidraw", "{}");
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"", "资料库路径不能为空或根目录"},
      {"   ", "资料库路径不能为空或根目录"},
      {"/", "资料库路径不能为空或根目录"},
      {"\\", "资料库路径不能为空或根目录"},
      {"/Missing", "群晖上未找到资料库目录 /Missing"},
      {" Missing\\Deeper ", "群晖上未找到资料库目录 /Missing/Deeper"},
      {"/file.excalidraw", "群晖上 /file.excalidraw 不是一个文件夹"},
  };
  // Paths are tidied before they are judged: "\" becomes "/" and so counts as the root, while "
  // Missing\Deeper " is reported as "/Missing/Deeper".
  for (const auto& c : cases) {
    auto v = OpenWebDAV(config(c.path));
    ASSERT_FALSE(v) << c.path;
    EXPECT_EQ(v.error().message(), c.want);
  }
  WebDAVConfig wrong = config();
  wrong.password = "wrong";
  auto denied = OpenWebDAV(wrong);
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().Is(webdav::ErrAuthDenied) ||
              denied.error().message().starts_with("群晖 WebDAV 认证失败"))
      << denied.error().message();
}

TEST_P(RemoteVaultTest, CreatesAVault) {
  WebDAVConfig cfg = config("");
  auto v = CreateWebDAV(cfg, "  团队 草图  ");
  ASSERT_TRUE(v) << v.error().message();
  auto* remote = static_cast<WebDAVVault*>(v->get());
  EXPECT_EQ(remote->vaultPath(), "/团队 草图");
  // ordered_json keeps the keys in the file's order; plain json would sort them, and the
  // comparison below would pass for any order.
  auto descriptor = nlohmann::ordered_json::parse(server_->ReadFile("团队 草图/.vellumix/vault.json"));
  std::vector<std::string> keys;
  for (auto& [k, _] : descriptor.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "name", "schemaVersion", "storage"}));
  EXPECT_EQ(descriptor["name"], "团队 草图");
  EXPECT_EQ(descriptor["schemaVersion"], 1);
  EXPECT_EQ(descriptor["storage"], "synology-webdav");
  const std::string raw = server_->ReadFile("团队 草图/.vellumix/vault.json");
  EXPECT_TRUE(raw.starts_with("{\n  \"createdAt\": \"")) << raw;
  EXPECT_FALSE(raw.ends_with("\n"));
  EXPECT_TRUE(server_->Exists("团队 草图/.vellumix/trash"));

  // Collides only because the first name was stored without its outer spaces; the inner one stays.
  auto again = CreateWebDAV(cfg, "团队 草图");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "群晖上已存在同名目录: /团队 草图");
  auto bad = CreateWebDAV(cfg, "a/b");
  ASSERT_FALSE(bad);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteVaultTest, ::testing::Values("apache", "rclone"),
                         [](const auto& info) { return info.param; });

TEST(RemotePathTest, CleanAndMap) {
  EXPECT_EQ(cleanRemotePath(" Drawings\\Team\\ "), "/Drawings/Team");
  EXPECT_EQ(cleanRemotePath("/Drawings/../Team"), "/Team");
  EXPECT_EQ(cleanRemotePath("../.."), "/");
  EXPECT_EQ(cleanRemotePath(""), "/");
  auto client = webdav::NewClient({.endpoint = "https://nas:5006/"}).value();
  WebDAVVault v({.endpoint = "https://nas:5006/"}, std::move(client), "/Team", "/tmp/x", {});
  EXPECT_EQ(v.Root(), "webdav://nas:5006/Team");
  EXPECT_EQ(v.remoteRel("").value(), "/Team");
  // ".." is resolved inside the vault before the vault's folder is put in front; joining first
  // would give "/x.excalidraw", outside "/Team".
  EXPECT_EQ(v.remoteRel("../x.excalidraw").value(), "/Team/x.excalidraw");
  EXPECT_EQ(v.remoteRel(" a\\b.excalidraw ").value(), "/Team/a/b.excalidraw");
}

TEST(RemotePathTest, CacheFolderChoice) {
  WebDAVConfig cfg{.endpoint = "https://nas:5006", .path = "/Team"};
  setenv("TMPDIR", "", 1);
  const std::string a = webdavCacheFolder(cfg);
  EXPECT_TRUE(a.starts_with("/tmp/vellumix/webdav/")) << a;
  EXPECT_EQ(a.size(), std::string("/tmp/vellumix/webdav/").size() + 16);
  EXPECT_EQ(webdavCacheFolder(cfg), a);
  // The folder name depends on the endpoint as spelled, so even a trailing slash leads to another
  // cache.
  cfg.endpoint += "/";
  EXPECT_NE(webdavCacheFolder(cfg), a);
  cfg.cache_dir = "/somewhere";
  EXPECT_EQ(webdavCacheFolder(cfg), "/somewhere");
  unsetenv("TMPDIR");
}

TEST(RemotePathTest, CopyNames) {
  const std::string c = generateConflictPath("Team/plan.excalidraw");
  EXPECT_TRUE(c.starts_with("Team/plan (冲突副本 ")) << c;
  EXPECT_TRUE(c.ends_with(").excalidraw")) << c;
  // The time stamp has a fixed width, so a sample name of equal length checks its shape without
  // knowing the clock.
  EXPECT_EQ(c.size(), std::string("Team/plan (冲突副本 2025-02-03-090507).excalidraw").size());
  // The dot belongs to the folder "a.b", not to an extension, so the suffix goes at the very end.
  EXPECT_TRUE(generateConflictPath("a.b/c").ends_with(")")) << generateConflictPath("a.b/c");
  EXPECT_TRUE(generateConflictPath("a.smm", 2).ends_with(") 2.smm"));
  EXPECT_TRUE(generateRecoveryConflictPath("plan.mindmap").starts_with("plan (未提交恢复副本 "));
}

}  // namespace
}  // namespace vellumix::vault
