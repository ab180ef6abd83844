// Creating, importing, renaming and moving items of a local vault. None of
// these ever replaces an existing item.
#include <cerrno>
#include <string>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/time.h"
#include "base/unicode.h"
#include "vault/errors.h"
#include "vault/import.h"
#include "vault/layout.h"
#include "vault/local_vault.h"
#include "vault/names.h"
#include "vault/templates.h"

namespace vellumix::vault {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
// Counts the plain name too: the last name tried ends in " (999)".
constexpr int kImportAttempts = 1000;
constexpr std::string_view kDrawingExt = ".excalidraw";

// A taken target reads as ErrNameTaken, whatever step found it taken.
Error TakenOr(const Error& err) { return err.Errno() == EEXIST ? ErrNameTaken : err; }

// Backslashes count as separators, as when the path is resolved.
std::string Slashed(std::string_view rel) {
  std::string s(rel);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

// The file is created exclusively, so a path already in use fails with ErrNameTaken and the file
// there keeps its content.
Status LocalVault::writeNewFile(const std::string& abs, std::string_view content) const {
  if (auto s = fs::CreateExclusive(abs, content, kNewFileMode); !s) return Fail(TakenOr(s.error()));
  return Ok();
}

// Expects a name the caller has already checked against the name rule; gives back the path
// relative to the vault, not the absolute one.
Result<std::string> LocalVault::createFromTemplate(const std::string& dir, const std::string& name,
                                                   std::string_view content) {
  std::string rel = childPath(dir, name);
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  if (auto s = writeNewFile(*abs, content); !s) return Fail(s.error());
  return rel;
}

Result<std::string> LocalVault::CreateDrawing(const std::string& dir, const std::string& name) {
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  // The comparison ignores letter case, so "Plan.EXCALIDRAW" passes and keeps its spelling. Unlike
  // a mind map, a drawing without the extension is refused and not completed.
  if (ToLowerEach(Ext(name)) != kDrawingExt) {
    return Fail(Errorf("drawing names must end in %s", kDrawingExt));
  }
  return createFromTemplate(dir, name, kNewDrawing);
}

Result<std::string> LocalVault::CreateMindMap(const std::string& dir, const std::string& name) {
  std::string final_name(TrimSpace(name));
  if (final_name.empty()) final_name = kDefaultMindMapName;
  if (!IsMindMap(final_name)) final_name += ".mindmap";
  // Checked only after the name is completed, so the rule sees what goes to disk: "ideas" is
  // tested as "ideas.mindmap", and a blank name as the default one.
  if (auto ok = ValidName(final_name); !ok) return Fail(ok.error());
  return createFromTemplate(dir, final_name, kNewMindMap);
}

Result<std::string> LocalVault::CreateFolder(const std::string& dir, const std::string& name) {
  if (auto ok = ValidName(name); !ok) return Fail(ok.error());
  std::string rel = childPath(dir, name);
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  // Creating the folder is itself the test for a taken name; there is no earlier look that could
  // be out of date.
  if (auto s = fs::Mkdir(*abs, kNewFolderMode); !s) return Fail(TakenOr(s.error()));
  return rel;
}

Result<std::string> LocalVault::ImportDrawing(const std::string& dir, const std::string& name,
                                              std::string_view content) {
  auto prepared = prepareImportedDrawing(name, content);
  if (!prepared) return Fail(prepared.error());
  auto dir_abs = resolve(dir);
  if (!dir_abs) return Fail(dir_abs.error());
  auto info = fs::Stat(*dir_abs);
  if (!info) return Fail(info.error());
  if (!info->is_dir) return Fail(Errorf("%q is not a folder", dir));
  // Written once under a temporary name, then given the first free name:
  // no name ever shows a partly written drawing.
  auto staged = fs::WriteTemp(*dir_abs, prepared->content,
                              {.prefix = kTempPrefix, .suffix = kTempSuffix, .mode = kNewFileMode,
                               .apply_umask = true});
  if (!staged) return Fail(staged.error());
  // The temporary file already lies in the target folder, so giving it its name is a rename within
  // one folder and copies no data.
  auto named = nameImported(dir, prepared->stem, *staged);
  (void)fs::Remove(*staged);  // gone after a successful rename
  // Looked at only after the cleanup above, so that a failed naming does not leave the temporary
  // file behind.
  if (!named) return named;
  // Makes the new directory entry durable. If this fails, an error is returned although the
  // drawing already has its final name.
  if (auto synced = fs::SyncDir(*dir_abs); !synced) return Fail(synced.error());
  return named;
}

// Tries "Plan.excalidraw", then "Plan (1).excalidraw", "Plan (2).excalidraw" and so on. The rename
// that refuses to replace both tests and takes a name in one step, so a file appearing meanwhile
// only costs another round.
Result<std::string> LocalVault::nameImported(const std::string& dir, const std::string& stem,
                                             const std::string& staged) const {
  for (int i = 0; i < kImportAttempts; ++i) {
    std::string file = i == 0 ? stem + std::string(kDrawingExt)
                              : Sprintf("%s (%d)%s", stem, i, kDrawingExt);
    std::string rel = childPath(dir, file);
    auto abs = resolve(rel);
    if (!abs) return Fail(abs.error());
    auto moved = fs::RenameNoReplace(staged, *abs);
    if (moved) return rel;
    // Only a taken name is worth another try; other errors would not be cured by a new number.
    if (moved.error().Errno() != EEXIST) return Fail(moved.error());
  }
  return Fail(Error("同名文件过多，无法自动生成导入文件名"));
}

Result<std::string> LocalVault::Rename(const std::string& rel, const std::string& new_name) {
  if (auto ok = ValidName(new_name); !ok) return Fail(ok.error());
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  // Any spelling of the root ("", "/", ".", "a/..") is the root.
  if (*abs == root_) return Fail(Error("cannot rename the vault root"));
  // Looks at the item itself without following a link, since a rename changes the link and not its
  // target.
  auto item = fs::Lstat(*abs);
  if (!item) return Fail(item.error());
  // Separators are made uniform before the parent is taken, so an item written as "a\b" keeps its
  // folder "a" under the new name.
  std::string new_rel = childPath(parentRel(Slashed(rel)), new_name);
  if (new_rel == rel) return rel;
  auto new_abs = resolve(new_rel);
  if (!new_abs) return Fail(new_abs.error());
  auto there = fs::Lstat(*new_abs);
  if (!there) {
    if (!IsNotExist(there.error())) return Fail(there.error());
    // The look above may be out of date by now; the rename refuses to replace, so an item created
    // in between still ends as ErrNameTaken.
    if (auto s = fs::RenameNoReplace(*abs, *new_abs); !s) return Fail(TakenOr(s.error()));
    if (auto s = fs::SyncParents(*abs, *new_abs); !s) return Fail(s.error());
    return new_rel;
  }
  // Something is there: only the item itself, found again under another
  // letter case, may be renamed; a different item is never replaced.
  if (ToLowerEach(*abs) != ToLowerEach(*new_abs) || !there->SameFile(*item)) {
    return Fail(ErrNameTaken);
  }
  // Going from "plan" to "Plan" takes two steps, because a direct rename that refuses to replace
  // could find the new name taken by the item itself. The temporary name is in the same folder.
  std::string tmp = path::Join(
      path::Dir(*abs), Sprintf("%s%d%s", kRenameTempPrefix, Time::Now().UnixNanos(), kTempSuffix));
  if (auto s = fs::RenameNoReplace(*abs, tmp); !s) return Fail(s.error());
  if (auto s = fs::RenameNoReplace(tmp, *new_abs); !s) {
    (void)fs::RenameNoReplace(tmp, *abs);
    return Fail(TakenOr(s.error()));
  }
  if (auto s = fs::SyncDir(path::Dir(*new_abs)); !s) return Fail(s.error());
  return new_rel;
}

Result<std::string> LocalVault::Move(const std::string& rel, const std::string& dest_dir) {
  auto abs = resolve(rel);
  if (!abs) return Fail(abs.error());
  if (*abs == root_) return Fail(Error("cannot move the vault root"));
  // Links are resolved on both sides before the comparison, so moving "a" into "a/b" is refused
  // even when the destination is reached through a link that leads back inside "a".
  auto real_src = fs::EvalSymlinks(*abs);
  if (!real_src) return Fail(real_src.error());
  auto dest_abs = resolve(dest_dir);
  if (!dest_abs) return Fail(dest_abs.error());
  auto real_dest = fs::EvalSymlinks(*dest_abs);
  if (!real_dest) return Fail(real_dest.error());
  if (within(*real_src, *real_dest)) return Fail(Errorf("cannot move %q into itself", rel));
  // The item keeps its own name (a link keeps the link's name).
  std::string new_rel = childPath(dest_dir, path::Base(*abs));
  auto new_abs = resolve(new_rel);
  if (!new_abs) return Fail(new_abs.error());
  // This also catches a move into the folder the item is already in: it finds itself there and the
  // answer is ErrNameTaken.
  if (auto there = fs::Lstat(*new_abs); there) {
    return Fail(ErrNameTaken);
  } else if (!IsNotExist(there.error())) {
    return Fail(there.error());
  }
  if (auto s = fs::RenameNoReplace(*abs, *new_abs); !s) return Fail(TakenOr(s.error()));
  // Source and destination folders can differ, so the parents of both paths are synced, not just
  // one.
  if (auto s = fs::SyncParents(*abs, *new_abs); !s) return Fail(s.error());
  return new_rel;
}

}  // namespace vellumix::vault
