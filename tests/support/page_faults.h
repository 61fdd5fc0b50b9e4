#pragma once
// The page faults the calling thread has taken so far (minor faults: pages the system made or
// zeroed on first touch), for tests that hold a piece of work to the faults it costs.

#include <sys/resource.h>

inline long pageFaultsOfThisThread() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}
