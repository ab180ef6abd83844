// How the process's allocator treats large buffers.
#pragma once

namespace vellumix {

// A drawing is often tens of megabytes, and reading, saving, compressing and
// answering it each take a buffer of that size. By default the allocator
// maps such a buffer afresh and unmaps it when freed, so every use faults
// every page in again (on a virtual machine that costs more than the copy
// itself). Kept after use instead, the next buffer of that size reuses
// pages already there. Called first thing in main.
void KeepLargeBuffers();

}  // namespace vellumix
