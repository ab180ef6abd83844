#include <atomic>
#include <future>

#include "app/app_fixture.h"
#include "app/dispatcher.h"

namespace vellumix::testing {
namespace {

using ConcurrencyTest = AppTest;

// Many page calls at once that each move the last file: whatever order they
// finish in, config.json ends holding the last file App holds in memory.
TEST_F(ConcurrencyTest, ManyCallsAtOnceLoseNoConfigUpdate) {
  StartWithVault();
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) dir_.Write("stick/Notes/f" + std::to_string(i) + ".excalidraw", "{}");
  app::Dispatcher d(*app_);
  std::atomic<int> failures = 0;
  auto expect_ok = [&](Result<std::string> r) {
    if (!r) ++failures;
  };
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      std::string f = "\"f" + std::to_string(i) + ".excalidraw\"";
      d.Call("Read", "[" + f + "]", expect_ok);
      d.Call("ForceSave", "[" + f + ", \"{}\"]", expect_ok);
      d.Call("State", "[]", expect_ok);
      d.Call("CreateDrawing", "[\"new\", \"r" + std::to_string(round) + "-" + std::to_string(i) + "\"]", expect_ok);
    }
    d.Call("CreateFolder", "[\"\", \"d" + std::to_string(round) + "\"]", expect_ok);
    d.Call("Rename", "[\"d" + std::to_string(round) + "\", \"e" + std::to_string(round) + "\"]",
           [](Result<std::string>) {});  // may run before its folder exists
  }
  d.Wait();
  EXPECT_EQ(failures.load(), 0);
  std::string in_memory = app_->State().last_file;
  EXPECT_FALSE(in_memory.empty());
  EXPECT_EQ(LastFileOnDisk(), in_memory);
  EXPECT_EQ(fs::ReadDirNames(loc_.data_dir).value(), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace vellumix::testing
