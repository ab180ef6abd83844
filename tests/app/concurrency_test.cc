#include <algorithm>
#include <atomic>
#include <chrono>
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
  // The recent list is written under the same turn: its first entry also
  // holds the newest last file.
  EXPECT_EQ(Json::parse(dir_.Read("stick/Vellumix/userdata/recent.json"))["vaults"][0].value("lastFile", ""), in_memory);
  auto names = fs::ReadDirNames(loc_.data_dir).value();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.json", "recent.json"}));
}

// A burst of calls that hold drawings runs a few at a time, the rest
// waiting their turn rather than refused, while calls that hold no drawing
// pass them by.
TEST_F(ConcurrencyTest, DrawingCallsRunAFewAtATimeWhileOthersPass) {
  using namespace std::chrono_literals;
  StartWithVault();
  dir_.Write("stick/Notes/a.excalidraw", "{}");
  vault_->Hold({"Read", "Save", "ForceSave", "ImportDrawing"});
  app::Dispatcher d(*app_);
  constexpr int kBurst = 24;
  std::atomic<int> answered = 0;
  std::atomic<int> failed = 0;
  for (int i = 0; i < kBurst; ++i) {
    const std::string n = std::to_string(i);
    const std::pair<const char*, std::string> calls[] = {
        {"Read", R"(["a.excalidraw"])"},
        {"ForceSave", R"(["a.excalidraw", "{}"])"},
        {"Save", R"(["s)" + n + R"(.excalidraw", "{}", ""])"},
        {"ImportDrawing", R"(["", "i)" + n + R"(.excalidraw", "{}"])"},
    };
    const auto& [method, args] = calls[i % std::size(calls)];
    d.Call(method, args, [&](Result<std::string> r) {
      if (!r) ++failed;
      ++answered;
    });
  }
  ASSERT_TRUE(vault_->AwaitInside(app::Dispatcher::kDrawingCalls, 10s));

  const std::pair<const char*, const char*> light[] = {
      {"State", "[]"}, {"Tree", "[]"}, {"List", R"([""])"}, {"CreateFolder", R"(["", "f"])"},
      {"Flush", "[]"}, {"RevealVault", "[]"},
  };
  for (const auto& [method, args] : light) {
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto future = answer->get_future();
    d.Call(method, args, [answer](Result<std::string> r) { answer->set_value(std::move(r)); });
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << method << " waited behind drawings";
    EXPECT_TRUE(future.get()) << method;
  }
  EXPECT_EQ(answered.load(), 0);

  vault_->Release();
  d.Wait();
  EXPECT_EQ(answered.load(), kBurst);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(vault_->Peak(), app::Dispatcher::kDrawingCalls);
}

}  // namespace
}  // namespace vellumix::testing
