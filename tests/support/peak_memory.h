// How much memory a piece of code takes at its peak, measured in a child
// process so that earlier allocations of the test program do not hide it.
#pragma once

#include <cstddef>
#include <functional>

namespace vellumix::testing {

// Forks; the child resets its peak resident size to what it holds now
// (/proc/self/clear_refs), runs fn and reports how far the peak rose above
// that, in bytes. Data fn uses should be made before the call, so it is
// shared with the parent and not counted. SIZE_MAX when it cannot tell.
size_t PeakGrowth(const std::function<void()>& fn);

}  // namespace vellumix::testing
