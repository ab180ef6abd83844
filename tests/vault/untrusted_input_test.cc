// What someone else's vault folder or a hostile server can put in front of
// the vault package: FIFOs and oversized files where drawings belong, links
// in the metadata folder, history entries that unpack to gigabytes, library
// packages and trash lists nested millions deep. Each is refused with a
// clear message, at once, within bounded memory, and changes nothing.
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <chrono>

#include "base/limits.h"
#include "local_vault_fixture.h"
#include "support/fifo_watchdog.h"
#include "support/peak_memory.h"
#include "support/tree_snapshot.h"
#include "vault/history_vault.h"
#include "vault/import.h"
#include "vault/inspect_package.h"
#include "vault/trash_list.h"

namespace vellumix::vault {
namespace {

using std::chrono::steady_clock;
using testing::FifoWatchdog;
using testing::PeakGrowth;
using testing::SnapshotTree;

constexpr auto kPrompt = std::chrono::seconds(2);

// Zero bytes as zstd frames: a frame that states its size (pledged) or not.
std::string ZeroFrame(size_t size, bool state_size) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, state_size ? 1 : 0);
  if (state_size) ZSTD_CCtx_setPledgedSrcSize(cctx.get(), size);
  const std::string zeros(size_t{1} << 20, '\0');
  std::string out;
  std::string buf(ZSTD_CStreamOutSize(), '\0');
  size_t left = size;
  for (;;) {
    size_t n = std::min(left, zeros.size());
    left -= n;
    ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{zeros.data(), n, 0};
    for (;;) {
      ZSTD_outBuffer o{buf.data(), buf.size(), 0};
      size_t rest = ZSTD_compressStream2(cctx.get(), &o, &in, mode);
      EXPECT_FALSE(ZSTD_isError(rest)) << ZSTD_getErrorName(rest);
      out.append(buf.data(), o.pos);
      if (mode == ZSTD_e_end ? rest == 0 : in.pos == in.size) break;
    }
    if (left == 0) return out;
  }
}

// --- Drawings: only regular files, at most kMaxDrawingBytes -------------

TEST_F(LocalVaultTest, AFifoWhereADrawingBelongsIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "f.excalidraw").c_str(), 0600), 0);
  FifoWatchdog watchdog({dir_ / "f.excalidraw"}, std::chrono::seconds(5));
  const std::string refusal = dir_ / "f.excalidraw" + " is not a regular file; refusing to read it";
  auto start = steady_clock::now();
  auto read = v().Read("f.excalidraw");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), refusal);
  EXPECT_EQ(v().CurrentFingerprint("f.excalidraw").error().message(), refusal);
  EXPECT_EQ(v().Save("f.excalidraw", kScene, "sha256:x").error().message(), refusal);
  std::string conflict;
  EXPECT_EQ(v().ForceSave("f.excalidraw", kScene, conflict).error().message(), refusal);
  EXPECT_LT(steady_clock::now() - start, kPrompt);
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "f.excalidraw").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

TEST_F(LocalVaultTest, ADrawingLargerThanTheCapIsRefusedUnread) {
  // Sparse: no disk space, and nothing is read from it.
  dir_.Write("big.excalidraw", "");
  ASSERT_EQ(truncate((dir_ / "big.excalidraw").c_str(), static_cast<off_t>(kMaxDrawingBytes) + 1), 0);
  auto start = steady_clock::now();
  auto read = v().Read("big.excalidraw");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), dir_ / "big.excalidraw" + " is larger than 256 MB; refusing to read it");
  EXPECT_LT(steady_clock::now() - start, kPrompt);
  ASSERT_EQ(truncate((dir_ / "big.excalidraw").c_str(), 0), 0);
  dir_.Write("big.excalidraw", kScene);
  EXPECT_EQ(v().Read("big.excalidraw")->data, kScene);
}

TEST(PrepareImportedDrawingCapTest, ContentLargerThanADrawingIsRefused) {
  std::string huge(kMaxDrawingBytes + 1, ' ');
  auto got = prepareImportedDrawing("x", huge);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "该文件大于 256 MB，不能导入");
}

