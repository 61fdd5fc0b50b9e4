// Archives made by Info-ZIP zip (a real peer): Varnock unpacks them to the same bytes, and
// unzip -t accepts what Varnock writes.
#include "archive_test_util.h"

#include "veltrane/archive/engine.h"
#include "veltrane/archive/zipdir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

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

// Runs Info-ZIP zip in a folder where it cannot set a UTF-8 locale: it then stores the name bytes
// as they are, without the UTF-8 flag, as it does on a Linux machine without en_US.UTF-8.
int zipRaw(const fs::path& dir, const std::string& args) {
    return run("cd " + quote(dir) + " && LOCPATH=/nonexistent LC_ALL=C zip " + args);
}

CentralDirectory directoryOf(const fs::path& archive) {
    const std::string data = readFile(archive);
    const auto dir = readCentralDirectory(data.size(), [&](std::uint64_t at, void* out, std::size_t n) {
        if (at > data.size() || data.size() - at < n) return false;
        std::memcpy(out, data.data() + at, n);
        return true;
    });
    return dir.value_or(CentralDirectory{});
}

const CentralEntry* entryNamed(const CentralDirectory& dir, const std::string& raw) {
    for (const auto& e : dir.entries)
        if (e.rawName == raw) return &e;
    return nullptr;
}

// libzip's strict consistency check on its own.
int strictOpenError(const fs::path& archive) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (za) zip_discard(za);
    return za ? 0 : code;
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

// UTF-8 names without the flag (a Linux zip without a UTF-8 locale), folder entries, stored and
// deflated members; once as a plain archive and once with zip64 headers forced (-fz), whose
// folder entries carry another "version needed" in their local headers than in the central
// directory, which libzip's strict check refuses.
TEST_F(PeerArchives, Utf8NamesWithoutTheFlagAndZip64FolderEntriesUnpackToTheSameBytes) {
    makeProject(d / "src", false);
    for (const std::string& options : {std::string("-qr -n .bin"), std::string("-qr -fz -n .bin")}) {
        SCOPED_TRACE(options);
        const bool zip64 = options.find("-fz") != std::string::npos;
        const fs::path archive = d / (zip64 ? "fz.zip" : "plain.zip");
        ASSERT_EQ(zipRaw(d / "src", options + " " + quote(archive) + " ."), 0);
        const CentralDirectory dir = directoryOf(archive);
        const CentralEntry* chinese = entryNamed(dir, "工程文件/清单.txt");
        ASSERT_NE(chinese, nullptr);
        EXPECT_EQ(chinese->flags & (1u << 11), 0u) << "zip set the UTF-8 flag";
        ASSERT_NE(entryNamed(dir, "empty/inner/"), nullptr);
        EXPECT_EQ(strictOpenError(archive), zip64 ? ZIP_ER_INCONS : 0);

        const auto members = listMembers(QString::fromStdString(archive.string()));
        ASSERT_TRUE(members);
        int stored = 0, deflated = 0;
        for (const auto& m : *members) {
            if (m.isDirectory) continue;
            (m.method == ZIP_CM_STORE ? stored : deflated) += 1;
            if (m.path.startsWith(QStringLiteral("工程文件/"))) {
                EXPECT_EQ(m.path, QStringLiteral("工程文件/清单.txt"));
                EXPECT_TRUE(m.utf8Name);
            }
        }
        // -n stores stored.bin; zip stores the three tiny files itself (Config, deep.txt, 清单.txt); 1/Tree is deflated
        EXPECT_EQ(stored, 4);
        EXPECT_EQ(deflated, 1);

        ArchiveEngine e;
        const fs::path out = d / (zip64 ? "out64" : "out");
        EXPECT_EQ(e.extractAll(QString::fromStdString(archive.string()), QString::fromStdString(out.string())), 0)
            << (e.refused().empty() ? std::string() : e.refused().front().detail.toStdString());
        EXPECT_TRUE(e.refused().empty());
        EXPECT_EQ(tree(out), tree(d / "src"));
    }
}

// Info-ZIP on Windows stores names in the OEM code page with the UTF-8 name in a Unicode Path
// field. Here the raw names are Shift-JIS, which read as GBK would be garbled; the field names
// the member when its checksum matches the raw name, and is ignored when it does not (an entry
// renamed later by a tool that left the field).
TEST_F(PeerArchives, UnicodePathFieldNamesTheMemberWhenItsChecksumMatches) {
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea.txt";  // 日本語.txt in Shift-JIS
    writeFile(d / "src" / sjis, "japanese");
    writeFile(d / "src" / gbk("清单.txt"), "chinese");
    writeFile(d / "src" / "plain.txt", std::string(5000, 'p'));
    ASSERT_EQ(zipRaw(d / "src", "-q ../up.zip *"), 0);
    addUnicodePathFields(d / "up.zip", {{sjis, "日本語.txt"}, {gbk("清单.txt"), "renamed.txt"}}, {gbk("清单.txt")});
    ASSERT_EQ(run("unzip -tqq " + quote(d / "up.zip") + " >/dev/null 2>&1"), 0);

    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("up.zip"), d.q("out")), 0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"plain.txt", std::string(5000, 'p')}, {"日本語.txt", "japanese"}, {"清单.txt", "chinese"}};
    EXPECT_EQ(tree(d / "out"), expected);
}

// Java's zip (jar) flags UTF-8 names and leaves the local checksum and sizes of deflated members
// empty, following the data with a data descriptor.
TEST_F(PeerArchives, JavaZipWithDataDescriptorsUnpacksToTheSameBytes) {
    if (run("command -v jar >/dev/null") != 0) GTEST_SKIP() << "jar missing";
    makeProject(d / "src", false);
    ASSERT_EQ(run("cd " + quote(d / "src") + " && jar cfM ../j.zip . >/dev/null 2>&1"), 0);
    const CentralDirectory dir = directoryOf(d / "j.zip");
    const CentralEntry* tree1 = entryNamed(dir, "1/Tree");
    ASSERT_NE(tree1, nullptr);
    EXPECT_NE(tree1->flags & (1u << 3), 0u) << "no data descriptor";
    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("j.zip"), d.q("out")), 0);
    EXPECT_EQ(tree(d / "out"), tree(d / "src"));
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
        if (available < margin + (std::uint64_t{64} << 20)) GTEST_SKIP() << "not enough free disk for a large member";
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
    // A second member after the big one: its local header lies beyond 4 GiB (a zip64 offset).
    writeFile(d / "src" / "after.txt", "after");
    ASSERT_EQ(run("cd " + quote(d / "src") + " && zip -q -1 ../big.zip big.dat after.txt"), 0);
    const auto members = listMembers(d.q("big.zip"));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[0].size, size);
    ArchiveEngine e;
    ASSERT_EQ(e.extractAll(d.q("big.zip"), d.q("out")), 0);
    EXPECT_EQ(readFile(d / "out/after.txt"), "after");
    EXPECT_EQ(fs::file_size(d / "out/big.dat"), size);
    EXPECT_EQ(run("cmp -s " + quote(big) + " " + quote(d / "out/big.dat")), 0);
}

}  // namespace
