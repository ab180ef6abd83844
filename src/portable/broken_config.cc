/*
 * Copies an unreadable config byte for byte to a second file in the data folder, leaving the
 * original in place, and logs the load error.
 */
#include "base/fs.h"
#include "base/log.h"
#include "base/path.h"
#include "portable/locations.h"

namespace vellumix::portable {

void KeepBrokenConfig(const App& loc, const Error& load_error) {
  std::string broken = path::Join(loc.data_dir, kBrokenConfigFile);
  if (auto bytes = fs::ReadFile(loc.ConfigPath())) {
    // A failed copy is only logged, so startup can go on.
    if (auto st = fs::WriteAtomic(broken, *bytes, kTempPrefix, kTempSuffix, 0644); !st) {
      Logf("cannot keep the damaged config: %v", st.error());
    }
  }
  Logf("config.json could not be read (%v); keeping it as %s and asking for the vault", load_error,
       broken);
}

}  // namespace vellumix::portable
