// The engine on its own: name rules, packing and unpacking round trips, the overwrite prompt,
// packing failures and the compact-view job.
#include "archive_test_util.h"

#include "veltrane/archive/engine.h"
#include "veltrane/archive/library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace archive_test;
using namespace veltrane::archive;

namespace {

// Answers the questions from a script and records what the engine showed.
class ScriptedUi : public ArchiveUi {
public:
    // Used up from the front, one for each overwrite question.
    std::vector<std::pair<OverwriteAnswer, bool>> answers;  // answer, tick "不再提示"
    bool confirmAnswer = true;
    QStringList asked, messages, files;
    std::vector<double> totals;
    OverwriteAnswer confirmOverwrite(const QString& text, bool& dontAskAgain) override {
        asked << text;
        // A question beyond the script is answered with Cancel, so an unexpected prompt stops the
        // unpacking instead of passing unnoticed.
        if (answers.empty()) return OverwriteAnswer::Cancel;
        // The pair is copied out first, since the erase below destroys the element.
        auto [a, tick] = answers.front();
        answers.erase(answers.begin());
        dontAskAgain = tick;
        return a;
    }
    // Shares the list with the overwrite questions, so `asked` holds both kinds in the order they
    // came.
    bool confirm(const QString& text) override {
        asked << text;
        return confirmAnswer;
    }
    void message(const QString& text) override { messages << text; }
    void fileBegin(const QString& name) override { files << name; }
    // Only the overall percentage is kept; the first value is ignored.
    void progress(double, double total) override { totals.push_back(total); }
};

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

class WildcardTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardTest, MatchesLikeWindows) {
    const auto& c = GetParam();
    // The pattern and name are streamed so that a failure tells which row broke.
    EXPECT_EQ(wildcardMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match) << c.pattern << " " << c.name;
}

// The rows pin down the Windows habits: "*.*" matches "Config" though it has no dot, "abc.*"
// matches plain "abc", and case is ignored. "?" needs exactly one character here, so "a?c" refuses
// "ac", and a pattern must cover the whole name, so "*.txt" refuses "a.txt.bak".
INSTANTIATE_TEST_SUITE_P(Cases, WildcardTest,
                         ::testing::Values(MatchCase{"*.*", "Config", true}, MatchCase{"*.*", "a.b.c", true},
                                           MatchCase{"*.txt", "A.TXT", true}, MatchCase{"*.txt", "a.txt.bak", false},
                                           MatchCase{"Config", "config", true}, MatchCase{"Config", "Config2", false},
                                           MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "ac", false}, MatchCase{"abc.*", "abc", true},
                                           MatchCase{"工程*", "工程文件.GCFX", true}));

struct PathCase {
    const char* path;
    // nullopt means the path is accepted.
    std::optional<Refusal> refusal;
};

class MemberPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(MemberPathTest, RefusesNamesLeavingTheDestination) {
    EXPECT_EQ(checkMemberPath(QString::fromUtf8(GetParam().path)), GetParam().refusal) << GetParam().path;
}

// Both slashes count as separators, so "a\..\..\x" is refused like its forward-slash form, while
// the dots inside "a..b" are part of an ordinary name. "C:x" is refused without any slash, and
// "c:\windows\x" is reported for its drive letter rather than as an absolute path.
INSTANTIATE_TEST_SUITE_P(Cases, MemberPathTest,
                         ::testing::Values(PathCase{"a/b.txt", std::nullopt}, PathCase{"a\\b.txt", std::nullopt},
                                           PathCase{"a..b/c", std::nullopt}, PathCase{"../x", Refusal::ParentReference},
                                           PathCase{"a\\..\\..\\x", Refusal::ParentReference}, PathCase{"/etc/x", Refusal::AbsolutePath},
                                           PathCase{"\\x", Refusal::AbsolutePath}, PathCase{"C:x", Refusal::DriveLetter},
                                           PathCase{"c:\\windows\\x", Refusal::DriveLetter}, PathCase{"", Refusal::EmptyName}));

TEST(StoredExtensions, PackedArchivesAreStoredOthersDeflated) {
    EXPECT_TRUE(isStoredExtension(QStringLiteral("a/b.zip")));
    EXPECT_TRUE(isStoredExtension(QStringLiteral("X.RaR")));
    EXPECT_TRUE(isStoredExtension(QStringLiteral("x.z")));
    // The whole extension has to match: ".z" is on the list, but ".zi" merely begins like it and
    // ends up deflated.
    EXPECT_FALSE(isStoredExtension(QStringLiteral("x.zi")));
    EXPECT_FALSE(isStoredExtension(QStringLiteral("Config")));
}

