// For tests of code that must never wait on a FIFO: opens the FIFOs for
// writing and closes them again every period until stopped, so a reader
// that does wait in open() or read() goes on (reading nothing) instead of
// holding the test for ever. The test then sees how long the call took.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumix::testing {

class FifoWatchdog {
 public:
  FifoWatchdog(std::vector<std::string> fifos, std::chrono::milliseconds period)
      : thread_([this, fifos = std::move(fifos), period] {
          std::unique_lock lock(mu_);
          while (!cv_.wait_for(lock, period, [&] { return stop_; })) {
            for (const auto& f : fifos) {
              int fd = ::open(f.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
            }
          }
        }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vellumix::testing
