// Import and export through native dialogs, and the page's library requests
// forwarded to the open vault.
#include "app/app.h"
#include "base/format.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "base/unicode.h"

namespace vellumix::app {

// Takes the chosen files one by one, so a file that cannot be read or imported does not stop the
// rest. A cancelled dialog gives an empty list and no error.
Result<std::vector<std::string>> App::ImportDrawingsDialog(const std::string& dir) {
  auto v = opened();
  if (!v) return Fail(v.error());
  auto chosen = shell_->ShowDialog({
      .kind = DialogKind::kOpenFiles,
      .title = "导入 Excalidraw 画作",
      .button = "导入",
      .filters = {{"Excalidraw 画作 (*.excalidraw, *.json)", {"excalidraw", "json"}}},
  });
  if (!chosen) return Fail(chosen.error());
  std::vector<std::string> imported;
  std::optional<Error> failure;  // only the first one is reported
  for (const auto& file : *chosen) {
    std::string name = path::Base(file);
    auto content = fs::ReadFile(file);
    if (!content) {
      if (!failure) failure = Errorf("读取文件 %q 失败：%w", name, content.error());
      continue;
    }
    auto rel = (*v)->ImportDrawing(dir, name, *content);
    if (!rel) {
      if (!failure) failure = Errorf("导入 %q 失败：%w", name, rel.error());
      continue;
    }
    imported.push_back(*rel);
  }
  // Done before the failures are looked at, so the last drawing that got in is remembered even
  // when the call returns an error.
  if (!imported.empty()) {
    rememberLastFile(imported.back(), "cannot remember the imported drawing: %v");
  }
  if (!failure) return imported;
  if (imported.empty()) return Fail(*failure);
  // With three files chosen and one unreadable, the other two stay in the vault and the caller
  // gets an error that says 2, not the list of paths. %w keeps the first failure inside it.
  return Fail(Errorf("已成功导入 %d 个画作，但部分文件失败（%w）", imported.size(), *failure));
}

// The vault is fetched before the dialog opens, so without one the user is never asked for a file,
// and that same vault receives the package afterwards.
Result<ImportPackageResult> App::ImportLibraryPackageDialog() {
  auto v = opened();
  if (!v) return Fail(v.error());
  auto chosen = shell_->ShowDialog({
      .kind = DialogKind::kOpenFile,
      .title = "导入 Excalidraw 素材包",
      .button = "导入此素材包",
      .filters = {{"Excalidraw 素材包 (*.excalidrawlib, *.json)", {"excalidrawlib", "json"}}},
  });
  if (!chosen) return Fail(chosen.error());
  // A cancel, or an empty path, is no failure: the caller gets an empty result and must check for
  // that itself.
  if (chosen->empty() || chosen->front().empty()) return ImportPackageResult{};
  const std::string& file = chosen->front();
  auto content = fs::ReadFile(file);
  if (!content) return Fail(Errorf("读取素材包失败：%w", content.error()));
  auto package = (*v)->SaveLibraryPackage(path::Base(file), *content);
  if (!package) return Fail(Errorf("保存素材包失败：%w", package.error()));
  // data is the text read from the chosen file, not read back from the vault.
  return ImportPackageResult{.package = *package, .data = *content};
}

// Gives the path written, or an empty string when the user cancels. Needs no open vault, as the
// content comes from the caller.
Result<std::string> App::ExportLibraryDialog(const std::string& content, const std::string& name) {
  std::string suggested = name.empty() ? "library.excalidrawlib" : name;
  // The lower-case copy serves the test alone, so the user's spelling is kept: "Shapes.JSON" stays
  // as it is and "shapes" becomes "shapes.excalidrawlib". This shapes just the suggestion; the
  // path the dialog gives back is written unchanged.
  std::string lower = ToLowerEach(suggested);
  if (!lower.ends_with(".excalidrawlib") && !lower.ends_with(".json")) {
    suggested += ".excalidrawlib";
  }
  auto chosen = shell_->ShowDialog({
      .kind = DialogKind::kSave,
      .title = "导出 Excalidraw 素材包",
      .button = "导出素材包",
      .start = suggested,
      .filters = {{"Excalidraw 素材包 (*.excalidrawlib)", {"excalidrawlib"}},
                  {"JSON 文件 (*.json)", {"json"}}},
  });
  if (!chosen) return Fail(chosen.error());
  if (chosen->empty() || chosen->front().empty()) return std::string();
  const std::string& target = chosen->front();
  // Written whole or not at all, so a failed export never leaves a torn file
  // where the user's earlier export was.
  if (auto st = fs::WriteAtomic(target, content, ".vellumix-", ".tmp", 0644); !st) {
    return Fail(Errorf("导出文件失败：%w", st.error()));
  }
  return target;
}

Result<std::string> App::GetActiveLibrary() {
  // The lambdas passed to withVault capture by reference. That holds because their result is what
  // it returns, so they have run before the arguments go away.
  return withVault([&](vault::Vault& v) { return v.GetActiveLibrary(); });
}

Status App::SaveActiveLibrary(const std::string& json) {
  return withVault([&](vault::Vault& v) { return v.SaveActiveLibrary(json); });
}

Result<std::vector<vault::LibraryPackage>> App::ListLibraryPackages() {
  return withVault([&](vault::Vault& v) { return v.ListLibraryPackages(); });
}

Result<vault::LibraryPackage> App::SaveLibraryPackage(const std::string& name,
                                                      const std::string& content) {
  return withVault([&](vault::Vault& v) { return v.SaveLibraryPackage(name, content); });
}

Result<std::string> App::LoadLibraryPackage(const std::string& name) {
  return withVault([&](vault::Vault& v) { return v.ReadLibraryPackage(name); });
}

Status App::DeleteLibraryPackage(const std::string& name) {
  return withVault([&](vault::Vault& v) { return v.DeleteLibraryPackage(name); });
}

// For a remote vault this reports success though no folder opens, so the status does not tell the
// caller whether a window appeared.
Status App::RevealLibraries() {
  auto v = opened();
  if (!v) return Fail(v.error());
  // A remote vault's folder is a path on the server, not on this computer.
  if ((*v)->IsRemote()) return Ok();
  // The folder has to be ensured first: a failure here ends the call before the file manager is
  // given a path.
  auto dir = (*v)->EnsureLibrariesDir();
  if (!dir) return Fail(dir.error());
  return shell_->OpenFolder(*dir);
}

}  // namespace vellumix::app
