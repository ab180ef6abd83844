// Work started on threads of its own, with a way to wait until all of it has
// ended (so no task outlives the objects it uses).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vellumix::app {

class Tasks {
 public:
  Tasks() = default;
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;
  ~Tasks() { Wait(); }

  // Runs fn on a new thread and returns at once.
  void Go(std::function<void()> fn);
  // Returns when every task started so far has ended.
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;  // guarded by mu_
};

}  // namespace vellumix::app
