// config.json writes that fail: the old file stays whole and nothing is left
// beside it; leftovers of interrupted writes go away with the next write.
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "portable/locations.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

namespace vellumix::testing {
namespace {

const portable::Config kOld{.vault_abs = "/old/vault"};
// The long last_file makes the new config need far more room than the old one, and the different
// vault_abs shows which of the two is on disk.
const portable::Config kNew{.vault_abs = "/new/vault", .last_file = std::string(8192, 'x')};

// The system's text for an error number with its first letter in lower case, as the error messages
// carry it: "No space left on device" becomes "no space left on device". The cast to unsigned char
// is needed because tolower is undefined for negative values.
std::string Reason(int errnum) {
  std::string r = std::strerror(errnum);
  r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

TEST(ConfigWriteTest, FullDiskKeepsTheOldConfig) {
  Tmpfs disk("size=256k");
  ASSERT_EQ(disk.error(), "") << "the test needs to mount a tmpfs (run as root)";
  portable::App loc{.data_dir = disk / "userdata", .exe_dir = disk.path()};
  ASSERT_TRUE(fs::Mkdir(loc.data_dir, 0755));
  ASSERT_TRUE(loc.Save(kOld));
  // Taken before the disk is filled and limited to the data folder, so a partial file left there
  // by the failed save would show up as a difference.
  auto before = Snapshot(loc.data_dir);
  disk.Fill();
  auto r = loc.Save(kNew);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find(Reason(ENOSPC)), std::string::npos) << r.error().message();
  EXPECT_EQ(Snapshot(loc.data_dir), before);
  EXPECT_EQ(loc.Load().value().vault_abs, "/old/vault");
}

// A rename that fails for another reason than a folder in the way must not
// cost the config the user has.
TEST(ConfigWriteTest, FailureAtAnyStepKeepsTheOldConfig) {
  for (const char* step : {"create", "write", "sync", "close", "rename"}) {
    SCOPED_TRACE(step);
    TempDir dir;
    portable::App loc{.data_dir = dir.path(), .exe_dir = dir.path()};
    ASSERT_TRUE(loc.Save(kOld));
    auto before = Snapshot(dir.path());
    // The hook fails just the named step with EIO; returning 0 lets the other operations go ahead.
    fs::SetFaultHook([&](std::string_view op, const std::string&) { return op == step ? EIO : 0; });
    auto r = loc.Save(kNew);
    // Cleared before the assertions, as a failed ASSERT leaves the test at once and the hook
    // refers to the local step.
    fs::SetFaultHook(nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find(Reason(EIO)), std::string::npos) << r.error().message();
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

TEST(ConfigWriteTest, SaveRemovesOldLeftoversOnly) {
  TempDir dir;
  portable::App loc{.data_dir = dir.path(), .exe_dir = dir.path()};
  // Access and modification time, both two days back.
  struct timeval old_times[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
  for (const char* name : {"config-123.json", ".vellumix-5.tmp", "config-7.json", "config.broken.json"}) {
    dir.Write(name, "partial");
    // config-7.json keeps its fresh time. It has the same name pattern as config-123.json, so age
    // alone decides between those two, while config.broken.json is old and must survive by its
    // name.
    if (std::string_view(name) != "config-7.json") {
      ASSERT_EQ(utimes((dir / name).c_str(), old_times), 0);
    }
  }
  ASSERT_TRUE(loc.Save(kOld));
  EXPECT_FALSE(dir.Exists("config-123.json"));
  EXPECT_FALSE(dir.Exists(".vellumix-5.tmp"));
  EXPECT_TRUE(dir.Exists("config-7.json")) << "a running writer may still be filling it";
  EXPECT_TRUE(dir.Exists("config.broken.json"));
}

}  // namespace
}  // namespace vellumix::testing
