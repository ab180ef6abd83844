// Running independent pieces of work at once on a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vellumix {

// Calls fn(0) … fn(n - 1), at most workers of them at the same time (the
// calling thread is one of them), and returns when every call has returned.
// fn must not throw.
void ForEachConcurrently(size_t n, size_t workers, const std::function<void(size_t)>& fn);

}  // namespace vellumix
