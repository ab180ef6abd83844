// A vault for App's tests: files live in a real folder (so State's lookups
// see them), the rules are simple, and any operation can be made to fail.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "vault/errors.h"
#include "vault/vault.h"

namespace vellumix::testing {

// Files are real, but trash, listings and libraries give fixed answers. A fingerprint is "fp:"
// plus the whole content, so tests can write the expected value by hand: "{}" gives "fp:{}". Two
// separate locks are used: mu_ for planned failures and the conflict name, hold_mu_ for the gate
// that keeps calls waiting. Operations pass the gate first and then look for a planned failure;
// CurrentFingerprint does neither.
class FakeVault : public vault::Vault {
 public:
  explicit FakeVault(std::string root, bool remote = false) : root_(std::move(root)), remote_(remote) {}

  // The next call of op fails with err.
  void FailNext(const std::string& op, Error err) {
    std::lock_guard lock(mu_);
    // One failure is kept per operation, so a second FailNext before the call replaces the first.
    failures_.insert_or_assign(op, std::move(err));
  }
  // ForceSave reports this conflict copy, also when it fails.
  void SetConflict(std::string rel) {
    std::lock_guard lock(mu_);
    conflict_ = std::move(rel);
  }

  // Calls of the named operations wait inside the vault until Release.
  void Hold(std::set<std::string> ops) {
    std::lock_guard lock(hold_mu_);
    held_ = std::move(ops);
  }
  // Opens the gate for good: nothing sets released_ back, so later calls of held operations are
  // still counted but go straight through.
  void Release() {
    std::lock_guard lock(hold_mu_);
    released_ = true;
    hold_cv_.notify_all();
  }
  // How many held calls are inside now, and the most there were at once.
  int Inside() {
    std::lock_guard lock(hold_mu_);
    return inside_;
  }
  // The peak is never lowered, so it can be read after the calls have finished.
  int Peak() {
    std::lock_guard lock(hold_mu_);
    return peak_;
  }
  // Waits up to timeout until n held calls are inside.
  bool AwaitInside(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(hold_mu_);
    // Returns false when the time runs out first. The test is "at least n", so a larger number
    // inside also counts; Peak shows whether the limit was exceeded.
    return hold_cv_.wait_for(lock, timeout, [&] { return inside_ >= n; });
  }

  std::string Root() const override { return root_; }
  bool IsRemote() const override { return remote_; }

