/* floor_dates: the texts of dates and time stamps through the C library alone, written apart from
 * the project (no header and no library of it).
 *
 * How the floor is made:
 *   floor_dates ROWS ROUNDS
 *     for each of ROWS rows, a date ("%Y-%m-%d") and a stamp of the same day with a time of day
 *     ("%Y-%m-%d %H:%M:%S"), each broken down by gmtime_r (no time zone) and written by strftime
 *     into a string of its own (malloc), as a grid holds a text per cell; the strings are freed
 *     after each round (not timed).
 * It prints one JSON object: the rounds' minimum and median in milliseconds and the cells.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "floor_clock.h"

static char* text(time_t when, const char* format) {
    struct tm tm;
    char buf[32];
    gmtime_r(&when, &tm);
    const size_t n = strftime(buf, sizeof buf, format, &tm);
    char* out = malloc(n + 1);
    memcpy(out, buf, n + 1);
    return out;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_dates ROWS ROUNDS\n");
        return 2;
    }
    const long rows = atol(argv[1]);
    const int rounds = atoi(argv[2]);
    if (rows < 1 || rounds < 1) return 2;
    char** cells = malloc(sizeof(char*) * 2 * (size_t)rows);
    double* ms = malloc(sizeof(double) * (size_t)rounds);
    const time_t first = 1704067200; /* 2024-01-01 00:00:00 UTC */
    long chars = 0;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = now_ms();
        for (long i = 0; i < rows; ++i) {
            const time_t day = first + (i % 366) * 86400;
            cells[2 * i] = text(day, "%Y-%m-%d");
            cells[2 * i + 1] = text(day + 8 * 3600 + (i % 60) * 60 + i % 59, "%Y-%m-%d %H:%M:%S");
        }
        ms[r] = now_ms() - t0;
        for (long i = 0; i < 2 * rows; ++i) {
            chars += (long)strlen(cells[i]);
            free(cells[i]);
        }
    }
    qsort(ms, (size_t)rounds, sizeof(double), by_value);
    printf("{\"min_ms\": %.3f, \"median_ms\": %.3f, \"cells\": %ld, \"chars\": %ld}\n", ms[0], ms[rounds / 2], 2 * rows, chars);
    free(cells);
    free(ms);
    return 0;
}