TEST(Engine, PacksAFolderAndUnpacksTheSameBytesAndTimes) {
    ScratchDir d;
    writeFile(d / "src/Config", "config");
    writeFile(d / "src/1/Tree", std::string(100000, 'x'));
    writeFile(d / "src/1/2/3003", "grid");
    // These bytes would deflate very well, so method 0 further down proves that the extension
    // decides, not the content.
    writeFile(d / "src/inner.zip", std::string(5000, 'z'));
    writeFile(d / "src/中文/名字.txt", "汉字");
    fs::create_directories(d / "src/empty");
    struct stat st {};
    ::stat((d / "src/1/Tree").c_str(), &st);
    // Thirty days back, so that a file left with the time of its extraction cannot pass for one
    // whose time was restored.
    const time_t past = st.st_mtime - 86400 * 30;
    // Access time first, then modification time.
    struct timespec times[2] = {{past, 0}, {past, 0}};
    ::utimensat(AT_FDCWD, (d / "src/1/Tree").c_str(), times, 0);

    ScriptedUi ui;
    ArchiveEngine e(&ui);
    ASSERT_EQ(e.zipFolder(d.q("out.zip"), d.q("src")), 0);
    // The system's unzip tests the archive on its own, so a mistake shared by the engine's writer
    // and reader would still show.
    EXPECT_EQ(run("unzip -tqq " + quote(d / "out.zip")), 0);
    const auto members = listMembers(d.q("out.zip"));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->size(), 5u);  // empty folders are not stored
    for (const auto& m : *members) {
        // Method 0 is stored and 8 is deflated.
        if (m.path.endsWith(QLatin1String(".zip"))) {
            EXPECT_EQ(m.method, 0);
        } else if (m.path == QLatin1String("1/Tree")) {
            EXPECT_EQ(m.method, 8);
        }
    }

    ASSERT_EQ(e.extractAll(d.q("out.zip"), d.q("dst")), 0) << e.refused().size();
    auto srcTree = tree(d / "src");
    // tree() lists the empty source folder as "empty/", which the archive never held, so it is
    // taken out before the comparison.
    srcTree.erase(std::remove_if(srcTree.begin(), srcTree.end(), [](auto& p) { return p.first == "empty/"; }), srcTree.end());
    EXPECT_EQ(tree(d / "dst"), srcTree);
    struct stat out {};
    ::stat((d / "dst/1/Tree").c_str(), &out);
    // DOS times count in steps of two seconds, so an odd time is rounded down: 1001 comes back as
    // 1000.
    EXPECT_EQ(out.st_mtime, past - past % 2);  // a zip member's time counts whole pairs of seconds
    EXPECT_FALSE(ui.totals.empty());
    EXPECT_DOUBLE_EQ(ui.totals.back(), 100.0);
}

TEST(Engine, ExtractFilesWithoutStoredFoldersWritesIntoTheDestination) {
    ScratchDir d;
    writeFile(d / "src/sub/Config", "cfg");
    writeFile(d / "src/Other", "o");
    ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(d.q("a.zip"), d.q("src")), 0);
    // With stored folders off, "sub/Config" is written as "dst/Config", without its folder.
    e.useStoredFolders = false;
    fs::create_directories(d / "dst");
    // The last argument asks for recursion, which lets the bare name "Config" find the member
    // inside "sub".
    ASSERT_EQ(e.extractFiles(d.q("a.zip"), d.q("dst"), QStringList{QStringLiteral("Config")}, true), 0);
    EXPECT_EQ(tree(d / "dst"), (std::vector<std::pair<std::string, std::string>>{{"Config", "cfg"}}));
    // Without recursing, "Config" names only a member at the top.
    fs::remove_all(d / "dst");
    ASSERT_EQ(e.extractFiles(d.q("a.zip"), d.q("dst"), QStringList{QStringLiteral("Config")}, false), 0);
    // Matching nothing still counts as success. tree() throws on a missing folder, so this line
    // also needs the call to have made "dst" again.
    EXPECT_TRUE(tree(d / "dst").empty());
}

