// A vault folder someone else made (a zip, a git clone, a shared folder) may
// hold links and special files in its metadata folder. Driven through the
// real vellumix-bridge, every operation on such a place is refused with a
// message naming it, answers at once (no FIFO waits, no device is read for
// ever), leaves what lies outside the vault byte for byte as it was, and
// changes nothing in the metadata folder: an item the program refuses to
// follow stays where it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "driver/bridge_process.h"
#include "support/fifo_watchdog.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "vault/fingerprint.h"
#include "vault/history.h"

namespace vellumix::testing {
namespace {

const std::string kScene = R"({"type":"excalidraw","elements":[]})";
const std::string kSecret = R"({"token":"another program's settings"})";

// One call and what it must give: refused, with this text in the error, or
// (refused empty) an answer equal to result when that is not null.
struct Probe {
  std::string method;
  Json args;
  std::string refused;
  Json result = nullptr;
};

struct LinkCase {
  std::string name;
  // Makes the case in the vault folder and the folder beside it (both exist
  // with a drawing "a.excalidraw" in the vault and a settings file outside).
  std::function<void(const TempDir& dir)> setup;
  std::vector<Probe> probes;
};

void Link(const TempDir& dir, const std::string& target, const std::string& rel) {
  ASSERT_TRUE(fs::MkdirAll(path::Dir(dir / rel), 0755));
  ASSERT_EQ(symlink(target.c_str(), (dir / rel).c_str()), 0) << rel;
}

void Fifo(const TempDir& dir, const std::string& rel) {
  ASSERT_TRUE(fs::MkdirAll(path::Dir(dir / rel), 0755));
  ASSERT_EQ(mkfifo((dir / rel).c_str(), 0600), 0) << rel;
}

// A trash list naming items by these IDs.
std::string TrashList(std::initializer_list<const char*> ids) {
  Json list = Json::array();
  for (const char* id : ids) {
    list.push_back({{"id", id}, {"originalPath", std::string("stolen-") + id}, {"name", id},
                    {"isDir", false}, {"deletedAt", "2026-01-02T03:04:05Z"}, {"size", 1}});
  }
  return list.dump();
}

// A history entry as the program writes them.
std::string Entry(std::string_view content) { return vault::compressHistory(content); }

const std::string kEntry = "20200101T000000Z.excalidraw.zst";

// Every refusal the trash can give for a place that cannot be used.
std::vector<Probe> TrashProbes(const std::string& refused) {
  return {
      {"App.ListTrash", Json::array(), refused},
      {"App.RestoreTrash", Json::array({"settings.json"}), refused},
      {"App.DeleteTrash", Json::array({"d"}), refused},
      {"App.EmptyTrash", Json::array(), refused},
      {"App.Trash", Json::array({"a.excalidraw"}), refused},
  };
}

std::vector<Probe> LibraryProbes(const std::string& refused) {
  return {
      {"App.ListLibraryPackages", Json::array(), refused},
      {"App.LoadLibraryPackage", Json::array({"settings.json"}), refused},
      {"App.DeleteLibraryPackage", Json::array({"settings.json"}), refused},
      {"App.SaveLibraryPackage", Json::array({"new", "[]"}), refused},
      {"App.RevealLibraries", Json::array(), refused},
  };
}

std::vector<Probe> Join(std::vector<Probe> a, const std::vector<Probe>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const LinkCase kCases[] = {
    {"the trash folder links outside",
     [](const TempDir& dir) {
       Link(dir, "../../outside", "vault/.vellumix/trash");
       dir.Write("vault/.vellumix/trash.json", TrashList({"settings.json", "d"}));
     },
     TrashProbes(".vellumix/trash is a link; refusing to follow it")},
    {"the metadata folder links outside",
     [](const TempDir& dir) {
       Link(dir, "../outside", "vault/.vellumix");
       dir.Write("outside/trash.json", TrashList({"settings.json", "d"}));
       Link(dir, "..", "outside/trash");
       Link(dir, "..", "outside/libraries");
       dir.Write("outside/library.json", "[1]");
     },
     Join(Join(TrashProbes(".vellumix is a link; refusing to follow it"),
               LibraryProbes(".vellumix is a link; refusing to follow it")),
          {{"App.GetActiveLibrary", Json::array(), ".vellumix is a link; refusing to follow it"},
           {"App.SaveActiveLibrary", Json::array({"[2]"}), ".vellumix is a link; refusing to follow it"},
           {"App.ListHistory", Json::array({"a.excalidraw"}), ".vellumix is a link; refusing to follow it"}})},
    {"the libraries folder links outside",
     [](const TempDir& dir) { Link(dir, "../../outside", "vault/.vellumix/libraries"); },
     LibraryProbes(".vellumix/libraries is a link; refusing to follow it")},
    {"a package links outside",
     [](const TempDir& dir) {
       Link(dir, "../../../outside/settings.json", "vault/.vellumix/libraries/settings.json");
       dir.Write("vault/.vellumix/libraries/real.excalidrawlib", R"({"name":"Real","libraryItems":[1]})");
     },
     {{"App.ListLibraryPackages", Json::array(), "", nullptr},
      {"App.LoadLibraryPackage", Json::array({"settings.json"}), "settings.json is a link; refusing to follow it"},
      {"App.DeleteLibraryPackage", Json::array({"settings.json"}), "settings.json is a link; refusing to follow it"},
      {"App.SaveLibraryPackage", Json::array({"settings.json", "[]"}), "settings.json is a link; refusing to follow it"}}},
    {"the active library links outside",
     [](const TempDir& dir) { Link(dir, "../../outside/settings.json", "vault/.vellumix/library.json"); },
     {{"App.GetActiveLibrary", Json::array(), ".vellumix/library.json is a link; refusing to follow it"},
      {"App.SaveActiveLibrary", Json::array({"[2]"}), ".vellumix/library.json is a link; refusing to follow it"}}},
    {"the trash list links outside",
     [](const TempDir& dir) {
       dir.Write("outside/list.json", TrashList({"x"}));
       dir.Write("vault/.vellumix/trash/x", "trashed");
       Link(dir, "../../outside/list.json", "vault/.vellumix/trash.json");
     },
     TrashProbes(".vellumix/trash.json is a link; refusing to follow it")},
    {"the trash list is /dev/zero",
     [](const TempDir& dir) { Link(dir, "/dev/zero", "vault/.vellumix/trash.json"); },
     TrashProbes(".vellumix/trash.json is a link; refusing to follow it")},
    {"the trash list is a FIFO",
     [](const TempDir& dir) { Fifo(dir, "vault/.vellumix/trash.json"); },
     TrashProbes(".vellumix/trash.json is not a regular file; refusing to use it")},
    {"the trash's pending note links outside",
     [](const TempDir& dir) {
       dir.Write("outside/list.json", TrashList({"x"}));
       dir.Write("vault/.vellumix/trash/x", "trashed");
       Link(dir, "../../outside/list.json", "vault/.vellumix/trash-pending.json");
     },
     TrashProbes(".vellumix/trash-pending.json is a link; refusing to follow it")},
    {"the active library is a FIFO",
     [](const TempDir& dir) { Fifo(dir, "vault/.vellumix/library.json"); },
     {{"App.GetActiveLibrary", Json::array(), ".vellumix/library.json is not a regular file; refusing to use it"},
      {"App.SaveActiveLibrary", Json::array({"[2]"}), ".vellumix/library.json is not a regular file; refusing to use it"}}},
    {"the history folder links outside",
     [](const TempDir& dir) {
       dir.Write("outside/a.excalidraw/" + kEntry, Entry(kScene));
       Link(dir, "../../outside", "vault/.vellumix/history");
     },
     {{"App.ListHistory", Json::array({"a.excalidraw"}), ".vellumix/history is a link; refusing to follow it"},
      {"App.ReadHistory", Json::array({"a.excalidraw", kEntry}), ".vellumix/history is a link; refusing to follow it"},
      {"App.RestoreHistory", Json::array({"a.excalidraw", kEntry}), ".vellumix/history is a link; refusing to follow it"}}},
    {"a drawing's history folder links outside",
     [](const TempDir& dir) {
       dir.Write("outside/" + kEntry, Entry(kScene));
       Link(dir, "../../../outside", "vault/.vellumix/history/a.excalidraw");
     },
     {{"App.ListHistory", Json::array({"a.excalidraw"}), ".vellumix/history/a.excalidraw is a link; refusing to follow it"},
      {"App.ReadHistory", Json::array({"a.excalidraw", kEntry}),
       ".vellumix/history/a.excalidraw is a link; refusing to follow it"},
      // The save itself goes through; the version it replaces is not kept
      // there (the log says why).
      {"App.Save", Json::array({"a.excalidraw", R"({"type":"excalidraw","elements":[],"v":2})", vault::fingerprint(kScene)}),
       "", {{"state", "saved"}}}}},
};

TEST(UntrustedVault, LinksAndSpecialFilesInTheMetadataFolderAreRefused) {
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("vault/a.excalidraw", kScene);
    dir.Write("outside/settings.json", kSecret);
    dir.Write("outside/d/inner.txt", "inner");
    c.setup(dir);
    const auto outside = SnapshotTree(dir / "outside");
    const auto meta = SnapshotTree(dir / "vault/.vellumix");
    std::vector<std::string> fifos;
    for (const auto& [rel, kind] : meta) {
      if (kind == "fifo") fifos.push_back(dir / ("vault/.vellumix/" + rel));
    }
    FifoWatchdog watchdog(fifos, std::chrono::seconds(10));

    BridgeProcess bridge(dir / "App");
    Json opened = bridge.Call("App.OpenVaultAt", Json::array({dir / "vault"}).dump());
    ASSERT_TRUE(opened.contains("result")) << opened.dump();
    for (const Probe& p : c.probes) {
      auto start = std::chrono::steady_clock::now();
      bridge.Send(Json{{"id", 0}, {"method", p.method}, {"args", p.args}}.dump());
      Json answer = Json::parse(bridge.ReadLine(), nullptr, /*allow_exceptions=*/false);
      auto took = std::chrono::steady_clock::now() - start;
      if (answer.is_discarded()) {
        ADD_FAILURE() << p.method << ": the driver gave no answer (it ended)";
        break;
      }
      EXPECT_LT(took, std::chrono::seconds(5)) << p.method << " waited";
      if (!p.refused.empty()) {
        const bool refused = answer.contains("error") &&
                             answer["error"].get<std::string>().find(p.refused) != std::string::npos;
        EXPECT_TRUE(refused) << p.method << " gave " << answer.dump();
      } else {
        EXPECT_TRUE(answer.contains("result")) << p.method << " gave " << answer.dump();
        if (answer.contains("result") && !p.result.is_null()) {
          for (const auto& [key, value] : p.result.items()) {
            EXPECT_EQ(answer["result"][key], value) << p.method << " gave " << answer.dump();
          }
        }
      }
    }
    EXPECT_EQ(bridge.Finish(), 0);
    EXPECT_EQ(SnapshotTree(dir / "outside"), outside) << "outside the vault";
    EXPECT_EQ(SnapshotTree(dir / "vault/.vellumix"), meta) << "the metadata folder";
  }
}

// Linked, FIFO and folder entries of the libraries folder are not packages:
// the list leaves them out and reads nothing through them.
TEST(UntrustedVault, PackageListLeavesOutLinksAndSpecialFiles) {
  TempDir dir;
  dir.Write("outside/settings.json", kSecret);
  dir.Write("vault/.vellumix/libraries/real.excalidrawlib", R"({"name":"Real","libraryItems":[1,2]})");
  Link(dir, "../../../outside/settings.json", "vault/.vellumix/libraries/linked.json");
  Link(dir, "/dev/zero", "vault/.vellumix/libraries/zero.excalidrawlib");
  Fifo(dir, "vault/.vellumix/libraries/fifo.excalidrawlib");
  ASSERT_TRUE(fs::MkdirAll(dir / "vault/.vellumix/libraries/folder.json", 0755));
  FifoWatchdog watchdog({dir / "vault/.vellumix/libraries/fifo.excalidrawlib"}, std::chrono::seconds(10));

  BridgeProcess bridge(dir / "App");
  ASSERT_TRUE(bridge.Call("App.OpenVaultAt", Json::array({dir / "vault"}).dump()).contains("result"));
  auto start = std::chrono::steady_clock::now();
  Json list = bridge.Call("App.ListLibraryPackages");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(list.contains("result")) << list.dump();
  ASSERT_EQ(list["result"].size(), 1u) << list.dump();
  EXPECT_EQ(list["result"][0]["filename"], "real.excalidrawlib");
  EXPECT_EQ(list["result"][0]["itemCount"], 2);
  EXPECT_EQ(bridge.Finish(), 0);
}

}  // namespace
}  // namespace vellumix::testing
