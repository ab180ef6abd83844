// The change notices the driven program gave the page, as its headless
// window recorded the calls of the page's hook.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "driver/bridge_process.h"

namespace vellumix::testing {

inline constexpr std::string_view kHookStart = "return window.__vellumixChanges?.(";
inline constexpr std::string_view kHookEnd = ") ?? true;";

// The notices the page was given since the last look.
inline std::vector<Json> TakeNotices(BridgeProcess& bridge) {
  std::vector<Json> notices;
  const Json calls = bridge.Call("Bridge.PageCalls")["result"];
  for (const auto& call : calls) {
    const std::string text = call;
    std::string_view s = text;
    if (!s.starts_with(kHookStart) || !s.ends_with(kHookEnd)) continue;
    s.remove_prefix(kHookStart.size());
    s.remove_suffix(kHookEnd.size());
    notices.push_back(Json::parse(s));
  }
  return notices;
}

// Waits for notices until one is told or the time is up.
inline std::vector<Json> WaitForNotices(BridgeProcess& bridge, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    auto notices = TakeNotices(bridge);
    if (!notices.empty() || std::chrono::steady_clock::now() >= until) return notices;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vellumix::testing
