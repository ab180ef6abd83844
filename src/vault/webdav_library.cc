// Excalidraw libraries of a remote vault: the active library and stored
// library packages in the metadata folder on the server.
#include "base/fs.h"
#include "base/json_scan.h"
#include "base/limits.h"
#include "base/path.h"
#include "base/format.h"
#include "base/unicode.h"
#include "vault/inspect_package.h"
#include "vault/layout.h"
#include "vault/library_text.h"
#include "vault/names.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

// The title a package has before its content is looked at.
std::string defaultTitle(std::string_view name) {
  // The order matters for a name with both endings: "a.json.excalidrawlib" loses both and gives
  // "a", while "a.excalidrawlib.json" loses only the last.
  if (name.ends_with(".excalidrawlib")) name.remove_suffix(14);
  if (name.ends_with(".json")) name.remove_suffix(5);
  return std::string(name);
}

}  // namespace

std::string WebDAVVault::libraryFile() const {
  return path::Join(vault_path_, path::Join(kMetaDir, kLibraryFile));
}

Result<std::string> WebDAVVault::EnsureLibrariesDir() {
  // Only computes the path and asks the server nothing; the folder itself is made by
  // makeMetaFolders when a vault is opened or created. As this cannot fail, the methods below use
  // *dir without testing it.
  return path::Join(vault_path_, path::Join(kMetaDir, kLibrariesDir));
}

Result<std::string> WebDAVVault::GetActiveLibrary() {
  auto text = client_->ReadFile(Deadline::After(timeouts_.list), libraryFile());
  if (!text) {
    // A vault that has stored no library yet answers with an empty JSON list; other errors are
    // passed on.
    if (text.error().Is(webdav::ErrNotFound)) return std::string("[]");
    return Fail(text.error());
  }
  return std::move(text->data);
}

Status WebDAVVault::SaveActiveLibrary(std::string_view json) {
  if (json.size() > kMaxDrawingBytes) {
    return Fail(Errorf("the library is larger than %s; refusing to store it",
                       fs::SizeLimitText(kMaxDrawingBytes)));
  }
  // Runs after the size test, so text over the limit is never scanned, and before the write, so
  // malformed JSON cannot replace the stored library.
  if (auto scanned = ScanJson(json); !scanned) {
    return Fail(Errorf("素材库数据格式错误: %w", scanned.error()));
  }
  auto written = client_->WriteFile(Deadline::After(timeouts_.list), libraryFile(), json, "");
  if (!written) return Fail(written.error());
  return Ok();
}

Result<std::vector<LibraryPackage>> WebDAVVault::ListLibraryPackages() {
  const Deadline d = Deadline::After(timeouts_.list);
  auto dir = EnsureLibrariesDir();
  auto records = client_->ReadDir(d, *dir);
  std::vector<LibraryPackage> out;
  // A folder that cannot be listed gives an empty list, not an error.
  if (!records) return out;
  for (const webdav::FileInfo& r : *records) {
    // A name that is not one plain name would lead out of the folder.
    if (r.is_dir || !IsPlainName(r.name) || !IsPackageFile(r.name)) continue;
    // Starts with what the listing alone tells. If the file cannot be read, the package still
    // appears with the title from its name and a count of 0; otherwise the summary of its content
    // replaces both.
    LibraryPackage p{r.name, defaultTitle(r.name), 0, r.size, r.mod_time};
    if (auto content = client_->ReadFile(d, path::Join(*dir, r.name))) {
      PackageSummary s = inspectPackageData(content->data, r.name);
      p.title = std::move(s.title);
      p.item_count = s.item_count;
    }
    out.push_back(std::move(p));
  }
  return out;
}

Result<LibraryPackage> WebDAVVault::SaveLibraryPackage(const std::string& name,
                                                       std::string_view content) {
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  if (content.size() > kMaxDrawingBytes) {
    return Fail(Errorf("the library package is larger than %s; refusing to store it",
                       fs::SizeLimitText(kMaxDrawingBytes)));
  }
  auto dir = EnsureLibrariesDir();
  auto written = client_->WriteFile(Deadline::After(timeouts_.list), path::Join(*dir, name), content, "");
  if (!written) return Fail(written.error());
  // The content is summarised from memory, so no second request is made; the time is this
  // computer's, not the server's.
  PackageSummary s = inspectPackageData(content, name);
  return LibraryPackage{name, std::move(s.title), s.item_count, static_cast<int64_t>(content.size()),
                        Time::Now()};
}

Result<std::string> WebDAVVault::ReadLibraryPackage(const std::string& name) {
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  auto content = client_->ReadFile(Deadline::After(timeouts_.list), path::Join(*dir, name));
  if (!content) return Fail(content.error());
  return std::move(content->data);
}

Status WebDAVVault::DeleteLibraryPackage(const std::string& name) {
  // The name is joined straight onto the folder path, so this test has to come before the request.
  if (!IsPlainName(name)) return Fail(Error("invalid package filename"));
  auto dir = EnsureLibrariesDir();
  return client_->Delete(Deadline::After(timeouts_.list), path::Join(*dir, name));
}

}  // namespace vellumix::vault
