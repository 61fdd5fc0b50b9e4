// Packing deflates the members side by side and unpacking inflates them side by side: the
// archives stay standard zip that Info-ZIP and 7-Zip read, the members keep their order, and a
// hostile member among many honest ones is refused alone.
#include "archive_test_util.h"

#include "veltrane/archive/engine.h"
#include "zipwriter.h"

#include "busy_pool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

using namespace archive_test;
using namespace veltrane::archive;

namespace {

// Text-like bytes that deflate well but not trivially; `seed` makes each file different.
std::string textData(std::uint64_t seed, size_t n) {
    static const char* words[] = {"清单", "综合单价", "C30", "m3", "1250.50", "人工费", "\r\n", "\t", "材料"};
    std::string s;
    s.reserve(n + 16);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    while (s.size() < n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        s += words[x % 9];
        if (x % 3 == 0) s += std::to_string(x % 100000);
    }
    s.resize(n);
    return s;
}

std::string randomData(std::uint64_t seed, size_t n) {
    std::string s(n, '\0');
    std::uint64_t x = seed * 0x2545F4914F6CDD1Dull + 7;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string sevenZip() {
    for (const char* tool : {"7zz", "7z"})
        if (run(std::string("command -v ") + tool + " >/dev/null") == 0) return tool;
    return {};
}

// Members of the archive in their stored order.
std::vector<std::string> memberPaths(const fs::path& archive) {
    std::vector<std::string> out;
    const auto members = listMembers(QString::fromStdString(archive.string()));
    if (members)
        for (const auto& m : *members) out.push_back(m.path.toStdString());
    return out;
}

}  // namespace

TEST(ParallelPack, ManyMembersKeepTheirOrderAndInfoZipAnd7ZipReadThem) {
    ScratchDir d;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = (i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/c/" : "") + std::string("f") + std::to_string(100 + i) + ".txt";
        writeFile(d / "src" / name, textData(static_cast<std::uint64_t>(i), 64000 + 13000 * static_cast<size_t>(i)));
        names.push_back(name);
    }
    writeFile(d / "src/noise.bin", randomData(1, 300000));  // does not shrink: stored
    writeFile(d / "src/inner.zip", textData(99, 200000));   // stored by its extension
    writeFile(d / "src/empty.txt", "");
    names.insert(names.end(), {"noise.bin", "inner.zip", "empty.txt"});

    ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(d.q("out.zip"), d.q("src")), 0);
    EXPECT_EQ(run("unzip -tqq " + quote(d / "out.zip")), 0);
    const std::string seven = sevenZip();
    if (!seven.empty()) {
        EXPECT_EQ(run(seven + " t -bso0 -bsp0 " + quote(d / "out.zip")), 0);
    } else {
        ADD_FAILURE() << "7-Zip (7zz) is not installed (scripts/deps.sh installs it)";
    }

    // The packing order is the order of the member names, whichever worker finished first.
    std::vector<QString> sorted;
    for (const std::string& n : names) sorted.push_back(QString::fromStdString(n));
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (const QString& n : sorted) expected.push_back(n.toStdString());
    EXPECT_EQ(memberPaths(d / "out.zip"), expected);

    const auto members = listMembers(d.q("out.zip"));
    ASSERT_TRUE(members);
    std::map<std::string, int> method;
    for (const auto& m : *members) method[m.path.toStdString()] = m.method;
    EXPECT_EQ(method["noise.bin"], 0);
    EXPECT_EQ(method["inner.zip"], 0);
    EXPECT_EQ(method["empty.txt"], 0);
    EXPECT_EQ(method["a/f100.txt"], 8);

    fs::create_directories(d / "byunzip");
    ASSERT_EQ(run("cd " + quote(d / "byunzip") + " && unzip -qq ../out.zip"), 0);
    EXPECT_EQ(tree(d / "byunzip"), tree(d / "src"));
    ASSERT_EQ(e.extractAll(d.q("out.zip"), d.q("byengine")), 0);
    EXPECT_EQ(tree(d / "byengine"), tree(d / "src"));
    EXPECT_EQ(e.written().size(), names.size());
}