TEST(Engine, OverwritePromptNoWithDontAskAgainOverwritesTheRest) {
    ScratchDir d;
    writeFile(d / "src/a", "new-a");
    writeFile(d / "src/b", "new-b");
    writeFile(d / "src/c", "new-c");
    ArchiveEngine packer;
    ASSERT_EQ(packer.zipFolder(d.q("x.zip"), d.q("src")), 0);
    // The old copies give every member a conflict, and writeFile creates "dst" on the way.
    for (auto n : {"a", "b", "c"}) writeFile(d / "dst" / n, "old");
    ScriptedUi ui;
    // One answer for three conflicts. The No covers only "a", which stays old; the tick ends the
    // asking, and "b" and "c" are then overwritten without a question.
    ui.answers = {{OverwriteAnswer::No, true}};
    ArchiveEngine e(&ui);
    e.askBeforeOverwrite = true;
    ASSERT_EQ(e.extractAll(d.q("x.zip"), d.q("dst")), 0);
    // A second question would have been answered with Cancel, so the count of one shows that the
    // tick took effect.
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_TRUE(ui.asked[0].startsWith(QStringLiteral("文件")));
    EXPECT_TRUE(ui.asked[0].endsWith(QStringLiteral("\n已经存在．是否要覆盖？")));
    EXPECT_EQ(readFile(d / "dst/a"), "old");
    EXPECT_EQ(readFile(d / "dst/b"), "new-b");
    EXPECT_EQ(readFile(d / "dst/c"), "new-c");
}

TEST(Engine, CancelInThePromptStopsTheUnpackingAsFailure) {
    ScratchDir d;
    writeFile(d / "src/a", "new-a");
    writeFile(d / "src/b", "new-b");
    ArchiveEngine packer;
    ASSERT_EQ(packer.zipFolder(d.q("x.zip"), d.q("src")), 0);
    writeFile(d / "dst/a", "old");
    ScriptedUi ui;
    // Unlike No, which skips one file and goes on, Cancel ends the whole run.
    ui.answers = {{OverwriteAnswer::Cancel, false}};
    ArchiveEngine e(&ui);
    e.askBeforeOverwrite = true;
    EXPECT_EQ(e.extractAll(d.q("x.zip"), d.q("dst")), 1);
    EXPECT_EQ(readFile(d / "dst/a"), "old");
    // "b" had no conflict and would have been written had the run gone past "a".
    EXPECT_FALSE(fs::exists(d / "dst/b"));
}

TEST(Engine, AFileMissingAtItsTurnFailsThePackingAndSkipsTheRest) {
    ScratchDir d;
    for (auto n : {"a", "b", "c"}) writeFile(d / "src" / n, n);
    // The folder scan finds all three; "b" disappears while "a" is being taken.
    struct Vanishing : ScriptedUi {
        fs::path victim;
        void fileBegin(const QString& n) override {
            // The base version still records the name, so the override adds the deletion without
            // losing the log.
            ScriptedUi::fileBegin(n);
            // The engine passes a path here, not a bare name, so the ending "/a" picks out the
            // first file.
            if (n.endsWith(QLatin1String("/a"))) fs::remove(victim);
        }
    } ui;
    ui.victim = d / "src/b";
    ArchiveEngine e(&ui);
    EXPECT_EQ(e.zipFiles(d.q("x.zip"), d.q("src"), false), 1);  // reported, not hidden behind a 0
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0], QStringLiteral("没有找到临时文件%1,，保存文件失败。").arg(d.q("src/b")));
    // The list holds the missing file and those after it: "c" still exists but is not packed once
    // "b" has failed.
    EXPECT_EQ(e.skipped(), (QStringList{d.q("src/b"), d.q("src/c")}));
    const auto members = listMembers(d.q("x.zip"));
    ASSERT_TRUE(members);
    // What was packed before the failure is kept, so a return value of 1 does not mean that there
    // is no archive.
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ((*members)[0].path, QStringLiteral("a"));
}

TEST(Engine, UnreadableFileFailsThePackingAndLeavesNoArchive) {
    // Root ignores permission bits, so the file made unreadable below would be packed and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ScratchDir d;
    writeFile(d / "src/a", "a");
    writeFile(d / "src/b", "b");
    ::chmod((d / "src/b").c_str(), 0);
    ArchiveEngine e;
    EXPECT_EQ(e.zipFiles(d.q("x.zip"), d.q("src"), false), 1);
    // A file that exists but cannot be read leaves no archive at all, unlike one that has
    // vanished, where the members before it are kept.
    EXPECT_FALSE(fs::exists(d / "x.zip"));
}

