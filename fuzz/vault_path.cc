// Vault-relative paths from the page: whatever the text, a path that is
// accepted lies inside the vault, lexically and once every existing folder
// on the way is followed through its links. The vault holds links that
// point out of it, into it and at themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/fs.h"
#include "base/path.h"
#include "fuzz/sandbox.h"
#include "vault/local_vault.h"

namespace {

using namespace vellumix;

struct Fixture {
  std::string root;
  std::string real_root;
  std::unique_ptr<vault::LocalVault> vault;
};

const Fixture& Setup() {
  static const Fixture f = [] {
    namespace sfs = std::filesystem;
    std::string base = path::Join(fuzz::Sandbox(), "vault_path");
    fuzz::Reset(base);
    std::string root = path::Join(base, "vault");
    sfs::create_directories(root + "/in/deep");
    sfs::create_directories(base + "/outside/sub");
    sfs::create_symlink("../outside", root + "/out");
    sfs::create_symlink("/", root + "/top");
    sfs::create_symlink("in", root + "/in_link");
    sfs::create_symlink("loop", root + "/loop");
    sfs::create_symlink("../outside/missing", root + "/dangling");
    sfs::create_symlink("../../outside/sub", root + "/in/up");
    Fixture out;
    out.root = root;
    out.real_root = *fs::EvalSymlinks(root);
    out.vault = std::make_unique<vault::LocalVault>(root);
    return out;
  }();
  return f;
}

// The deepest folder on the way to p that exists, with its links followed.
std::string ExistingHolder(std::string p) {
  for (;;) {
    p = path::Dir(p);
    if (auto real = fs::EvalSymlinks(p)) return *real;
    if (p == "/") return p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& f = Setup();
  std::string rel(reinterpret_cast<const char*>(data), size);
  auto got = f.vault->resolve(rel);
  if (!got) return 0;
  if (!vault::within(f.root, *got)) {
    std::fprintf(stderr, "%s resolved lexically outside the vault: %s\n", rel.c_str(), got->c_str());
    std::abort();
  }
  if (*got == f.root) return 0;
  std::string holder = ExistingHolder(*got);
  if (!vault::within(f.real_root, holder)) {
    std::fprintf(stderr, "%s resolved through a link outside the vault: %s (held by %s)\n",
                 rel.c_str(), got->c_str(), holder.c_str());
    std::abort();
  }
  return 0;
}
