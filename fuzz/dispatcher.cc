// The page's calls with any arguments, through the same decoding and
// operations the page reaches, on a fresh vault each time. The first byte
// picks the operation (one past the last is an unknown name), the rest is
// the arguments text.
//
// Opening or making a vault takes a folder anywhere on the machine: those
// two run only with folders that stay in the fuzzer's own folder (relative,
// no "..", which the working folder then anchors), so a run cannot touch
// the machine's files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/json.h"
#include "base/path.h"
#include "fuzz/sandbox.h"
#include "vault/open.h"

namespace {

using namespace vellumix;

// Dialogs are cancelled, folders are "shown", UI work runs in place.
class QuietShell : public app::Shell {
 public:
  Result<std::vector<std::string>> ShowDialog(const app::DialogOptions&) override {
    return std::vector<std::string>{};
  }
  Status OpenFolder(const std::string&) override { return Ok(); }
  void RunOnUiThread(std::function<void()> fn) override { fn(); }
};

bool StaysInside(const Json& v) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (path::IsAbs(s) || s.find('\\') != std::string::npos) return false;
    std::string clean = path::Clean(s);
    return clean != ".." && !clean.starts_with("../");
  }
  if (v.is_structured()) {
    for (const auto& e : v) {
      if (!StaysInside(e)) return false;
    }
  }
  return true;
}

bool TakesOutsideFolder(const std::string& method) {
  return method == "OpenVaultAt" || method == "NewVault";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> methods = app::Dispatcher::Methods();
  static const std::string home = path::Join(fuzz::Sandbox(), "dispatcher");
  static const auto shell = std::make_shared<QuietShell>();
  if (size == 0) return 0;
  std::string method = data[0] < methods.size() ? methods[data[0]] : "Unknown";
  std::string args(reinterpret_cast<const char*>(data + 1), size - 1);
  if (TakesOutsideFolder(method)) {
    auto parsed = Json::parse(args, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !StaysInside(parsed)) return -1;
  }

  fuzz::Reset(home);
  std::filesystem::create_directories(home + "/vault/notes");
  std::filesystem::create_directories(home + "/userdata");
  fuzz::WriteFile(home + "/vault/notes/a.excalidraw",
                  R"({"type":"excalidraw","version":2,"elements":[],"appState":{},"files":{}})");
  fuzz::WriteFile(home + "/userdata/config.json", R"({"schemaVersion":1,"vaultRel":"vault"})");
  // Relative folders in the arguments land here; libFuzzer's own relative
  // paths need the old working folder back afterwards.
  static const std::string old_cwd = std::filesystem::current_path().string();
  if (chdir(home.c_str()) != 0) std::abort();

  portable::App loc{.data_dir = home + "/userdata", .exe_dir = home};
  // No change watcher: nothing hears of changes here, and starting and
  // ending its threads for every input was most of the target's time.
  auto app = app::App::Start(shell, loc, [](const std::string& p) { return vault::Open(p); },
                             {.watch_changes = false});
  app::Dispatcher dispatcher(*app);
  auto answer = dispatcher.Invoke(method, args);
  // Whatever reaches the page is one JSON value.
  if (answer && Json::parse(*answer, nullptr, false).is_discarded()) std::abort();
  if (chdir(old_cwd.c_str()) != 0) std::abort();
  return 0;
}
