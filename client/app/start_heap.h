#pragma once
// The heap of the start, faulted in with one call. Up to its login window's first paint the program
// writes about 3 MiB of fresh heap (the action and window registries, the windows, their backing
// stores and pictures), page by page: each first write of a page is a page fault, which on a
// virtual machine costs several times what the system takes to fault in the same page on request.

#include <cstddef>

namespace veltrane::app {

// Grows the heap by about `bytes`, has the system fault its pages in at once (MADV_POPULATE_WRITE)
// and frees it for the allocations that follow, which then write pages already there. A block of
// 1 MiB is freed first, so that the allocator serves smaller blocks (a window's backing store, a
// picture) from the heap, as it does anyway once it has freed its first large block. The bytes
// faulted in; 0 where the system does not fault pages in on request (nothing is then written).
std::size_t PrefaultStartHeap(std::size_t bytes);

}  // namespace veltrane::app