  Result<std::string> CreateDrawing(const std::string& dir, const std::string& name) override {
    return Create("CreateDrawing", path::Join(dir, name + ".excalidraw"), "{}");
  }
  Result<std::string> CreateMindMap(const std::string& dir, const std::string& name) override {
    return Create("CreateMindMap", path::Join(dir, name + ".mindmap"), "{}");
  }
  Result<std::string> CreateFolder(const std::string& dir, const std::string& name) override {
    if (auto e = Failure("CreateFolder")) return Fail(*e);
    std::string rel = path::Join(dir, name);
    if (auto st = fs::MkdirAll(Abs(rel), 0755); !st) return Fail(st.error());
    return rel;
  }
  // The name is used as given, extension included, while CreateDrawing and CreateMindMap add their
  // own.
  Result<std::string> ImportDrawing(const std::string& dir, const std::string& name,
                                    std::string_view content) override {
    return Create("ImportDrawing", path::Join(dir, name), content);
  }
  Result<vault::Drawing> Read(const std::string& rel) override {
    if (auto e = Failure("Read")) return Fail(*e);
    auto data = fs::ReadFile(Abs(rel));
    if (!data) return Fail(data.error());
    return vault::Drawing{Abs(rel), rel, *data, "fp:" + *data};
  }
  // A file that cannot be read gives an empty optional inside a success, not an error.
  Result<std::optional<std::string>> CurrentFingerprint(const std::string& rel) override {
    auto data = fs::ReadFile(Abs(rel));
    if (!data) return std::optional<std::string>();
    return std::optional<std::string>("fp:" + *data);
  }
  // An empty expected value demands that the file does not exist; any other must equal the
  // fingerprint of what is on disk. With "{}" stored, "fp:{}" is accepted, "" gives ErrNameTaken
  // and "fp:old" gives ErrFileChanged.
  Result<std::string> Save(const std::string& rel, std::string_view content,
                           const std::string& expected) override {
    if (auto e = Failure("Save")) return Fail(*e);
    auto current = fs::ReadFile(Abs(rel));
    if (expected.empty() && current) return Fail(Errorf("save %s: %w", rel, vault::ErrNameTaken));
    // A file that has vanished counts as changed. The test for current has to come first, because
    // the comparison dereferences it.
    if (!expected.empty() && (!current || "fp:" + *current != expected)) {
      return Fail(Errorf("save %s: %w", rel, vault::ErrFileChanged));
    }
    return Write(rel, content);
  }
  Result<std::string> ForceSave(const std::string& rel, std::string_view content,
                                std::string& conflict) override {
    {
      // The conflict name is filled in before the failure check, so the caller gets it in both
      // outcomes. The lock ends with this block because Failure takes mu_ again, and a std::mutex
      // cannot be locked twice by one thread.
      std::lock_guard lock(mu_);
      conflict = conflict_;
    }
    if (auto e = Failure("ForceSave")) return Fail(*e);
    return Write(rel, content);
  }
  Result<std::string> Rename(const std::string& rel, const std::string& new_name) override {
    // Dir gives "." for a file at the top, which is swapped for "" before joining. The new name is
    // taken as it stands, with no extension added.
    return MoveTo("Rename", rel, path::Join(path::Dir(rel) == "." ? "" : path::Dir(rel), new_name));
  }
  Result<std::string> Move(const std::string& rel, const std::string& dest_dir) override {
    // The file keeps its own name: "ideas/a.excalidraw" moved to "archive" becomes
    // "archive/a.excalidraw".
    return MoveTo("Move", rel, path::Join(dest_dir, path::Base(rel)));
  }
  Status Trash(const std::string& rel) override {
    if (auto e = Failure("Trash")) return Fail(*e);
    // The file or whole folder is deleted outright, so ListTrash stays empty afterwards.
    return fs::RemoveAll(Abs(rel));
  }
  Result<std::vector<vault::Entry>> List(const std::string&) override { return Plain("List", std::vector<vault::Entry>{}); }
  Result<vault::TreeNode> Tree() override { return Plain("Tree", vault::TreeNode{.dir = true}); }
  Result<std::vector<vault::TrashItem>> ListTrash() override { return Plain("ListTrash", std::vector<vault::TrashItem>{}); }
  Result<std::string> RestoreTrash(const std::string& id) override { return Plain("RestoreTrash", id); }
  Status DeleteTrash(const std::string&) override { return PlainStatus("DeleteTrash"); }
  Status EmptyTrash() override { return PlainStatus("EmptyTrash"); }
  Result<std::string> EnsureLibrariesDir() override {
    // Only the path is returned; the folder is not created.
    return Plain("EnsureLibrariesDir", path::Join(root_, ".vellumix/libraries"));
  }
  Result<std::string> GetActiveLibrary() override { return Plain("GetActiveLibrary", std::string("[]")); }
  Status SaveActiveLibrary(std::string_view) override { return PlainStatus("SaveActiveLibrary"); }
  Result<std::vector<vault::LibraryPackage>> ListLibraryPackages() override {
    return Plain("ListLibraryPackages", std::vector<vault::LibraryPackage>{});
  }
  Result<vault::LibraryPackage> SaveLibraryPackage(const std::string& name,
                                                   std::string_view content) override {
    // Nothing is stored: the answer repeats the name and gives the content's length in bytes.
    return Plain("SaveLibraryPackage",
                 vault::LibraryPackage{.filename = name, .size = static_cast<int64_t>(content.size())});
  }
  Result<std::string> ReadLibraryPackage(const std::string& name) override { return Plain("ReadLibraryPackage", name); }
  Status DeleteLibraryPackage(const std::string&) override { return PlainStatus("DeleteLibraryPackage"); }

