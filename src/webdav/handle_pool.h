// libcurl handles kept between requests. Each handle holds its own open
// connections, so taking the most recently used one first lets a burst of
// requests from one thread go over one connection, and lets threads work
// at once on handles of their own.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

typedef void CURL;

namespace vellumix::webdav {

class HandlePool {
 public:
  using Clock = std::chrono::steady_clock;
  // Connections idle for longer than this are closed, not reused.
  static constexpr std::chrono::seconds kIdleLimit{30};

  HandlePool() = default;
  ~HandlePool();
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // A handle for one request; nullptr only when libcurl cannot make one.
  CURL* Acquire();
  void Release(CURL* handle);

 private:
  struct Idle {
    CURL* handle;
    Clock::time_point since;
  };
  std::mutex mu_;  // guards idle_ only; never held while a handle works
  std::vector<Idle> idle_;
};

}  // namespace vellumix::webdav
