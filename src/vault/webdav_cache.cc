// The remote vault's local files: drafts of saves not yet on the server and
// copies of what was last downloaded or uploaded, each with a side file.
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "vault/fingerprint.h"
#include "vault/layout.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kSideFileMode = 0644;
constexpr std::string_view kDraftPrefix = ".draft-";
constexpr std::string_view kBlobPrefix = ".blob-";
constexpr std::string_view kMetaSuffix = ".meta";
constexpr std::string_view kOldMetaSuffix = ".etag";

std::string side(const std::string& p, std::string_view suffix) { return p + std::string(suffix); }

}  // namespace

Status WebDAVVault::writeLocalDraft(std::string_view rel, std::string_view data,
                                    std::string_view base) const {
  const std::string p = localPath(drafts_dir_, rel);
  if (auto made = fs::MkdirAll(path::Dir(p), kFolderMode); !made) return made;
  if (auto written = fs::WriteAtomic(p, data, kDraftPrefix, kTempSuffix, 0600); !written) {
    return written;
  }
  // The base travels with the draft; a draft without one counts as based on
  // nothing, which later only makes a save more careful.
  (void)fs::WriteAtomic(side(p, kMetaSuffix), base, kDraftPrefix, kTempSuffix, kSideFileMode);
  return Ok();
}

std::optional<WebDAVVault::LocalDraft> WebDAVVault::getLocalDraft(std::string_view rel) const {
  const std::string p = localPath(drafts_dir_, rel);
  auto data = fs::ReadFile(p);
  if (!data) return std::nullopt;
  auto base = fs::ReadFile(side(p, kMetaSuffix));
  return LocalDraft{std::move(*data), base ? std::move(*base) : std::string()};
}

bool WebDAVVault::linkCachedBlob(std::string_view rel, std::string_view validator,
                                 const std::string& held) const {
  if (validator.empty()) return false;
  const std::string p = localPath(blobs_dir_, rel);
  auto holds = [&] {
    auto stored = fs::ReadFile(side(p, kMetaSuffix));
    return stored && *stored == validator;
  };
  if (!holds() || !fs::Link(p, held)) return false;
  // A read may have cached a newer version in between.
  if (holds()) return true;
  (void)fs::Remove(held);
  return false;
}

void WebDAVVault::clearLocalDraft(std::string_view rel) const {
  const std::string p = localPath(drafts_dir_, rel);
  (void)fs::Remove(p);
  (void)fs::Remove(side(p, kMetaSuffix));
}

std::optional<Drawing> WebDAVVault::localCopy(const std::string& rel) const {
  auto remote = remoteRel(rel);
  if (!remote) return std::nullopt;
  if (auto draft = getLocalDraft(rel)) {
    return Drawing{*remote, rel, std::move(draft->data), std::move(draft->base)};
  }
  // Any cached version: it is the last one this computer saw, whatever the
  // server holds now.
  auto data = fs::ReadFile(localPath(blobs_dir_, rel));
  if (!data) return std::nullopt;
  std::string fp = fingerprint(*data);
  return Drawing{*remote, rel, std::move(*data), std::move(fp)};
}

std::optional<std::string> WebDAVVault::getCachedBlob(std::string_view rel,
                                                      std::string_view validator) const {
  if (validator.empty()) return std::nullopt;
  const std::string p = localPath(blobs_dir_, rel);
  auto stored = fs::ReadFile(side(p, kMetaSuffix));
  if (!stored) stored = fs::ReadFile(side(p, kOldMetaSuffix));
  if (!stored || *stored != validator) return std::nullopt;
  auto data = fs::ReadFile(p);
  if (!data) return std::nullopt;
  return std::move(*data);
}

void WebDAVVault::putCachedBlob(std::string_view rel, std::string_view data,
                                std::string_view validator) const {
  const std::string p = localPath(blobs_dir_, rel);
  (void)fs::MkdirAll(path::Dir(p), kFolderMode);
  // The side files go first: a crash between the two steps must not leave
  // the new copy paired with the validator of the old one.
  (void)fs::Remove(side(p, kMetaSuffix));
  (void)fs::Remove(side(p, kOldMetaSuffix));
  if (!fs::WriteAtomic(p, data, kBlobPrefix, kTempSuffix, 0600)) return;
  if (!validator.empty()) {
    (void)fs::WriteAtomic(side(p, kMetaSuffix), validator, kBlobPrefix, kTempSuffix, kSideFileMode);
  }
}

