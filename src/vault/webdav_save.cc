// Reading and saving drawings of a remote vault: changes made elsewhere are
// found before an upload, and every save is kept as a local draft until the
// server has it.
#include <fmt/format.h>

#include <algorithm>

#include "base/format.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "base/unicode.h"
#include "vault/content.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/names.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

constexpr int kCopyAttempts = 50;
constexpr int64_t kSecond = 1000000000;  // in nanoseconds

std::string copyTimeText() {
  CivilTime c = LocalCivil(Time::Now());
  return fmt::format("{:04d}-{:02d}-{:02d}-{:02d}{:02d}{:02d}", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

std::string copyPath(std::string_view rel, std::string_view form, int n) {
  size_t slash = rel.rfind('/');
  std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  size_t dot = last.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot);
  std::string_view stem = rel.substr(0, rel.size() - ext.size());
  std::string name = Sprintf(form, stem, copyTimeText(), "");
  if (n > 1) name += Sprintf(" %d", n);
  name += ext;
  return name;
}

Status checkSavable(const std::string& rel, std::string_view content) {
  if (!IsSupportedFile(rel)) return Fail(Errorf("refusing to save %q: unsupported file format", rel));
  return validateContent(rel, content);
}

std::string saveKey(const std::string& rel) {
  std::string k = "/" + rel;
  std::replace(k.begin(), k.end(), '\\', '/');
  return path::Clean(k);
}

}  // namespace

std::string generateConflictPath(std::string_view rel, int n) {
  return copyPath(rel, "%s (冲突副本 %s)%s", n);
}

std::string generateRecoveryConflictPath(std::string_view rel, int n) {
  return copyPath(rel, "%s (未提交恢复副本 %s)%s", n);
}

