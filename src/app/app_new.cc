/*
 * Starts the program's App: the executable's path gives the folders, and Start receives an opener
 * that wraps each local vault in its history layer. A failed path or folder lookup is returned
 * before Start runs.
 */
#include "app/app.h"
#include "base/fs.h"
#include "vault/history_vault.h"
#include "vault/open.h"

namespace vellumix::app {

Result<std::unique_ptr<App>> App::New(std::shared_ptr<Shell> shell) {
  auto exe = fs::ExecutablePath();
  if (!exe) return Fail(exe.error());
  auto loc = portable::Locate(*exe);
  if (!loc) return Fail(loc.error());
  return Start(std::move(shell), std::move(*loc),
               [](const std::string& folder) -> Result<std::shared_ptr<vault::Vault>> {
                 auto v = vault::Open(folder);
                 if (!v) return v;
                 return vault::WithHistory(std::move(*v));
               });
}

}  // namespace vellumix::app