TEST(ParallelPack, MembersAboveTheWholeLimitAreStreamedInTheirPlace) {
    ScratchDir d;
    writeFile(d / "big.txt", textData(1, 1 << 20));
    writeFile(d / "mid.bin", randomData(2, 300000));
    writeFile(d / "small.txt", "small");
    std::vector<WriteMember> members;
    for (const char* n : {"big.txt", "mid.bin", "small.txt"}) {
        WriteMember m;
        m.file = (d / n).string();
        m.name = n;
        m.size = fs::file_size(d / n);
        m.mtime = 1700000000;
        members.push_back(m);
    }
    WriteOptions options;
    options.wholeMemberLimit = 64 << 10;  // big.txt and mid.bin are streamed
    options.threads = 2;
    std::vector<std::size_t> begun;
    options.memberBegin = [&](std::size_t i) { begun.push_back(i); };
    ASSERT_EQ(writeZipArchive((d / "s.zip").string(), members, options), std::nullopt);
    EXPECT_EQ(begun, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(run("unzip -tqq " + quote(d / "s.zip")), 0);
    EXPECT_EQ(memberPaths(d / "s.zip"), (std::vector<std::string>{"big.txt", "mid.bin", "small.txt"}));
    const auto listed = listMembers(d.q("s.zip"));
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[0].method, 8);
    EXPECT_EQ((*listed)[1].method, 8);  // a streamed member is deflated even when it does not shrink
    EXPECT_EQ((*listed)[2].method, 0);  // five bytes do not shrink: stored
    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("s.zip"), d.q("out")), 0);
    EXPECT_EQ(readFile(d / "out/big.txt"), textData(1, 1 << 20));
    EXPECT_EQ(readFile(d / "out/mid.bin"), randomData(2, 300000));
    EXPECT_EQ(readFile(d / "out/small.txt"), "small");
}

TEST(ParallelPack, AFileThatVanishesFailsThePackingAndLeavesNoArchive) {
    ScratchDir d;
    std::vector<WriteMember> members;
    for (int i = 0; i < 6; ++i) {
        const std::string n = "f" + std::to_string(i) + ".txt";
        if (i != 4) writeFile(d / n, textData(static_cast<std::uint64_t>(i), 400000));
        WriteMember m;
        m.file = (d / n).string();
        m.name = n;
        m.size = 400000;
        members.push_back(m);
    }
    const auto error = writeZipArchive((d / "x.zip").string(), members, WriteOptions{});
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QString::fromStdString((d / "f4.txt").string()))) << error->toStdString();
    std::vector<std::string> left;
    for (auto& p : fs::directory_iterator(d.path())) left.push_back(p.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f5.txt"}));
}

TEST(ParallelUnpack, HostileMembersAmongManyAreRefusedAloneAndLeaveNoWorkFiles) {
    ScratchDir d;
    std::vector<RawEntry> entries;
    std::vector<std::string> honest;
    // a deflated member of seed's text; the hostile ones lie about their checksum or their size
    const auto member = [](std::string name, std::uint64_t seed, std::size_t bytes) {
        RawEntry e;
        e.name = std::move(name);
        e.data = textData(seed, bytes);
        e.deflate = true;
        return e;
    };
    for (int i = 0; i < 24; ++i) {
        entries.push_back(member("ok" + std::to_string(10 + i) + ".txt", static_cast<std::uint64_t>(i), 200000));
        honest.push_back(entries.back().name);
        if (i == 5) {
            entries.push_back(member("crc.txt", 500, 300000));
            entries.back().wrongCrc = true;
        }
        if (i == 11) {
            entries.push_back(member("more.txt", 501, 300000));
            entries.back().statedSize = 1000;  // produces more than it states
        }
        if (i == 17) {
            entries.push_back(member("less.txt", 502, 3000));
            entries.back().statedSize = 250000;  // produces less than it states
        }
    }
    writeRawZip(d / "in.zip", entries);
    ArchiveEngine e;
    EXPECT_EQ(e.extractAll(d.q("in.zip"), d.q("dst")), 1);
    std::vector<std::pair<std::string, Refusal>> refused;
    for (const auto& r : e.refused()) refused.emplace_back(r.name.toStdString(), r.reason);
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, Refusal>>{
                           {"crc.txt", Refusal::SizeMismatch}, {"more.txt", Refusal::SizeMismatch}, {"less.txt", Refusal::SizeMismatch}}));
    std::vector<std::string> inside;
    for (auto& p : fs::directory_iterator(d / "dst")) inside.push_back(p.path().filename().string());
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, honest);
    for (int i = 0; i < 24; i += 7)
        EXPECT_EQ(readFile(d / "dst" / honest[static_cast<size_t>(i)]), textData(static_cast<std::uint64_t>(i), 200000));
}

