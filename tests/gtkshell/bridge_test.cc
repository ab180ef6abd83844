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
    App.Report(typeof App.then, replaced, typeof window.webkit?.messageHandlers?.vellumixApp);
  </script>)");
  EXPECT_EQ(WaitForReport(), "[\"undefined\",false,\"undefined\"]");
}

// A frame inside the page, whether another page of the app or a blank frame
// the page writes into (srcdoc frames are refused by the navigation guard),
// gets neither window.App nor the handler, and what it posts never arrives;
// the top page still calls.
TEST_F(BridgeTest, FramesInsideThePageCannotCall) {
  std::mutex mu;
  std::vector<std::string> methods;
  answer_ = [&](const std::string& method, const std::string&, std::function<void(Result<std::string>)> done) {
    {
      std::lock_guard lock(mu);
      methods.push_back(method);
    }
    done(std::string("null"));
  };
  // Tries every way in it can see, then tells the top page what it found.
  const std::string attempt = R"JS(
    const handler = window.webkit?.messageHandlers?.vellumixApp;
    const tell = (what) => parent.postMessage([location.protocol, typeof window.App, what], '*');
    document.dispatchEvent(new CustomEvent('vellumix-call', { detail: '1\n"Steal"\n[]' }));
    if (!handler) tell('no handler');
    else handler.postMessage(['Steal', '[]']).then(() => tell('answered'), () => tell('refused'));
  )JS";
  OpenPage(R"(<!doctype html><body><script type="text/plain" id="attempt">)" + attempt + R"(</script><script>
    const seen = [];
    window.addEventListener('message', (e) => {
      seen.push(e.data);
      if (seen.length < 2) return;
      seen.sort((x, y) => JSON.stringify(x) < JSON.stringify(y) ? -1 : 1);
      App.Report(...seen);
    });
    const attempt = document.getElementById('attempt').textContent;
    const page = document.createElement('iframe');
    page.src = 'frame.html';
    const blank = document.createElement('iframe');
    document.body.append(page, blank);
    const script = blank.contentDocument.createElement('script');
    script.textContent = attempt;
    blank.contentDocument.body.appendChild(script);
  </script>)",
           {{"frame.html", "<!doctype html><script>" + attempt + "</script>"}});
  EXPECT_EQ(WaitForReport(),
            R"([["about:","undefined","no handler"],["vellumix:","undefined","no handler"]])");
  PumpFor(std::chrono::milliseconds(300));
  std::lock_guard lock(mu);
  EXPECT_EQ(methods, std::vector<std::string>{}) << "a frame reached the native side";
}

}  // namespace
}  // namespace vellumix::testing
