// Earlier versions of a file: which are kept as time passes, and how saves,
// renames, moves and the trash treat them.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "base/path.h"

#include "vault/fingerprint.h"
#include "vault/history_vault.h"
#include "vault/local_vault_fixture.h"

namespace vellumix::vault {
namespace {

constexpr int64_t kMin = 60;
constexpr int64_t kHour = 60 * kMin;
constexpr int64_t kDay = 24 * kHour;

Time At(int64_t unix_seconds) { return Time{.unix_seconds = unix_seconds}; }

// 2026-12-16T12:30:00Z: half past a full hour, so the spans are easy to see.
constexpr int64_t kNow = 1797424200;

// The cases cover four span lengths, growing with age: five minutes, an hour, a day and a week. In
// each pair that shares a span, the older entry must go.
TEST(HistoryRules, ThinningKeepsTheNewestOfEverySpan) {
  // Rounds down to a whole number of 7-day weeks since the Unix epoch. 40 days before kNow is
  // 1793968200, the remainder is 131400, and the week starts at 1793836800. Both weekly cases are
  // offsets from this start, so they fall in one week.
  const int64_t week_start = kNow - 40 * kDay - (kNow - 40 * kDay) % (7 * kDay);
  struct Case {
    int64_t time;
    bool kept;
  } cases[] = {
      {kNow - 1 * kMin, true},    // 12:29, span 12:25-12:30
      {kNow - 3 * kMin, false},   // 12:27, same span, older
      {kNow - 9 * kMin, true},    // 12:21, span 12:20-12:25
      {kNow - 100 * kMin, true},  // 10:50, hour 10
      {kNow - 140 * kMin, false}, // 10:10, hour 10, older
      {kNow - 3 * kDay + 7 * kHour, true},   // three days ago, 19:30
      {kNow - 3 * kDay - 5 * kHour, false},  // same day, 07:30
      {week_start + 2 * kDay, true},
      {week_start + kHour, false},  // same week, older
  };
  // Filled newest first, as the cases are listed; the next test builds its list in the same order.
  std::vector<HistoryEntry> entries;
  std::set<std::string> expected_drop;
  for (const auto& c : cases) {
    std::string id = historyName(At(c.time), "a.excalidraw");
    entries.push_back({.id = id, .time = At(c.time)});
    if (!c.kept) expected_drop.insert(id);
  }
  auto drop = historyEntriesToDrop(entries, At(kNow));
  // Compared as sets, so the order in which the entries to drop are returned does not matter.
  EXPECT_EQ(std::set<std::string>(drop.begin(), drop.end()), expected_drop);

  EXPECT_FALSE(historyEntryDue(entries, At(kNow - 30)));  // 12:29 stands for 12:29:30
  // A span includes its start and excludes its end: 12:30:00 no longer belongs to 12:25-12:30,
  // where the newest entry lies.
  EXPECT_TRUE(historyEntryDue(entries, At(kNow)));        // a new span began at 12:30
}

TEST(HistoryRules, AtMostAHundredEntriesTheOldestGoFirst) {
  std::vector<HistoryEntry> entries;
  // Entries lie exactly a week apart, from 40 days old (w = 0) to 1083 days old (w = 149), so no
  // two share a weekly span and thinning alone would drop none. The limit of 100 accounts for the
  // 50 dropped, which are the oldest, w = 100 to 149.
  for (int64_t w = 0; w < 150; ++w) {
    const Time t = At(kNow - (40 + 7 * w) * kDay);
    entries.push_back({.id = historyName(t, "m.mindmap"), .time = t});
  }
  auto drop = historyEntriesToDrop(entries, At(kNow));
  ASSERT_EQ(drop.size(), 50u);
  for (int64_t w = 100; w < 150; ++w) {
    EXPECT_NE(std::find(drop.begin(), drop.end(), entries[static_cast<size_t>(w)].id), drop.end()) << w;
  }
}

TEST(HistoryRules, NamesAndPaths) {
  // The name is in UTC whatever the offset: 3600 seconds do not move 12:30. Nanoseconds are cut to
  // milliseconds (123456789 gives .123), the folder "x/" is left out and the extension stays in
  // front of .zst.
  EXPECT_EQ(historyName(Time{.unix_seconds = kNow, .nanos = 123456789, .offset_seconds = 3600}, "x/a.excalidraw"),
            "20261216T123000.123Z.excalidraw.zst");
  EXPECT_EQ(historyTime("20261216T123000.123Z.excalidraw.zst")->unix_seconds, kNow);
  // The milliseconds are optional when a name is read back.
  EXPECT_EQ(historyTime("20261216T123000Z.mindmap.zst")->unix_seconds, kNow);
  // Refused are names without a time, without .zst, with a folder part, or without the T between
  // date and time.
  for (const char* bad : {"", "x.zst", "20261216T123000Z.excalidraw", "../20261216T123000Z.excalidraw.zst",
                          "a/20261216T123000Z.excalidraw.zst", "2026121612300000Z.excalidraw.zst"}) {
    EXPECT_FALSE(historyTime(bad)) << bad;
  }
  // The leading slash and the "." step go, and the backslash becomes a slash.
  EXPECT_EQ(historyRel("/a/./b\\c.excalidraw").value(), "a/b/c.excalidraw");
  // Refused are the vault folder itself, paths that climb out of it ("a/../../x" ends one level
  // above), and .vellumix with what lies in it.
  for (const char* refused : {"", "/", ".", "..", "../x.excalidraw", "a/../../x", ".vellumix", ".vellumix/trash.json"}) {
    EXPECT_FALSE(historyRel(refused)) << refused;
  }
}

class HistoryTest : public LocalVaultTest {
 protected:
  // The clock reads now_ at each call, so a test moves time on by adding to now_, with no waiting.
  HistoryTest()
      : history_(vault_, LocalHistoryStore(local()), [this] { return At(now_); }) {}

