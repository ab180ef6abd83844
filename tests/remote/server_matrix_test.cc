// One table of steps through a remote vault, run against every real WebDAV
// server the tests can start: what a user does with a vault on a NAS, with
// names in Chinese, spaces and "#". What a server cannot do is written in
// one table below and asserted to fail as expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/headless_shell.h"
#include "base/format.h"
#include "base/fs.h"
#include "base/path.h"
#include "dav/dav_server.h"
#include "remote/remote_fixture.h"
#include "support/temp_dir.h"
#include "vault/history_vault.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;

// Names StartServer knows; each is started once and becomes one test. A new entry has to pass
// every step or get a row in kLimits.
constexpr std::string_view kServers[] = {"apache", "rclone", "nginx", "lighttpd",
                                         "sabre-fs", "sabre-fsext", "chezdav"};

// A step a server cannot do, and the start of the message it fails with.
struct Limit {
  // server and step must equal an entry of kServers and a Step's name exactly, or the row never
  // applies; message is compared as a prefix.
  std::string_view server;
  std::string_view step;
  std::string_view message;
};
// None left: every server above does every step (nginx's folder slashes,
// SabreDAV's refusal of raw UTF-8 under PHP's server and chezdav's Digest
// login and "#" in hrefs are handled by the client and the vault).
const std::vector<Limit> kLimits = {};

// Null means the step has to succeed on this server.
const Limit* limitOf(std::string_view server, std::string_view step) {
  for (const Limit& l : kLimits) {
    if (l.server == server && l.step == step) return &l;
  }
  return nullptr;
}

// The servers, started all at once before the first test; one that cannot
// start leaves its error for its test to fail with.
class Servers {
 public:
  // The first call builds the instance and so waits until every server has started or failed;
  // later calls return the same one.
  static Servers& Get() {
    static Servers s;
    return s;
  }
  // The pointer stays owned by servers_ and is valid until StopAll. Null comes with the start's
  // message in error; a name that was never started gives null and an empty message, as operator[]
  // adds an empty entry.
  testing::DavServer* server(std::string_view name, std::string& error) {
    std::lock_guard lock(mu_);
    error = errors_[std::string(name)];
    return servers_[std::string(name)].get();
  }
  // Destroys the servers, and with them the targets of pointers handed out before. Nothing starts
  // them again: the constructor runs once per process.
  void StopAll() {
    std::lock_guard lock(mu_);
    servers_.clear();
  }

 private:
  // One thread per server, all joined before the constructor ends, so the wait is that of the
  // slowest start and not the sum.
  Servers() {
    std::vector<std::thread> starting;
    for (std::string_view name : kServers) {
      starting.emplace_back([this, name] {
        // An exception leaving a thread's function would end the whole process; here it costs only
        // this server's test.
        try {
          auto s = testing::StartServer(name);
          // Locked only after the start, or the servers would start one after another.
          std::lock_guard lock(mu_);
          servers_[std::string(name)] = std::move(s);
        } catch (const std::exception& e) {
          std::lock_guard lock(mu_);
          errors_[std::string(name)] = e.what();
        }
      });
    }
    for (auto& t : starting) t.join();
  }
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<testing::DavServer>> servers_;
  std::map<std::string, std::string> errors_;
};

// The space and the "#" have to be escaped in a URL; an unescaped "#" would cut the path off
// there.
const std::string kVaultName = "资料 库#1";

// What the steps share.
struct Walk {
  testing::DavServer& server;
  testing::TempDir& cache;
  // Null until "create vault" has run, which therefore comes first.
  std::shared_ptr<Vault> vault;
  std::string file;      // the drawing the steps work on
  std::string fp;        // its fingerprint as last read or written
  std::string other;     // a drawing another program changes
  std::string folder;    // a folder the steps work on

  WebDAVConfig config(std::string path, std::string cache_dir) const {
    return {.endpoint = server.url(), .user = server.user(), .password = server.password(),
            .path = std::move(path), .cache_dir = std::move(cache_dir)};
  }
  // From a path within the vault to one below the server's root: "a.excalidraw" becomes "资料
  // 库#1/a.excalidraw".
  std::string onServer(std::string_view rel) const { return path::Join(kVaultName, rel); }
};

Status expect(bool ok, std::string_view what) { return ok ? Ok() : Fail(Error(std::string(what))); }

template <typename T>
Status got(const Result<T>& r, std::string_view what) {
  // Puts the name of the failed call before its error, as in "ListHistory: ...".
  return r ? Ok() : Fail(Errorf("%s: %w", what, r.error()));
}

