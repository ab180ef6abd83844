// The active library and the stored library packages of a local vault.
//
// Every place here is in the metadata folder, which anyone can fill: each
// goes through metaPath (no linked folders on the way, no link, FIFO or
// device as the place), files are read without following a final link and
// within the size of a drawing, and linked packages are left out of the
// list and never read, replaced or deleted.
#include <algorithm>

#include "base/format.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/limits.h"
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

// A library text the page hands in, refused past the size of a drawing:
// what is stored must read back.
Status checkLibrarySize(std::string_view text, std::string_view what) {
  if (text.size() <= kMaxDrawingBytes) return Ok();
  return Fail(Errorf("%s is larger than %s; refusing to store it", what,
                     fs::SizeLimitText(kMaxDrawingBytes)));
}

}  // namespace

Result<std::string> LocalVault::EnsureLibrariesDir() {
  std::lock_guard lock(mu_);
  auto dir = metaPath(kLibrariesDir, MetaKind::kFolder);
  if (!dir) return Fail(dir.error());
  if (auto s = fs::MkdirAll(*dir, kFolderMode); !s) {
    return Fail(Errorf("failed to create libraries folder: %w", s.error()));
  }
  return dir;
}

Result<std::string> LocalVault::GetActiveLibrary() {
  std::lock_guard lock(mu_);
  auto file = metaPath(kLibraryFile, MetaKind::kFile);
  if (!file) return Fail(file.error());
  auto text = fs::ReadRegularFile(*file, kMaxDrawingBytes, fs::FinalLink::kRefuse);
  if (!text) {
    if (IsNotExist(text.error())) return std::string("[]");
    return Fail(text.error());
  }
  std::string_view trimmed = TrimSpace(*text);
  if (trimmed.empty()) return std::string("[]");
  return std::string(trimmed);
}

Status LocalVault::SaveActiveLibrary(std::string_view json) {
  std::lock_guard lock(mu_);
  std::string_view clean = cleanLibraryJson(json);
  if (auto ok = checkLibrarySize(clean, "the library"); !ok) return ok;
  if (!IsValidJson(clean)) return Fail(Error("invalid JSON data for library"));
  auto meta = metaPath("", MetaKind::kFolder);
  if (!meta) return Fail(meta.error());
  auto file = metaPath(kLibraryFile, MetaKind::kFile);
  if (!file) return Fail(file.error());
  if (auto s = fs::MkdirAll(*meta, kFolderMode); !s) return s;
  return writeAtomic(*file, clean);
}

Result<std::vector<LibraryPackage>> LocalVault::ListLibraryPackages() {
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  auto infos = fs::ReadDirInfo(*dir, /*follow_link=*/false);
  if (!infos) return Fail(infos.error());
  std::vector<std::pair<std::string, LibraryPackage>> keyed;
  for (const auto& fi : *infos) {
    // Links (wherever they lead), folders, FIFOs and devices are left out.
    if (!fi.is_regular || !IsPackageFile(fi.name)) continue;
    auto content = fs::ReadRegularFile(path::Join(*dir, fi.name), kMaxDrawingBytes,
                                       fs::FinalLink::kRefuse);
    if (!content) continue;  // an unreadable package is left out
    PackageSummary summary = inspectPackageData(*content, fi.name);
    std::string key = ToLowerEach(summary.title);
    keyed.emplace_back(std::move(key), LibraryPackage{fi.name, std::move(summary.title),
                                                      summary.item_count, fi.size, fi.mod});
  }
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
  std::string filename = IsPackageFile(name) ? name : name + ".excalidrawlib";
  std::string_view clean = cleanLibraryJson(content);
  if (auto ok = checkLibrarySize(clean, "the library package"); !ok) return Fail(ok.error());
  if (!IsValidJson(clean)) return Fail(Error("invalid JSON data for library package"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  // A link or anything but a regular file under this name stays as it is.
  auto target = metaPath(path::Join(kLibrariesDir, filename), MetaKind::kFile);
  if (!target) return Fail(target.error());
  if (auto s = writeAtomic(*target, clean); !s) return Fail(s.error());
  auto info = fs::Lstat(*target);
  if (!info) return Fail(info.error());
  PackageSummary summary = inspectPackageData(clean, filename);
  return LibraryPackage{filename, std::move(summary.title), summary.item_count, info->size,
                        info->mod};
}

Result<std::string> LocalVault::ReadLibraryPackage(const std::string& name) {
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  auto file = metaPath(path::Join(kLibrariesDir, name), MetaKind::kFile);
  if (!file) return Fail(file.error());
  return fs::ReadRegularFile(*file, kMaxDrawingBytes, fs::FinalLink::kRefuse);
}

Status LocalVault::DeleteLibraryPackage(const std::string& name) {
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  // Only a package itself: a link, folder or FIFO of that name stays.
  auto file = metaPath(path::Join(kLibrariesDir, name), MetaKind::kFile);
  if (!file) return Fail(file.error());
  return fs::Remove(*file);
}

}  // namespace vellumix::vault
