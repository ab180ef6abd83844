// Reading and saving drawings with detection of changes made elsewhere.
#include <fmt/format.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "base/format.h"
#include "base/fs.h"
#include "base/limits.h"
#include "base/log.h"
#include "base/path.h"
#include "base/time.h"
#include "vault/content.h"
#include "vault/errors.h"
#include "vault/fingerprint.h"
#include "vault/layout.h"
#include "vault/local_vault.h"
#include "vault/names.h"

namespace vellumix::vault {
namespace {

constexpr int kConflictAttempts = 100;

// File systems or files where a second name cannot be made: the copy is then
// written out instead.
bool LinkUnsupported(int errnum) {
  return errnum == EPERM || errnum == EXDEV || errnum == EOPNOTSUPP || errnum == ENOTSUP ||
         errnum == EMLINK || errnum == ENOSYS;
}

// The path still holds the same file, unchanged since before.
bool Unchanged(const fs::FileInfo& before, const std::string& abs) {
  auto now = fs::Lstat(abs);
  return now && now->SameFile(before) && now->size == before.size &&
         now->mod.UnixNanos() == before.mod.UnixNanos();
}

// The local time as 2025-03-04 09-05-07 (no colons: it goes into file names).
std::string ConflictTimeText() {
  CivilTime c = LocalCivil(Time::Now());
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}-{:02d}-{:02d}", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

}  // namespace

Result<Drawing> LocalVault::Read(const std::string& rel) {
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  // Only a regular file of at most the size of a drawing: a FIFO or device
  // put in the vault is refused, never waited on or read for ever.
  auto data = fs::ReadRegularFile(*abs, kMaxDrawingBytes);
  if (!data) return Fail(data.error());
  if (auto ok = validateContent(rel, *data); !ok) {
    return Fail(Errorf("%s is not a usable file: %w", rel, ok.error()));
  }
  std::string fp = fingerprint(*data);
  return Drawing{rel, rel, std::move(*data), std::move(fp)};
}

Result<std::optional<std::string>> LocalVault::CurrentFingerprint(const std::string& rel) {
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  auto fp = fileFingerprint(*abs);
  if (!fp) {
    if (IsNotExist(fp.error())) return std::optional<std::string>();
    return Fail(fp.error());
  }
  return std::optional<std::string>(std::move(*fp));
}

// Checks shared by Save and ForceSave, before anything is read or written.
static Result<std::string> checkedTarget(const LocalVault& v, const std::string& rel,
                                         std::string_view content) {
  auto abs = v.resolve(rel);
  if (!abs) return Fail(abs.error());
  if (!IsSupportedFile(*abs)) return Fail(Errorf("refusing to save %q: unsupported file format", rel));
  if (auto ok = validateContent(rel, content); !ok) return Fail(ok.error());
  return abs;
}

Result<std::string> LocalVault::Save(const std::string& rel, std::string_view content,
                                     const std::string& expected) {
  auto abs = checkedTarget(*this, rel, content);
  if (!abs) return Fail(abs.error());
  std::string fp = fingerprint(content);
  std::lock_guard lock(saveLock(rel));
  auto disk = fileFingerprint(*abs);
  if (!disk) {
    if (!IsNotExist(disk.error())) return Fail(disk.error());
    if (!expected.empty()) return Fail(ErrFileChanged);  // removed or moved away
  } else if (expected.empty()) {
    return Fail(ErrNameTaken);  // the caller meant a new file
  } else if (*disk != expected) {
    return Fail(ErrFileChanged);
  }
  std::optional<std::string> replaced;
  if (disk) replaced = replacedVersion(rel, *abs);
  if (auto w = writeAtomic(*abs, content); !w) return Fail(w.error());
  if (replaced) history_.keep(rel, *replaced, content);
  return fp;
}

Result<std::string> LocalVault::ForceSave(const std::string& rel, std::string_view content,
                                          std::string& conflict) {
  conflict.clear();
  auto abs = checkedTarget(*this, rel, content);
  if (!abs) return Fail(abs.error());
  std::lock_guard lock(saveLock(rel));
  auto same = fs::FileEquals(*abs, content);
  // A file that exists but cannot be read cannot be kept as a copy either:
  // refuse rather than overwrite it.
  if (!same && !IsNotExist(same.error())) return Fail(same.error());
  std::optional<ConflictName> copy;
  std::optional<fs::FileInfo> kept_from;
  if (same && !*same) {
    auto name = conflictPath(rel);
    if (!name) return Fail(name.error());
    auto disk = fs::Lstat(*abs);
    if (!disk) return Fail(disk.error());
    // The disk version stays at its path until the new content replaces it
    // in one step: the path never lacks a complete file.
    if (auto kept = keepCopy(*abs, *disk, name->abs); !kept) {
      return Fail(Errorf("cannot keep the disk version as %s: %w", name->rel, kept.error()));
    }
    copy = std::move(*name);
    kept_from = std::move(*disk);
    conflict = copy->rel;
  }
  std::optional<std::string> replaced;
  if (copy) replaced = replacedVersion(rel, *abs);
  if (auto w = writeAtomic(*abs, content); !w) {
    // While the path still holds the version the copy was made of, the copy
    // only repeats it; once the new content is in place it is the disk
    // version's only home and stays.
    if (copy && Unchanged(*kept_from, *abs) && fs::Remove(copy->abs)) conflict.clear();
    return Fail(w.error());
  }
  if (replaced) history_.keep(rel, *replaced, content);
  return fingerprint(content);
}

std::optional<std::string> LocalVault::replacedVersion(const std::string& rel, const std::string& abs) const {
  if (!history_.dueFor(rel)) return std::nullopt;
  auto data = fs::ReadRegularFile(abs, kMaxDrawingBytes);
  if (!data) {
    Logf("cannot read the version of %s a save replaces: %v", rel, data.error());
    return std::nullopt;
  }
  return std::move(*data);
}

Status LocalVault::keepCopy(const std::string& abs, const fs::FileInfo& disk,
                            const std::string& copy_abs) const {
  auto linked = fs::Link(abs, copy_abs);
  if (!linked && LinkUnsupported(linked.error().Errno())) {
    auto data = fs::ReadFile(abs);
    if (!data) return Fail(data.error());
    return fs::WriteAtomic(copy_abs, *data, kTempPrefix, kTempSuffix, disk.mode & 0777,
                           fs::RenameNoReplace);
  }
  if (!linked) return linked;
  return fs::SyncDir(path::Dir(copy_abs));
}

Result<LocalVault::ConflictName> LocalVault::conflictPath(const std::string& rel) const {
  std::string parent = parentRel(rel);
  std::string_view last = rel;
  while (!last.empty() && last.back() == '/') last.remove_suffix(1);
  if (size_t k = last.rfind('/'); k != std::string_view::npos) last.remove_prefix(k + 1);
  std::string_view ext = Ext(last);
  std::string_view stem = Stem(last);
  std::string when = ConflictTimeText();
  for (int n = 1; n <= kConflictAttempts; ++n) {
    std::string suffix = n == 1 ? "" : Sprintf(" %d", n);
    std::string name = Sprintf("%s (冲突 %s)%s%s", stem, when, suffix, ext);
    std::string candidate = childPath(parent, name);
    auto abs = resolve(candidate);
    if (!abs) return Fail(abs.error());
    auto taken = fs::Lstat(*abs);
    if (!taken && IsNotExist(taken.error())) return ConflictName{candidate, *abs};
  }
  return Fail(Error("cannot pick a name for the conflict copy"));
}

std::mutex& LocalVault::saveLock(const std::string& rel) {
  std::lock_guard lock(mu_);
  auto& slot = saves_[rel];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

Status LocalVault::writeAtomic(const std::string& abs, std::string_view data) const {
  return fs::WriteAtomic(abs, data, kTempPrefix, kTempSuffix, 0600);
}

}  // namespace vellumix::vault
