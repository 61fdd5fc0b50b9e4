// Archives made by Info-ZIP zip (a real peer): Varnock unpacks them to the same bytes, and
// unzip -t accepts what Varnock writes.
#include "archive_test_util.h"

#include "veltrane/archive/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace archive_test;
using namespace veltrane::archive;

namespace {

// The same small project twice: once with UTF-8 file names, once with the names in GBK bytes
// (as a Windows peer stores them).
void makeProject(const fs::path& root, bool gbkNames) {
    auto n = [&](const std::string& utf8) { return gbkNames ? gbk(utf8) : utf8; };
    writeFile(root / "Config", std::string("Gcxx\x01\x02\x03", 7));
    writeFile(root / "1" / "Tree", std::string(70000, 't'));
    writeFile(root / "1" / "2" / "3" / "deep.txt", "nested");
    writeFile(root / n("工程文件") / n("清单.txt"), "中文内容");
    writeFile(root / "stored.bin", std::string(30000, '\x7f'));
    fs::create_directories(root / "empty" / "inner");
}

class PeerArchives : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) GTEST_SKIP() << "zip/unzip missing";
    }
    ScratchDir d;
};

TEST_F(PeerArchives, GbkNamesNestedEmptyAndStoredMembersUnpackToTheSameBytes) {
    makeProject(d / "gbk", true);
    makeProject(d / "utf8", false);
    // C locale: zip stores the name bytes as they are, without the UTF-8 flag; -n stores .bin.
    ASSERT_EQ(run("cd " + quote(d / "gbk") + " && LC_ALL=C zip -qr -n .bin ../peer.zip ."), 0);
    const auto members = listMembers(d.q("peer.zip"));
    ASSERT_TRUE(members);
    bool sawStored = false, sawChinese = false;
    for (const auto& m : *members) {
        sawStored |= m.path == QLatin1String("stored.bin") && m.method == 0;
        sawChinese |= m.path == QStringLiteral("工程文件/清单.txt") && !m.utf8Name;
    }
    EXPECT_TRUE(sawStored);
    EXPECT_TRUE(sawChinese);

    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("peer.zip"), d.q("out")), 0);
    EXPECT_EQ(tree(d / "out"), tree(d / "utf8"));
}

TEST_F(PeerArchives, Utf8FlaggedNamesAreReadAsUtf8) {
    makeProject(d / "utf8", false);
    ASSERT_EQ(run("cd " + quote(d / "utf8") + " && LC_ALL=C zip -qr ../peer.zip ."), 0);
    setUtf8Flag(d / "peer.zip");
    ASSERT_EQ(run("unzip -tqq " + quote(d / "peer.zip")), 0);
    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("peer.zip"), d.q("out")), 0);
    EXPECT_EQ(tree(d / "out"), tree(d / "utf8"));
}

TEST_F(PeerArchives, WhatVarnockWritesPassesUnzipTest) {
    makeProject(d / "src", false);
    ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(d.q("v.zip"), d.q("src")), 0);
    EXPECT_EQ(run("unzip -tqq " + quote(d / "v.zip")), 0);
    ASSERT_EQ(e.zipList(d.q("v.zip"), {d.q("src/Config")}, true), 0);  // added to
    EXPECT_EQ(run("unzip -tqq " + quote(d / "v.zip")), 0);
    // unzip restores the same bytes (names are GBK, so compare the ASCII part).
    ASSERT_EQ(run("cd " + quote(d.path()) + " && mkdir u && cd u && unzip -qq ../v.zip 1/Tree stored.bin"), 0);
    EXPECT_EQ(readFile(d / "u/1/Tree"), readFile(d / "src/1/Tree"));
    EXPECT_EQ(readFile(d / "u/stored.bin"), readFile(d / "src/stored.bin"));
}

// A member beyond 4 GiB (zip64), made sparse. VARNOCK_BIG_MEMBER_MB sets its size (default
// 4200 MiB); 0 leaves the case out.
TEST_F(PeerArchives, SparseMemberBeyondFourGiBUsesZip64AndUnpacksToTheSameBytes) {
    const char* env = std::getenv("VARNOCK_BIG_MEMBER_MB");
    const std::uint64_t mb = env ? std::strtoull(env, nullptr, 10) : 4200;
    if (mb == 0) GTEST_SKIP() << "VARNOCK_BIG_MEMBER_MB=0";
    std::uint64_t size = mb << 20;
    // The unpacked copy is written in full: stay as large as the machine's free disk allows.
    const std::uint64_t margin = std::uint64_t{512} << 20;
    const std::uint64_t available = fs::space(d.path()).available;
    if (available < size + margin) {
        if (available < margin + (std::uint64_t{64} << 20))
            GTEST_SKIP() << "not enough free disk for a large member";
        size = available - margin;
    }
    const fs::path big = d / "src" / "big.dat";
    writeFile(big, "head");
    {
        FILE* f = std::fopen(big.c_str(), "r+b");
        ASSERT_TRUE(f);
        ::fseeko(f, static_cast<off_t>(size / 2), SEEK_SET);
        std::fputs("middle", f);
        ::fseeko(f, static_cast<off_t>(size - 4), SEEK_SET);
        std::fputs("tail", f);
        std::fclose(f);
    }
    // -1: the fastest level keeps the test short; it is still a deflated zip64 member.
    ASSERT_EQ(run("cd " + quote(d / "src") + " && zip -q -1 ../big.zip big.dat"), 0);
    const auto members = listMembers(d.q("big.zip"));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ((*members)[0].size, size);
    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("big.zip"), d.q("out")), 0);
    EXPECT_EQ(fs::file_size(d / "out/big.dat"), size);
    EXPECT_EQ(run("cmp -s " + quote(big) + " " + quote(d / "out/big.dat")), 0);
}

}  // namespace
