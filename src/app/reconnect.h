// Tries the server of a remote vault working from this computer's copy
// again until it answers: at once when asked (the window gained the focus),
// else after pauses that grow from the first to the longest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "vault/webdav_offline.h"

namespace vellumix::app {

struct ReconnectTiming {
  std::chrono::milliseconds first{30000};
  std::chrono::milliseconds longest{300000};
  std::chrono::milliseconds request{15000};   // one try, the drafts' upload included
  std::chrono::milliseconds least_gap{5000};  // between tries asked for
};

class Reconnector {
 public:
  using Timing = ReconnectTiming;

  // online runs on the reconnector's thread once the vault is online. The
  // vault is not kept alive by the reconnector: once it is gone, the tries end.
  Reconnector(std::weak_ptr<vault::OfflineVault> v, std::function<void()> online, Timing t = {});
  ~Reconnector();
  Reconnector(const Reconnector&) = delete;
  Reconnector& operator=(const Reconnector&) = delete;

  // Tries now, unless a try began less than the least gap ago.
  void Poke();

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  // One try; true when the tries are over (online, or the vault gone).
  bool attempt();

  const std::weak_ptr<vault::OfflineVault> vault_;
  const std::function<void()> online_;
  const Timing timing_;

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;          // guarded by mu_
  bool poked_ = false;             // guarded by mu_
  Clock::time_point last_try_{};   // guarded by mu_
  std::thread worker_;
};

}  // namespace vellumix::app