// --- History entries: unpacked to at most kMaxDrawingBytes --------------

TEST(DecompressHistoryTest, TheCapHoldsWhateverTheFramesState) {
  const std::string stated = ZeroFrame(1000, true);
  const std::string unstated = ZeroFrame(1000, false);
  ASSERT_EQ(ZSTD_getFrameContentSize(unstated.data(), unstated.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  for (const std::string* frame : {&stated, &unstated}) {
    EXPECT_EQ(decompressHistory(*frame, 1000).value(), std::string(1000, '\0'));
    auto refused = decompressHistory(*frame, 999);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "history entry is larger than 999 bytes once unpacked; refusing to read it");
  }
  // Frames one after another count together: the first one's stated size
  // says nothing of the rest.
  EXPECT_EQ(decompressHistory(stated + unstated, 2000).value().size(), 2000u);
  EXPECT_FALSE(decompressHistory(stated + unstated, 1999));
  EXPECT_EQ(decompressHistory(compressHistory("abc")).value(), "abc");
  EXPECT_EQ(decompressHistory(compressHistory("")).value(), "");
  for (std::string damaged : {std::string(), std::string("not zstd"), stated.substr(0, stated.size() - 1),
                              stated + "x"}) {
    auto got = decompressHistory(damaged, 5000);
    ASSERT_FALSE(got) << damaged.size();
    EXPECT_EQ(got.error().message(), "history entry is damaged");
  }
}

class HistoryCapTest : public LocalVaultTest {
 protected:
  HistoryCapTest() : history_(vault_, LocalHistoryStore(local())) {}
  HistoryVault history_;
};

// A small entry on disk (or from a server) that unpacks past the size of a
// drawing is refused, by its stated size at once, and without a stated size
// as soon as the unpacked bytes pass the cap.
TEST_F(HistoryCapTest, EntriesThatUnpackPastTheCapAreRefused) {
  dir_.Write("a.excalidraw", std::string(kScene));
  const std::string stated_id = "20200101T000000Z.excalidraw.zst";
  const std::string unstated_id = "20200101T000001Z.excalidraw.zst";
  const std::string stated = ZeroFrame(kMaxDrawingBytes + 1, true);
  const std::string unstated = ZeroFrame(kMaxDrawingBytes + 1, false);
  EXPECT_LT(stated.size(), size_t{100} << 10);
  dir_.Write(".vellumix/history/a.excalidraw/" + stated_id, stated);
  dir_.Write(".vellumix/history/a.excalidraw/" + unstated_id, unstated);
  const std::string refusal = "history entry is larger than 256 MB once unpacked; refusing to read it";

  auto start = steady_clock::now();
  auto got = history_.ReadHistory("a.excalidraw", stated_id);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), refusal);
  EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(500)) << "refused by the stated size";
  EXPECT_FALSE(history_.RestoreHistory("a.excalidraw", stated_id));

  got = history_.ReadHistory("a.excalidraw", unstated_id);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), refusal);
  EXPECT_EQ(dir_.Read("a.excalidraw"), kScene);
}

// --- Library packages and trash lists: the scanner's depth limit --------

TEST(InspectPackageBoundsTest, DeepNestingTakesNoMemory) {
  // 20 MB of brackets: parsed into values this took 771 MB.
  const std::string deep = std::string(10u << 20, '[') + std::string(10u << 20, ']');
  PackageSummary got;
  size_t grown = PeakGrowth([&] { got = inspectPackageData(deep, "deep.excalidrawlib"); });
  EXPECT_LT(grown, size_t{32} << 20);
  got = inspectPackageData(deep, "deep.excalidrawlib");
  EXPECT_EQ(got.item_count, 0);
  EXPECT_EQ(got.title, "deep");
  // Many items are counted from the text, not held as values: "[0,0,...,0]".
  std::string wide = "[";
  wide.reserve(8u << 20);
  for (int i = 0; i < (4 << 20); ++i) wide += i ? ",0" : "0";
  wide += "]";
  grown = PeakGrowth([&] { got = inspectPackageData(wide, "w.json"); });
  EXPECT_LT(grown, size_t{32} << 20);
  EXPECT_EQ(inspectPackageData(wide, "w.json").item_count, 4 << 20);
}

