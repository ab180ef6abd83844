// Waiting for what a program or a vault does in the background.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vellumix::testing {

// Asks done every step until it holds or the timeout has passed; whether it
// held.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace vellumix::testing
