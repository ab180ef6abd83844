// Handing work to the GTK main loop (the UI thread).
#pragma once

#include <functional>
#include <future>

namespace vellumix::gtkshell {

// True on the thread that runs the default main context.
bool OnUiThread();

// Queues fn on the UI thread; calls queued from one thread run in order.
void RunOnUi(std::function<void()> fn);

// Runs fn on the UI thread and waits for its result; runs it at once when
// called on the UI thread (waiting there would never end).
template <typename T>
T RunOnUiAndWait(std::function<T()> fn) {
  if (OnUiThread()) return fn();
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
  auto result = task->get_future();
  RunOnUi([task] { (*task)(); });
  return result.get();
}

}  // namespace vellumix::gtkshell
