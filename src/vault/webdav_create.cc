// Creating, importing, renaming and moving items of a remote vault. A new
// file is written only where nothing exists ("If-None-Match: *" on servers
// that honour it), and a MOVE never overwrites.
#include "base/format.h"
#include "base/path.h"
#include "base/time.h"
#include "base/unicode.h"
#include "vault/errors.h"
#include "vault/import.h"
#include "vault/layout.h"
#include "vault/names.h"
#include "vault/rel_path.h"
#include "vault/templates.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {

namespace {

// Adds files and folders to a remote vault and renames or moves items there. Each call turns its
// names into a vault-relative path, maps that to a server path through remoteRel, and spends one
// Deadline on all its requests. Files go up through createFile or through the numbered loop of
// ImportDrawing. Move, and Rename unless only the case changes, send their request through
// moveOnce. Local state follows the server: recordUpload and rekeyLocalState run only after the
// server side has succeeded.
constexpr int kImportAttempts = 1000;


// The suffix must already be lower case, since only the tail of s is lowered: "A.EXCALIDRAW"
// matches ".excalidraw". The size test comes first because the subtraction would wrap around for a
// shorter s.
bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && ToLowerEach(s.substr(s.size() - suffix.size())) == suffix;
}

// A write refused because something appeared at the path meanwhile.
Error takenOr(const Error& err) { return err.Is(webdav::ErrPreconditionFailed) ? ErrNameTaken : err; }

}  // namespace

Result<std::string> WebDAVVault::createFile(const std::string& dir, const std::string& name,
                                            std::string_view content, std::string_view failure) {
  std::string rel = remoteChildPath(dir, name);
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  const Deadline d = Deadline::After(timeouts_.list);
  // A failed Stat of any kind, not just a missing file, lets the creation go on; the result of
  // CreateFile then decides.
  if (client_->Stat(d, *remote)) return Fail(ErrNameTaken);
  auto etag = client_->CreateFile(d, *remote, content);
  if (!etag) {
    if (etag.error().Is(webdav::ErrPreconditionFailed)) return Fail(ErrNameTaken);
    return Fail(Errorf(failure, etag.error()));
  }
  recordUpload(rel, content, *etag, /*from_draft=*/false);
  return rel;
}

// Validates last, so ValidName judges the name as it will be stored: " plan " becomes
// "plan.excalidraw", while "plan.EXCALIDRAW" stays as typed. Offline creation calls this too,
// which holds both modes to the same names.
Result<std::string> NewDrawingName(std::string_view given) {
  std::string name(TrimSpace(given));
  // Tested before the extension is added, because afterwards a blank name would no longer be
  // empty.
  if (name.empty()) return Fail(Error("画作名称不能为空"));
  if (!endsWithNoCase(name, ".excalidraw")) name += ".excalidraw";
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  return name;
}

Result<std::string> NewMindMapName(std::string_view given) {
  std::string name(TrimSpace(given));
  if (name.empty()) return Fail(Error("思维导图名称不能为空"));
  if (!IsMindMap(name)) name += ".mindmap";
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  return name;
}

Result<std::string> WebDAVVault::CreateDrawing(const std::string& dir, const std::string& given) {
  auto name = NewDrawingName(given);
  if (!name) return Fail(name.error());
  return createFile(dir, *name, kRemoteNewDrawing, "在群晖上创建画作失败: %w");
}

Result<std::string> WebDAVVault::CreateMindMap(const std::string& dir, const std::string& given) {
  auto name = NewMindMapName(given);
  if (!name) return Fail(name.error());
  return createFile(dir, *name, kNewMindMap, "在群晖上创建思维导图失败: %w");
}

Result<std::string> WebDAVVault::CreateFolder(const std::string& dir, const std::string& given) {
  const std::string name(TrimSpace(given));
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  std::string rel = remoteChildPath(dir, name);
  auto remote = remoteRel(rel);
  if (!remote) return Fail(remote.error());
  const Deadline d = Deadline::After(timeouts_.list);
  if (client_->Stat(d, *remote)) return Fail(ErrNameTaken);
  if (auto made = client_->Mkdir(d, *remote); !made) {
    return Fail(Errorf("在群晖上创建文件夹失败: %w", made.error()));
  }
  return rel;
}

Result<std::string> WebDAVVault::ImportDrawing(const std::string& dir, const std::string& name,
                                               std::string_view content) {
  // Done before any request, so content that cannot be prepared costs no round trip.
  auto prepared = prepareImportedDrawing(name, content);
  if (!prepared) return Fail(prepared.error());
  const std::string folder = CleanRel(dir);
  const Deadline d = Deadline::After(timeouts_.import);
  if (!folder.empty()) {
    auto remote = remoteRel(folder);
    if (!remote) return Fail(remote.error());
    auto info = client_->Stat(d, *remote);
    if (!info) return Fail(info.error());
    if (!info->is_dir) return Fail(Errorf("%q 不是文件夹", dir));
  }
  // Tries "stem.excalidraw", then "stem (1).excalidraw" and so on up to "stem (999).excalidraw",
  // all within the one deadline.
  for (int n = 0; n < kImportAttempts; ++n) {
    std::string candidate = n == 0 ? prepared->stem + ".excalidraw"
                                   : Sprintf("%s (%d)%s", prepared->stem, n, ".excalidraw");
    std::string rel = childPath(folder, candidate);
    auto remote = remoteRel(rel);
    if (!remote) return Fail(remote.error());
    auto there = client_->Stat(d, *remote);
    if (there) continue;
    // Only a definite "not found" makes a name free. Any other error ends the import, as the loop
    // would otherwise repeat a failing request under name after name.
    if (!there.error().Is(webdav::ErrNotFound)) return Fail(there.error());
    auto etag = client_->CreateFile(d, *remote, prepared->content);
    if (!etag) {
      if (etag.error().Is(webdav::ErrPreconditionFailed)) continue;  // appeared meanwhile
      return Fail(Errorf("在群晖上导入画作失败: %w", etag.error()));
    }
    recordUpload(rel, prepared->content, *etag, /*from_draft=*/false);
    return rel;
  }
  return Fail(Error("同名文件过多，无法自动生成导入文件名"));
}

