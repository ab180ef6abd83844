#include "app/tasks.h"

#include <thread>

namespace vellumix::app {

void Tasks::Ended() {
  // Notified under the lock: a waiter may destroy this object as soon as it
  // sees zero.
  if (--running_ == 0) idle_.notify_all();
}

void Tasks::Go(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::thread([this, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // what the task holds goes before it counts as ended
    std::lock_guard lock(mu_);
    Ended();
  }).detach();
}

void Tasks::Queue(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    ++running_;
    if (queue_running_ == queue_limit_) {
      waiting_.push_back(std::move(fn));
      return;
    }
    ++queue_running_;
  }
  std::thread([this, fn = std::move(fn)]() mutable { RunQueued(std::move(fn)); }).detach();
}

void Tasks::RunQueued(std::function<void()> fn) {
  for (;;) {
    fn();
    fn = nullptr;  // what the task holds goes before the next one starts
    std::lock_guard lock(mu_);
    if (waiting_.empty()) {
      --queue_running_;
      Ended();
      return;
    }
    // The next one takes this thread and the slot; it still counts as
    // running, so the count cannot reach zero here.
    fn = std::move(waiting_.front());
    waiting_.pop_front();
    --running_;
  }
}

void Tasks::Wait() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace vellumix::app
