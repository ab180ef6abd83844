// A child process saves, force-saves, renames, moves, trashes and restores
// drawings in a vault, and creates and imports new items, and is killed
// with SIGKILL at random moments. After every kill: every drawing the user
// had is where it was or where the cut operation was taking it, holding one
// complete version (old or new, byte for byte); a new item is either absent
// or whole (a new drawing or mind map byte for byte, an imported drawing as
// given, a folder); every file in the vault is such a complete version; the disk
// version of every forced save is kept in its conflict copy; trash.json names
// only items that exist, and after reopening the trash lists every trashed
// drawing.
//
// VX_CRASH_KILLS sets the number of kills (the long run uses 5000),
// VX_CRASH_SEED the random seed.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "support/temp_dir.h"
#include "vault/content.h"
#include "vault/fingerprint.h"
#include "vault/names.h"
#include "vault/open.h"
#include "vault/templates.h"

namespace vellumix::vault {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultKills = 60;  // the sanitizers slow every write down
#else
constexpr int kDefaultKills = 300;
#endif
constexpr int kSlots = 6;
constexpr int kMaxKillDelayMs = 250;
const char* const kFolders[] = {"", "a", "b/c"};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// ---- drawings whose every byte follows from a marker -------------------

// "s<slot>v<n>" is a version saved by the user (a few hundred KB),
// "s<slot>x<n>" a change made elsewhere (small).
std::string Content(const std::string& marker) {
  uint64_t h = 1469598103934665603ull;
  for (char c : marker) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  size_t elements = marker.find('v') != std::string::npos ? 2000 + h % 6000 : 3;
  std::string out = R"({"type":"excalidraw","version":2,"source":"crash-test","marker":")" + marker +
                    R"(","elements":[)";
  for (size_t i = 0; i < elements; ++i) {
    if (i > 0) out += ',';
    out += R"({"id":"e)" + std::to_string(i) + R"(","type":"rectangle","x":)" +
           std::to_string(i * 7 % 1000) + R"(,"y":)" + std::to_string(i * 13 % 1000) +
           R"(,"width":100,"height":50,"seed":)" + std::to_string((h + i) % 100000) + "}";
  }
  out += R"(],"appState":{"viewBackgroundColor":"#ffffff"},"files":{}})";
  return out;
}

std::optional<std::string> MarkerOf(std::string_view data) {
  constexpr std::string_view kKey = R"("marker":")";
  size_t at = data.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = data.find('"', at + kKey.size());
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(data.substr(at + kKey.size(), end - at - kKey.size()));
}

// The marker of the complete version a file holds; nullopt for anything else.
std::optional<std::string> VersionAt(const std::string& abs) {
  auto data = fs::ReadFile(abs);
  if (!data) return std::nullopt;
  auto marker = MarkerOf(*data);
  if (!marker || *data != Content(*marker)) return std::nullopt;
  return marker;
}

// ---- what the user has ---------------------------------------------------

struct Slot {
  std::string rel;
  std::string marker;
  std::string trash_id;  // set while the drawing is in the trash
  int versions = 0;      // markers used so far
  int renames = 0;
};

struct Conflict {
  std::string rel;
  std::string marker;
};

struct Model {
  std::vector<Slot> slots;
  std::vector<Conflict> conflicts;
};

std::string Name(int s, int renames) {
  return renames == 0 ? Sprintf("d%d.excalidraw", s) : Sprintf("d%d r%d.excalidraw", s, renames);
}

std::string Join(std::string_view dir, std::string_view name) {
  return dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name);
}

// ---- new items: "drawing", "mindmap", "folder" or "import" -----------------

const char* const kMadeKinds[] = {"drawing", "mindmap", "folder", "import"};

std::string MadeExt(std::string_view kind) {
  if (kind == "folder") return "";
  return kind == "mindmap" ? ".mindmap" : ".excalidraw";
}

// The whole content of a new item; nullopt for a folder. An import brings
// a drawing of its own, named by marker.
std::optional<std::string> MadeContent(std::string_view kind, const std::string& marker) {
  if (kind == "folder") return std::nullopt;
  if (kind == "drawing") return std::string(kNewDrawing);
  if (kind == "mindmap") return std::string(kNewMindMap);
  return Content(marker);
}

// One journal line: fields separated by tabs. "B" opens an operation, "E"
// closes the one just opened, "X" reports an unexpected failure.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    out.push_back(line.substr(start, tab - start));
  }
  out.push_back(line.substr(start));
  return out;
}

// ---- the child -----------------------------------------------------------

