// Every export of libVarnock.so, loaded by file name with dlopen as the reader loads it. The
// test process has no QApplication, so the library runs headless.
#include "archive_test_util.h"

#include "veltrane/archive/varnock.h"
#include "busy_pool.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <set>

using namespace archive_test;

namespace {

// Calls the library's C exports through pointers looked up by name and checks their return codes,
// the files left on disk and, in places, the progress calls. SetUp loads the library for each test
// and TearDown unloads it, so a pointer from fn is good only within its test. Paths go through w
// or a into one of the two encodings the exports take, and makeSource builds the small folder that
// most tests pack. The progress routines are plain functions that write to globals, since the
// exports take a bare function pointer; a test has to clear the global before the call it
// measures.
class Varnock : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
        // RTLD_LOCAL keeps the library's names out of the global scope, so they are reached
        // through this handle.
        handle_ = dlopen(VELTRANE_BIN_DIR "/libVarnock.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp failed, and then the handle is still null.
        if (handle_) dlclose(handle_);
    }
    // F is the function type that decltype takes from the header, so the compiler checks the
    // arguments of each call; dlsym itself matches nothing but the name. The check is an EXPECT
    // because ASSERT works only in functions that return void.
    template <typename F>
    F* fn(const char* name) {
        void* p = dlsym(handle_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F*>(p);
    }
    // The result is a temporary that lives to the end of the full expression, so w(...).c_str()
    // may be passed straight to a call, but a pointer kept in a list needs a named string behind
    // it.
    static std::u16string w(const fs::path& p) { return QString::fromStdString(p.string()).toStdU16String(); }
    static std::string a(const fs::path& p) { return gbk(p.string()); }  // "ANSI" = GBK

    // One file at each of three depths, so that a test can tell recursing from not recursing, and
    // kept folders from a flat result, by which names come out.
    void makeSource(const fs::path& root) {
        writeFile(root / "Config", "cfg");
        writeFile(root / "1" / "Tree", "tree");
        writeFile(root / "1" / "5" / "3003", std::string(5000, 'g'));
    }

    void* handle_ = nullptr;
    ScratchDir d;
};

std::vector<double> g_progress;
void recordProgress(double p) { g_progress.push_back(p); }

TEST_F(Varnock, AllFifteenExportsAreThere) {
    for (const char* name : {"hysExtZipFilesShow", "hysZipDIR", "hysZipFilesShow", "hysZipFile", "hysZipFileList", "hysUnzipFile",
                             "zipTBFile", "unzipTBFile", "unziphygcFile", "UnzipHygcFile_2014", "ziphygcFilelist", "ziphygcFile",
                             "ZipHyGcFile_2014", "Xr_UnzipHygcFile", "ZipHyGcFile_Old"})
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // Nothing of the C++ side leaks out of the library.
    EXPECT_EQ(dlsym(handle_, "_ZN8veltrane7archive13ArchiveEngineD1Ev"), nullptr);
}

TEST_F(Varnock, UnzipHygcFile2014AllMembersOneMemberFlatAndMissingDestination) {
    makeSource(d / "src");
    // A Chinese folder name must come back unchanged, although the packing export takes GBK paths
    // and the unpacking one UTF-16.
    writeFile(d / "src" / "工程" / "a.txt", "a");
    auto zipDir = fn<decltype(hysZipDIR)>("hysZipDIR");
    ASSERT_EQ(zipDir(0, a(d / "p.zip").c_str(), a(d / "src").c_str()), 0);
    auto unzip = fn<decltype(UnzipHygcFile_2014)>("UnzipHygcFile_2014");

    fs::create_directories(d / "all");
    g_progress.clear();
    // The number after the member list is the index of its last entry, not its length: -1 with no
    // list takes every member, and 0 below stands for a list of one.
    EXPECT_EQ(unzip(w(d / "p.zip").c_str(), w(d / "all").c_str(), u"", nullptr, -1, recordProgress, 0, 0, 1, 0, 1), 0);
    EXPECT_EQ(tree(d / "all"), tree(d / "src"));
    ASSERT_FALSE(g_progress.empty());
    EXPECT_DOUBLE_EQ(g_progress.back(), 100.0);

    fs::create_directories(d / "cfg");
    const std::u16string config = u"Config";
    const varnock_wchar* list[] = {config.c_str()};
    // The last argument is 0 here and 1 in the call above: with 1 the members keep their folders,
    // with 0 they are written by file name alone.
    EXPECT_EQ(unzip(w(d / "p.zip").c_str(), w(d / "cfg").c_str(), nullptr, list, 0, nullptr, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(tree(d / "cfg"), (std::vector<std::pair<std::string, std::string>>{{"Config", "cfg"}}));
    const std::u16string grid = u"3003";
    const varnock_wchar* list2[] = {grid.c_str()};
    // A bare file name is enough to pick a member stored deeper, here 1/5/3003.
    EXPECT_EQ(unzip(w(d / "p.zip").c_str(), w(d / "cfg").c_str(), nullptr, list2, 0, nullptr, 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(fs::exists(d / "cfg/3003"));  // stored in 1/5/, written flat

    // This export does not make the destination: a missing one gives 2. hysExtZipFilesShow, tested
    // further down, does create it.
    EXPECT_EQ(unzip(w(d / "p.zip").c_str(), w(d / "missing").c_str(), nullptr, nullptr, -1, nullptr, 0, 0, 1, 0, 1), 2);
    EXPECT_FALSE(fs::exists(d / "missing"));

    writeFile(d / "bad.zip", "no zip");
    // The destination has to exist here, or the call could end with the status for a missing
    // folder instead of the 1 for a damaged archive.
    fs::create_directories(d / "bad");
    EXPECT_EQ(unzip(w(d / "bad.zip").c_str(), w(d / "bad").c_str(), nullptr, nullptr, -1, nullptr, 0, 0, 1, 0, 1), 1);
}

// Without a window, a refused member or archive leaves a line on standard error that names the
// archive, the member and the reason, beside the status the export returns.
TEST_F(Varnock, RefusalsLeaveTheirReasonOnStandardError) {
    RawEntry slip{"../evil.txt", "x"};
    RawEntry good{"good.txt", "g"};
    // 3000 deflated bytes with a stated size of 10.
    RawEntry lying{"清单.txt", std::string(3000, 'q'), true, 10};
    // The member name is stored in GBK, while the message is searched for the name as spelled in
    // this source, so it must be decoded before it is printed.
    lying.name = gbk(lying.name);
    // The good member stands between the two bad ones, which shows that neither refusal stops the
    // rest from being unpacked.
    writeRawZip(d / "hostile.zip", {slip, good, lying});
    writeFile(d / "bad.zip", "no zip");
    fs::create_directories(d / "dst");
    auto unzip = fn<decltype(UnzipHygcFile_2014)>("UnzipHygcFile_2014");
    // Both start at -1, a value the expectations below reject, so a result that was never assigned
    // cannot pass.
    int hostile = -1, bad = -1;
    const std::string err = captureStderr([&] {
        hostile = unzip(w(d / "hostile.zip").c_str(), w(d / "dst").c_str(), nullptr, nullptr, -1, nullptr, 0, 0, 1, 0, 1);
        bad = unzip(w(d / "bad.zip").c_str(), w(d / "dst").c_str(), nullptr, nullptr, -1, nullptr, 0, 0, 1, 0, 1);
    });
    EXPECT_EQ(hostile, 1);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(readFile(d / "dst/good.txt"), "g");
    const std::string archive = (d / "hostile.zip").string();
    EXPECT_NE(err.find("archive \"" + archive + "\", member \"../evil.txt\" refused: \"..\" in the path refused"), std::string::npos)
        << err;
    EXPECT_NE(err.find("archive \"" + archive + "\", member \"清单.txt\" refused: member data does not match"), std::string::npos) << err;
    // An archive refused as a whole has no member part in its message.
    EXPECT_NE(err.find("archive \"" + (d / "bad.zip").string() + "\" refused: damaged archive"), std::string::npos) << err;
}

TEST_F(Varnock, ZipHyGcFile2014PacksTheListChecksItAndLogs) {
    // The log is read back from App, two levels above the packed folder, and no argument names App
    // itself; the depth of this path therefore matters.
    const fs::path work = d / "App" / "Temp" / "GC1";
    makeSource(work);
    writeFile(d / "App" / "SaveLog.Txt", "");
    auto zip = fn<decltype(ZipHyGcFile_2014)>("ZipHyGcFile_2014");
    // The list holds raw pointers, so the strings behind it need names that outlive the call.
    const std::u16string f1 = w(work / "Config"), f2 = w(work / "1" / "Tree");
    const varnock_wchar* files[] = {f1.c_str(), f2.c_str()};
    ASSERT_EQ(zip(w(d / "out.gcfx").c_str(), w(work).c_str(), u"", files, 1, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(run("unzip -tqq " + quote(d / "out.gcfx")), 0);
    // grep -qx must match the whole joined line, so a missing or an extra member fails as well.
    // Each newline becomes a space, hence the one after Config. The names are relative to the work
    // folder.
    EXPECT_EQ(run("unzip -Z1 " + quote(d / "out.gcfx") + " | sort | tr '\\n' ' ' | grep -qx '1/Tree Config '"), 0);
    EXPECT_FALSE(fs::exists(d / "App" / "temp.zip"));
    const std::string log = readFile(d / "App" / "SaveLog.Txt");
    // The log is written in GBK, so the text searched for is converted first.
    EXPECT_NE(log.find(gbk("  准备生成")), std::string::npos);
    EXPECT_NE(log.find(gbk("  检查完成")), std::string::npos);

    // A listed file that is not there: failure, and the archive stays as it was.
    writeFile(d / "keep.gcfx", "old");
    const std::u16string f3 = w(work / "nothere");
    const varnock_wchar* files2[] = {f1.c_str(), f3.c_str()};
    EXPECT_EQ(zip(w(d / "keep.gcfx").c_str(), w(work).c_str(), u"", files2, 1, nullptr, 0, 0, 1), 1);
    EXPECT_EQ(readFile(d / "keep.gcfx"), "old");
    EXPECT_FALSE(fs::exists(d / "App" / "temp.zip"));
}

TEST_F(Varnock, PackingAndUnpackingExportsWithGbkPaths) {
    // A folder name outside ASCII, because for plain ASCII the GBK and UTF-8 bytes are the same
    // and a missed conversion would not show.
    const fs::path src = d / "源";
    makeSource(src);
    auto zipDir = fn<decltype(hysZipDIR)>("hysZipDIR");
    auto extAll = fn<decltype(hysExtZipFilesShow)>("hysExtZipFilesShow");
    auto zipFile = fn<decltype(hysZipFile)>("hysZipFile");
    auto zipShow = fn<decltype(hysZipFilesShow)>("hysZipFilesShow");
    auto zipList = fn<decltype(hysZipFileList)>("hysZipFileList");
    auto unzipFile = fn<decltype(hysUnzipFile)>("hysUnzipFile");

    // hysZipDIR replaces an existing file without asking, unlike hysZipFilesShow below, which
    // declines.
    writeFile(d / "dir.zip", "stale");
    ASSERT_EQ(zipDir(0, a(d / "dir.zip").c_str(), a(src).c_str()), 0);
    ASSERT_EQ(extAll(0, a(d / "dir.zip").c_str(), a(d / "解压").c_str(), 0), 0);  // destination created
    EXPECT_EQ(tree(d / "解压"), tree(src));
    // The file is altered so that overwriting it would show. Keeping it still counts as success:
    // the call returns 0.
    writeFile(d / "解压" / "Config", "changed");
    ASSERT_EQ(extAll(0, a(d / "dir.zip").c_str(), a(d / "解压").c_str(), 1), 0);  // asked: headless says No
    EXPECT_EQ(readFile(d / "解压" / "Config"), "changed");

    ASSERT_EQ(zipFile(0, a(d / "top.zip").c_str(), a(src).c_str(), 0, 0), 0);  // not recursing
    EXPECT_EQ(run("unzip -Z1 " + quote(d / "top.zip") + " | tr '\\n' ' ' | grep -qx 'Config '"), 0);

    // The pattern also matches names without a dot, such as Tree, but does not go down into 1/5;
    // the member is stored without its folder.
    const std::string spec = a(src / "1" / "*.*");
    const char* specs[] = {spec.c_str()};
    ASSERT_EQ(zipShow(0, a(d / "list.zip").c_str(), specs, 0), 0);
    EXPECT_EQ(run("unzip -Z1 " + quote(d / "list.zip") + " | tr '\\n' ' ' | grep -qx 'Tree '"), 0);
    EXPECT_EQ(zipShow(0, a(d / "list.zip").c_str(), specs, 0), 1);  // exists; headless declines

    const std::string cfg = a(src / "Config");
    const char* more[] = {cfg.c_str()};
    ASSERT_EQ(zipList(0, a(d / "list.zip").c_str(), more, 0, 0, 1), 0);  // added to the archive
    EXPECT_EQ(run("unzip -Z1 " + quote(d / "list.zip") + " | sort | tr '\\n' ' ' | grep -qx 'Config Tree '"), 0);

    const char* members[] = {"Tree"};
    // Tree is stored as 1/Tree, found by its bare name and written flat, into a folder that did
    // not exist before.
    ASSERT_EQ(unzipFile(0, a(d / "dir.zip").c_str(), a(d / "flat").c_str(), 0, members, 0, 1, 0), 0);
    EXPECT_EQ(tree(d / "flat"), (std::vector<std::pair<std::string, std::string>>{{"Tree", "tree"}}));
}

TEST_F(Varnock, TenderFiles) {
    makeSource(d / "tb");
    auto zipTB = fn<decltype(zipTBFile)>("zipTBFile");
    auto unzipTB = fn<decltype(unzipTBFile)>("unzipTBFile");
    std::string header = "ZBWJ000000000000HY";
    // The text has 18 characters and is padded with spaces to the full 64 bytes of the header.
    header.resize(64, ' ');
    const std::string folder = a(d / "tb"), archive = a(d / "x.zbwj");
    // Lengths are passed as the index of the last byte: 63 for the 64-byte header, and size minus
    // one for the two paths.
    ASSERT_EQ(
        zipTB(header.data(), 63, folder.data(), static_cast<int>(folder.size()) - 1, archive.data(), static_cast<int>(archive.size()) - 1),
        0);
    EXPECT_FALSE(fs::exists(d / "tb" / "temp.zip"));
    EXPECT_EQ(readFile(d / "x.zbwj").substr(0, 64), header);

    fs::create_directories(d / "out");
    EXPECT_EQ(unzipTB(archive.c_str(), a(d / "out").c_str(), ""), 0);  // empty header text: 64 bytes
    // Only the file at the top of the folder makes the round trip; 1/Tree and 1/5/3003 do not come
    // back.
    EXPECT_EQ(tree(d / "out"), (std::vector<std::pair<std::string, std::string>>{{"Config", "cfg"}}));
    EXPECT_FALSE(fs::exists(d / "out" / "tbftmp.zip"));
    EXPECT_EQ(unzipTB(archive.c_str(), a(d / "nowhere").c_str(), ""), 3);

    std::string wrong = header;
    // Index 16 is the H after four letters and twelve zeros. The archive behind the header is
    // copied unchanged, so the 2 can come only from comparing the header.
    wrong[16] = 'X';
    writeFile(d / "wrong.zbwj", wrong + readFile(d / "x.zbwj").substr(64));
    EXPECT_EQ(unzipTB(a(d / "wrong.zbwj").c_str(), a(d / "out").c_str(), header.c_str()), 2);
    // A correct header with nothing after it passes the header check and then fails with 4 for
    // want of an archive.
    writeFile(d / "empty.zbwj", header);
    EXPECT_EQ(unzipTB(a(d / "empty.zbwj").c_str(), a(d / "out").c_str(), header.c_str()), 4);
}

// The exports whose work files live in the program's folder run in one test, one after another.
TEST_F(Varnock, HeaderArchivesThroughTheProgramFolder) {
    makeSource(d / "src");
    auto zipList = fn<decltype(ziphygcFilelist)>("ziphygcFilelist");
    auto zipNamed = fn<decltype(ziphygcFile)>("ziphygcFile");
    auto unzipH = fn<decltype(unziphygcFile)>("unziphygcFile");
    auto xrUnzip = fn<decltype(Xr_UnzipHygcFile)>("Xr_UnzipHygcFile");
    auto zipOld = fn<decltype(ZipHyGcFile_Old)>("ZipHyGcFile_Old");
    // Exactly 20 characters, the same number that is written out as 20 in the call with the
    // missing destination.
    const std::string header = "HEADER-OF-TWENTY-BYT";
    const fs::path bin = VELTRANE_BIN_DIR;

    const std::string spec = a(d / "src" / "*.*");
    const char* specs[] = {spec.c_str()};
    // The pattern takes only the files directly in src, which is why Config alone is unpacked
    // below.
    ASSERT_EQ(zipList(0, header.c_str(), a(d / "h1.gcfx").c_str(), "", specs, 0, 0, 0), 0);
    // The work file is made beside the program and not in the scratch folder, so the export has to
    // remove it itself.
    EXPECT_FALSE(fs::exists(bin / "temp.zip"));
    EXPECT_EQ(readFile(d / "h1.gcfx").substr(0, header.size()), header);
    fs::create_directories(d / "u1");
    // The header length must be the one used in packing, as the zip data begins right after it.
    ASSERT_EQ(unzipH(0, a(d / "h1.gcfx").c_str(), a(d / "u1").c_str(), "", static_cast<int>(header.size()), 0, nullptr, -1, 1, 0, 1), 0);
    EXPECT_EQ(tree(d / "u1"), (std::vector<std::pair<std::string, std::string>>{{"Config", "cfg"}}));
    EXPECT_FALSE(fs::exists(bin / "tbftmp.zip"));
    EXPECT_EQ(unzipH(0, a(d / "h1.gcfx").c_str(), a(d / "none").c_str(), "", 20, 0, nullptr, -1, 1, 0, 1), 2);

    const std::string n1 = a(d / "src" / "Config"), n2 = a(d / "src" / "1" / "5" / "3003");
    const char* names[] = {n1.c_str(), n2.c_str()};
    ASSERT_EQ(zipNamed(0, header.c_str(), a(d / "h2.gcfx").c_str(), a(d / "src").c_str(), "", names, 1, 0, 1), 0);
    fs::create_directories(d / "u2");
    g_progress.clear();
    // Reads an archive packed by a different export, so both must agree on the layout of header
    // followed by zip. Here the folders are kept, giving 1/5/3003.
    ASSERT_EQ(
        xrUnzip(0, a(d / "h2.gcfx").c_str(), a(d / "u2").c_str(), 0, static_cast<int>(header.size()), recordProgress, nullptr, -1, 1, 0, 1),
        0);
    EXPECT_EQ(tree(d / "u2"), (std::vector<std::pair<std::string, std::string>>{{"1/5/3003", std::string(5000, 'g')}, {"Config", "cfg"}}));
    EXPECT_FALSE(g_progress.empty());
    const std::string missing = a(d / "src" / "gone");
    const char* bad[] = {n1.c_str(), missing.c_str()};
    // One missing file fails the whole list, and no archive is left behind, although the first
    // file is there.
    EXPECT_EQ(zipNamed(0, header.c_str(), a(d / "h3.gcfx").c_str(), a(d / "src").c_str(), "", bad, 1, 0, 1), 1);
    EXPECT_FALSE(fs::exists(d / "h3.gcfx"));

    // The order of arguments differs from ziphygcFile: the source folder comes before the archive.
    ASSERT_EQ(zipOld(header.c_str(), a(d / "src").c_str(), a(d / "h4.gcfx").c_str(), names, 1, nullptr), 0);
    // This export's work file would lie in the source folder, not beside the program.
    EXPECT_FALSE(fs::exists(d / "src" / "Temp.Zip"));
    fs::create_directories(d / "u4");
    ASSERT_EQ(xrUnzip(0, a(d / "h4.gcfx").c_str(), a(d / "u4").c_str(), 0, static_cast<int>(header.size()), nullptr, nullptr, -1, 1, 0, 0),
              0);
    EXPECT_TRUE(fs::exists(d / "u4" / "3003"));
    EXPECT_FALSE(fs::exists(bin / "tbftmp.zip"));
    EXPECT_FALSE(fs::exists(bin / "temp.zip"));
}

// The library does its packing and unpacking on the process's one pool: while it works (seen from
// its progress routine) the process runs no thread that was not there before, once the pool has
// started all of its threads.
std::set<std::string> g_threadsSeen;
// Linux lists each thread of the process as a folder named by its id. The set grows over all
// progress calls, so one foreign thread seen at one of them is enough to fail the test.
void recordThreads(double) {
    for (const auto& t : fs::directory_iterator("/proc/self/task")) g_threadsSeen.insert(t.path().filename().string());
}
std::set<std::string> threadsNow() {
    std::set<std::string> out;
    for (const auto& t : fs::directory_iterator("/proc/self/task")) out.insert(t.path().filename().string());
    return out;
}

TEST_F(Varnock, PackingAndUnpackingRunOnTheProcessPool) {
    // Every thread of the pool started (and then let go).
    ASSERT_TRUE(veltrane_test::BusyPool().allBusy());
    const fs::path work = d / "App" / "Temp" / "GC1";
    std::vector<std::u16string> names;
    for (int i = 0; i < 12; ++i) {
        std::string text;
        // The numbers vary from line to line so that the text is not one repeated block: for i =
        // 0, k = 1 gives 7919 and k = 13 gives 102947 % 100003 = 2944.
        for (int k = 0; text.size() < 300000; ++k) text += "清单 " + std::to_string(k * 7919 % 100003 + i) + " m3\r\n";
        const fs::path f = work / ("f" + std::to_string(i) + ".txt");
        writeFile(f, text);
        names.push_back(w(f));
    }
    std::vector<const varnock_wchar*> files;
    // The pointers are taken only after the last push_back: a growing vector moves its strings,
    // and a pointer taken earlier could go stale.
    for (const auto& n : names) files.push_back(n.c_str());
    // Taken after the pool has all its threads and before the first call; a thread started in
    // between would count as foreign.
    const std::set<std::string> before = threadsNow();

    g_threadsSeen.clear();
    auto zip = fn<decltype(ZipHyGcFile_2014)>("ZipHyGcFile_2014");
    ASSERT_EQ(
        zip(w(d / "out.gcfx").c_str(), w(work).c_str(), u"", files.data(), static_cast<int>(files.size()) - 1, recordThreads, 0, 0, 1), 0);
    // An empty set is included in any other, so without this check the next one would pass even if
    // progress was never reported.
    ASSERT_FALSE(g_threadsSeen.empty());
    // std::includes needs sorted ranges, which std::set provides. It asks for a subset and not for
    // equality, since a thread from before may have ended.
    EXPECT_TRUE(std::includes(before.begin(), before.end(), g_threadsSeen.begin(), g_threadsSeen.end()));

    g_threadsSeen.clear();
    fs::create_directories(d / "back");
    auto unzip = fn<decltype(UnzipHygcFile_2014)>("UnzipHygcFile_2014");
    ASSERT_EQ(unzip(w(d / "out.gcfx").c_str(), w(d / "back").c_str(), u"", nullptr, -1, recordThreads, 0, 0, 1, 0, 1), 0);
    ASSERT_FALSE(g_threadsSeen.empty());
    EXPECT_TRUE(std::includes(before.begin(), before.end(), g_threadsSeen.begin(), g_threadsSeen.end()));
    EXPECT_EQ(readFile(d / "back" / "f11.txt"), readFile(work / "f11.txt"));
}

}  // namespace