bool WebDAVVault::promoteDraft(std::string_view rel, std::string_view validator) const {
  const std::string draft = localPath(drafts_dir_, rel);
  const std::string copy = localPath(blobs_dir_, rel);
  if (!fs::MkdirAll(path::Dir(copy), kFolderMode)) return false;
  (void)fs::Remove(side(copy, kMetaSuffix));
  (void)fs::Remove(side(copy, kOldMetaSuffix));
  if (!fs::Rename(draft, copy)) return false;
  (void)fs::SyncParents(draft, copy);
  if (!validator.empty()) {
    (void)fs::WriteAtomic(side(copy, kMetaSuffix), validator, kBlobPrefix, kTempSuffix, kSideFileMode);
  }
  (void)fs::Remove(side(draft, kMetaSuffix));
  return true;
}

void WebDAVVault::deleteCachedBlob(std::string_view rel) const {
  const std::string p = localPath(blobs_dir_, rel);
  (void)fs::Remove(p);
  (void)fs::Remove(side(p, kMetaSuffix));
  (void)fs::Remove(side(p, kOldMetaSuffix));
}

namespace {

// Moves the drafts at or below from to the matching place below to. A draft
// that cannot be moved stays where it is (and is uploaded to its old path at
// the next opening) rather than being lost; so does one whose new place
// holds a draft already (left there when a move's answer was lost though
// the server had moved the file).
void carryDrafts(const std::string& from, const std::string& to) {
  auto info = fs::Lstat(from);
  if (!info) return;
  if (!info->is_dir) {
    if (!fs::MkdirAll(path::Dir(to), kFolderMode)) return;
    if (auto moved = fs::RenameNoReplace(from, to); !moved) {
      Logf("cannot carry the pending draft %s to %s: %v", from, to, moved.error());
      return;
    }
    (void)fs::SyncParents(from, to);
    (void)fs::Remove(side(to, kMetaSuffix));
    (void)fs::Rename(side(from, kMetaSuffix), side(to, kMetaSuffix));
    return;
  }
  auto names = fs::ReadDirNames(from);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.ends_with(kMetaSuffix) || name.ends_with(kTempSuffix)) continue;
    carryDrafts(path::Join(from, name), path::Join(to, name));
  }
}

}  // namespace

namespace {

constexpr int64_t kStaleTempSeconds = 24 * 60 * 60;

void removeStaleTempsBelow(const std::string& dir) {
  fs::RemoveStaleTemps(dir, kDraftPrefix, kTempSuffix, kStaleTempSeconds);
  fs::RemoveStaleTemps(dir, kBlobPrefix, kTempSuffix, kStaleTempSeconds);
  auto entries = fs::ReadDirInfo(dir, /*follow_link=*/false);
  if (!entries) return;
  for (const fs::FileInfo& e : *entries) {
    if (e.is_dir) removeStaleTempsBelow(path::Join(dir, e.name));
  }
}

}  // namespace

void WebDAVVault::removeStaleTemps() const {
  removeStaleTempsBelow(drafts_dir_);
  removeStaleTempsBelow(blobs_dir_);
  removeStaleTempsBelow(path::Join(cache_dir_, kPendingHistoryDir));
  fs::RemoveStaleTemps(cache_dir_, kCachedTreePrefix, kTempSuffix, kStaleTempSeconds);
}

void WebDAVVault::rekeyLocalState(const std::string& old_rel, const std::string& new_rel) {
  deleteCachedBlob(old_rel);
  const std::string old_blobs = localPath(blobs_dir_, old_rel);
  if (old_blobs != blobs_dir_) (void)fs::RemoveAll(old_blobs);

  const std::string old_drafts = localPath(drafts_dir_, old_rel);
  if (old_drafts != drafts_dir_) carryDrafts(old_drafts, localPath(drafts_dir_, new_rel));

  std::lock_guard lock(mu_);
  if (auto it = states_.find(old_rel); it != states_.end()) {
    auto s = std::move(it->second);
    states_.erase(it);
    states_[new_rel] = std::move(s);
  }
  const std::string prefix = old_rel + "/";
  std::vector<std::pair<std::string, remoteFileState>> moved;
  for (auto it = states_.lower_bound(prefix); it != states_.end() && it->first.starts_with(prefix);) {
    moved.emplace_back(new_rel + "/" + it->first.substr(prefix.size()), std::move(it->second));
    it = states_.erase(it);
  }
  for (auto& [key, s] : moved) states_[key] = std::move(s);
}

}  // namespace vellumix::vault