class Child {
 public:
  Child(Model model, std::string root, int journal, uint64_t seed)
      : m_(std::move(model)), root_(std::move(root)), journal_(journal), rng_(seed) {}

  [[noreturn]] void Run() {
    auto v = Open(root_);
    if (!v) Die(v.error().message());
    v_ = *v;
    for (;;) Step();
  }

 private:
  void Log(const std::string& line) {
    std::string l = line + "\n";
    if (::write(journal_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(4);
  }
  [[noreturn]] void Die(const std::string& why) {
    Log("X\t" + why);
    _exit(3);
  }
  template <typename T>
  T Must(Result<T> r, const char* what) {
    if (!r) Die(std::string(what) + ": " + r.error().message());
    return std::move(*r);
  }
  void Must(Status s, const char* what) {
    if (!s) Die(std::string(what) + ": " + s.error().message());
  }
  std::string NextMarker(int s, char kind) {
    Slot& slot = m_.slots[s];
    return Sprintf("s%d%s%d", s, std::string(1, kind), ++slot.versions);
  }

  void Step() {
    int s = static_cast<int>(rng_() % kSlots);
    Slot& slot = m_.slots[s];
    if (!slot.trash_id.empty()) return Restore(s);
    int dice = static_cast<int>(rng_() % 100);
    if (dice < 30) return Save(s);
    if (dice < 52) return ForceSave(s);
    if (dice < 62) return Rename(s);
    if (dice < 72) return Move(s);
    if (dice < 86) return Make();
    Trash(s);
  }

  // A new item in one of the folders; the vault is asked for the name it
  // picks when nothing else is there.
  void Make() {
    std::string kind = kMadeKinds[rng_() % std::size(kMadeKinds)];
    std::string dir = kFolders[rng_() % std::size(kFolders)];
    std::string stem = Sprintf("m%d", ++made_);
    std::string want = Join(dir, stem + MadeExt(kind));
    // Large enough that a kill often finds the import under way.
    std::string marker = kind == "import" ? Sprintf("i%dv", made_) : "";
    Log(Sprintf("B\tcreate\t%s\t%s\t%s", kind, want, marker));
    Result<std::string> rel = kind == "drawing"   ? v_->CreateDrawing(dir, stem + ".excalidraw")
                              : kind == "mindmap" ? v_->CreateMindMap(dir, stem)
                              : kind == "folder"  ? v_->CreateFolder(dir, stem)
                                                  : v_->ImportDrawing(dir, stem + ".excalidraw", Content(marker));
    std::string got = Must(std::move(rel), "create");
    if (got != want) Die("created " + got + " instead of " + want);
    Log(Sprintf("E\tcreate\t%s\t%s\t%s", kind, want, marker));
  }

  void Save(int s) {
    Slot& slot = m_.slots[s];
    std::string next = NextMarker(s, 'v');
    Log(Sprintf("B\tsave\t%d\t%s", s, next));
    Must(v_->Save(slot.rel, Content(next), fingerprint(Content(slot.marker))), "save");
    slot.marker = next;
    Log(Sprintf("E\tsave\t%d\t%s", s, next));
  }

  void ForceSave(int s) {
    Slot& slot = m_.slots[s];
    // Another program changes the drawing, then the user keeps their version.
    std::string theirs = NextMarker(s, 'x');
    Log(Sprintf("B\text\t%d\t%s", s, theirs));
    Must(fs::WriteAtomic(path::Join(root_, slot.rel), Content(theirs)), "change elsewhere");
    slot.marker = theirs;
    Log(Sprintf("E\text\t%d\t%s", s, theirs));
    std::string mine = NextMarker(s, 'v');
    Log(Sprintf("B\tforce\t%d\t%s", s, mine));
    std::string conflict;
    Must(v_->ForceSave(slot.rel, Content(mine), conflict), "force save");
    if (conflict.empty()) Die("force save made no conflict copy");
    slot.marker = mine;
    Log(Sprintf("E\tforce\t%d\t%s\t%s", s, mine, conflict));
  }

  void Rename(int s) {
    Slot& slot = m_.slots[s];
    std::string name = Name(s, ++slot.renames);
    std::string to = Join(parentRel(slot.rel), name);
    Log(Sprintf("B\trename\t%d\t%s\t%d", s, to, slot.renames));
    slot.rel = Must(v_->Rename(slot.rel, name), "rename");
    Log(Sprintf("E\trename\t%d\t%s", s, to));
  }

  void Move(int s) {
    Slot& slot = m_.slots[s];
    std::string from_dir = parentRel(slot.rel);
    std::string dest = kFolders[rng_() % std::size(kFolders)];
    if (dest == from_dir) dest = dest.empty() ? "a" : "";
    std::string to = Join(dest, path::Base(slot.rel));
    Log(Sprintf("B\tmove\t%d\t%s", s, to));
    slot.rel = Must(v_->Move(slot.rel, dest), "move");
    Log(Sprintf("E\tmove\t%d\t%s", s, to));
  }

  void Trash(int s) {
    Slot& slot = m_.slots[s];
    Log(Sprintf("B\ttrash\t%d", s));
    Must(v_->Trash(slot.rel), "trash");
    for (const auto& item : Must(v_->ListTrash(), "list trash")) {
      if (item.original_path == slot.rel) slot.trash_id = item.id;
    }
    if (slot.trash_id.empty()) Die("trashed drawing not listed");
    Log(Sprintf("E\ttrash\t%d\t%s", s, slot.trash_id));
  }

  void Restore(int s) {
    Slot& slot = m_.slots[s];
    Log(Sprintf("B\trestore\t%d", s));
    std::string rel = Must(v_->RestoreTrash(slot.trash_id), "restore");
    if (rel != slot.rel) Die("restored to " + rel + " instead of " + slot.rel);
    slot.trash_id.clear();
    Log(Sprintf("E\trestore\t%d", s));
  }

  Model m_;
  std::string root_;
  int journal_;
  std::mt19937_64 rng_;
  std::shared_ptr<Vault> v_;
  int made_ = 0;  // new items so far
};

// ---- the checks after a kill ----------------------------------------------

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::Mkdir(root_, 0755));
    for (const char* f : kFolders) {
      if (*f) {
        ASSERT_TRUE(fs::MkdirAll(path::Join(root_, f), 0755));
      }
    }
    auto v = Open(root_).value();
    for (int s = 0; s < kSlots; ++s) {
      Slot slot{Join(kFolders[s % std::size(kFolders)], Name(s, 0)), Sprintf("s%dv0", s)};
      ASSERT_TRUE(validateScene(Content(slot.marker)));
      ASSERT_TRUE(v->Save(slot.rel, Content(slot.marker), ""));
      m_.slots.push_back(slot);
    }
  }

  std::string Abs(const std::string& rel) const { return path::Join(root_, rel); }
  std::string TrashAbs(const std::string& id) const { return path::Join(root_, ".vellumix/trash", id); }

  // Every file in the vault but the temporaries of cut writes and the trash
  // bookkeeping is a complete version.
  void CheckEveryFileIsComplete(const std::string& dir) {
    auto infos = fs::ReadDirInfo(dir, false);
    ASSERT_TRUE(infos.has_value());
    for (const auto& fi : *infos) {
      std::string p = path::Join(dir, fi.name);
      if (fi.is_dir) {
        CheckEveryFileIsComplete(p);
      } else if (auto made = made_.find(p); made != made_.end()) {
        EXPECT_TRUE(made->second && fs::ReadFile(p).value_or("") == *made->second) << p << " is not a whole new item";
      } else if (!fi.name.starts_with(".vellumix-") && fi.name != "trash.json" &&
                 fi.name != "trash-pending.json") {
        EXPECT_TRUE(VersionAt(p).has_value()) << p << " is not a complete version";
      }
    }
  }

  void CheckTrashList() {
    auto text = fs::ReadFile(Abs(".vellumix/trash.json"));
    if (!text) return;
    auto list = nlohmann::json::parse(*text, nullptr, false);
    ASSERT_TRUE(list.is_array()) << *text;
    for (const auto& e : list) {
      std::string id = e.value("id", "");
      EXPECT_TRUE(fs::Lstat(TrashAbs(id)).has_value()) << "trash.json names missing " << id;
    }
  }

  // A drawing not touched by the cut operation is where the model has it.
  void CheckSlot(const Slot& slot) {
    std::string at = slot.trash_id.empty() ? Abs(slot.rel) : TrashAbs(slot.trash_id);
    EXPECT_EQ(VersionAt(at).value_or("<missing or torn>"), slot.marker) << at;
  }

  // The version at abs must be one of two; gives it.
  std::string OneOf(const std::string& abs, const std::string& old_marker, const std::string& new_marker) {
    std::string got = VersionAt(abs).value_or("<missing or torn>");
    EXPECT_TRUE(got == old_marker || got == new_marker)
        << abs << " holds " << got << ", not " << old_marker << " or " << new_marker;
    return got;
  }

  // A conflict copy beside slot's drawing holding marker, or "".
  std::string FindConflict(const Slot& slot, const std::string& marker) {
    std::string dir = parentRel(slot.rel);
    std::string stem = path::Base(slot.rel);
    stem.resize(stem.size() - std::string_view(".excalidraw").size());
    auto names = fs::ReadDirNames(dir.empty() ? root_ : Abs(dir)).value_or(std::vector<std::string>{});
    for (const auto& n : names) {
      if (n.starts_with(stem + " (冲突 ") && VersionAt(Abs(Join(dir, n))) == marker) return Join(dir, n);
    }
    return "";
  }

  // A new item the kill cut is absent or whole.
  void SettleMade(const std::vector<std::string>& b) {
    const std::string& kind = b[2];
    ++cut_[kind];
    std::string abs = Abs(b[3]);
    auto info = fs::Lstat(abs);
    if (!info) return;
    auto want = MadeContent(kind, b[4]);
    if (want) {
      EXPECT_TRUE(info->is_regular && fs::ReadFile(abs).value_or("") == *want) << abs << " is a partial " << kind;
    } else {
      EXPECT_TRUE(info->is_dir) << abs << " is not a folder";
    }
    made_[abs] = want;
    ++completed_[kind];
  }

  // Settles the operation the kill cut from what is on disk.
  void Settle(const std::vector<std::string>& b) {
    if (b[1] == "create") return SettleMade(b);
    const std::string& op = b[1];
    Slot& slot = m_.slots[std::stoi(b[2])];
    ++cut_[op];
    if (op == "save" || op == "ext" || op == "force") {
      std::string got = OneOf(Abs(slot.rel), slot.marker, b[3]);
      if (op == "force") {
        // Once the new version is in, the disk version must be in a copy.
        std::string copy = FindConflict(slot, slot.marker);
        if (got == b[3]) {
          EXPECT_NE(copy, "") << "the disk version of " << slot.rel << " was lost";
        }
        if (!copy.empty()) m_.conflicts.push_back({copy, slot.marker});
      }
      if (got == b[3]) ++completed_[op];
      slot.marker = got;
    } else if (op == "rename" || op == "move") {
      bool at_old = fs::Lstat(Abs(slot.rel)).has_value();
      bool at_new = fs::Lstat(Abs(b[3])).has_value();
      EXPECT_NE(at_old, at_new) << slot.rel << " -> " << b[3];
      if (at_new) {
        slot.rel = b[3];
        ++completed_[op];
      }
      CheckSlot(slot);
    } else if (op == "trash") {
      if (!fs::Lstat(Abs(slot.rel))) {
        // In the trash folder, listed or not yet.
        auto names = fs::ReadDirNames(path::Join(root_, ".vellumix/trash")).value_or(std::vector<std::string>{});
        for (const auto& n : names) {
          if (n.ends_with("_" + path::Base(slot.rel))) slot.trash_id = n;
        }
        EXPECT_NE(slot.trash_id, "") << slot.rel << " is neither in place nor in the trash";
        ++completed_[op];
      }
      CheckSlot(slot);
    } else if (op == "restore") {
      if (!fs::Lstat(TrashAbs(slot.trash_id))) {
        slot.trash_id.clear();
        ++completed_[op];
      }
      CheckSlot(slot);
    }
  }

  // Applies what the child finished and settles what it did not.
  void Replay(const std::string& journal, std::set<int>& touched) {
    std::vector<std::string> open;
    size_t start = 0;
    for (size_t nl; (nl = journal.find('\n', start)) != std::string::npos; start = nl + 1) {
      auto f = Fields(journal.substr(start, nl - start));
      if (f[0] == "X") FAIL() << "the child failed: " << f[1];
      if (f[1] == "create") {
        if (f[0] == "B") open = f;
        if (f[0] == "E") open.clear(), made_[Abs(f[3])] = MadeContent(f[2], f[4]);
        continue;
      }
      Slot& slot = m_.slots[std::stoi(f[2])];
      if (f[0] == "B") {
        open = f;
        if (f[1] == "rename") slot.renames = std::stoi(f[4]);
        if (f[1] == "save" || f[1] == "ext" || f[1] == "force") {
          // Markers are never used twice, also when their save was cut.
          slot.versions = std::max(slot.versions, std::stoi(f[3].substr(f[3].find_first_of("vx", 1) + 1)));
        }
        continue;
      }
      open.clear();
      const std::string& op = f[1];
      if (op == "save" || op == "ext") slot.marker = f[3];
      if (op == "force") {
        m_.conflicts.push_back({f[4], slot.marker});
        slot.marker = f[3];
      }
      if (op == "rename" || op == "move") slot.rel = f[3];
      if (op == "trash") slot.trash_id = f[3];
      if (op == "restore") slot.trash_id.clear();
    }
    if (!open.empty()) {
      if (open[1] != "create") touched.insert(std::stoi(open[2]));
      Settle(open);
    }
  }

  // What reopening does: stale temporaries go (aged here to count as
  // stale), an entry a cut trash step noted is taken up.
  void Reopen() {
    AgeTemporaries(root_);
    auto v = Open(root_);
    ASSERT_TRUE(v.has_value()) << v.error().message();
    auto listed = (*v)->ListTrash();
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    std::map<std::string, std::string> ids;
    for (const auto& item : *listed) ids[item.id] = item.original_path;
    for (const auto& slot : m_.slots) {
      if (slot.trash_id.empty()) continue;
      EXPECT_EQ(ids[slot.trash_id], slot.rel) << "trashed drawing " << slot.trash_id << " not listed";
    }
    CheckTrashList();
    // Conflict copies are checked once and removed, to keep the vault small.
    for (const auto& c : m_.conflicts) {
      EXPECT_EQ(VersionAt(Abs(c.rel)).value_or("<missing or torn>"), c.marker) << c.rel;
      (void)fs::Remove(Abs(c.rel));
    }
    m_.conflicts.clear();
    // So are new items.
    for (const auto& [abs, content] : made_) {
      auto info = fs::Lstat(abs);
      EXPECT_TRUE(info && info->is_dir == !content) << abs << " is gone";
      if (content) {
        EXPECT_TRUE(fs::ReadFile(abs).value_or("") == *content) << abs << " changed";
      }
      (void)fs::RemoveAll(abs);
    }
    made_.clear();
  }

  void AgeTemporaries(const std::string& dir) {
    auto infos = fs::ReadDirInfo(dir, false).value_or(std::vector<fs::FileInfo>{});
    struct timeval old[2] = {{::time(nullptr) - 3 * 86400, 0}, {::time(nullptr) - 3 * 86400, 0}};
    for (const auto& fi : infos) {
      std::string p = path::Join(dir, fi.name);
      if (fi.is_dir) AgeTemporaries(p);
      if (!fi.is_dir && fi.name.starts_with(".vellumix-")) ::utimes(p.c_str(), old);
    }
  }

  testing::TempDir dir_;
  std::string root_ = dir_ / "vault";
  Model m_;
  std::map<std::string, std::optional<std::string>> made_;  // new items: path, content
  std::map<std::string, int> cut_;        // operations cut by a kill
  std::map<std::string, int> completed_;  // of those, found done on disk
};

