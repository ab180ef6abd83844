// The page's drawing operations: forwarding to the open vault, the save
// outcomes, and the last-file memory that follows renames, moves and trash.
#include "app/app.h"
#include "app/save_result.h"
#include "base/log.h"
#include "vault/errors.h"
#include "vault/rel_path.h"

namespace vellumix::app {
namespace {

// Tells the change watcher (when there is one) of a write by this program:
// what it sees of rel meanwhile is this program's doing.
class OwnWrite {
 public:
  OwnWrite(std::shared_ptr<ChangeWatcher> w, const std::string& rel)
      : w_(std::move(w)), scope_(w_.get(), rel) {}
  // The version this program now knows of a file it wrote.
  void Wrote(const std::string& rel, const std::string& fingerprint) {
    if (w_) w_->Known(rel, fingerprint);
  }
  void Moved(const std::string& from, const std::string& to) {
    if (w_) w_->Moved(from, to);
  }
  void Trashed(const std::string& rel) {
    if (w_) w_->Trashed(rel);
  }

 private:
  // Declared before scope_ on purpose: scope_ is built from w_.get(), and being destroyed first it
  // ends while w_ still keeps the watcher alive.
  std::shared_ptr<ChangeWatcher> w_;
  ChangeWatcher::Writing scope_;
};

}  // namespace

Result<std::vector<vault::Entry>> App::List(const std::string& dir) {
  return withVault([&](vault::Vault& v) { return v.List(dir); });
}

Result<vault::TreeNode> App::Tree() {
  auto tree = withVault([&](vault::Vault& v) { return v.Tree(); });
  if (tree) {
    // Only a tree that was really read becomes the watcher's basis for comparison; a failed read
    // leaves the former one in place.
    if (auto w = watcher()) w->TreeShown(*tree);
  }
  return tree;
}

Result<std::optional<vault::TreeNode>> App::CachedTree() {
  return withVault([&](vault::Vault& v) { return v.CachedTree(); });
}

Result<vault::Drawing> App::Read(const std::string& rel) {
  auto d = withVault([&](vault::Vault& v) { return v.Read(rel); });
  if (!d) return d;
  // The page now holds this version, so the watcher is given its fingerprint as the one this
  // program last read.
  if (auto w = watcher()) w->Known(rel, d->fingerprint);
  rememberLastFile(rel, "cannot remember the last drawing: %v");
  return d;
}

Result<std::vector<vault::HistoryEntry>> App::ListHistory(const std::string& rel) {
  return withVault([&](vault::Vault& v) { return v.ListHistory(rel); });
}

// Neither Known nor rememberLastFile is called here: the drawing returned is an old version, not
// the present state of rel.
Result<vault::Drawing> App::ReadHistory(const std::string& rel, const std::string& id) {
  return withVault([&](vault::Vault& v) { return v.ReadHistory(rel, id); });
}

Result<std::string> App::RestoreHistory(const std::string& rel, const std::string& id) {
  // A restore offline would be only half done: kept here, not on the server.
  if (workingOffline()) return Fail(vault::ErrOffline);
  // Made before the vault writes and alive until the return, so Wrote records the new fingerprint
  // before the scope ends and the watcher looks at rel again.
  OwnWrite own(watcher(), rel);
  auto fp = withVault([&](vault::Vault& v) { return v.RestoreHistory(rel, id); });
  if (fp) own.Wrote(rel, *fp);
  return fp;
}

Result<SaveResult> App::Save(const std::string& rel, const std::string& content,
                             const std::string& expected) {
  // Without an open vault the call fails here, before any write is announced to the watcher.
  auto v = opened();
  if (!v) return Fail(v.error());
  OwnWrite own(watcher(), rel);
  auto saved = (*v)->Save(rel, content, expected);
  if (saved) own.Wrote(rel, *saved);
  // A failed save is passed on too: SaveOutcome, not this method, decides which errors become an
  // answer for the page.
  return SaveOutcome(saved);
}

Result<SaveResult> App::ForceSave(const std::string& rel, const std::string& content) {
  auto v = opened();
  if (!v) return Fail(v.error());
  OwnWrite own(watcher(), rel);
  // Handed to the vault to fill during the save, then read by ForceSaveOutcome together with the
  // result.
  std::string conflict;
  auto saved = (*v)->ForceSave(rel, content, conflict);
  if (saved) own.Wrote(rel, *saved);
  return ForceSaveOutcome(saved, conflict);
}

Result<std::string> App::CreateDrawing(const std::string& dir, const std::string& name) {
  auto rel = withVault([&](vault::Vault& v) { return v.CreateDrawing(dir, name); });
  // The path remembered is the one the vault returned, not one put together from dir and name.
  if (rel) rememberLastFile(*rel, "cannot remember the new drawing: %v");
  return rel;
}

Result<std::string> App::CreateMindMap(const std::string& dir, const std::string& name) {
  auto rel = withVault([&](vault::Vault& v) { return v.CreateMindMap(dir, name); });
  if (rel) rememberLastFile(*rel, "cannot remember the new mind map: %v");
  return rel;
}

Result<std::string> App::ImportDrawing(const std::string& dir, const std::string& name,
                                       const std::string& content) {
  auto rel = withVault([&](vault::Vault& v) { return v.ImportDrawing(dir, name, content); });
  if (rel) rememberLastFile(*rel, "cannot remember the imported drawing: %v");
  return rel;
}

Result<std::string> App::CreateFolder(const std::string& dir, const std::string& name) {
  return withVault([&](vault::Vault& v) { return v.CreateFolder(dir, name); });
}

Result<std::string> App::Rename(const std::string& rel, const std::string& new_name) {
  OwnWrite own(watcher(), rel);
  auto moved = withVault([&](vault::Vault& v) { return v.Rename(rel, new_name); });
  if (moved) {
    // The new path is known only from the vault's answer, so the watcher and the remembered last
    // file are both updated from it, and only after success.
    own.Moved(rel, *moved);
    rekey(rel, *moved);
  }
  return moved;
}

Result<std::string> App::Move(const std::string& rel, const std::string& dest_dir) {
  OwnWrite own(watcher(), rel);
  auto moved = withVault([&](vault::Vault& v) { return v.Move(rel, dest_dir); });
  if (moved) {
    own.Moved(rel, *moved);
    rekey(rel, *moved);
  }
  return moved;
}

// Carries the last-file memory along when that file, or a folder above it, gets a new path.
void App::rekey(const std::string& old_rel, const std::string& new_rel) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    std::string& last = cfg_.last_file;
    if (!last.empty() && vault::AtOrUnder(last, old_rel)) {
      // Swaps the leading old_rel and keeps the rest. With last "a/b/c", old_rel "a/b" and new_rel
      // "x/b", the rest is "/c" and the result "x/b/c". When last is old_rel itself the rest is
      // empty and the result is new_rel.
      last = new_rel + last.substr(old_rel.size());
      changed = true;
    }
  }
  // The config is written only when it changed, and after mu_ is released. A failed write is just
  // logged, as the rename itself is already done.
  if (!changed) return;
  if (auto st = saveConfig(); !st) Logf("cannot remember the renamed drawing: %v", st.error());
}

