// Opening and creating a remote vault, its paths and its cache folder.
#include <openssl/sha.h>
#include <stdlib.h>

#include <algorithm>

#include "base/format.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/unicode.h"
#include "vault/errors.h"
#include "vault/layout.h"
#include "vault/names.h"
#include "vault/webdav_offline.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

// Turns a WebDAVConfig into a working vault: opened from its server, opened from this computer's
// copy, or created on the server and then opened. OpenWebDAV and OpenWebDAVOffline both build the
// vault with makeVault and ready its cache with prepareCache; the first asks the server before
// that, the second needs a kept tree instead. Server path and cache key both use the cleaned path,
// so different spellings of one path share a cache. Once a vault is open, remoteRel maps paths
// from callers below its folder.
constexpr mode_t kCacheFolderMode = 0755;

// Path text in the cleaned, rooted form shared by server paths and
// vault-relative paths mapped onto them.
std::string rooted(std::string_view p) {
  std::string s(TrimSpace(p));
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.empty() || s.front() != '/') s.insert(s.begin(), '/');
  return path::Clean(s);
}

std::string cacheKey(std::string_view endpoint, std::string_view vault_path) {
  // The same endpoint and path must keep giving the same key, or the cached copies and drafts in
  // the old folder would no longer be found.
  std::string text = std::string(endpoint) + std::string(vault_path);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Eight bytes of the digest, two digits each, give a folder name of 16 characters.
  for (int i = 0; i < 8; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 0xF];
  }
  return key;
}

Result<std::unique_ptr<webdav::Client>> makeClient(const WebDAVConfig& cfg) {
  return webdav::NewClient({.endpoint = cfg.endpoint,
                            .user = cfg.user,
                            .password = cfg.password,
                            .insecure_skip_verify = cfg.insecure_skip_verify});
}

// The metadata folder with its trash and libraries folders; failures are
// left for later operations to report.
void makeMetaFolders(const webdav::Client& c, Deadline d, const std::string& vault_path) {
  // The parent has to be made first, since WebDAV refuses a folder whose parent is missing. On a
  // vault opened before, the folders already exist and the refusals are ignored.
  const std::string meta = path::Join(vault_path, kMetaDir);
  (void)c.Mkdir(d, meta);
  (void)c.Mkdir(d, path::Join(meta, kTrashDir));
  (void)c.Mkdir(d, path::Join(meta, kLibrariesDir));
}

Result<std::string> vaultDescriptor(std::string_view name) {
  Time now = Time::Now();
  // Drops the fraction, so createdAt is written in whole seconds.
  now.nanos = 0;
  Json j = Json::object();
  j["createdAt"] = FormatRFC3339(now);
  j["name"] = std::string(name);
  j["schemaVersion"] = 1;
  j["storage"] = "synology-webdav";
  return ToFileJson(j);
}

// Whether the server answers and holds the vault's folder there.
Status checkVaultFolder(const webdav::Client& c, Deadline d, const std::string& vault_path) {
  // The ping goes first so that an unreachable server is reported as such, and the Stat errors
  // below speak of the folder.
  if (auto ping = c.Ping(d); !ping) return ping;
  auto info = c.Stat(d, vault_path);
  if (!info) {
    if (info.error().Is(webdav::ErrNotFound)) {
      return Fail(Errorf("群晖上未找到资料库目录 %s", vault_path));
    }
    return Fail(Errorf("检查群晖资料库失败: %w", info.error()));
  }
  if (!info->is_dir) return Fail(Errorf("群晖上 %s 不是一个文件夹", vault_path));
  return Ok();
}

}  // namespace

std::string cleanRemotePath(std::string_view p) { return rooted(p); }

std::string itemPath(std::string_view remote, bool is_dir) {
  std::string p(remote);
  if (is_dir && !p.ends_with('/')) p += '/';
  return p;
}

std::string webdavCacheFolder(const WebDAVConfig& cfg) {
  if (!cfg.cache_dir.empty()) return cfg.cache_dir;
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  return path::Join(base, path::Join("vellumix/webdav", cacheKey(cfg.endpoint, cleanRemotePath(cfg.path))));
}

std::string fallbackValidator(int64_t size, const Time& mod) {
  return Sprintf("%d-%d", size, mod.UnixNanos());
}

// Members are initialised in the order the class declares them, so cache_dir_ must be declared
// before drafts_dir_ and blobs_dir_, which are built from it.
WebDAVVault::WebDAVVault(WebDAVConfig cfg, std::unique_ptr<webdav::Client> client,
                         std::string vault_path, std::string cache_dir, RemoteTimeouts timeouts)
    : cfg_(std::move(cfg)),
      client_(std::move(client)),
      vault_path_(std::move(vault_path)),
      cache_dir_(std::move(cache_dir)),
      drafts_dir_(path::Join(cache_dir_, "drafts")),
      blobs_dir_(path::Join(cache_dir_, "blobs")),
      timeouts_(timeouts) {}

std::string WebDAVVault::Root() const {
  // Trailing slashes go because vault_path_ starts with one of its own. The result names the vault
  // for display and leaves out the user and password.
  std::string_view e = cfg_.endpoint;
  while (!e.empty() && e.back() == '/') e.remove_suffix(1);
  if (e.starts_with("https://")) e.remove_prefix(8);
  if (e.starts_with("http://")) e.remove_prefix(7);
  return Sprintf("webdav://%s%s", e, vault_path_);
}