size_t CountLeftovers(const std::string& dir) {
  size_t n = 0;
  for (const auto& fi : fs::ReadDirInfo(dir, false).value_or(std::vector<fs::FileInfo>{})) {
    if (fi.is_dir) n += CountLeftovers(path::Join(dir, fi.name));
    n += !fi.is_dir && fi.name.starts_with(".vellumix-");
  }
  return n;
}

TEST_F(CrashTest, KilledAnywhereLosesNothing) {
  const int kills = EnvInt("VX_CRASH_KILLS", kDefaultKills);
  const uint64_t seed = static_cast<uint64_t>(EnvInt("VX_CRASH_SEED", static_cast<int>(::time(nullptr))));
  std::printf("crash test: %d kills, seed %llu\n", kills, static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  std::string journal_path = dir_ / "journal";
  size_t leftovers_seen = 0;
  for (int round = 0; round < kills && !HasFailure(); ++round) {
    int journal = ::open(journal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(journal, 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) Child(m_, root_, journal, seed * 1000003 + round).Run();
    ::close(journal);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (kMaxKillDelayMs * 1000)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    auto text = fs::ReadFile(journal_path).value();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself (" << status << "): " << text;

    std::set<int> touched;
    Replay(text, touched);
    for (int s = 0; s < kSlots; ++s) {
      if (!touched.contains(s)) CheckSlot(m_.slots[s]);
    }
    CheckEveryFileIsComplete(root_);
    CheckTrashList();
    leftovers_seen += CountLeftovers(root_);
    Reopen();
    EXPECT_EQ(CountLeftovers(root_), 0u) << "reopening leaves no stale temporary file";
  }
  std::string summary;
  for (const auto& [op, n] : cut_) summary += Sprintf(" %s %d/%d", op, completed_[op], n);
  std::printf("cut operations (found done/cut):%s; temporary files left by kills: %zu\n",
              summary.c_str(), leftovers_seen);
}

}  // namespace
}  // namespace vellumix::vault
