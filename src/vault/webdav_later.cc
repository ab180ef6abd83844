// Operations of the remote vault that are not built yet: each says so
// instead of doing something half-way.
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

Error notYet(const char* op) {
  return Error(std::string(op) + " is not available for remote vaults yet");
}

}  // namespace

Result<std::string> WebDAVVault::CreateDrawing(const std::string&, const std::string&) {
  return Fail(notYet("creating a drawing"));
}
Result<std::string> WebDAVVault::CreateFolder(const std::string&, const std::string&) {
  return Fail(notYet("creating a folder"));
}
Result<std::string> WebDAVVault::CreateMindMap(const std::string&, const std::string&) {
  return Fail(notYet("creating a mind map"));
}
Result<std::string> WebDAVVault::ImportDrawing(const std::string&, const std::string&,
                                               std::string_view) {
  return Fail(notYet("importing"));
}
Result<std::string> WebDAVVault::Rename(const std::string&, const std::string&) {
  return Fail(notYet("renaming"));
}
Result<std::string> WebDAVVault::Move(const std::string&, const std::string&) {
  return Fail(notYet("moving"));
}
Status WebDAVVault::DeleteLibraryPackage(const std::string&) { return Fail(notYet("libraries")); }
Result<std::string> WebDAVVault::EnsureLibrariesDir() { return Fail(notYet("libraries")); }
Result<std::string> WebDAVVault::GetActiveLibrary() { return Fail(notYet("libraries")); }
Result<std::vector<LibraryPackage>> WebDAVVault::ListLibraryPackages() {
  return Fail(notYet("libraries"));
}
Result<std::string> WebDAVVault::ReadLibraryPackage(const std::string&) {
  return Fail(notYet("libraries"));
}
Status WebDAVVault::SaveActiveLibrary(std::string_view) { return Fail(notYet("libraries")); }
Result<LibraryPackage> WebDAVVault::SaveLibraryPackage(const std::string&, std::string_view) {
  return Fail(notYet("libraries"));
}
Status WebDAVVault::DeleteTrash(const std::string&) { return Fail(notYet("the trash")); }
Status WebDAVVault::EmptyTrash() { return Fail(notYet("the trash")); }
Result<std::vector<TrashItem>> WebDAVVault::ListTrash() { return Fail(notYet("the trash")); }
Result<std::string> WebDAVVault::RestoreTrash(const std::string&) { return Fail(notYet("the trash")); }
Status WebDAVVault::Trash(const std::string&) { return Fail(notYet("the trash")); }
Result<std::vector<Entry>> WebDAVVault::List(const std::string&) { return Fail(notYet("listing")); }
Result<TreeNode> WebDAVVault::Tree() { return Fail(notYet("the tree")); }

}  // namespace vellumix::vault
