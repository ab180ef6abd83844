/*
 * Turns the vault settings of a Config into a folder and back; the setters change only the record
 * passed in, which the caller must still Save, and each clears the other kind's members.
 */
#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "portable/locations.h"

namespace vellumix::portable {

Result<std::string> App::ResolveVault(const Config& c) const {
  std::string folder;
  if (!c.vault_rel.empty()) {
    folder = path::Join(exe_dir, c.vault_rel);
  } else if (!c.vault_abs.empty()) {
    folder = c.vault_abs;
  } else {
    return Fail(ErrNoVaultConfigured);
  }
  auto info = fs::Stat(folder);
  if (!info) return Fail(Errorf("vault not found at %s: %w", folder, info.error()));
  if (!info->is_dir) return Fail(Errorf("vault path %s is not a folder", folder));
  return folder;
}

Result<bool> App::SetVault(Config& c, const std::string& folder) const {
  c.remote_type.clear();
  c.webdav.reset();
  auto abs = fs::Abs(folder);
  if (!abs) return Fail(abs.error());
  // With exe_dir /a/bin and folder /a/notes this stores ../notes, which stays right when /a is
  // moved as a whole.
  if (auto rel = path::Rel(exe_dir, *abs)) {
    c.vault_rel = *rel;
    c.vault_abs.clear();
    return true;
  }
  c.vault_rel.clear();
  c.vault_abs = *abs;
  return false;
}

void App::SetWebDAVVault(Config& c, const WebDAVConfig& settings) const {
  // The password is copied along and reaches the credential store when c is saved.
  c.webdav = settings;
  c.remote_type = std::string(kRemoteTypeWebDAV);
  c.vault_rel.clear();
  c.vault_abs.clear();
}

}  // namespace vellumix::portable
