#include "start_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it
#endif

namespace veltrane::app {

std::size_t PrefaultStartHeap(std::size_t bytes) {
    constexpr std::size_t kPage = 4096;
    // below the allocator's threshold for blocks mapped for themselves (128 KiB at first): from the heap
    constexpr std::size_t kBlock = std::size_t(120) << 10;
    std::free(std::malloc(std::size_t(1) << 20));  // mapped, and freed: blocks below 1 MiB come from the heap
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    for (std::size_t got = 0; got < bytes; got += kBlock)
        if (void* p = std::malloc(kBlock)) blocks.push_back(p);
    if (blocks.size() < 2) {
        for (void* p : blocks) std::free(p);
        return 0;
    }
    // The blocks follow each other at the heap's end.
    std::uintptr_t first = UINTPTR_MAX, end = 0;
    for (void* p : blocks) {
        first = std::min(first, reinterpret_cast<std::uintptr_t>(p));
        end = std::max(end, reinterpret_cast<std::uintptr_t>(p) + kBlock);
    }
    const std::uintptr_t from = (first + kPage - 1) & ~(kPage - 1), to = end & ~(kPage - 1);
    const bool populated = to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
    // All but the last go back as one free block; the last is shrunk to a few bytes and kept, so
    // that the free block does not border the heap's end, where the allocator would give it back
    // to the system.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
    [[maybe_unused]] void* kept = std::realloc(blocks.back(), 16);
    return populated ? to - from : 0;
}

}  // namespace veltrane::app
