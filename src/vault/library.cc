// The active library and the stored library packages of a local vault.
#include <algorithm>

#include "base/format.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/unicode.h"
#include "vault/inspect_package.h"
#include "vault/layout.h"
#include "vault/library_text.h"
#include "vault/local_vault.h"
#include "vault/names.h"

namespace vellumix::vault {
namespace {

constexpr mode_t kFolderMode = 0755;

}  // namespace

// Takes mu_ for itself and lets go on return; the package methods below call it without holding
// mu_. As it creates the folder when missing, a listing in a fresh vault finds an empty folder
// instead of failing.
Result<std::string> LocalVault::EnsureLibrariesDir() {
  std::lock_guard lock(mu_);
  std::string dir = path::Join(metaDir(), kLibrariesDir);
  if (auto s = fs::MkdirAll(dir, kFolderMode); !s) {
    return Fail(Errorf("failed to create libraries folder: %w", s.error()));
  }
  return dir;
}

Result<std::string> LocalVault::GetActiveLibrary() {
  std::lock_guard lock(mu_);
  auto text = fs::ReadFile(path::Join(metaDir(), kLibraryFile));
  if (!text) {
    // No file yet, or a blank one, reads as an empty list, so a caller that gets a text never gets
    // an empty one.
    if (IsNotExist(text.error())) return std::string("[]");
    return Fail(text.error());
  }
  std::string_view trimmed = TrimSpace(*text);
  if (trimmed.empty()) return std::string("[]");
  return std::string(trimmed);
}

Status LocalVault::SaveActiveLibrary(std::string_view json) {
  std::lock_guard lock(mu_);
  // The text that is checked is the same one that is written, and a bad text is refused before the
  // stored library is touched.
  std::string_view clean = cleanLibraryJson(json);
  if (!IsValidJson(clean)) return Fail(Error("invalid JSON data for library"));
  // The metadata folder may not exist yet when the first library is saved.
  if (auto s = fs::MkdirAll(metaDir(), kFolderMode); !s) return s;
  return writeAtomic(path::Join(metaDir(), kLibraryFile), clean);
}

Result<std::vector<LibraryPackage>> LocalVault::ListLibraryPackages() {
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  auto infos = fs::ReadDirInfo(*dir);
  if (!infos) return Fail(infos.error());
  // Each package is paired with its lower-cased title, so the key is worked out once and not at
  // every comparison of the sort.
  std::vector<std::pair<std::string, LibraryPackage>> keyed;
  for (const auto& fi : *infos) {
    if (fi.is_dir || !IsPackageFile(fi.name)) continue;
    auto content = fs::ReadFile(path::Join(*dir, fi.name));
    if (!content) continue;  // an unreadable package is left out
    PackageSummary summary = inspectPackageData(*content, fi.name);
    std::string key = ToLowerEach(summary.title);
    keyed.emplace_back(std::move(key), LibraryPackage{fi.name, std::move(summary.title),
                                                      summary.item_count, fi.size, fi.mod});
  }
  // Sorting by title ignores letter case; the stable sort leaves packages with equal titles in the
  // order the folder listing gave them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LibraryPackage> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

Result<LibraryPackage> LocalVault::SaveLibraryPackage(const std::string& name,
                                                      std::string_view content) {
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  // "shapes" becomes "shapes.excalidrawlib", while "shapes.JSON" already counts as a package file
  // and stays as it is.
  std::string filename = IsPackageFile(name) ? name : name + ".excalidrawlib";
  std::string_view clean = cleanLibraryJson(content);
  // Name and text are both checked before the folder is created, so a refused package leaves
  // nothing behind.
  if (!IsValidJson(clean)) return Fail(Error("invalid JSON data for library package"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  std::string target = path::Join(*dir, filename);
  if (auto s = writeAtomic(target, clean); !s) return Fail(s.error());
  // Size and time are read back from the stored file, because cleaning may have made it shorter
  // than the content passed in.
  auto info = fs::Stat(target);
  if (!info) return Fail(info.error());
  PackageSummary summary = inspectPackageData(clean, filename);
  return LibraryPackage{filename, std::move(summary.title), summary.item_count, info->size,
                        info->mod};
}

Result<std::string> LocalVault::ReadLibraryPackage(const std::string& name) {
  // The name is joined to the folder exactly as given, so it is checked first. No extension is
  // added here: callers pass the full file name, as the listing returns it.
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  return fs::ReadFile(path::Join(*dir, name));
}

Status LocalVault::DeleteLibraryPackage(const std::string& name) {
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  // The file is removed directly and does not pass through the vault's trash.
  return fs::Remove(path::Join(*dir, name));
}

}  // namespace vellumix::vault