TEST(InspectPackageBoundsTest, SameSummariesForEveryShape) {
  struct Case {
    std::string content;
    int64_t count;
    std::string title;
  };
  const Case cases[] = {
      {R"({"name":5,"name":"Later","items":[1,[2,3],{"a":[4]}]})", 3, "Later"},
      {R"({"name":"First","name":5,"items":[1]})", 0, "pack"},
      {R"({"title":"T\u00e9\n","items":[[]]})", 1, "T\u00e9\n"},
      {R"({"items":[],"items":[1,2]})", 2, "pack"},
      {R"({"items":"x"})", 0, "pack"},
      {R"({"type":1,"items":[1]})", 0, "pack"},
      {R"({"type":null,"title":null,"items":null,"library":[1]})", 1, "pack"},
      {R"([ {"x":1, "type":"a"} , 2])", 1, "pack"},
      {R"([{"type":"a"},{"x":1}])", 2, "pack"},
      {R"([ "a,b", "[", {"c":"]"} ])", 3, "pack"},
      {R"([[1,2],[3]])", 2, "pack"},
      {"null", 0, "pack"},
      {"7", 0, "pack"},
      {"[1] x", 0, "pack"},
  };
  for (const auto& c : cases) {
    auto got = inspectPackageData(c.content, "pack.excalidrawlib");
    EXPECT_EQ(got.item_count, c.count) << c.content;
    EXPECT_EQ(got.title, c.title) << c.content;
  }
  std::string too_big(kMaxDrawingBytes + 1, ' ');
  too_big.replace(0, 2, "[1");
  too_big.back() = ']';
  EXPECT_EQ(inspectPackageData(too_big, "big.json").item_count, 0);
}

TEST(TrashListBoundsTest, DeepNestingTakesNoMemory) {
  const std::string deep = std::string(8u << 20, '[') + std::string(8u << 20, ']');
  std::vector<TrashItem> items;
  size_t grown = PeakGrowth([&] { items = decodeTrashList(deep); });
  EXPECT_LT(grown, size_t{32} << 20);
  EXPECT_TRUE(decodeTrashList(deep).empty());
  // A list that begins with a byte-order mark still reads.
  EXPECT_EQ(decodeTrashList("\xEF\xBB\xBF[{\"id\":\"a\"}]").size(), 1u);
}

