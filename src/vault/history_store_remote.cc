// History entries in the metadata folder of a vault on a WebDAV server.
#include <chrono>

#include "base/deadline.h"
#include "base/path.h"
#include "vault/history_store.h"
#include "vault/layout.h"
#include "vault/webdav_vault.h"
#include "webdav/errors.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;

// One history step is a few requests; it never holds up a save for long.
Deadline Soon() { return Deadline::After(20s); }

class RemoteStore final : public HistoryStore {
 public:
  explicit RemoteStore(WebDAVVault& v) : vault_(v) {}

  // The vault's own read: an unchanged file comes from the cached copy.
  Result<std::string> current(const std::string& rel) override {
    auto d = vault_.Read(rel);
    if (!d) return Fail(d.error());
    return std::move(d->data);
  }

  Result<std::vector<HistoryEntry>> list(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    auto children = client().ReadDir(Soon(), *dir);
    if (!children) {
      if (children.error().Is(webdav::ErrNotFound)) return std::vector<HistoryEntry>{};
      return Fail(children.error());
    }
    std::vector<HistoryEntry> out;
    for (const auto& c : *children) {
      auto t = historyTime(c.name);
      if (t && !c.is_dir) out.push_back({.id = c.name, .time = *t, .size = c.size});
    }
    return out;
  }

  Result<std::string> read(const std::string& rel, const std::string& id) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    auto got = client().ReadFile(Soon(), path::Join(*dir, id));
    if (!got) return Fail(got.error().Is(webdav::ErrNotFound) ? ErrNoHistoryEntry : got.error());
    return std::move(got->data);
  }

  Status write(const std::string& rel, const std::string& id, std::string_view data) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    const Deadline d = Soon();
    if (auto made = client().MkdirAll(d, *dir); !made) return made;
    auto put = client().CreateFile(d, path::Join(*dir, id), data);
    if (!put) return Fail(put.error());
    return Ok();
  }

  Status remove(const std::string& rel, const std::string& id) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    return client().Delete(Soon(), path::Join(*dir, id));
  }

  Status moveAll(const std::string& from, const std::string& to) override {
    auto src = folder(from);
    if (!src) return Fail(src.error());
    auto dst = folder(to);
    if (!dst) return Fail(dst.error());
    const Deadline d = Soon();
    if (auto there = client().Stat(d, *src); !there) {
      return there.error().Is(webdav::ErrNotFound) ? Ok() : Fail(there.error());
    }
    if (auto made = client().MkdirAll(d, path::Dir(*dst)); !made) return made;
    return client().Move(d, *src, *dst, /*overwrite=*/false);
  }

  Status removeAll(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    return client().Delete(Soon(), *dir);
  }

 private:
  const webdav::Client& client() const { return vault_.client(); }
  Result<std::string> folder(const std::string& rel) const {
    return vault_.remoteRel(path::Join(kMetaDir, kHistoryDir, rel));
  }

  WebDAVVault& vault_;
};

}  // namespace

std::unique_ptr<HistoryStore> RemoteHistoryStore(WebDAVVault& v) { return std::make_unique<RemoteStore>(v); }

}  // namespace vellumix::vault
