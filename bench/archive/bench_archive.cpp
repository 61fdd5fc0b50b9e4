// Packing and unpacking a 200 MB project folder of mixed files with Varnock's engine and, in the
// same run, with Info-ZIP zip and unzip, 7-Zip's zip mode on every core (7zz a -tzip -mmt=N) and,
// for reference, tar with pigz on every core. Each tool runs BENCH_ARCHIVE_RUNS times (5 by
// default), taking turns; counters are the minimum and the median in seconds, and the ratios of
// Varnock's medians to the peers' (aims: pack <= 0.4x zip and <= 1.3x 7-Zip; unpack <= 0.35x
// unzip). BENCH_ARCHIVE_MB changes the folder's size.
#include "../common/run_times.h"
#include "veltrane/archive/engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

void writeFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string randomBytes(Rng& r, size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = r.next();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

std::string textLike(Rng& r, size_t n) {
    static const char* words[] = {"分部分项", "清单",    "综合单价", "工程量", "C30混凝土", "钢筋 HRB400", "m3",   "t",
                                  "0.000",    "1250.50", "人工费",   "材料费", "机械费",    "措施项目",    "规费", "税金"};
    std::string s;
    s.reserve(n + 64);
    while (s.size() < n) {
        s += words[r.next() % 16];
        s += (r.next() % 7 == 0) ? "\r\n" : "\t";
        if (r.next() % 5 == 0) s += std::to_string(r.next() % 100000);
    }
    s.resize(n);
    return s;
}

// A project folder of mixed files: bill texts, grid-like binaries, pictures and archives that do
// not compress, and many small files.
fs::path makeProject(std::uint64_t totalMb) {
    const fs::path root = fs::temp_directory_path() / "varnock-bench";
    fs::remove_all(root);
    const fs::path src = root / "src";
    Rng r;
    const std::uint64_t total = totalMb << 20;
    std::uint64_t made = 0;
    int i = 0;
    while (made < total) {
        const int kind = i % 10;
        std::string data;
        fs::path name;
        if (kind < 4) {
            data = textLike(r, 256 << 10);
            name = src / ("GC" + std::to_string(i % 7)) / std::to_string(i % 13) / ("bill" + std::to_string(i) + ".txt");
        } else if (kind < 6) {
            data = randomBytes(r, 384 << 10);
            for (size_t k = 0; k < data.size(); k += 3) data[k] = 0;  // partly compressible grid data
            name = src / ("GC" + std::to_string(i % 7)) / ("grid" + std::to_string(i) + ".dat");
        } else if (kind < 8) {
            data = randomBytes(r, 512 << 10);
            name = src / "pic" / ("photo" + std::to_string(i) + (kind == 6 ? ".jpg" : ".zip"));
        } else {
            for (int k = 0; k < 16; ++k) {
                std::string small = textLike(r, 4096 + r.next() % 8192);
                writeFile(src / "small" / std::to_string(i) / ("s" + std::to_string(k) + ".ini"), small);
                made += small.size();
            }
            ++i;
            continue;
        }
        writeFile(name, data);
        made += data.size();
        ++i;
    }
    return root;
}

// Each run starts with no dirty pages left by the one before, so that no tool pays for writing
// back what another wrote (the unpackings write the whole folder each).
// after the page cache has written out what the last run left
double seconds(const std::function<void()>& f) {
    ::sync();
    return veltrane::bench::seconds(f);
}

using veltrane::bench::Times;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

void BM_ArchiveVsPeers(benchmark::State& state) {
    const char* env = std::getenv("BENCH_ARCHIVE_MB");
    const char* runsEnv = std::getenv("BENCH_ARCHIVE_RUNS");
    const int runs = runsEnv ? std::atoi(runsEnv) : 5;
    const fs::path root = makeProject(env ? std::strtoull(env, nullptr, 10) : 200);
    const std::string q = "'" + root.string() + "'";
    const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    const std::string seven = have("7zz") ? "7zz" : have("7z") ? "7z" : "";
    const bool pigz = have("pigz");
    Times zip, pack, sevenPack, pigzPack, unzip, unpack, sevenUnpack, pigzUnpack;
    const auto sh = [&](const std::string& cmd, const char* what) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(what);
    };
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            for (const char* f : {"infozip.zip", "varnock.zip", "7z.zip", "pigz.tgz"}) fs::remove(root / f);
            for (const char* f : {"u1", "u2", "u3", "u4"}) fs::remove_all(root / f);
            zip.add(seconds([&] { sh("cd " + q + "/src && zip -qr ../infozip.zip .", "zip failed"); }));
            veltrane::archive::ArchiveEngine engine;
            pack.add(seconds([&] {
                if (engine.zipFolder(QString::fromStdString((root / "varnock.zip").string()),
                                     QString::fromStdString((root / "src").string())) != 0)
                    state.SkipWithError("varnock pack failed");
            }));
            if (!seven.empty())
                sevenPack.add(seconds([&] {
                    sh("cd " + q + "/src && " + seven + " a -tzip -mmt=" + cores + " -bso0 -bsp0 ../7z.zip . >/dev/null", "7-Zip failed");
                }));
            if (pigz)
                pigzPack.add(seconds([&] { sh("cd " + q + "/src && tar -cf - . | pigz -p " + cores + " > ../pigz.tgz", "pigz failed"); }));
            unzip.add(seconds([&] { sh("mkdir -p " + q + "/u1 && cd " + q + "/u1 && unzip -qq ../infozip.zip", "unzip failed"); }));
            unpack.add(seconds([&] {
                if (engine.extractAll(QString::fromStdString((root / "infozip.zip").string()),
                                      QString::fromStdString((root / "u2").string())) != 0)
                    state.SkipWithError("varnock unpack failed");
            }));
            if (!seven.empty())
                sevenUnpack.add(seconds([&] {
                    sh("mkdir -p " + q + "/u3 && cd " + q + "/u3 && " + seven + " x -bso0 -bsp0 ../infozip.zip >/dev/null",
                       "7-Zip unpack failed");
                }));
            if (pigz)
                pigzUnpack.add(
                    seconds([&] { sh("mkdir -p " + q + "/u4 && cd " + q + "/u4 && pigz -dc ../pigz.tgz | tar -xf -", "pigz -d failed"); }));
        }
    }
    zip.report(state, "zip");
    pack.report(state, "varnock_pack");
    sevenPack.report(state, "7z_zip");
    pigzPack.report(state, "pigz_tar");
    unzip.report(state, "unzip");
    unpack.report(state, "varnock_unpack");
    sevenUnpack.report(state, "7z_unzip");
    pigzUnpack.report(state, "pigz_untar");
    state.counters["pack_vs_zip"] = pack.median() / zip.median();
    if (!sevenPack.s.empty()) state.counters["pack_vs_7z"] = pack.median() / sevenPack.median();
    state.counters["unpack_vs_unzip"] = unpack.median() / unzip.median();
    const auto size = [&](const char* f) { return fs::exists(root / f) ? static_cast<double>(fs::file_size(root / f)) / 1e6 : 0.0; };
    state.counters["infozip_MB"] = size("infozip.zip");
    state.counters["varnock_MB"] = size("varnock.zip");
    state.counters["7z_MB"] = size("7z.zip");
    fs::remove_all(root);
}

BENCHMARK(BM_ArchiveVsPeers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