TEST_F(LocalVaultTest, TrashListsPastTheCapAreRefusedAndKept) {
  dir_.Write(".vellumix/trash.json", "");
  ASSERT_EQ(truncate((dir_ / ".vellumix/trash.json").c_str(), static_cast<off_t>(kMaxMetaListBytes) + 1), 0);
  dir_.Write("a.excalidraw", std::string(kScene));
  auto listed = v().ListTrash();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), dir_ / ".vellumix/trash.json" + " is larger than 16 MB; refusing to read it");
  EXPECT_FALSE(v().Trash("a.excalidraw"));
  EXPECT_TRUE(dir_.Exists("a.excalidraw"));
  struct stat st {};
  ASSERT_EQ(stat((dir_ / ".vellumix/trash.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kMaxMetaListBytes) + 1);
}

TEST_F(LocalVaultTest, LibraryTextsPastTheCapAreNotStored) {
  std::string huge(kMaxDrawingBytes + 1, ' ');
  huge.front() = '[';
  huge.back() = ']';
  EXPECT_EQ(v().SaveLibraryPackage("p", huge).error().message(),
            "the library package is larger than 256 MB; refusing to store it");
  EXPECT_EQ(v().SaveActiveLibrary(huge).error().message(),
            "the library is larger than 256 MB; refusing to store it");
  EXPECT_FALSE(dir_.Exists(".vellumix/library.json"));
  EXPECT_FALSE(dir_.Exists(".vellumix/libraries/p.excalidrawlib"));
  // White space around the text is not stored, and does not count.
  huge.front() = ' ';
  huge.replace(huge.size() - 3, 3, "[1]");
  EXPECT_TRUE(v().SaveActiveLibrary(huge));
  EXPECT_EQ(dir_.Read(".vellumix/library.json"), "[1]");
}

// --- The metadata folder: no links, no special files --------------------

// Links that stay inside the vault are refused as well: the metadata folder
// and its folders are the vault's own, never somewhere else.
TEST_F(LocalVaultTest, MetadataPlacesMustBeTheirOwnFoldersAndFiles) {
  dir_.Write("elsewhere/trash/x", "x");
  ASSERT_EQ(symlink("elsewhere", (dir_ / ".vellumix").c_str()), 0);
  const auto before = SnapshotTree(dir_.path());
  EXPECT_EQ(v().ListTrash().error().message(), dir_ / ".vellumix" + " is a link; refusing to follow it");
  EXPECT_EQ(v().EmptyTrash().error().message(), dir_ / ".vellumix" + " is a link; refusing to follow it");
  EXPECT_EQ(v().EnsureLibrariesDir().error().message(), dir_ / ".vellumix" + " is a link; refusing to follow it");
  EXPECT_EQ(SnapshotTree(dir_.path()), before);

  ASSERT_TRUE(fs::Remove(dir_ / ".vellumix"));
  dir_.Write(".vellumix/libraries", "a file where a folder belongs");
  EXPECT_EQ(v().ListLibraryPackages().error().message(),
            dir_ / ".vellumix/libraries" + " is not a folder; refusing to use it");
  EXPECT_EQ(dir_.Read(".vellumix/libraries"), "a file where a folder belongs");

  auto& lv = local();
  EXPECT_EQ(lv.metaPath("trash", LocalVault::MetaKind::kFolder).value(), dir_ / ".vellumix/trash");
  EXPECT_TRUE(Is(lv.metaPath("../x", LocalVault::MetaKind::kFile).error(), ErrOutsideVault));
}

// An ID with a NUL byte would reach the system cut short, naming another
// item of the trash folder than its entry: it names nothing.
TEST_F(LocalVaultTest, TrashIdsWithANulByteNameNothing) {
  dir_.Write(".vellumix/trash/x", "another item");
  dir_.Write(".vellumix/trash.json", R"([{"id":"x\u0000evil","originalPath":"evil.excalidraw","name":"evil.excalidraw"}])");
  const std::string id("x\0evil", 6);
  EXPECT_TRUE(v().DeleteTrash(id));
  dir_.Write(".vellumix/trash.json", R"([{"id":"x\u0000evil","originalPath":"evil.excalidraw","name":"evil.excalidraw"}])");
  EXPECT_FALSE(v().RestoreTrash(id));
  EXPECT_TRUE(v().ListTrash()->empty());
  EXPECT_EQ(dir_.Read(".vellumix/trash/x"), "another item");
  EXPECT_FALSE(dir_.Exists("evil.excalidraw"));
}

// Linked entries of the trash folder are items like any other: listing,
// restoring and deleting move or remove the link itself, never what it names.
TEST_F(LocalVaultTest, TrashedLinksAreMovedOrRemovedThemselves) {
  testing::TempDir outside;
  outside.Write("keep.txt", "outside");
  ASSERT_EQ(symlink(outside.path().c_str(), (dir_ / "link").c_str()), 0);
  ASSERT_TRUE(v().Trash("link"));
  auto items = v().ListTrash().value();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(v().RestoreTrash(items[0].id).value(), "link");
  ASSERT_TRUE(v().Trash("link"));
  ASSERT_TRUE(v().DeleteTrash(v().ListTrash().value().at(0).id));
  EXPECT_FALSE(dir_.Exists("link"));
  EXPECT_EQ(outside.Read("keep.txt"), "outside");
}

}  // namespace
}  // namespace vellumix::vault
