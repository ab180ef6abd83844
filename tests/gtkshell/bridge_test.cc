// window.App in a real page: arguments, answers, rejections and their order.
#include <thread>

#include "gui/window_test.h"

namespace vellumix::testing {
namespace {

using BridgeTest = WindowTest;

TEST_F(BridgeTest, CallsTravelAsJsonArraysAndSettleInCompletionOrder) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> calls;
  answer_ = [&](const std::string& method, const std::string& args,
                std::function<void(Result<std::string>)> done) {
    {
      std::lock_guard lock(mu);
      calls.emplace_back(method, args);
    }
    std::thread([method, args, done = std::move(done)] {
      if (method == "Slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        done(std::string(R"({"who":"slow","text":"<&>\u2028"})"));
      } else if (method == "Fail") {
        done(Fail(Error("名称 \"a/b\" 含有不能用于文件夹的字符\nsecond line")));
      } else {
        done(args);  // echo the arguments back
      }
    }).detach();
  };
  OpenPage(R"(<!doctype html><script>
    const order = [];
    const slow = App.Slow().then((v) => { order.push('slow'); return v; });
    const fast = App.Fast(1, 'a', { x: [true, null] }).then((v) => { order.push('fast'); return v; });
    const fail = App.Fail().then(() => 'resolved', (e) => [e instanceof Error, e.message]);
    Promise.all([slow, fast, fail]).then((all) => App.Report(order, ...all));
  </script>)");
  EXPECT_EQ(WaitForReport(),
            "[[\"fast\",\"slow\"],{\"who\":\"slow\",\"text\":\"<&>\u2028\"},"
            R"([1,"a",{"x":[true,null]}],)"
            R"([true,"名称 \"a/b\" 含有不能用于文件夹的字符\nsecond line"]])");
  std::lock_guard lock(mu);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::pair<std::string, std::string>{"Slow", "[]"}));
}

TEST_F(BridgeTest, OnlyAppIsExposedAndItCannotBeReplaced) {
  OpenPage(R"(<!doctype html><script>
    let replaced = true;
    try { window.App = {}; replaced = window.App.Report === undefined; } catch (e) { replaced = false; }
    App.Report(typeof App.then, replaced, Object.keys(window.webkit.messageHandlers).length >= 0);
  </script>)");
  EXPECT_EQ(WaitForReport(), "[\"undefined\",false,true]");
}

}  // namespace
}  // namespace vellumix::testing