 private:
  std::string Abs(const std::string& rel) const { return path::Join(root_, rel); }
  // Keeps a held operation waiting until Release and counts it meanwhile. Operations not named in
  // Hold return at once and are not counted, which lets other calls overtake the held ones.
  void Gate(const std::string& op) {
    std::unique_lock lock(hold_mu_);
    if (!held_.contains(op)) return;
    // The count goes up before the maximum is taken, so the first call already gives a peak of 1.
    peak_ = std::max(peak_, ++inside_);
    // Wakes AwaitInside, which waits on the same condition variable for the count to rise.
    hold_cv_.notify_all();
    // The wait gives up hold_mu_, so more calls can enter and be counted. It holds the lock again
    // when it returns, which covers the decrement below.
    hold_cv_.wait(lock, [&] { return released_; });
    --inside_;
  }
  // Every operation starts here: held, then made to fail when asked.
  std::optional<Error> Failure(const std::string& op) {
    // The gate comes before mu_ is taken. Waiting with mu_ held would also block operations that
    // are not held, since they look up their failures under the same lock.
    Gate(op);
    std::lock_guard lock(mu_);
    auto it = failures_.find(op);
    if (it == failures_.end()) return std::nullopt;
    // Copied out before the erase, which destroys the map's entry. Erasing is what makes a failure
    // apply to one call only.
    Error e = it->second;
    failures_.erase(it);
    return e;
  }
  template <typename T>
  Result<T> Plain(const std::string& op, T value) {
    if (auto e = Failure(op)) return Fail(*e);
    return value;
  }
  Status PlainStatus(const std::string& op) {
    if (auto e = Failure(op)) return Fail(*e);
    return Ok();
  }
  // Creates missing parent folders first and returns the fingerprint of the new content, the same
  // value a following Read would report.
  Result<std::string> Write(const std::string& rel, std::string_view content) {
    if (auto st = fs::MkdirAll(path::Dir(Abs(rel)), 0755); !st) return Fail(st.error());
    if (auto st = fs::WriteAtomic(Abs(rel), content); !st) return Fail(st.error());
    return "fp:" + std::string(content);
  }
  Result<std::string> Create(const std::string& op, const std::string& rel, std::string_view content) {
    if (auto e = Failure(op)) return Fail(*e);
    // Lstat succeeding means that something already has this name, be it a file, a folder or a
    // link.
    if (fs::Lstat(Abs(rel))) return Fail(vault::ErrNameTaken);
    if (auto w = Write(rel, content); !w) return Fail(w.error());
    return rel;
  }
  // Shared by Rename and Move, which differ only in how they build the target path; op selects the
  // failure and gate to use. It works for folders too, whose contents go along.
  Result<std::string> MoveTo(const std::string& op, const std::string& from, const std::string& to) {
    if (auto e = Failure(op)) return Fail(*e);
    if (auto st = fs::MkdirAll(path::Dir(Abs(to)), 0755); !st) return Fail(st.error());
    if (auto st = fs::Rename(Abs(from), Abs(to)); !st) return Fail(st.error());
    return to;
  }

  // Set once in the constructor and const, so they are read without a lock.
  const std::string root_;
  const bool remote_;
  // Guards failures_ and conflict_.
  std::mutex mu_;
  std::map<std::string, Error> failures_;
  std::string conflict_;

  std::mutex hold_mu_;
  std::condition_variable hold_cv_;
  std::set<std::string> held_;  // guarded by hold_mu_, as the rest
  bool released_ = false;
  int inside_ = 0;
  int peak_ = 0;
};

}  // namespace vellumix::testing
