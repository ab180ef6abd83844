// A remote vault driven through a long random sequence of reads, saves,
// forced saves, creates, renames, moves and trash operations while a fault
// proxy in front of a real server breaks requests at random moments and
// another program changes files on the server now and then. After a clean
// reopening, every content the vault answered saved or kept as a draft is
// somewhere (the server's file, a conflict or recovery copy, the trash, a
// pending draft or a history entry), so is every version another program
// stored unless this vault read it before replacing it, nothing outside
// the vault was touched, and the trash list names exactly the items in the
// trash folder.
//
// VX_NET_OPS sets the number of operations (a long run uses thousands),
// VX_NET_SEED the random seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "dav/dav_server.h"
#include "dav/fault_proxy.h"
#include "support/scenes.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "vault/errors.h"
#include "vault/history.h"
#include "vault/history_vault.h"
#include "vault/webdav_vault.h"

namespace vellumix::vault {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultOps = 600;
constexpr double kFaultRate = 0.3;

int64_t EnvInt(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

using testing::Scene;
using testing::WaitFor;

// Every content below dir on disk, history entries unpacked.
void Collect(const std::string& dir, std::set<std::string>& out) {
  auto infos = fs::ReadDirInfo(dir, false);
  if (!infos) return;
  for (const auto& i : *infos) {
    const std::string p = path::Join(dir, i.name);
    if (i.is_dir) {
      Collect(p, out);
      continue;
    }
    auto data = fs::ReadFile(p);
    if (!data) continue;
    if (i.name.ends_with(".zst")) {
      if (auto unpacked = decompressHistory(*data)) out.insert(std::move(*unpacked));
    } else {
      out.insert(std::move(*data));
    }
  }
}

class NetworkFaultHarness {
 public:
  NetworkFaultHarness(uint64_t seed) : rng_(seed), proxy_(server_->port(), seed, kFaultRate) {
    server_->PutFile("Vault/.keep", "");
    server_->PutFile("Outside/sentinel.excalidraw", Scene("outside"));
    for (const char* f : {"a.excalidraw", "b.excalidraw", "F/c.excalidraw"}) {
      server_->PutFile(std::string("Vault/") + f, Scene(f));
      docs_[f] = {};
    }
    quick_.open = 5s;
    quick_.read_save = quick_.list = quick_.trash = quick_.tree_folder = quick_.import = quick_.create = 3s;
    quick_.force_save = 4s;
    // A save right after a read or write trusts the vault's memory by
    // design; changes made that soon by another program would be a race
    // with the person's own saving. Every save here asks the server.
    quick_.recent_sync = 0ms;
  }

  void Run(int ops) {
    for (int attempts = 0; ops_done_ < ops && attempts < 4 * ops; ++attempts) {
      if (!vault_) open();
      if (!vault_) {
        std::this_thread::sleep_for(50ms);  // the proxy may refuse for a while
        continue;
      }
      step();
    }
  }

  // Reopens without faults and checks what must have survived.
  void Check() {
    proxy_.SetRate(0);
    vault_.reset();
    open();
    ASSERT_TRUE(vault_) << "a clean opening";
    // History entries go up after their saves: wait for the cache to empty.
    const std::string pending = path::Join(cache_.path(), kPendingHistoryDir);
    (void)WaitFor([&] { return files(pending) == 0; }, 10s, 50ms);

    std::set<std::string> found;
    Collect(path::Join(server_->root(), "Vault"), found);
    // Drafts and entries waiting to be sent; not the cached copies, which
    // only repeat what the server held.
    Collect(path::Join(cache_.path(), "drafts"), found);
    Collect(pending, found);
    for (const auto& [content, what] : must_find_) {
      EXPECT_TRUE(found.contains(content)) << what << " lost: " << content;
    }
    EXPECT_EQ(server_->ReadFile("Outside/sentinel.excalidraw"), Scene("outside"));
    auto top = fs::ReadDirNames(server_->root()).value();
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"Outside", "Vault"}));
    EXPECT_EQ(fs::ReadDirNames(path::Join(server_->root(), "Outside")).value(),
              std::vector<std::string>{"sentinel.excalidraw"});

