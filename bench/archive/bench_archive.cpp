// Packing and unpacking a 200 MB project folder of mixed files with Varnock's engine and, in the
// same run, with Info-ZIP zip and unzip. Counters: seconds of each and the ratios
// varnock / info-zip (aim: at most 1.1). BENCH_ARCHIVE_MB changes the folder's size.
#include "veltrane/archive/engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
    static const char* words[] = {"分部分项", "清单", "综合单价", "工程量", "C30混凝土", "钢筋 HRB400", "m3", "t",
                                  "0.000", "1250.50", "人工费", "材料费", "机械费", "措施项目", "规费", "税金"};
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
double seconds(const std::function<void()>& f) {
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ArchiveVsInfoZip(benchmark::State& state) {
    const char* env = std::getenv("BENCH_ARCHIVE_MB");
    const fs::path root = makeProject(env ? std::strtoull(env, nullptr, 10) : 200);
    const std::string q = "'" + root.string() + "'";
    double zipS = 1e9, packS = 1e9, unzipS = 1e9, unpackS = 1e9;
    for (auto _ : state) {
        fs::remove(root / "infozip.zip");
        fs::remove_all(root / "u1");
        fs::remove_all(root / "u2");
        zipS = std::min(zipS, seconds([&] {
            if (std::system(("cd " + q + "/src && zip -qr ../infozip.zip .").c_str()) != 0) state.SkipWithError("zip failed");
        }));
        veltrane::archive::ArchiveEngine engine;
        packS = std::min(packS, seconds([&] {
            if (engine.zipFolder(QString::fromStdString((root / "varnock.zip").string()),
                                 QString::fromStdString((root / "src").string())) != 0)
                state.SkipWithError("varnock pack failed");
        }));
        unzipS = std::min(unzipS, seconds([&] {
            if (std::system(("mkdir -p " + q + "/u1 && cd " + q + "/u1 && unzip -qq ../infozip.zip").c_str()) != 0)
                state.SkipWithError("unzip failed");
        }));
        unpackS = std::min(unpackS, seconds([&] {
            if (engine.extractAll(QString::fromStdString((root / "infozip.zip").string()),
                                  QString::fromStdString((root / "u2").string())) != 0)
                state.SkipWithError("varnock unpack failed");
        }));
    }
    state.counters["zip_s"] = zipS;
    state.counters["varnock_pack_s"] = packS;
    state.counters["pack_ratio"] = packS / zipS;
    state.counters["unzip_s"] = unzipS;
    state.counters["varnock_unpack_s"] = unpackS;
    state.counters["unpack_ratio"] = unpackS / unzipS;
    fs::remove_all(root);
}

BENCHMARK(BM_ArchiveVsInfoZip)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
