// Work started on threads of its own, with a way to wait until all of it has
// ended (so no task outlives the objects it uses). Work given to Queue runs
// at most a set number at a time; the rest waits its turn without a thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vellumix::app {

class Tasks {
 public:
  // queue_limit: how many tasks given to Queue run at once (at least 1).
  explicit Tasks(int queue_limit = 1) : queue_limit_(queue_limit < 1 ? 1 : queue_limit) {}
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;
  ~Tasks() { Wait(); }

  // Runs fn on a new thread and returns at once.
  void Go(std::function<void()> fn);
  // Runs fn on a thread of its own once fewer than queue_limit queued tasks
  // are running, in the order they were queued; returns at once. fn must not
  // wait for another queued task, which may be waiting behind it.
  void Queue(std::function<void()> fn);
  // Returns when every task started or queued so far has ended.
  void Wait();

 private:
  // Runs fn, then the queued tasks waiting for their turn while there are any.
  void RunQueued(std::function<void()> fn);
  // Counts one task as ended; call with mu_ held.
  void Ended();

  const int queue_limit_;
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;                              // guarded by mu_; waiting ones too
  int queue_running_ = 0;                        // guarded by mu_
  std::deque<std::function<void()>> waiting_;  // guarded by mu_
};

}  // namespace vellumix::app