    auto items = vault_->ListTrash();
    ASSERT_TRUE(items);
    std::set<std::string> listed, stored;
    for (const auto& t : *items) listed.insert(t.id);
    if (auto names = fs::ReadDirNames(path::Join(server_->root(), "Vault/.vellumix/trash"))) {
      for (auto& n : *names) {
        if (!n.starts_with('.')) stored.insert(std::move(n));
      }
    }
    EXPECT_EQ(listed, stored) << "the trash list names exactly the items in the trash folder";
  }

  int faults() const { return proxy_.faults(); }
  int ops_done() const { return ops_done_; }

 private:
  struct Doc {
    std::string fp;             // the version this vault last read or wrote
    std::string ours;           // the last content saved or kept as a draft here
    bool theirs_since = false;  // another program wrote the file after that
  };

  void open() {
    auto v = OpenWebDAV({.endpoint = proxy_.url(), .user = server_->user(), .password = server_->password(),
                         .path = "/Vault", .cache_dir = cache_.path()},
                        quick_);
    if (!v) {
      if (++failed_opens_ % 50 == 0) std::printf("opening failed: %s\n", v.error().what());
      return;
    }
    remote_ = std::static_pointer_cast<WebDAVVault>(*v);
    vault_ = std::make_shared<HistoryVault>(remote_, RemoteHistoryStore(*remote_));
  }

  static size_t files(const std::string& dir) {
    auto infos = fs::ReadDirInfo(dir, false);
    if (!infos) return 0;
    size_t n = 0;
    for (const auto& i : *infos) n += i.is_dir ? files(path::Join(dir, i.name)) : 1;
    return n;
  }

  template <typename R>
  void trace(const char* op, const std::string& rel, const R& r, const std::string& extra = "") {
    if (!std::getenv("VX_NET_TRACE")) return;
    std::printf("%d %s %s %s -> %s\n", ops_done_, op, rel.c_str(), extra.c_str(),
                r ? "ok" : r.error().what());
  }

  std::string fresh(const std::string& what) { return Scene(what + " #" + std::to_string(++counter_)); }

  std::string pick() {
    auto it = docs_.begin();
    std::advance(it, static_cast<long>(rng_() % docs_.size()));
    return it->first;
  }

  // The content of rel is now ours: the earlier one may go.
  void nowOurs(const std::string& rel, const std::string& content) {
    Doc& d = docs_[rel];
    if (!d.ours.empty()) must_find_.erase(d.ours);
    d.ours = content;
    d.theirs_since = false;
    must_find_[content] = "saved content of " + rel;
  }

  // After a save that failed: the content must be kept as a draft.
  void expectDraft(const std::string& rel, const std::string& content) {
    auto draft = remote_->getLocalDraft(rel);
    if (draft && draft->data == content) nowOurs(rel, content);
  }

  // After a structural operation whose outcome is unknown: the files as the
  // vault lists them now.
  void resync() {
    auto tree = vault_->Tree();
    if (!tree) return;
    std::map<std::string, Doc> docs;
    std::function<void(const TreeNode&)> walk = [&](const TreeNode& n) {
      for (const auto& c : n.children) {
        if (c.dir) walk(c);
        else docs[c.path] = docs_.contains(c.path) ? docs_[c.path] : Doc{};
      }
    };
    walk(*tree);
    if (!docs.empty()) docs_ = std::move(docs);
  }

  void forceSave(const std::string& rel, const std::string& c) {
    std::string conflict;
    auto r = vault_->ForceSave(rel, c, conflict);
    trace("force", rel, r, c + " conflict " + conflict);
    if (r) {
      docs_[rel].fp = *r;
      nowOurs(rel, c);
    } else {
      expectDraft(rel, c);
    }
  }

  void step() {
    ++ops_done_;
    const std::string rel = pick();
    Doc& d = docs_[rel];
    switch (rng_() % 11) {
      case 0:
      case 1: {
        auto r = vault_->Read(rel);
        trace("read", rel, r, r ? r->data : "");
        if (r && r->data != d.ours) {
          must_find_.erase(r->data);  // read here: replacing it is an ordinary edit
          // Ours may be gone only where another program wrote over it.
          if (d.theirs_since) must_find_.erase(d.ours), d.ours.clear();
        }
        if (r) d.fp = r->fingerprint;
        break;
      }
      case 2:
      case 3:
      case 4: {
        const std::string c = fresh("save " + rel);
        auto r = vault_->Save(rel, c, d.fp);
        trace("save", rel, r, c);
        if (r) {
          d.fp = *r;
          nowOurs(rel, c);
        } else if (r.error().Is(ErrFileChanged)) {
          forceSave(rel, c);  // the person keeps their version
        } else if (!r.error().Is(ErrNameTaken)) {
          expectDraft(rel, c);
        }
        break;
      }
      case 5:
        forceSave(rel, fresh("force " + rel));
        break;
      case 6:
      case 10: {  // another program on the server
        const std::string on_server = "Vault/" + rel;
        if (!server_->Exists(on_server)) break;
        const std::string c = fresh("theirs " + rel);
        // What that program writes over is its own doing.
        must_find_.erase(server_->ReadFile(on_server));
        server_->PutFile(on_server, c);
        if (std::getenv("VX_NET_TRACE")) std::printf("%d theirs %s %s\n", ops_done_, rel.c_str(), c.c_str());
        must_find_[c] = "another program's version of " + rel;
        d.theirs_since = true;
        break;
      }
      case 7: {
        const bool create = rng_() % 2;
        auto r = create ? vault_->CreateDrawing("", "n" + std::to_string(++counter_))
                        : vault_->Rename(rel, "r" + std::to_string(++counter_) + ".excalidraw");
        trace(create ? "create" : "rename", rel, r, r ? *r : "");
        if (!r) resync();
        else if (create) docs_[*r] = {};
        else docs_[*r] = docs_[rel], docs_.erase(rel);
        break;
      }
      case 8: {
        auto r = vault_->Move(rel, rel.starts_with("F/") ? "" : "F");
        trace("move", rel, r, r ? *r : "");
        if (!r) resync();
        else if (*r != rel) docs_[*r] = docs_[rel], docs_.erase(rel);
        break;
      }
      case 9: {
        if (docs_.size() > 2 && rng_() % 2) {
          auto t = vault_->Trash(rel);
          trace("trash", rel, t);
          if (t) docs_.erase(rel);
          else resync();
        } else if (auto items = vault_->ListTrash(); items && !items->empty()) {
          auto r = vault_->RestoreTrash(items->at(rng_() % items->size()).id);
          trace("restore", "", r, r ? *r : "");
          if (r) docs_[*r] = {};
          else resync();
        }
        break;
      }
    }
  }

  std::unique_ptr<testing::DavServer> server_ = testing::StartRclone();
  testing::TempDir cache_;
  std::mt19937_64 rng_;
  testing::FaultProxy proxy_;
  RemoteTimeouts quick_;
  std::shared_ptr<WebDAVVault> remote_;
  std::shared_ptr<HistoryVault> vault_;
  std::map<std::string, Doc> docs_;
  std::map<std::string, std::string> must_find_;  // content -> what it is
  int counter_ = 0;
  int ops_done_ = 0;
  int failed_opens_ = 0;
};

TEST(NetworkFaultTest, NothingIsLostWhateverTheNetworkDoes) {
  const int ops = static_cast<int>(EnvInt("VX_NET_OPS", kDefaultOps));
  const auto seed = static_cast<uint64_t>(EnvInt("VX_NET_SEED", static_cast<int64_t>(std::time(nullptr))));
  SCOPED_TRACE("VX_NET_SEED=" + std::to_string(seed));
  NetworkFaultHarness h(seed);
  h.Run(ops);
  h.Check();
  RecordProperty("faults", h.faults());
  std::printf("%d operations, %d faults (seed %llu)\n", h.ops_done(), h.faults(),
              static_cast<unsigned long long>(seed));
  EXPECT_GT(h.faults(), ops / 4) << "the proxy broke too few requests to mean anything";
}

}  // namespace
}  // namespace vellumix::vault