  // Saves over whatever is stored.
  std::string SaveNow(const std::string& rel, const std::string& content) {
    // The stored fingerprint serves as the base, so the save is not stale; for a missing file the
    // base is "", which stands for a new file.
    auto current = history_.Read(rel);
    auto saved = history_.Save(rel, content, current ? current->fingerprint : "");
    EXPECT_TRUE(saved) << saved.error().message();
    return saved ? *saved : "";
  }
  // Gives the contents in the order of ListHistory, newest first, so front() is the latest version
  // kept.
  std::vector<std::string> Versions(const std::string& rel) {
    std::vector<std::string> out;
    auto entries = history_.ListHistory(rel);
    EXPECT_TRUE(entries) << rel;
    if (!entries) return out;
    for (const auto& e : *entries) out.push_back(history_.ReadHistory(rel, e.id)->data);
    return out;
  }

  // Declared before history_ because members are initialised in this order: the clock handed to
  // history_ reads now_.
  int64_t now_ = kNow;
  HistoryVault history_;
};

// On the test clock v2 replaces v1 at 12:30, which is kept. v3 replaces v2 at 12:31, in the same
// span 12:30-12:35, so v2 is not kept. v4 replaces v3 at 12:36, in a new span, so v3 is kept.
TEST_F(HistoryTest, ReplacedVersionsBecomeEntriesAtMostOneInFiveMinutes) {
  SaveNow("a.excalidraw", SceneWith("v1"));
  EXPECT_TRUE(history_.ListHistory("a.excalidraw")->empty()) << "a new file replaces nothing";
  SaveNow("a.excalidraw", SceneWith("v2"));
  now_ += kMin;
  SaveNow("a.excalidraw", SceneWith("v3"));
  SaveNow("a.excalidraw", SceneWith("v3"));  // nothing replaced
  now_ += 5 * kMin;
  SaveNow("a.excalidraw", SceneWith("v4"));
  EXPECT_EQ(Versions("a.excalidraw"), (std::vector<std::string>{SceneWith("v3"), SceneWith("v1")}));

  // A save refused as stale replaces nothing and keeps nothing.
  now_ += 10 * kMin;
  EXPECT_FALSE(history_.Save("a.excalidraw", SceneWith("v5"), fingerprint("other")));
  EXPECT_FALSE(history_.Save("a.excalidraw", SceneWith("v5"), fingerprint("other")));
  EXPECT_EQ(Versions("a.excalidraw").front(), SceneWith("v3"));
  EXPECT_EQ(history_.ListHistory("a.excalidraw")->size(), 2u);

  // Restoring keeps the version it replaces even inside a taken span.
  auto entries = history_.ListHistory("a.excalidraw").value();
  std::string conflict;
  ASSERT_TRUE(history_.ForceSave("a.excalidraw", SceneWith("v6"), conflict));
  // The clock has not moved since the forced save, so v6 is replaced in the same span as v4.
  // back() is the oldest entry, v1.
  auto restored = history_.RestoreHistory("a.excalidraw", entries.back().id);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(*restored, fingerprint(SceneWith("v1")));
  EXPECT_EQ(history_.Read("a.excalidraw")->data, SceneWith("v1"));
  EXPECT_EQ(Versions("a.excalidraw").front(), SceneWith("v6"));
}

// A new file's untouched template is not worth an entry; the version a file
// had when this program opened the vault is kept at its first save, even in
// a span an earlier entry already holds.
TEST_F(HistoryTest, NoEntryForANewFileAndOneForWhereEachOpeningStarted) {
  const auto mind_map = [](std::string_view text) {
    // mind_map("v1") gives {"root":{"data":{"text":"v1"},"children":[]}}. The text goes in
    // unescaped, so it must not hold quotes or backslashes.
    return R"({"root":{"data":{"text":")" + std::string(text) + R"("},"children":[]}})";
  };
  struct Case {
    std::string rel;
    std::string v1, v2;
  };
  const Case cases[] = {{"n.excalidraw", SceneWith("v1"), SceneWith("v2")}, {"m.mindmap", mind_map("v1"), mind_map("v2")}};
  for (const auto& c : cases) {
    auto created = c.rel.ends_with(".mindmap") ? history_.CreateMindMap("", c.rel) : history_.CreateDrawing("", c.rel);
    ASSERT_TRUE(created) << created.error().message();
    ASSERT_EQ(*created, c.rel);
    SaveNow(c.rel, c.v1);
    EXPECT_TRUE(history_.ListHistory(c.rel)->empty()) << c.rel << ": the template is not kept";
    SaveNow(c.rel, c.v2);
    EXPECT_EQ(Versions(c.rel), std::vector<std::string>{c.v1}) << c.rel;
  }
  now_ += kMin;
  // v3 replaces v2 at 12:31, while v1 already holds the span 12:30-12:35, so v2 is lost.
  SaveNow("n.excalidraw", SceneWith("v3"));
  EXPECT_EQ(Versions("n.excalidraw"), std::vector<std::string>{SceneWith("v1")}) << "the span is taken";

  // The vault opened again: its first save keeps the version it started
  // from although the span is taken (which then holds that newer one).
  HistoryVault reopened(vault_, LocalHistoryStore(local()), [this] { return At(now_); });
  // The save of v4 keeps v3, the version found at opening, and v1 gives way as the older one in
  // the span. The save of v5 is no longer the first, so the taken span applies again and v4 is not
  // kept.
  for (const char* next : {"v4", "v5"}) {
    auto current = reopened.Read("n.excalidraw").value();
    ASSERT_TRUE(reopened.Save("n.excalidraw", SceneWith(next), current.fingerprint));
  }
  EXPECT_EQ(Versions("n.excalidraw"), std::vector<std::string>{SceneWith("v3")});
}

// Every file below root with its bytes ("" for folders).
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& rel = "") {
  std::map<std::string, std::string> out;
  const auto infos = fs::ReadDirInfo(path::Join(root, rel), false).value();
  for (const auto& i : infos) {
    const std::string child = rel.empty() ? i.name : rel + "/" + i.name;
    if (i.is_dir) {
      // Folders get a key as well, so even an empty folder left behind by a refused save would
      // show in the comparison.
      out[child] = "";
      // Keys are relative to root at each depth, so entries of different folders cannot clash in
      // the merge.
      out.merge(Snapshot(root, child));
    } else {
      out[child] = fs::ReadFile(path::Join(root, child)).value();
    }
  }
  return out;
}

// The history keeper hears of a save only once the save has passed every
// check: a refused save leaves the folder exactly as it was.
TEST_F(HistoryTest, RefusedSavesLeaveTheFolderAsItWas) {
  // Written straight to disk and not through history_, so that no .vellumix folder exists yet. The
  // final comparison thereby also shows that a refused save does not create one.
  ASSERT_TRUE(fs::WriteAtomic(dir_ / "a.excalidraw", SceneWith("v1")));
  ASSERT_TRUE(fs::WriteAtomic(dir_ / "notes.txt", "text"));
  const auto before = Snapshot(dir_.path());
  ASSERT_FALSE(before.contains(".vellumix"));
  const std::string fp = fingerprint(SceneWith("v1"));
  now_ += kHour;
  std::string conflict;
  // The calls run in the order listed while the array is built, before the loop looks at any
  // result. Rows that are not about the base pass a matching one: fp is right for a.excalidraw, so
  // "bad content" is refused for its content and not as stale.
  const std::pair<const char*, Result<std::string>> refused[] = {
      {"unsupported kind", history_.Save("notes.txt", kScene, fingerprint("text"))},
      {"bad content", history_.Save("a.excalidraw", "{not json", fp)},
      {"stale base", history_.Save("a.excalidraw", SceneWith("v2"), fingerprint("other"))},
      {"name taken", history_.Save("a.excalidraw", SceneWith("v2"), "")},
      {"removed meanwhile", history_.Save("gone.excalidraw", SceneWith("v2"), fp)},
      {"forced, unsupported kind", history_.ForceSave("notes.txt", kScene, conflict)},
      {"forced, bad content", history_.ForceSave("a.excalidraw", "[]", conflict)},
  };
  for (const auto& [what, result] : refused) EXPECT_FALSE(result) << what;
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(HistoryTest, ConcurrentSavesWithOneBaseKeepOneEntry) {
  SaveNow("a.excalidraw", SceneWith("v1"));
  const std::string base = history_.Read("a.excalidraw")->fingerprint;
  // Moved before the threads start: they read now_ through the clock without a lock, so it must
  // not change while they run.
  now_ += kHour;
  std::atomic<int> saved{0}, stale{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      // The six contents differ from each other and from v1, so whichever save wins changes the
      // fingerprint and makes base stale for the other five. Counting 1 saved and 5 stale also
      // rules out any other error.
      auto r = history_.Save("a.excalidraw", SceneWith("n" + std::to_string(i)), base);
      if (r) ++saved;
      else if (r.error().Is(ErrFileChanged)) ++stale;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(stale, 5);
  EXPECT_EQ(Versions("a.excalidraw"), std::vector<std::string>{SceneWith("v1")});
}

TEST_F(HistoryTest, EntriesAreCompressedAndReadBackByteForByte) {
  std::string big = R"({"type":"excalidraw","elements":[)";
  for (int i = 0; i < 20000; ++i) big += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) + "\"}";
  big += "]}";
  SaveNow("big.excalidraw", big);
  SaveNow("big.excalidraw", SceneWith("small"));
  auto entries = history_.ListHistory("big.excalidraw").value();
  ASSERT_EQ(entries.size(), 1u);
  // big has about 309,000 bytes, so the stored entry must stay below about 77,000; size is thus
  // that of the compressed file, not of the content.
  EXPECT_LT(entries[0].size, static_cast<int64_t>(big.size() / 4));
  // An entry's ID is its file name, in a folder that carries the vault-relative path of the
  // drawing.
  EXPECT_TRUE(dir_.Exists(".vellumix/history/big.excalidraw/" + entries[0].id));
  auto back = history_.ReadHistory("big.excalidraw", entries[0].id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data, big);
  EXPECT_EQ(back->fingerprint, fingerprint(big));
}

TEST_F(HistoryTest, BadIdsAndPathsAreRefused) {
  SaveNow("a.excalidraw", SceneWith("v1"));
  SaveNow("a.excalidraw", SceneWith("v2"));
  // The first climbing ID below leads exactly here: three levels up from
  // .vellumix/history/a.excalidraw is the vault folder. The file exists, so the refusal cannot
  // come from a missing target.
  dir_.Write("secret.excalidraw", SceneWith("outside the history"));
  for (const char* id : {"", "../../../secret.excalidraw", "a/b", "20250101T000000Z.excalidraw.zst", ".."}) {
    auto got = history_.ReadHistory("a.excalidraw", id);
    ASSERT_FALSE(got) << id;
    // A well-formed ID without an entry gives the same error as a malformed or climbing one.
    EXPECT_TRUE(got.error().Is(ErrNoHistoryEntry)) << id << ": " << got.error().message();
    EXPECT_FALSE(history_.RestoreHistory("a.excalidraw", id)) << id;
  }
  for (const char* rel : {"../a.excalidraw", ".vellumix", ""}) {
    EXPECT_FALSE(history_.ListHistory(rel)) << rel;
  }
  // The name is valid and the file exists, so this read gets past the ID and fails on the content.
  dir_.Write(".vellumix/history/a.excalidraw/20200101T000000Z.excalidraw.zst", "not zstd");
  EXPECT_FALSE(history_.ReadHistory("a.excalidraw", "20200101T000000Z.excalidraw.zst"));
  EXPECT_EQ(history_.Read("a.excalidraw")->data, SceneWith("v2"));
}

TEST_F(HistoryTest, RenameMoveAndTrashCarryTheHistory) {
  ASSERT_TRUE(history_.CreateFolder("", "notes"));
  SaveNow("notes/a.excalidraw", SceneWith("v1"));
  SaveNow("notes/a.excalidraw", SceneWith("v2"));
  ASSERT_EQ(history_.Rename("notes/a.excalidraw", "b.excalidraw").value(), "notes/b.excalidraw");
  EXPECT_EQ(Versions("notes/b.excalidraw"), std::vector<std::string>{SceneWith("v1")});
  // A path without history gives an empty list, not an error.
  EXPECT_TRUE(history_.ListHistory("notes/a.excalidraw")->empty());

  ASSERT_TRUE(history_.CreateFolder("", "archive"));
  // Moving a folder takes along the histories of the files below it, not just that of the path
  // named.
  ASSERT_EQ(history_.Move("notes", "archive").value(), "archive/notes");
  EXPECT_EQ(Versions("archive/notes/b.excalidraw"), std::vector<std::string>{SceneWith("v1")});

  ASSERT_TRUE(history_.Trash("archive/notes/b.excalidraw"));
  EXPECT_EQ(history_.ListHistory("archive/notes/b.excalidraw")->size(), 1u) << "the trash keeps it";
  auto items = history_.ListTrash().value();
  ASSERT_EQ(history_.RestoreTrash(items.at(0).id).value(), "archive/notes/b.excalidraw");
  EXPECT_EQ(Versions("archive/notes/b.excalidraw"), std::vector<std::string>{SceneWith("v1")});

  ASSERT_TRUE(history_.Trash("archive/notes/b.excalidraw"));
  ASSERT_TRUE(history_.EmptyTrash());
  EXPECT_TRUE(history_.ListHistory("archive/notes/b.excalidraw")->empty()) << "emptying the trash drops it";
  // Looks on disk too, since an empty list alone would not show that the folder is gone.
  EXPECT_FALSE(dir_.Exists(".vellumix/history/archive/notes/b.excalidraw"));
}

}  // namespace
}  // namespace vellumix::vault