std::mutex& WebDAVVault::saveLock(const std::string& rel) {
  const std::string key = saveKey(rel);
  std::lock_guard lock(mu_);
  auto& slot = saves_[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::optional<WebDAVVault::remoteFileState> WebDAVVault::state(const std::string& rel) {
  std::lock_guard lock(mu_);
  auto it = states_.find(rel);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

void WebDAVVault::setState(const std::string& rel, remoteFileState s) {
  std::lock_guard lock(mu_);
  states_[rel] = std::move(s);
}

std::string WebDAVVault::recordUpload(const std::string& rel, std::string_view data,
                                      const std::string& etag, bool from_draft) {
  const Time now = Time::Now();
  const auto size = static_cast<int64_t>(data.size());
  std::string validator = etag.empty() ? fallbackValidator(size, now) : etag;
  if (!from_draft || !promoteDraft(rel, validator)) {
    clearLocalDraft(rel);
    putCachedBlob(rel, data, validator);
  }
  std::string fp = fingerprint(data);
  setState(rel, {fp, std::move(validator), now, size, std::chrono::steady_clock::now()});
  return fp;
}

Result<std::string> WebDAVVault::uploadCopy(Deadline d, const std::string& rel, CopyNamer namer,
                                            std::string_view data) const {
  // A copy never replaces an earlier one (two in one second, or one another
  // program made): a taken name moves on to the next number.
  for (int n = 1; n <= kCopyAttempts; ++n) {
    std::string name = namer(rel, n);
    auto remote = remoteRel(name);
    if (!remote) return Fail(remote.error());
    if (client_->Stat(d, *remote)) continue;
    auto written = client_->CreateFile(d, *remote, data);
    if (written) return name;
    if (!written.error().Is(webdav::ErrPreconditionFailed)) return Fail(written.error());
  }
  return Fail(Error("cannot pick a name for the copy"));
}

bool WebDAVVault::keepDraft(const std::string& rel, std::string_view data, std::string_view base) const {
  auto kept = writeLocalDraft(rel, data, base);
  if (!kept) {
    // The upload is still tried; if it fails too, this content is nowhere
    // but in the page.
    Logf("cannot keep a local draft of %s: %v", rel, kept.error());
  }
  return kept.has_value();
}

Result<std::string> WebDAVVault::fetchVersion(Deadline d, const std::string& rel, const std::string& remote,
                                              std::string& validator) const {
  if (auto cached = getCachedBlob(rel, validator)) return std::move(*cached);
  auto got = client_->ReadFile(d, remote);
  if (!got) return Fail(got.error());
  if (!got->etag.empty()) validator = got->etag;
  putCachedBlob(rel, got->data, validator);
  return std::move(got->data);
}

Result<Drawing> WebDAVVault::Read(const std::string& given) {
  const std::string rel(TrimSpace(given));
  if (rel.empty()) return Fail(Error("画作路径不能为空"));
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  if (auto draft = getLocalDraft(rel)) {
    // A save of the draft's next version expects its base; what the server
    // holds now is not known, so that save compares (no recent sync).
    setState(rel, {draft->base, "", Time{}, 0, std::chrono::steady_clock::time_point{}});
    return Drawing{*remote, rel, std::move(draft->data), std::move(draft->base)};
  }
  const Deadline d = Deadline::After(timeouts_.read_save);
  auto info = client_->Stat(d, *remote);
  if (!info) {
    if (info.error().Is(webdav::ErrNotFound)) return Fail(Errorf("画作不存在: %s", rel));
    return Fail(info.error());
  }
  std::string validator = info->etag.empty() ? fallbackValidator(info->size, info->mod_time) : info->etag;
  auto data = fetchVersion(d, rel, *remote, validator);
  if (!data) return Fail(data.error());
  if (auto ok = validateContent(rel, *data); !ok) {
    return Fail(Errorf("%s is not a usable file: %w", rel, ok.error()));
  }
  std::string fp = fingerprint(*data);
  setState(rel, {fp, std::move(validator), info->mod_time, info->size, std::chrono::steady_clock::now()});
  return Drawing{*remote, rel, std::move(*data), std::move(fp)};
}

Result<std::optional<std::string>> WebDAVVault::CurrentFingerprint(const std::string& given) {
  using Found = std::optional<std::string>;
  const std::string rel(TrimSpace(given));
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  // The server's version only, even under a pending draft: the draft is
  // this computer's own unsent work (the page knows it by its base), and
  // only a change on the server is a change made elsewhere.
  const Deadline d = Deadline::After(timeouts_.read_save);
  auto info = client_->Stat(d, *remote);
  if (!info) {
    if (info.error().Is(webdav::ErrNotFound)) return Found();
    return Fail(info.error());
  }
  std::string validator = info->etag.empty() ? fallbackValidator(info->size, info->mod_time) : info->etag;
  const auto known = state(rel);
  if (known && !known->fingerprint.empty() && known->validator == validator) return Found(known->fingerprint);
  auto data = fetchVersion(d, rel, *remote, validator);
  if (!data) return Fail(data.error());
  std::string fp = fingerprint(*data);
  if (known && known->fingerprint == fp) {
    // The same bytes under a validator the vault did not know (a server
    // without entity tags, whose times differ from the upload's): learnt,
    // so the next look asks only for the properties.
    auto same = *known;
    same.validator = validator;
    setState(rel, std::move(same));
  }
  return Found(std::move(fp));
}

Status WebDAVVault::keepPending(const std::string& rel, std::string_view content, const std::string& base) {
  if (auto ok = checkSavable(rel, content); !ok) return ok;
  std::lock_guard save(saveLock(rel));
  if (auto remote = remoteRel(rel); !remote) return Fail(remote.error());
  return writeLocalDraft(rel, content, base);
}

std::string WebDAVVault::followUploadedDraft(const std::string& rel, const std::string& expected) {
  const auto known = state(rel);
  if (known && known->draft_base && *known->draft_base == expected) return known->fingerprint;
  return expected;
}

Result<std::string> WebDAVVault::Save(const std::string& rel, std::string_view content,
                                      const std::string& given_expected) {
  if (auto ok = checkSavable(rel, content); !ok) return Fail(ok.error());
  std::lock_guard save(saveLock(rel));
  const std::string expected = followUploadedDraft(rel, given_expected);
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  const Deadline d = Deadline::After(timeouts_.read_save);
  std::optional<std::string> fetched;
  if (auto checked = checkServerVersion(d, rel, *remote, expected, fetched); !checked) {
    if (checked.error().Is(ErrFileChanged) || checked.error().Is(ErrNameTaken)) return Fail(checked.error());
    // The server could not say which version it holds: the content waits
    // as a draft, as after a failed upload, and nothing is written over.
    keepDraft(rel, content, expected);
    return Fail(Errorf("写入群晖失败: %w", checked.error()));
  }
  Replaced replaced = replacedVersion(rel, expected, fetched);
  const bool kept = keepDraft(rel, content, expected);
  auto etag = client_->WriteFile(d, *remote, content, "");
  if (!etag) {
    if (!replaced.held.empty()) (void)fs::Remove(replaced.held);
    return Fail(Errorf("写入群晖失败: %w", etag.error()));
  }
  std::string fp = recordUpload(rel, content, *etag, kept);
  keepReplaced(rel, replaced, content, expected, fp);
  return fp;
}

WebDAVVault::Replaced WebDAVVault::replacedVersion(const std::string& rel, const std::string& expected,
                                                   std::optional<std::string>& fetched) {
  if (expected.empty() || !history_.dueFor(rel)) return {};
  if (fetched) return {.bytes = std::move(fetched)};
  // The cached copy under the remembered validator holds the remembered
  // fingerprint, which the check found to be the expected one.
  const auto known = state(rel);
  if (!known || known->fingerprint != expected) {
    Logf("no copy of the version of %s a save replaces is at hand: no history entry", rel);
    return {};
  }
  const std::string pending = path::Join(cache_dir_, kPendingHistoryDir);
  const std::string held = path::Join(pending, ".draft-held-" + fs::RandomPart() + ".tmp");
  if (fs::MkdirAll(pending, 0700) && linkCachedBlob(rel, known->validator, held)) return {.held = held};
  return {.bytes = getCachedBlob(rel, known->validator)};
}

void WebDAVVault::keepReplaced(const std::string& rel, Replaced& replaced, std::string_view content,
                               const std::string& expected, const std::string& fp) {
  if (replaced.bytes) {
    history_.keep(rel, *replaced.bytes, content);
  } else if (!replaced.held.empty() && (fp == expected || !history_.keepFile(rel, replaced.held))) {
    (void)fs::Remove(replaced.held);
  }
}

Status WebDAVVault::checkServerVersion(Deadline d, const std::string& rel, const std::string& remote,
                                       const std::string& expected, std::optional<std::string>& fetched) {
  if (expected.empty()) {
    // A new file: any version on the server is someone else's.
    auto there = client_->Stat(d, remote);
    if (there) return Fail(ErrNameTaken);
    if (!there.error().Is(webdav::ErrNotFound)) return Fail(there.error());
    return Ok();
  }
  const auto known = state(rel);
  if (known && !known->fingerprint.empty() && known->fingerprint != expected) {
    return Fail(ErrFileChanged);
  }
  if (known && std::chrono::steady_clock::now() - known->last_save <= timeouts_.recent_sync) return Ok();
  auto info = client_->Stat(d, remote);
  if (!info) {
    if (info.error().Is(webdav::ErrNotFound)) return Fail(ErrFileChanged);
    return Fail(info.error());  // cannot tell: nothing is written over
  }
  // Without a remembered state and validator (after a restart, the path
  // written another way, a draft read back) nothing vouches for the
  // server's version: it is compared.
  bool suspect = true;
  if (known && !known->validator.empty() && info->etag.empty()) {
    // Without an entity tag, time and size cannot vouch for the content
    // (nginx reports none in PROPFIND, SabreDAV's file backend none at all):
    // another program's change of the same size within the second of our
    // upload looks unchanged. Only a clearly later time with another size
    // tells a change by itself; anything else is compared.
    if (!known->mod_time.IsZero() && info->mod_time.UnixNanos() > known->mod_time.UnixNanos() + kSecond &&
        info->size != known->size) {
      return Fail(ErrFileChanged);
    }
  } else if (known && !known->validator.empty()) {
    suspect = known->validator != info->etag ||
              (!known->mod_time.IsZero() && !info->mod_time.IsZero() &&
               info->mod_time.UnixNanos() > known->mod_time.UnixNanos() && info->size != known->size);
  }
  if (!suspect) return Ok();
  auto got = client_->ReadFile(d, remote);
  if (!got) return Fail(got.error());  // cannot tell: nothing is written over
  if (fingerprint(got->data) != expected) return Fail(ErrFileChanged);
  fetched = std::move(got->data);
  return Ok();
}

Result<std::string> WebDAVVault::ForceSave(const std::string& rel, std::string_view content,
                                           std::string& conflict) {
  conflict.clear();
  if (auto ok = checkSavable(rel, content); !ok) return Fail(ok.error());
  std::lock_guard save(saveLock(rel));
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  const Deadline d = Deadline::After(timeouts_.force_save);
  const bool kept = keepDraft(rel, content, "");
  // The server's version is replaced only once it is safe: kept as a
  // conflict copy, or truly absent or empty. Otherwise the save fails and
  // the content stays a draft, as after a failed upload.
  auto got = client_->ReadFile(d, *remote);
  if (!got && !got.error().Is(webdav::ErrNotFound)) {
    return Fail(Errorf("覆盖保存失败: 无法读取服务器上的版本: %w", got.error()));
  }
  const bool replaces = got && !got->data.empty();
  if (replaces) {
    auto copy = uploadCopy(d, rel, generateConflictPath, got->data);
    if (!copy) return Fail(Errorf("覆盖保存失败: 无法保存冲突副本: %w", copy.error()));
    conflict = *copy;
  }
  const bool due = replaces && history_.dueFor(rel);
  auto etag = client_->WriteFile(d, *remote, content, "");
  if (!etag) return Fail(Errorf("覆盖保存失败: %w", etag.error()));
  if (due) history_.keep(rel, got->data, content);
  return recordUpload(rel, content, *etag, kept);
}

}  // namespace vellumix::vault