TEST(ParallelUnpack, LargeDeflatedMembersAreInflatedAsAStreamAndChecked) {
    ScratchDir d;
    const std::string big = textData(3, (20u << 20) + 12345);  // above the in-memory limit
    RawEntry good;
    good.name = "big.txt";
    good.data = big;
    good.deflate = true;
    RawEntry bad = good;
    bad.name = "bad.txt";
    bad.wrongCrc = true;
    writeRawZip(d / "in.zip", {good, bad});
    ArchiveEngine e;
    EXPECT_EQ(e.extractAll(d.q("in.zip"), d.q("dst")), 1);
    ASSERT_EQ(e.refused().size(), 1u);
    EXPECT_EQ(e.refused()[0].name, QStringLiteral("bad.txt"));
    EXPECT_EQ(e.refused()[0].reason, Refusal::SizeMismatch);
    EXPECT_EQ(readFile(d / "dst/big.txt"), big);
    EXPECT_FALSE(fs::exists(d / "dst/bad.txt"));
    EXPECT_FALSE(fs::exists(d / "dst/bad.txt.varnock-part"));
}

// The workers are jobs of the process's pool: with every thread of it busy elsewhere, packing and
// unpacking do all the work on the calling thread and the archive is the same.
// Page faults of the process so far (each costs the system a page to clear).
static long minorFaults() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

// A member inflated in one piece goes into buffers kept for the process, whichever pool thread
// takes it: opening the same project again does not fault a large member's 3,000 pages in anew each
// time it meets a thread that has not yet inflated one so large.
TEST(ParallelUnpack, ALargeMemberReusesTheKeptBuffersWhicheverThreadInflatesIt) {
    ScratchDir d;
    constexpr std::size_t kLarge = std::size_t(12) << 20;
    const std::string large = textData(7, kLarge);
    writeFile(d / "src/3003", large);
    for (int i = 0; i < 7; ++i) writeFile(d / "src" / ("m" + std::to_string(i)), textData(static_cast<std::uint64_t>(20 + i), 150000));
    ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(d.q("p.zip"), d.q("src")), 0);
    ASSERT_EQ(e.extractAll(d.q("p.zip"), d.q("out0")), 0);  // the buffers are made once
    const long before = minorFaults();
    for (int round = 1; round <= 8; ++round) ASSERT_EQ(e.extractAll(d.q("p.zip"), d.q("out" + std::to_string(round))), 0);
    const long faults = minorFaults() - before;
    // Far fewer than one large buffer's pages over all eight (each round that faulted one in anew
    // would add kLarge / 4096 = 3,072).
    EXPECT_LT(faults, 1500) << faults << " page faults";
    EXPECT_TRUE(readFile(d / "out8/3003") == large);
}

TEST(ParallelPack, PackingAndUnpackingFinishWhileEveryWorkerOfThePoolIsBusy) {
    ScratchDir d;
    std::vector<WriteMember> members;
    for (int i = 0; i < 8; ++i) {
        const std::string n = "f" + std::to_string(i) + (i % 2 ? ".bin" : ".txt");
        writeFile(d / n, i % 2 ? randomData(static_cast<std::uint64_t>(i), 300000) : textData(static_cast<std::uint64_t>(i), 400000));
        WriteMember m;
        m.file = (d / n).string();
        m.name = n;
        m.size = fs::file_size(d / n);
        m.mtime = 1700000000;
        members.push_back(m);
    }
    ASSERT_EQ(writeZipArchive((d / "free.zip").string(), members, WriteOptions{}), std::nullopt);
    {
        veltrane_test::BusyPool busy;
        ASSERT_TRUE(busy.allBusy());
        ASSERT_EQ(writeZipArchive((d / "busy.zip").string(), members, WriteOptions{}), std::nullopt);
        ArchiveEngine e;
        ASSERT_EQ(e.extractAll(d.q("busy.zip"), d.q("out")), 0);
        EXPECT_EQ(e.written().size(), members.size());
    }
    EXPECT_EQ(readFile(d / "busy.zip"), readFile(d / "free.zip"));
    for (const WriteMember& m : members) EXPECT_EQ(readFile(d / "out" / m.name), readFile(m.file)) << m.name;
}
