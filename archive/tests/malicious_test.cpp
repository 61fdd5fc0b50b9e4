// Hostile archives: each is refused with its own status, the honest members beside it are still
// unpacked, and nothing is written outside the destination.
#include "archive_test_util.h"

#include "veltrane/archive/engine.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

#include <sys/stat.h>

using namespace archive_test;
using namespace veltrane::archive;

namespace {

// Writes archives with chosen faults, unpacks them with ArchiveEngine and compares the status, the
// first refusal and the exact set of files on disk with what is expected. The rows of cases() are
// put together from small helpers that fill in a RawEntry, and the parameterized test runs each
// row in a scratch folder of its own. The destination lies one level down, in outer, so that a
// file which climbs out of it lands where the test looks. Two separate tests cover a link that is
// already on disk and a file that is no archive.
struct HostileCase {
    const char* label;
    std::vector<RawEntry> entries;
    std::optional<Refusal> refusal;    // expected refusal (nullopt: none)
    // Must be in sorted order, because it is compared with a sorted listing.
    std::vector<std::string> written;  // files expected inside the destination
    // Handed on to writeRawZip; only the row with the truncated directory sets it to something
    // other than 0.
    size_t cut = 0;
    ExtractLimits limits{};
};

// GoogleTest finds this by argument lookup and prints the label; without it a failing row would be
// shown as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

RawEntry file(std::string name, std::string data, bool deflate = false) {
    RawEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.deflate = deflate;
    return e;
}

RawEntry link(std::string name, std::string target) {
    RawEntry e = file(std::move(name), std::move(target));
    // The upper half of the external attributes is read as a Unix mode only if the entry says it
    // was made on Unix.
    e.unixHost = true;
    // The mode goes into the upper 16 bits: 0120000 | 0777 is 0xA1FF, shifted to 0xA1FF0000. The
    // unsigned 0777u keeps the shift out of the sign bit. The link's target is the member's data.
    e.externalAttributes = (S_IFLNK | 0777u) << 16;
    return e;
}

// The member is deflated, so its real length comes out only when it is inflated.
RawEntry lying(std::string name, std::string data, int64_t stated) {
    RawEntry e = file(std::move(name), std::move(data), true);
    e.statedSize = stated;
    return e;
}

// Makes the local header disagree with the central directory in name, version or checksum. A row
// that leaves a field alone passes nullopt, 20 or false.
RawEntry localSays(std::string name, std::string data, std::optional<std::string> localName, uint16_t localVersion, bool wrongCrc) {
    RawEntry e = file(std::move(name), std::move(data), true);
    e.localName = std::move(localName);
    e.localVersion = localVersion;
    e.wrongLocalCrc = wrongCrc;
    return e;
}

// The member's local header gives a higher "version needed" than the central directory: libzip's
// strict check refuses the archive, which is then opened without it.
RawEntry lenient(RawEntry e) {
    // Differs from the 20 that the test takes as unchanged, so such a row is also put through
    // libzip's strict check first.
    e.localVersion = 45;
    return e;
}

// Stands in a member's name for the absolute path of the test's own scratch folder, so that an
// absolute member points where no other test writes.
const std::string kScratch = "{scratch}";

std::vector<HostileCase> cases() {
    ExtractLimits tight;
    // 20 MiB of zeros deflate to roughly 20 KB, about 1000 to 1, which is far past a ratio of 100
    // and well above the 1 MiB floor.
    tight.maxRatio = 100;
    tight.ratioFloorBytes = 1 << 20;
    return {
        {"zip slip", {file("../evil.txt", "x"), file("good.txt", "g")}, Refusal::ParentReference, {"good.txt"}},
        {"zip slip with backslashes",
         {file("a\\..\\..\\..\\evil.txt", "x"), file("good.txt", "g")},
         Refusal::ParentReference,
         {"good.txt"}},
        {"absolute path", {file(kScratch + "/evil-abs.txt", "x"), file("good.txt", "g")}, Refusal::AbsolutePath, {"good.txt"}},
        {"drive letter", {file("C:\\evil.txt", "x"), file("good.txt", "g")}, Refusal::DriveLetter, {"good.txt"}},
        {"duplicate names",
         {file("dup.txt", "first"), file("dup.txt", "second"), file("good.txt", "g")},
         Refusal::DuplicateName,
         {"good.txt"}},
        {"truncated central directory", {file("a.txt", "a"), file("b.txt", "b")}, Refusal::DamagedArchive, {}, 20},
        {"stated size too small",
         {lying("small.txt", std::string(10000, 'q'), 10), file("good.txt", "g")},
         Refusal::SizeMismatch,
         {"good.txt"}},
        {"stated size too large", {lying("large.txt", "short", 1000), file("good.txt", "g")}, Refusal::SizeMismatch, {"good.txt"}},
        {"bomb hiding behind a small stated size",
         {lying("bomb.bin", std::string(40u << 20, '\0'), 1000), file("good.txt", "g")},
         Refusal::SizeMismatch,
         {"good.txt"}},
        {"zip bomb beyond the set ratio",
         {file("bomb.bin", std::string(20u << 20, '\0'), true), file("good.txt", "g")},
         Refusal::RatioExceeded,
         {"good.txt"},
         0,
         tight},
        {"link leaving the destination", {link("escape", "../../outside"), file("good.txt", "g")}, Refusal::EscapingLink, {"good.txt"}},
        // The refused link is not made, so "up/" becomes a plain folder inside the destination.
        {"write through an escaping link",
         {link("up", ".."), file("up/evil.txt", "x"), file("good.txt", "g")},
         Refusal::EscapingLink,
         {"good.txt", "up/evil.txt"}},
        {"link inside the destination is kept", {file("good.txt", "g"), link("alias", "good.txt")}, std::nullopt, {"alias", "good.txt"}},
        // libzip's strict check refuses these archives as a whole; each member is checked on its own.
        {"version needed differs between the headers (harmless)",
         {localSays("a.txt", "aaaa", std::nullopt, 45, false), file("good.txt", "g")},
         std::nullopt,
         {"a.txt", "good.txt"}},
        {"local header names another member",
         {localSays("a.txt", "x", std::string("../evil.txt"), 20, false), file("good.txt", "g")},
         Refusal::HeaderMismatch,
         {"good.txt"}},
        {"local header gives another checksum",
         {localSays("a.txt", "x", std::nullopt, 20, true), file("good.txt", "g")},
         Refusal::HeaderMismatch,
         {"good.txt"}},
        {"zip slip in an archive opened without the strict check",
         {lenient(file("../evil.txt", "x")), file("good.txt", "g")},
         Refusal::ParentReference,
         {"good.txt"}},
        {"lying checksum in an archive opened without the strict check",
         {[] {
              // Built in a lambda that is called on the spot, as none of the helpers sets
              // wrongCrc.
              RawEntry e = lenient(file("a.txt", std::string(1000, 'c'), true));
              e.wrongCrc = true;
              return e;
          }(),
          file("good.txt", "g")},
         Refusal::SizeMismatch,
         {"good.txt"}},
        {"lying size in an archive opened without the strict check",
         {lenient(lying("small.txt", std::string(10000, 'q'), 10)), file("good.txt", "g")},
         Refusal::SizeMismatch,
         {"good.txt"}},
        {"zip bomb in an archive opened without the strict check",
         {lenient(file("bomb.bin", std::string(20u << 20, '\0'), true)), file("good.txt", "g")},
         Refusal::RatioExceeded,
         {"good.txt"},
         0,
         tight},
        {"lying checksum",
         {[] {
              RawEntry e = file("a.txt", std::string(1000, 'c'), true);
              // A false checksum is reported as SizeMismatch, the same reason as a false size.
              e.wrongCrc = true;
              return e;
          }(),
          file("good.txt", "g")},
         Refusal::SizeMismatch,
         {"good.txt"}},
    };
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsRefusedAndNothingLeavesTheDestination) {
    const HostileCase& c = GetParam();
    ScratchDir d;
    // A copy, because the parameter is const and the names are rewritten below.
    std::vector<RawEntry> entries = c.entries;
    // rfind with position 0 matches only at the start of the name. The placeholder can be replaced
    // only here, since the table is built before the scratch folder exists.
    for (RawEntry& x : entries)
        if (x.name.rfind(kScratch, 0) == 0) x.name.replace(0, kScratch.size(), d.path().string());
    writeRawZip(d / "in.zip", entries, c.cut);
    // From dst, "../evil.txt" would land in outer, and "a\..\..\..\evil.txt" would land beside
    // in.zip; both folders are listed below.
    fs::create_directories(d / "outer/dst");
    // Confirms for the rows with a changed version that libzip's strict check does refuse them;
    // otherwise they would not reach the second, lenient opening they are meant to test.
    if (std::any_of(c.entries.begin(), c.entries.end(), [](const RawEntry& x) { return x.localVersion != 20; })) {
        int code = 0;
        // libzip sets the code only on failure, so an archive that opens leaves it at 0 and the
        // expectation fails.
        zip_t* za = zip_open((d / "in.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (za) zip_discard(za);
        EXPECT_EQ(code, ZIP_ER_INCONS) << c.label << ": the strict check should refuse this archive";
    }
    ArchiveEngine e;
    // Has to be set before extractAll; rows without limits of their own use the defaults.
    e.limits = c.limits;
    const int r = e.extractAll(d.q("in.zip"), d.q("outer/dst"));

    if (c.refusal) {
        EXPECT_EQ(r, 1) << c.label;
        ASSERT_FALSE(e.refused().empty()) << c.label;
        // Only the first refusal is compared, since a row may cause more than one: with duplicate
        // names neither copy is written.
        EXPECT_EQ(e.refused().front().reason, *c.refusal) << c.label << ": " << e.refused().front().detail.toStdString();
    } else {
        EXPECT_EQ(r, 0) << c.label;
    }
    // Nothing beside the destination, nothing absolute.
    std::vector<std::string> outside;
    for (auto& p : fs::directory_iterator(d / "outer")) outside.push_back(p.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"dst"}) << c.label;
    std::vector<std::string> top;
    for (auto& p : fs::directory_iterator(d.path())) top.push_back(p.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"in.zip", "outer"})) << c.label;
    EXPECT_FALSE(fs::exists(d / "evil-abs.txt"));
    // Exactly the expected files inside, and no half-written work file.
    std::vector<std::string> inside;
    // The iterator does not enter linked folders, and symlink_status looks at the link itself, so
    // a link such as alias is listed as an entry, whatever it points to.
    for (auto& p : fs::recursive_directory_iterator(d / "outer/dst"))
        if (!fs::is_directory(p.symlink_status())) inside.push_back(p.path().lexically_relative(d / "outer/dst").string());
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, c.written) << c.label;
    // The row with the truncated directory unpacks nothing, so there is no good.txt to read.
    if (fs::exists(d / "outer/dst/good.txt")) {
        EXPECT_EQ(readFile(d / "outer/dst/good.txt"), "g");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.label;
    // Test names may hold only letters, digits and underscores: "zip slip" becomes zip_slip. Two
    // labels must still differ after this. The cast is needed because isalnum is undefined for
    // negative char values.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(HostileArchive, ExistingLinkInTheDestinationIsNotFollowed) {
    ScratchDir d;
    fs::create_directories(d / "dst");
    fs::create_directories(d / "elsewhere");
    // The member's name, sub/evil.txt, is harmless in itself; only a look at the disk shows that
    // sub leads to elsewhere.
    fs::create_directory_symlink(d / "elsewhere", d / "dst/sub");
    writeRawZip(d / "in.zip", {file("sub/evil.txt", "x"), file("good.txt", "g")});
    ArchiveEngine e;
    EXPECT_EQ(e.extractAll(d.q("in.zip"), d.q("dst")), 1);
    ASSERT_EQ(e.refused().size(), 1u);
    EXPECT_EQ(e.refused()[0].reason, Refusal::EscapingLink);
    EXPECT_TRUE(fs::is_empty(d / "elsewhere"));
    EXPECT_EQ(readFile(d / "dst/good.txt"), "g");
}

TEST(HostileArchive, NotAZipIsDamaged) {
    ScratchDir d;
    writeFile(d / "in.zip", "this is no archive at all");
    ArchiveEngine e;
    EXPECT_EQ(e.extractAll(d.q("in.zip"), d.q("dst")), 1);
    // The refusal of a whole archive goes into the same list as refused members.
    ASSERT_EQ(e.refused().size(), 1u);
    EXPECT_EQ(e.refused()[0].reason, Refusal::DamagedArchive);
    // The test did not make dst, so this shows that a damaged archive leaves no destination folder
    // behind.
    EXPECT_FALSE(fs::exists(d / "dst"));
}

}  // namespace