// The names below a server folder, for what the vault cannot tell itself;
// without the server's own hidden files (SabreDAV's ".sabredav").
std::vector<std::string> namesOnDisk(const testing::DavServer& s, std::string_view rel) {
  // A folder that cannot be read gives an empty list, the same as an empty folder.
  auto names = fs::ReadDirNames(path::Join(s.root(), rel));
  if (!names) return {};
  std::erase_if(*names, [](const std::string& n) { return n.starts_with('.'); });
  return *names;
}

// Waits for a condition the vault fulfils in the background.
bool eventually(const std::function<bool()>& ok) { return WaitFor(ok, 15s); }

struct Step {
  std::string_view name;
  std::function<Status(Walk&)> run;
};

// The order counts: steps work on the paths, fingerprint and files the earlier ones left in Walk.
// A step that adds or removes something at the vault's top also changes what "reopen" has to find
// there.
const Step kSteps[] = {
    {"create vault",
     [](Walk& r) -> Status {
       // The vault is made as a folder named kVaultName below the path "/", so later server paths
       // start with that name.
       auto v = CreateWebDAV(r.config("/", r.cache.path()), kVaultName);
       if (!v) return Fail(v.error());
       r.vault = WithHistory(std::move(*v));
       return expect(r.server.Exists(kVaultName + "/.vellumix"), "no metadata folder on the server");
     }},
    {"test and browse through the application",
     [](Walk& r) -> Status {
       testing::TempDir home;
       portable::App loc;
       loc.exe_dir = home / "Vellumix";
       loc.data_dir = home / "Vellumix/userdata";
       (void)fs::MkdirAll(loc.data_dir, 0755);
       // The callback for local vaults always fails, so the step rests on the WebDAV calls alone.
       auto app = app::App::Start(std::make_shared<app::HeadlessShell>(), loc,
                                  [](const std::string&) -> Result<std::shared_ptr<Vault>> {
                                    return Fail(Error("no local vaults here"));
                                  });
       portable::WebDAVConfig settings{.endpoint = r.server.url(), .user = r.server.user(),
                                       .password = r.server.password()};
       if (auto st = app->TestWebDAV(settings); !st) return Fail(Errorf("TestWebDAV: %w", st.error()));
       auto root = app->ListWebDAVDir(settings, "/");
       if (auto st = got(root, "ListWebDAVDir /"); !st) return st;
       if (!std::any_of(root->entries.begin(), root->entries.end(), [](const auto& e) { return e.name == kVaultName; })) {
         return Fail(Error("the vault folder is not listed"));
       }
       auto inside = app->ListWebDAVDir(settings, "/" + kVaultName);
       if (auto st = got(inside, "ListWebDAVDir of the vault"); !st) return st;
       return expect(inside->is_vault, "the vault folder is not told apart as a vault");
     }},
    {"create a drawing",
     [](Walk& r) -> Status {
       // The empty first argument is the vault's top. The name is given without an extension and
       // the returned path has it: "草图 #1.excalidraw".
       auto rel = r.vault->CreateDrawing("", "草图 #1");
       if (!rel) return Fail(rel.error());
       r.file = *rel;
       return expect(r.file == "草图 #1.excalidraw" && r.server.Exists(r.onServer(r.file)), "not on the server");
     }},
    {"read",
     [](Walk& r) -> Status {
       auto d = r.vault->Read(r.file);
       if (!d) return Fail(d.error());
       r.fp = d->fingerprint;
       return expect(d->data == r.server.ReadFile(r.onServer(r.file)), "read other bytes than the server's");
     }},
    {"save",
     [](Walk& r) -> Status {
       // The first replaces the new file's untouched content, which is not
       // worth a history entry; the second keeps the first.
       for (const char* v : {"v1", "v2"}) {
         // Each save is based on the fingerprint of the one before; keeping the old one would make
         // "v2" a stale save.
         auto fp = r.vault->Save(r.file, Scene(v), r.fp);
         if (!fp) return Fail(fp.error());
         r.fp = *fp;
       }
       return expect(r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "the server holds other bytes");
     }},
    {"history entry after a save",
     [](Walk& r) -> Status {
       // Sent in the background after the save answered.
       const std::string dir = r.onServer(".vellumix/history/" + r.file);
       if (!eventually([&] { return !namesOnDisk(r.server, dir).empty(); })) {
         return Fail(Error("no history entry reached the server"));
       }
       auto entries = r.vault->ListHistory(r.file);
       if (auto st = got(entries, "ListHistory"); !st) return st;
       if (entries->empty()) return Fail(Error("no history entry listed"));
       auto old = r.vault->ReadHistory(r.file, entries->back().id);
       if (auto st = got(old, "ReadHistory"); !st) return st;
       // One entry holding "v1" proves both halves: v1 was kept when v2 replaced it, and the new
       // file's first content was not.
       return expect(old->data == Scene("v1") && entries->size() == 1, "the entries are not the one replaced version");
     }},
    {"stale save refused",
     [](Walk& r) -> Status {
       r.server.PutFile(r.onServer("别人的 #3.excalidraw"), Scene("theirs"));
       r.other = "别人的 #3.excalidraw";
       auto d = r.vault->Read(r.other);
       if (!d) return Fail(d.error());
       // Past the moments after its own look in which the vault asks the
       // server nothing before a save.
       std::this_thread::sleep_for(3100ms);
       r.server.PutFile(r.onServer(r.other), Scene("theirs, changed"));
       auto saved = r.vault->Save(r.other, Scene("mine"), d->fingerprint);
       if (saved) return Fail(Error("a stale save replaced another program's version"));
       // Another error, such as a lost connection, is no proof of a refusal and is reported as it
       // is.
       if (!saved.error().Is(ErrFileChanged)) return Fail(saved.error());
       return expect(r.server.ReadFile(r.onServer(r.other)) == Scene("theirs, changed"), "their version is gone");
     }},
    {"forced save keeps a conflict copy",
     [](Walk& r) -> Status {
       std::string conflict;
       // Takes no base. The server still holds "theirs, changed" from the step before, and that
       // must turn up in the copy, which stays at the vault's top for "reopen" to find.
       auto fp = r.vault->ForceSave(r.other, Scene("mine"), conflict);
       if (!fp) return Fail(fp.error());
       if (r.server.ReadFile(r.onServer(r.other)) != Scene("mine")) return Fail(Error("not saved"));
       return expect(!conflict.empty() && r.server.ReadFile(r.onServer(conflict)) == Scene("theirs, changed"),
                     "no conflict copy of their version");
     }},
    {"rename",
     [](Walk& r) -> Status {
       auto rel = r.vault->Rename(r.file, "Plan 草图 #2.excalidraw");
       if (!rel) return Fail(rel.error());
       r.file = *rel;
       // Asked under the new path, so an entry here shows that the history moved with the drawing.
       auto entries = r.vault->ListHistory(r.file);
       if (!entries || entries->empty()) return Fail(Error("the history stayed behind"));
       return expect(r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "not at the new name");
     }},
    {"case-only rename",
     [](Walk& r) -> Status {
       auto rel = r.vault->Rename(r.file, "plan 草图 #2.excalidraw");
       if (!rel) return Fail(rel.error());
       r.file = *rel;
       // The names are listed because on a disk that ignores case a look-up would find either
       // spelling.
       auto names = namesOnDisk(r.server, kVaultName);
       return expect(std::count(names.begin(), names.end(), "plan 草图 #2.excalidraw") == 1 &&
                         std::count(names.begin(), names.end(), "Plan 草图 #2.excalidraw") == 0,
                     "not renamed");
     }},
    {"create a folder",
     [](Walk& r) -> Status {
       auto rel = r.vault->CreateFolder("", "文件夹 #1");
       if (!rel) return Fail(rel.error());
       r.folder = *rel;
       return expect(r.server.Exists(r.onServer(r.folder)), "not on the server");
     }},
    {"move a drawing",
     [](Walk& r) -> Status {
       // The second argument is the target folder, not a new path: the result is "文件夹 #1/plan 草图
       // #2.excalidraw".
       auto rel = r.vault->Move(r.file, r.folder);
       if (!rel) return Fail(rel.error());
       r.file = *rel;
       return expect(r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "not moved");
     }},
    {"rename a folder",
     [](Walk& r) -> Status {
       auto rel = r.vault->Rename(r.folder, "文件夹 #2");
       if (!rel) return Fail(rel.error());
       r.folder = *rel;
       // Rename answers with the folder's new path only, so the drawing's is rebuilt from it and
       // its unchanged file name.
       r.file = path::Join(r.folder, path::Base(r.file));
       return expect(r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "the drawing did not go along");
     }},
    {"move a folder",
     [](Walk& r) -> Status {
       if (auto outer = r.vault->CreateFolder("", "外层 #3"); !outer) return Fail(outer.error());
       auto rel = r.vault->Move(r.folder, "外层 #3");
       if (!rel) return Fail(rel.error());
       r.folder = *rel;
       r.file = path::Join(r.folder, path::Base(r.file));
       return expect(r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "the drawing did not go along");
     }},
    {"trash and restore a folder",
     [](Walk& r) -> Status {
       if (auto st = r.vault->Trash(r.folder); !st) return st;
       if (r.server.Exists(r.onServer(r.folder))) return Fail(Error("still in place"));
       auto items = r.vault->ListTrash();
       // Nothing was trashed before, so exactly one item is due, marked as a folder.
       if (!items || items->size() != 1 || !items->at(0).dir) return Fail(Error("not in the trash list"));
       auto back = r.vault->RestoreTrash(items->at(0).id);
       if (!back) return Fail(back.error());
       // Back at its old path, so folder and file in Walk stay valid.
       return expect(*back == r.folder && r.server.ReadFile(r.onServer(r.file)) == Scene("v2"), "not restored");
     }},
    {"trash, restore and empty",
     [](Walk& r) -> Status {
       if (auto st = r.vault->Trash(r.file); !st) return st;
       auto items = r.vault->ListTrash();
       if (!items || items->size() != 1) return Fail(Error("not in the trash list"));
       auto back = r.vault->RestoreTrash(items->at(0).id);
       if (!back) return Fail(back.error());
       if (r.server.ReadFile(r.onServer(r.file)) != Scene("v2")) return Fail(Error("not restored"));
       // Fills the trash with a file and with a folder that holds a drawing, so that emptying has
       // to remove both kinds. It also takes this drawing off the vault's top.
       if (auto st = r.vault->Trash(r.other); !st) return st;
       auto gone = r.vault->CreateFolder("", "不要了 #4");
       if (!gone) return Fail(gone.error());
       if (auto made = r.vault->CreateDrawing(*gone, "旧 #5"); !made) return Fail(made.error());
       if (auto st = r.vault->Trash(*gone); !st) return st;
       if (auto st = r.vault->EmptyTrash(); !st) return st;
       if (!r.vault->ListTrash()->empty()) return Fail(Error("the trash list is not empty"));
       // The list alone is not enough: it could be empty with the files still on the server.
       return expect(namesOnDisk(r.server, r.onServer(".vellumix/trash")).empty(), "items left in the trash folder");
     }},
    {"reopen",
     [](Walk& r) -> Status {
       // An empty cache makes the tree and the drawing come from the server, not from copies the
       // walk kept.
       testing::TempDir fresh;
       auto v = OpenWebDAV(r.config("/" + kVaultName, fresh.path()));
       if (!v) return Fail(v.error());
       auto tree = (*v)->Tree();
       if (!tree) return Fail(tree.error());
       // Left at the top: the outer folder and the conflict copy.
       std::vector<std::string> names;
       for (const auto& c : tree->children) names.push_back(c.name);
       std::sort(names.begin(), names.end());
       // In byte order the conflict copy comes before "外层 #3". The drawing it was copied from went
       // with the trash, and .vellumix is not part of the tree.
       if (names.size() != 2 || names[0].find("冲突副本") == std::string::npos || names[1] != "外层 #3") {
         return Fail(Errorf("the tree's top holds %d items", names.size()));
       }
       auto d = (*v)->Read(r.file);
       if (!d) return Fail(d.error());
       return expect(d->data == Scene("v2"), "read other bytes after reopening");
     }},
};

class ServerMatrixTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  // Runs after the last server's test; the servers are shared, so a single test must not stop
  // them.
  static void TearDownTestSuite() { Servers::Get().StopAll(); }
};

TEST_P(ServerMatrixTest, EveryStep) {
  const std::string_view name = GetParam();
  std::string error;
  testing::DavServer* server = Servers::Get().server(name, error);
  ASSERT_TRUE(server) << error;
  // Declared before walk, so the vault in walk is let go before its cache folder.
  testing::TempDir cache;
  Walk walk{*server, cache};
  for (const Step& step : kSteps) {
    Status st = step.run(walk);
    if (const Limit* limit = limitOf(name, step.name)) {
      // A listed step that succeeds fails the test, so that outdated rows get removed.
      ASSERT_FALSE(st) << step.name << ": a known limit of " << name << " is gone";
      EXPECT_TRUE(st.error().message().starts_with(limit->message)) << step.name << ": " << st.error().message();
      return;  // the steps after it build on it
    }
    ASSERT_TRUE(st) << step.name << ": " << st.error().message();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerMatrixTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores: "sabre-fs"
                           // becomes "sabre_fs".
                           std::string n(info.param);
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace vellumix::vault
