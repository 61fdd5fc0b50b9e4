// The client's start to its login window painted, against a bare Qt dialog painted (floor_dialog,
// a program of its own that shares no code with the project), each started as a new process
// (BENCH_STARTUP_RUNS times, 5 by default, the two in turns): counters are the minimum and the
// median in milliseconds, and the shared libraries each loads before `main`. Both are timed under the same
// display: bench/run_table.sh runs this under Xvfb with QT_QPA_PLATFORM=xcb.
//   BENCH_STARTUP_CLIENT  the client to start (default: VeltraneClientZ of this build)
//   QT_QPA_PLATFORM       offscreen unless set
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Starts the program (in its own folder) and waits until it ends; milliseconds, or -1 on failure.
double startOnce(const std::string& program, const std::string& probe) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!probe.empty()) ::setenv("VELTRANE_STARTUP_PROBE", probe.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", envOr("QT_QPA_PLATFORM", "offscreen").c_str(), 1);
        const std::string dir = program.substr(0, program.rfind('/'));
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Shared libraries the dynamic loader maps before `main`.
int librariesBeforeMain(const std::string& program) {
    const std::string cmd = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    int n = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, p))
        if (std::string(line).find("=>") != std::string::npos) ++n;
    ::pclose(p);
    return n;
}

struct Program {
    std::string path, probe;
};

Program client() { return {envOr("BENCH_STARTUP_CLIENT", VELTRANE_BIN_DIR "/VeltraneClientZ"), "FrmLogin"}; }
Program bareDialog() { return {VELTRANE_BIN_DIR "/floor_dialog", {}}; }

// The starts of both programs, taken in turns (client, dialog, client, ...) so that both meet the
// same moments of the machine: the times of each, or empty when one did not reach its window.
const std::vector<std::vector<double>>& startsInTurn() {
    static const std::vector<std::vector<double>> times = [] {
        const int runs = std::atoi(envOr("BENCH_STARTUP_RUNS", "5").c_str());
        const Program programs[] = {client(), bareDialog()};
        std::vector<std::vector<double>> out(2);
        for (const Program& p : programs) startOnce(p.path, p.probe);  // warm the page cache
        for (int i = 0; i < runs; ++i)
            for (std::size_t k = 0; k < 2; ++k) {
                const double ms = startOnce(programs[k].path, programs[k].probe);
                if (ms < 0) return std::vector<std::vector<double>>(2);
                out[k].push_back(ms);
            }
        return out;
    }();
    return times;
}

void run(benchmark::State& state, std::size_t which) {
    const std::string program = which == 0 ? client().path : bareDialog().path;
    std::vector<double> times;
    for (auto _ : state) times = startsInTurn()[which];
    if (times.empty()) {
        state.SkipWithError(("did not reach its window: " + program).c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["min_ms"] = times.front();
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["libraries"] = librariesBeforeMain(program);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    state.SetLabel(std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"));
}

void BM_ClientToLoginWindow(benchmark::State& state) { run(state, 0); }
void BM_BareQtDialog(benchmark::State& state) { run(state, 1); }

BENCHMARK(BM_ClientToLoginWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQtDialog)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