TEST(Engine, AddFilterPacksOnlyListedFilesAndNamesAreGbkUnlessTheyCannotBe) {
    ScratchDir d;
    writeFile(d / "src/工程.txt", "1");
    writeFile(d / "src/other", "2");
    writeFile(d / "src/😀", "3");
    ArchiveEngine e;
    // The second entry has spaces around it and "SRC" in capitals and must still select the file:
    // filter entries are trimmed and compared without regard to case.
    e.addFilter = {d.q("src/工程.txt"), QStringLiteral(" ") + d.q("SRC/😀") + QStringLiteral(" ")};
    ASSERT_EQ(e.zipFiles(d.q("x.zip"), d.q("src"), true), 0);
    const auto members = listMembers(d.q("x.zip"));
    ASSERT_TRUE(members);
    // "other" is not in the filter and stays out.
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[0].name, QStringLiteral("工程.txt"));
    EXPECT_FALSE((*members)[0].utf8Name);  // GBK, as the family's programs write
    EXPECT_EQ((*members)[1].name, QStringLiteral("😀"));
    // GBK has no code for the emoji, so this name is stored as UTF-8 and flagged, while its
    // neighbour in the same archive stays GBK.
    EXPECT_TRUE((*members)[1].utf8Name);
}

TEST(Engine, ZipListAddsToAnExistingArchiveOrAsksBeforeReplacingIt) {
    ScratchDir d;
    writeFile(d / "src/a", "a");
    writeFile(d / "src/b", "b");
    ScriptedUi ui;
    ArchiveEngine e(&ui);
    // The last argument chooses adding over replacing. Nothing exists yet, so even false asks no
    // question.
    ASSERT_EQ(e.zipList(d.q("x.zip"), {d.q("src/a")}, false), 0);
    EXPECT_TRUE(ui.asked.isEmpty());
    ASSERT_EQ(e.zipList(d.q("x.zip"), {d.q("src/b")}, true), 0);
    // "a" from the first call is still there beside the added "b".
    EXPECT_EQ(listMembers(d.q("x.zip"))->size(), 2u);
    ui.confirmAnswer = false;
    EXPECT_EQ(e.zipList(d.q("x.zip"), {d.q("src/b")}, false), 1);  // declined: nothing packed
    // value(0) gives an empty string if nothing was asked, so a missing question fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(ui.asked.value(0), QStringLiteral("压缩文件已经存在... 是否要覆盖它？"));
    EXPECT_EQ(listMembers(d.q("x.zip"))->size(), 2u);
    ui.confirmAnswer = true;
    ASSERT_EQ(e.zipList(d.q("x.zip"), {d.q("src/b")}, false), 0);
    // One member, not three: agreeing replaces the archive, and only "b" from this call remains.
    EXPECT_EQ(listMembers(d.q("x.zip"))->size(), 1u);
}

TEST(CompactJob, RunsOnlyWhenPreparedAndPicksTheOperation) {
    ScratchDir d;
    writeFile(d / "src/s/a", "a");
    ArchiveEngine e;
    EXPECT_FALSE(runCompactJob(e, std::nullopt));
    CompactJob pack;
    pack.pack = true;
    pack.packFolder = true;
    pack.archive = d.q("x.zip");
    pack.folder = d.q("src");
    pack.recurse = true;
    EXPECT_EQ(runCompactJob(e, pack), 0);
    // `pack` is left at its default here, which selects unpacking; the archive and folder fields
    // of the packing job are not filled in.
    CompactJob unpack;
    unpack.unpackArchive = d.q("x.zip");
    unpack.destination = d.q("dst");
    unpack.recurse = true;
    EXPECT_EQ(runCompactJob(e, unpack), 0);
    // The engine keeps its default of using stored folders, so "s" is created again below the
    // destination.
    EXPECT_EQ(readFile(d / "dst/s/a"), "a");
}

// The folder name is found in any case, and the last one counts: "/x/temp/a/TEMP/b" is cut to
// "/x/temp/a/", with the earlier "temp" spelled as it was. Backslashes come back as forward
// slashes. A path without such a folder is returned whole, with a closing slash added.
TEST(Library, TrimTempFolderCutsBeforeTheLastTempFolderKeepingCase) {
    EXPECT_EQ(VarnockLibrary::TrimTempFolder(QStringLiteral("/x/App/Temp/GC1/")), QStringLiteral("/x/App/"));
    EXPECT_EQ(VarnockLibrary::TrimTempFolder(QStringLiteral("C:\\App\\Temp\\GC1\\")), QStringLiteral("C:/App/"));
    EXPECT_EQ(VarnockLibrary::TrimTempFolder(QStringLiteral("/x/temp/a/TEMP/b")), QStringLiteral("/x/temp/a/"));
    EXPECT_EQ(VarnockLibrary::TrimTempFolder(QStringLiteral("/x/Proj")), QStringLiteral("/x/Proj/"));
}

}  // namespace
