#include "app/tasks.h"

#include <thread>

namespace vellumix::app {

void Tasks::Go(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::thread([this, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // what the task holds goes before it counts as ended
    std::lock_guard lock(mu_);
    // Notify under the lock: a waiter may destroy this object as soon as it
    // sees zero.
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

void Tasks::Wait() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace vellumix::app
