// The start's heap faulted in at once: what the program allocates and writes after it, up to the
// size faulted in, costs no page fault.
#include "../start_heap.h"

#include "page_faults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

TEST(StartHeap, WhatTheStartWritesAfterItFaultsNoPage) {
    const std::size_t faulted = veltrane::app::PrefaultStartHeap(std::size_t(7) << 19);
    if (faulted == 0) GTEST_SKIP() << "this system does not fault pages in on request";
    EXPECT_GE(faulted, std::size_t(3) << 20);
    // As the start allocates: many small blocks (the registries, the widgets), a few of some
    // hundred KiB (backing stores, pictures): 2.5 MiB together, each written through.
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(4000);
    const long before = pageFaultsOfThisThread();
    for (int i = 0; i < 3000; ++i) blocks.emplace_back(new char[96 + (i % 7) * 64]);
    for (std::size_t size : {385024, 425984, 675840}) blocks.emplace_back(new char[size]);
    for (int i = 0; i < 3000; ++i) std::memset(blocks[static_cast<std::size_t>(i)].get(), 1, 96 + (i % 7) * 64);
    std::memset(blocks[3000].get(), 2, 385024);
    std::memset(blocks[3001].get(), 3, 425984);
    std::memset(blocks[3002].get(), 4, 675840);
    EXPECT_EQ(pageFaultsOfThisThread() - before, 0);
}