Status App::Trash(const std::string& rel) {
  auto v = opened();
  if (!v) return Fail(v.error());
  OwnWrite own(watcher(), rel);
  if (auto st = (*v)->Trash(rel); !st) return st;
  // Told only once the vault has trashed the item; on failure the method has returned and the
  // watcher goes on as before.
  own.Trashed(rel);
  bool cleared = false;
  {
    std::lock_guard lock(mu_);
    // Trashing a folder also forgets a last file inside it: with last_file "a/b/c", trashing "a/b"
    // clears it.
    if (!cfg_.last_file.empty() && vault::AtOrUnder(cfg_.last_file, rel)) {
      cfg_.last_file.clear();
      cleared = true;
    }
  }
  if (cleared) {
    // The item is already in the trash, so a config that cannot be saved is logged and the call
    // still succeeds.
    if (auto st = saveConfig(); !st) Logf("cannot update config after trash: %v", st.error());
  }
  return Ok();
}

Result<std::vector<vault::TrashItem>> App::ListTrash() {
  return withVault([&](vault::Vault& v) { return v.ListTrash(); });
}

Result<std::string> App::RestoreTrash(const std::string& id) {
  // The last file is not set here, so a drawing that Trash made the config forget is not
  // remembered again just by being restored.
  return withVault([&](vault::Vault& v) { return v.RestoreTrash(id); });
}

Status App::DeleteTrash(const std::string& id) {
  return withVault([&](vault::Vault& v) { return v.DeleteTrash(id); });
}

Status App::EmptyTrash() {
  return withVault([&](vault::Vault& v) { return v.EmptyTrash(); });
}

}  // namespace vellumix::app
