#include "base/memory.h"

#include <malloc.h>

namespace vellumix {
namespace {

// The largest threshold the allocator accepts on 64-bit systems.
constexpr int kMapThreshold = 32 << 20;
// Freed memory at the top of the heap is given back only beyond this.
constexpr int kTrimThreshold = 256 << 20;

}  // namespace

void KeepLargeBuffers() {
  // One arena: each call runs on a thread of its own, and a buffer kept in
  // another thread's arena would never be reused. An allocator that refuses
  // (a sanitizer's) keeps its own policy, which is only slower.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace vellumix
