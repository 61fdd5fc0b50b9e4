#pragma once
// Replaces malloc, calloc and realloc (forwarding to glibc) so that a program can watch the size of
// every request: each one is handed to noteAllocation, which the including program defines.
// Include this header in exactly one source file of a program, and not under a sanitizer (which
// owns the allocator).

#include <cstddef>

void noteAllocation(std::size_t size);

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n) {
    noteAllocation(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) {
    noteAllocation(n);
    return __libc_realloc(p, n);
}
}
