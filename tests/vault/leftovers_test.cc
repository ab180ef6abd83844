#include <sys/time.h>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "support/temp_dir.h"
#include "vault/open.h"

namespace vellumix::vault {
namespace {

void Age(const std::string& p, int64_t seconds) {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  struct timeval times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  ASSERT_EQ(utimes(p.c_str(), times), 0) << p;
}

// Opening a vault removes what interrupted writes left more than a day ago,
// in any folder, and nothing else: not a temporary file a running writer
// may still be filling, not an item in the middle of a case-only rename.
TEST(LeftoversTest, OpenRemovesOnlyOldTemporaryFiles) {
  testing::TempDir dir;
  struct Case {
    const char* rel;
    int64_t age;
    bool removed;
  } cases[] = {
      {".vellumix-123.tmp", 2 * 86400, true},
      {"notes/deep/.vellumix-4567.tmp", 2 * 86400, true},
      {".vellumix/.vellumix-89.tmp", 2 * 86400, true},
      {".vellumix/trash/1_folder/.vellumix-1.tmp", 2 * 86400, true},
      {"notes/.vellumix-42.tmp", 3600, false},  // a writer may be on it
      {"notes/.vellumix-rename-99.tmp", 2 * 86400, false},  // the user's item
      {"notes/.vellumix-.tmp", 2 * 86400, false},
      {"notes/.vellumix-12a.tmp", 2 * 86400, false},
      {"notes/x.tmp", 2 * 86400, false},
      {"notes/plan.excalidraw", 2 * 86400, false},
  };
  for (const auto& c : cases) {
    dir.Write(c.rel, "partial");
    Age(dir / c.rel, c.age);
  }
  ASSERT_TRUE(Open(dir.path()).has_value());
  for (const auto& c : cases) EXPECT_EQ(dir.Exists(c.rel), !c.removed) << c.rel;
}

}  // namespace
}  // namespace vellumix::vault
