#include "app/app.h"
#include "base/fs.h"
#include "vault/open.h"

namespace vellumix::app {

Result<std::unique_ptr<App>> App::New(std::shared_ptr<Shell> shell) {
  auto exe = fs::ExecutablePath();
  if (!exe) return Fail(exe.error());
  auto loc = portable::Locate(*exe);
  if (!loc) return Fail(loc.error());
  return Start(std::move(shell), std::move(*loc), vault::Open);
}

}  // namespace vellumix::app
