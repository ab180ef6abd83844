// A trash list file with any content: listing, restoring and deleting its
// entries never touches anything outside the vault. A folder beside the
// vault must come through every input as it was, with nothing added beside
// it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/path.h"
#include "fuzz/sandbox.h"
#include "vault/local_vault.h"

namespace {

using namespace vellumix;
namespace sfs = std::filesystem;

bool OutsideIntact(const std::string& base) {
  size_t entries = 0;
  for (const auto& e : sfs::directory_iterator(base)) {
    ++entries;
    std::string name = e.path().filename().string();
    if (name != "vault" && name != "outside") return false;
  }
  return entries == 2 && sfs::exists(base + "/outside/keep.excalidraw") &&
         sfs::exists(base + "/outside/x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = path::Join(fuzz::Sandbox(), "trash");
  static const bool made = [] {
    fuzz::Reset(base + "/outside/x");
    fuzz::WriteFile(base + "/outside/keep.excalidraw", "{}");
    return true;
  }();
  (void)made;
  std::string root = base + "/vault";
  std::string trash = root + "/.vellumix/trash";
  fuzz::Reset(root);
  sfs::create_directories(trash);
  // Items on disk for entries to name: a file and a folder.
  fuzz::WriteFile(trash + "/x", "{}");
  sfs::create_directories(trash + "/d/inner");
  fuzz::WriteFile(root + "/.vellumix/trash.json", std::string_view(reinterpret_cast<const char*>(data), size));

  vault::LocalVault v(root);
  if (auto items = v.ListTrash()) {
    size_t n = 0;
    for (const auto& item : *items) {
      if (++n > 8) break;
      if (n % 2) (void)v.RestoreTrash(item.id);
      else (void)v.DeleteTrash(item.id);
    }
  }
  if (!OutsideIntact(base)) {
    std::fprintf(stderr, "the trash reached outside the vault\n");
    std::abort();
  }
  if (size % 7 == 0) (void)v.EmptyTrash();
  return 0;
}
