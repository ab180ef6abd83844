// Operations of the remote vault that are not built yet: each says so
// instead of doing something half-way.
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

// Answers the library and trash calls of a remote vault with an error built from the name of the
// feature, so notYet("the trash") reads "the trash is not available for remote vaults yet". The
// arguments are left unnamed because nothing reads them, and neither the server nor local state is
// touched.
Error notYet(const char* op) {
  return Error(std::string(op) + " is not available for remote vaults yet");
}

}  // namespace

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
// Fails instead of giving an empty list, which a caller could not tell from a trash that holds
// nothing.
Result<std::vector<TrashItem>> WebDAVVault::ListTrash() { return Fail(notYet("the trash")); }
Result<std::string> WebDAVVault::RestoreTrash(const std::string&) { return Fail(notYet("the trash")); }
Status WebDAVVault::Trash(const std::string&) { return Fail(notYet("the trash")); }

}  // namespace vellumix::vault