Result<std::string> WebDAVVault::Rename(const std::string& rel, const std::string& given) {
  const std::string new_name(TrimSpace(given));
  if (auto ok = ValidName(new_name); !ok) return Fail(ok.error());
  const std::string path = CleanRel(rel);
  auto remote = remoteRel(path);
  if (!remote) return Fail(remote.error());
  // Any spelling of the root ("", "/", ".", "a/..") is the root.
  if (path.empty() || *remote == vault_path_) return Fail(Error("cannot rename the vault root"));
  const std::string new_rel = childPath(parentRel(path), new_name);
  if (new_rel == path) return new_rel;
  auto new_remote = remoteRel(new_rel);
  if (!new_remote) return Fail(new_remote.error());
  const Deadline d = Deadline::After(timeouts_.list);
  // A folder is named with its slash in the MOVE (see itemPath).
  auto info = client_->Stat(d, *remote);
  if (!info) return Fail(info.error());
  const std::string from = itemPath(*remote, info->is_dir);
  const std::string to = itemPath(*new_remote, info->is_dir);
  // With only the case changed, as in "Foo" to "foo", a Stat of the new name could find the item
  // itself. This branch therefore skips that check and relies on Move not overwriting.
  if (ToLowerEach(*remote) == ToLowerEach(*new_remote)) {
    // Servers on case-insensitive disks see one name: go through a
    // temporary name in the same folder.
    const std::string tmp = itemPath(
        path::Join(path::Dir(*remote), Sprintf("%s%d%s", kRenameTempPrefix, Time::Now().UnixNanos(), kTempSuffix)),
        info->is_dir);
    if (auto s = client_->Move(d, from, tmp, false); !s) return Fail(s.error());
    // When the second step fails the item sits under the temporary name, so it is moved back. The
    // outcome of that is ignored, and the caller hears why the second step failed.
    if (auto s = client_->Move(d, tmp, to, false); !s) {
      (void)client_->Move(d, tmp, from, false);
      return Fail(takenOr(s.error()));
    }
  } else {
    if (client_->Stat(d, *new_remote)) return Fail(ErrNameTaken);
    if (auto s = moveOnce(d, from, to, *remote, *new_remote); !s) return Fail(takenOr(s.error()));
  }
  rekeyLocalState(path, new_rel);
  return new_rel;
}

// Sends the MOVE a single time. The from and to paths carry a folder's trailing slash; old_remote
// and new_remote are the same places without it, for Stat. Callers must have found the new path
// free beforehand, or an item already there could pass for the moved one.
Status WebDAVVault::moveOnce(Deadline d, const std::string& from, const std::string& to,
                             const std::string& old_remote, const std::string& new_remote) const {
  auto moved = client_->Move(d, from, to, false);
  if (moved || moved.error().Is(webdav::ErrPreconditionFailed)) return moved;
  // A reply lost on the way back: the server may have moved it all the
  // same, and what this computer keeps of the item (a pending draft) must
  // then follow it.
  if (lookAfterMove(d, new_remote) == MoveSeen::kThere && lookAfterMove(d, old_remote) == MoveSeen::kAbsent) {
    // Both looks are needed: the new path alone could be a copy, and a look that ends in kUnknown
    // leaves the first error standing.
    return Ok();
  }
  return moved;
}

// Keeps a confirmed absence apart from a look that failed: a timeout gives kUnknown, which
// moveOnce must not take for an item that has left.
WebDAVVault::MoveSeen WebDAVVault::lookAfterMove(Deadline d, const std::string& remote) const {
  auto there = client_->Stat(d, remote);
  if (there) return MoveSeen::kThere;
  return there.error().Is(webdav::ErrNotFound) ? MoveSeen::kAbsent : MoveSeen::kUnknown;
}

Result<std::string> WebDAVVault::Move(const std::string& rel, const std::string& dest_dir) {
  const std::string path = CleanRel(rel);
  auto remote = remoteRel(path);
  if (!remote) return Fail(remote.error());
  if (path.empty() || *remote == vault_path_) return Fail(Error("cannot move the vault root"));
  const std::string new_rel = remoteChildPath(dest_dir, path::Base(path));
  if (new_rel == path) return new_rel;
  // The added slash keeps siblings apart: "a" may go into "ab" as "ab/a", while "a" into "a/b"
  // would be "a/b/a" and is refused.
  if (new_rel.starts_with(path + "/")) return Fail(Errorf("cannot move %q into itself", path));
  auto new_remote = remoteRel(new_rel);
  if (!new_remote) return Fail(new_remote.error());
  const Deadline d = Deadline::After(timeouts_.list);
  auto info = client_->Stat(d, *remote);
  if (!info) return Fail(info.error());
  if (client_->Stat(d, *new_remote)) return Fail(ErrNameTaken);
  if (auto s = moveOnce(d, itemPath(*remote, info->is_dir), itemPath(*new_remote, info->is_dir), *remote, *new_remote);
      !s) {
    return Fail(takenOr(s.error()));
  }
  rekeyLocalState(path, new_rel);
  return new_rel;
}

}  // namespace vellumix::vault
