// History entries in the vault's own metadata folder on disk. Every folder
// of the history goes through the vault's metaPath (no link on the way or as
// the folder), and entries are read without following a final link.
#include <zstd.h>

#include "base/fs.h"
#include "base/limits.h"
#include "base/path.h"
#include "vault/history_store.h"
#include "vault/layout.h"
#include "vault/local_vault.h"

namespace vellumix::vault {
namespace {

// Holds no state of its own: each call works out the folder again and goes to the disk, so an
// entry added or removed there by other means shows up at once.
class LocalStore final : public HistoryStore {
 public:
  explicit LocalStore(const LocalVault& v) : vault_(v) {}

  Result<std::vector<HistoryEntry>> list(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    auto infos = fs::ReadDirInfo(*dir, /*follow_link=*/false);
    if (!infos) {
      // A file that has had no version kept has no folder yet, which counts as an empty history
      // rather than a failure.
      if (IsNotExist(infos.error())) return std::vector<HistoryEntry>{};
      return Fail(infos.error());
    }
    std::vector<HistoryEntry> out;
    for (const auto& i : *infos) {
      auto t = historyTime(i.name);
      // The time comes from the name, not from the disk's modification time, so copying the vault
      // elsewhere does not shift the history.
      if (t && i.is_regular) out.push_back({.id = i.name, .time = *t, .size = i.size});
    }
    return out;
  }

  Result<std::string> read(const std::string& rel, const std::string& id) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    // A stored entry is at most what a drawing compresses to.
    auto data = fs::ReadRegularFile(path::Join(*dir, id), ZSTD_COMPRESSBOUND(kMaxDrawingBytes),
                                    fs::FinalLink::kRefuse);
    // Callers can tell a missing entry from a failed read: other errors, such as a refused link,
    // pass through unchanged.
    if (!data && IsNotExist(data.error())) return Fail(ErrNoHistoryEntry);
    return data;
  }

  Status write(const std::string& rel, const std::string& id, std::string_view data) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    if (auto made = fs::MkdirAll(*dir, 0755); !made) return made;
    // The final rename refuses a taken name, so a second write under the same id fails and leaves
    // the first entry as it was.
    return fs::WriteAtomic(path::Join(*dir, id), data, kTempPrefix, kTempSuffix, 0600, fs::RenameNoReplace);
  }

  Status remove(const std::string& rel, const std::string& id) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    return fs::Remove(path::Join(*dir, id));
  }

  Status moveAll(const std::string& from, const std::string& to) override {
    auto src = folder(from);
    if (!src) return Fail(src.error());
    auto dst = folder(to);
    if (!dst) return Fail(dst.error());
    // Checked before any folder is made, so moving a file without history succeeds and leaves no
    // empty folders at the destination.
    if (auto info = fs::Lstat(*src); !info) return IsNotExist(info.error()) ? Ok() : Fail(info.error());
    // Just the parent is made: the rename needs the destination itself to be absent, and fails if
    // a history already stands there.
    if (auto made = fs::MkdirAll(path::Dir(*dst), 0755); !made) return made;
    return fs::RenameNoReplace(*src, *dst);
  }

  Status removeAll(const std::string& rel) override {
    auto dir = folder(rel);
    if (!dir) return Fail(dir.error());
    // Histories nest as the files do, so for a folder's path this takes the history of everything
    // below it too.
    return fs::RemoveAll(*dir);
  }

 private:
  Result<std::string> folder(const std::string& rel) const {
    return vault_.metaPath(path::Join(kHistoryDir, rel), LocalVault::MetaKind::kFolder);
  }

  // Not owned; the vault must outlive the store.
  const LocalVault& vault_;
};

}  // namespace

std::unique_ptr<HistoryStore> LocalHistoryStore(const LocalVault& v) { return std::make_unique<LocalStore>(v); }

}  // namespace vellumix::vault
