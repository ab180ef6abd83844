/*
 * Hands out the indexes from one atomic counter to the calling thread and its helpers, so each is
 * taken once; the jthread destructors join the helpers before return.
 */
#include "base/concurrent.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vellumix {

void ForEachConcurrently(size_t n, size_t workers, const std::function<void(size_t)>& fn) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < n; i = next++) fn(i);
  };
  std::vector<std::jthread> helpers;
  const size_t extra = std::min(n, std::max<size_t>(workers, 1)) - (n > 0 ? 1 : 0);
  helpers.reserve(extra);
  for (size_t i = 0; i < extra; ++i) helpers.emplace_back(work);
  work();
}

}  // namespace vellumix
