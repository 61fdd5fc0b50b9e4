/* The floors' clock and the sort of their rounds' times (C and C++ alike). */
#ifndef FLOOR_CLOCK_H
#define FLOOR_CLOCK_H

#include <time.h>

static inline double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* qsort's comparison of two doubles, smallest first */
static inline int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

#endif
