#pragma once
// Wall times of repeated runs inside one benchmark iteration, reported as the minimum and the
// median of the runs (name_min_s, name_med_s).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace veltrane::bench {

struct Times {
    std::vector<double> s;
    void add(double v) { s.push_back(v); }
    double min() const { return *std::min_element(s.begin(), s.end()); }
    double median() const {
        std::vector<double> v = s;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // The counters name_min_s and name_med_s; nothing when no run was timed.
    void report(benchmark::State& state, const std::string& name) const {
        if (s.empty()) return;
        state.counters[name + "_min_s"] = min();
        state.counters[name + "_med_s"] = median();
    }
};

inline double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace veltrane::bench
