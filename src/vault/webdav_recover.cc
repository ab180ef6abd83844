// Uploading drafts that an earlier session left pending: the last step of
// opening a remote vault.
#include <algorithm>

#include "base/fs.h"
#include "base/path.h"
#include "vault/fingerprint.h"
#include "vault/names.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

// Draft files below dir (rel is dir's path inside the drafts folder),
// depth-first, each folder's entries in lexical order. Side files,
// temporary files and other kinds of file are not drafts.
void collectDrafts(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
  auto entries = fs::ReadDirInfo(dir, /*follow_link=*/rel.empty());
  if (!entries) return;
  std::sort(entries->begin(), entries->end(),
            [](const fs::FileInfo& a, const fs::FileInfo& b) { return a.name < b.name; });
  for (const fs::FileInfo& e : *entries) {
    std::string child = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.is_dir) {
      collectDrafts(path::Join(dir, e.name), child, out);
      continue;
    }
    if (!e.is_regular || e.name.ends_with(".meta") || e.name.ends_with(".tmp")) continue;
    if (!IsSupportedFile(e.name)) continue;
    out.push_back(std::move(child));
  }
}

}  // namespace

Status WebDAVVault::keepOtherVersion(Deadline d, const std::string& rel, const std::string& remote,
                                     const LocalDraft& draft) const {
  // The draft was based on a version the server may no longer hold (or on
  // none: a forced save, a new file): any other version stored there is
  // kept beside it first.
  auto current = client_->ReadFile(d, remote);
  if (!current) return current.error().Is(webdav::ErrNotFound) ? Ok() : Fail(current.error());
  const bool other = !current->data.empty() && current->data != draft.data &&
                     fingerprint(current->data) != draft.base;
  if (!other) return Ok();
  auto copy = uploadCopy(d, rel, generateRecoveryConflictPath, current->data);
  if (!copy) return Fail(copy.error());
  return Ok();
}

std::vector<std::string> WebDAVVault::pendingDrafts() const {
  std::vector<std::string> drafts;
  if (!drafts_dir_.empty()) collectDrafts(drafts_dir_, "", drafts);
  return drafts;
}

void WebDAVVault::recoverPendingDrafts(Deadline d) {
  for (const std::string& rel : pendingDrafts()) {
    auto draft = getLocalDraft(rel);
    if (!draft) continue;
    auto remote = remoteRel(rel);
    if (!remote) continue;
    if (!keepOtherVersion(d, rel, *remote, *draft)) continue;  // stays pending
    if (auto etag = client_->WriteFile(d, *remote, draft->data, "")) {
      recordUpload(rel, draft->data, *etag, /*from_draft=*/true);
      std::lock_guard lock(mu_);
      if (auto it = states_.find(rel); it != states_.end()) it->second.draft_base = draft->base;
      continue;
    }
    if (uploadCopy(d, rel, generateRecoveryConflictPath, draft->data)) clearLocalDraft(rel);
  }
}

}  // namespace vellumix::vault