Result<std::string> WebDAVVault::remoteRel(std::string_view rel) const {
  std::string r = rooted(rel);
  // Every spelling of the root maps to the vault's own folder. Otherwise "a/b" in the vault "/v"
  // becomes "/v/a/b", and a path that still holds a ".." part after cleaning is refused.
  if (r == "/") return vault_path_;
  if (r == "/.." || r.starts_with("/../") || r.find("/../") != std::string::npos) {
    return Fail(ErrOutsideVault);
  }
  return path::Join(vault_path_, r);
}

std::string WebDAVVault::localPath(const std::string& folder, std::string_view rel) const {
  return path::Join(folder, rooted(rel));
}

Status WebDAVVault::reachServer(Deadline d) const { return checkVaultFolder(*client_, d, vault_path_); }

bool HasOfflineCopy(const WebDAVConfig& cfg) {
  // Looks only for the file, not into it, so OpenWebDAVOffline can still fail after this has said
  // true.
  return fs::Stat(path::Join(webdavCacheFolder(cfg), kCachedTreeFile)).has_value();
}

namespace {

// The vault of these settings with its client; nothing is asked of the
// server and nothing is made on this computer yet.
Result<std::shared_ptr<WebDAVVault>> makeVault(const WebDAVConfig& cfg, const RemoteTimeouts& t) {
  auto client = makeClient(cfg);
  if (!client) return Fail(client.error());
  const std::string vault_path = cleanRemotePath(cfg.path);
  // The root is refused because the vault's metadata folders would then be made at the top of the
  // server.
  if (vault_path == "/") return Fail(Error("资料库路径不能为空或根目录"));
  return std::make_shared<WebDAVVault>(cfg, std::move(*client), vault_path, webdavCacheFolder(cfg), t);
}

// Makes the cache folder ready for a vault about to be used.
void prepareCache(WebDAVVault& vault) {
  (void)fs::MkdirAll(path::Join(vault.cacheDir(), "drafts"), kCacheFolderMode);
  (void)fs::MkdirAll(path::Join(vault.cacheDir(), "blobs"), kCacheFolderMode);
  vault.removeStaleTemps();
}

}  // namespace

Result<std::shared_ptr<Vault>> OpenWebDAV(const WebDAVConfig& cfg, const RemoteTimeouts& t) {
  auto vault = makeVault(cfg, t);
  if (!vault) return Fail(vault.error());
  const Deadline d = Deadline::After(t.open);
  // Must succeed before anything is made on either side, so a wrong path leaves no folders behind.
  // The same deadline then also covers the metadata folders and the drafts.
  if (auto reached = (*vault)->reachServer(d); !reached) return Fail(reached.error());
  makeMetaFolders((*vault)->client(), d, (*vault)->vaultPath());
  prepareCache(**vault);
  (*vault)->recoverPendingDrafts(d);
  return std::shared_ptr<Vault>(std::move(*vault));
}

Result<std::shared_ptr<OfflineVault>> OpenWebDAVOffline(const WebDAVConfig& cfg, const RemoteTimeouts& t) {
  auto vault = makeVault(cfg, t);
  if (!vault) return Fail(vault.error());
  auto tree = (*vault)->CachedTree();
  if (!tree) return Fail(tree.error());
  // CachedTree succeeds with an empty optional when no tree was kept; this test has to come before
  // **tree is read below.
  if (!*tree) return Fail(Error("这台电脑上没有这个资料库的本机副本"));
  prepareCache(**vault);
  return std::make_shared<OfflineVault>(std::move(*vault), std::move(**tree));
}

Result<std::shared_ptr<Vault>> CreateWebDAV(const WebDAVConfig& cfg, std::string_view name,
                                            const RemoteTimeouts& t) {
  const std::string trimmed(TrimSpace(name));
  if (auto valid = ValidName(trimmed); !valid) return Fail(valid.error());
  auto client = makeClient(cfg);
  if (!client) return Fail(client.error());
  const Deadline d = Deadline::After(t.create);
  if (auto ping = (*client)->Ping(d); !ping) return Fail(ping.error());
  // The name becomes a new folder below the configured path: "/docs" and "Notes" give
  // "/docs/Notes".
  const std::string target = path::Join(cleanRemotePath(cfg.path), trimmed);
  // Any failure of the check other than success lets the creation go on;
  // the folder creation then reports real trouble.
  if ((*client)->Stat(d, target)) return Fail(Errorf("群晖上已存在同名目录: %s", target));
  if (auto made = (*client)->MkdirAll(d, target); !made) {
    return Fail(Errorf("在群晖上创建目录失败: %w", made.error()));
  }
  makeMetaFolders(**client, d, target);
  if (auto descriptor = vaultDescriptor(trimmed)) {
    (void)(*client)->WriteFile(d, path::Join(target, path::Join(kMetaDir, kVaultFile)), *descriptor, "");
  }
  WebDAVConfig opened = cfg;
  opened.path = target;
  // Opens the new vault like any other, with a client of its own and the full open timeout. If
  // this fails, the folder already made stays on the server, and a second creation under that name
  // is refused as taken.
  return OpenWebDAV(opened, t);
}

}  // namespace vellumix::vault
