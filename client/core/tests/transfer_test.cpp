// Main-thread chunked transfers: chunk reading, uploads, resumed uploads, downloads and resumed
// downloads against an in-memory file service that records every call.
#include "memory_file_service.h"

#include "veltrane/core/update/filetransfer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace veltrane::core;
using veltrane::test::MemoryFileService;

namespace {

// The i * 31 part repeats after 256 bytes, so on its own it would make all 64 KiB chunks alike.
// The i / 65536 term shifts each chunk by one: byte 0 is 7 and byte 65536 is 8. A chunk that is
// swapped, repeated or left out therefore shows up when contents are compared.
QByteArray pattern(qsizetype size, int seed = 7) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) b[i] = char((i * 31 + seed + i / 65536) & 0xFF);
    return b;
}

// The ASSERT macros need a void function and leave only this helper, so a caller runs on after a
// failure here. The file is closed, and so flushed, when the helper returns; the transfer under
// test can then open it by path.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// The marker text keeps a file that cannot be opened apart from one that is empty, which the test
// of an empty server file relies on.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records what a transfer showed.
struct RecordingDisplay : TransferDisplay {
    void SuppressChannelProgress(bool on) override { suppressed = on; }
    void SetTitle(const QString& t) override { title = t; }
    // Only the latest gauge values are kept, so after a transfer the tests see where it ended and
    // not the steps between.
    void SetGauge(std::int64_t p, std::int64_t m) override {
        position = p;
        maximum = m;
    }
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    void Pump() override { ++pumps; }
    bool suppressed = false, visible = false;
    QString title;
    std::int64_t position = 0, maximum = 0;
    int pumps = 0;
};

// ---- chunk reader ----

struct ChunkCase {
    // size is the whole file, base the bytes to skip because the other side has them, and n the
    // chunk number counted from 1 after base. expected is what is left at that point, between 0
    // and 65536.
    std::int64_t size, base;
    int n;
    std::int64_t expected;
};

class ChunkReaderTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkReaderTest, ChunkLengthAndBytes) {
    const ChunkCase c = GetParam();
    QByteArray data = pattern(c.size);
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QByteArray chunk = ReadFileChunkFrom(buffer, c.n, c.base, c.size);
    ASSERT_EQ(chunk.size(), c.expected);
    // Chunk n starts at base + (n - 1) * 65536. With size 70000 and base 65536, chunk 1 starts at
    // 65536 and holds the remaining 4464 bytes.
    EXPECT_EQ(chunk, data.mid(c.base + (c.n - 1) * kTransferChunkSize, c.expected));
}

// The edges are a chunk starting exactly at the end (131072, n = 3), an empty file, a base equal
// to the size, and a last chunk of a single byte (65537, n = 2). Reading at the end gives an empty
// chunk and no error.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkReaderTest,
                         ::testing::Values(ChunkCase{131072, 0, 1, 65536}, ChunkCase{131072, 0, 2, 65536}, ChunkCase{131072, 0, 3, 0},
                                           ChunkCase{0, 0, 1, 0}, ChunkCase{100, 0, 1, 100}, ChunkCase{70000, 65536, 1, 4464},
                                           ChunkCase{70000, 70000, 1, 0}, ChunkCase{65537, 0, 2, 1}));

TEST(ChunkReader, OffsetsBeyondTwoGibibytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // The cast comes before the shift because 5 << 29 does not fit a 32-bit int. The mark lies
    // 12345 bytes into chunk 40961, whose start, 40960 * 65536, is beyond the signed 32-bit range
    // too.
    const std::int64_t at = (std::int64_t(5) << 29) + 12345;  // 2.5 GiB + a little
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The extra 70000 bytes leave 82345 after the start of the chunk, so the chunk read below
        // is a full one.
        if (!f.resize(at + 70000)) GTEST_SKIP() << "no room for a sparse file";
        ASSERT_TRUE(f.seek(at));
        f.write("MARK");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const int n = int(at / kTransferChunkSize) + 1;
    const QByteArray chunk = ReadFileChunk(f, n, f.size());
    EXPECT_EQ(chunk.size(), kTransferChunkSize);
    EXPECT_EQ(chunk.mid(int(at % kTransferChunkSize), 4), QByteArray("MARK"));
}

// ---- uploads ----

struct UploadCase {
    qsizetype size;
    int chunks;  // UploadChunk calls
};

class UploadTest : public ::testing::TestWithParam<UploadCase> {};

// The expected length is the smaller of 65536 and what is left: 131073 bytes go as 65536, 65536
// and 1. The empty file still needs its one call, since that is what creates the file on the
// server.
TEST_P(UploadTest, SendsEveryChunkOnceWithTheFirstFlagOnTheFirst) {
    const UploadCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("附件.bin"));
    const QByteArray data = pattern(c.size);
    writeFile(path, data);
    MemoryFileService server;
    RecordingDisplay display;
    UploadFile(server, path, display);
    ASSERT_EQ(int(server.calls.size()), c.chunks);
    for (size_t i = 0; i < server.calls.size(); ++i) {
        EXPECT_EQ(server.calls[i].method, "UploadChunk");
        EXPECT_EQ(server.calls[i].first, i == 0);
        EXPECT_EQ(server.calls[i].name, ServerFileName(path));
        EXPECT_EQ(server.calls[i].length, std::min<qsizetype>(65536, c.size - qsizetype(i) * 65536));
    }
    EXPECT_EQ(server.files[ServerFileName(path)], data);
    // An upload leaves the channel's own progress suppressed when it ends, while a successful
    // resumed download ends with it switched back on.
    EXPECT_TRUE(display.suppressed);
    EXPECT_FALSE(display.visible);
    EXPECT_EQ(display.position, c.size);
}

// 131,072 bytes travel as two chunks; an empty file as one empty first chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadTest,
                         ::testing::Values(UploadCase{131072, 2}, UploadCase{0, 1}, UploadCase{1, 1}, UploadCase{65536, 1},
                                           UploadCase{131073, 3}));

// Both kinds of upload return without an exception, and the resume does not even ask the server
// for a size.
TEST(Upload, AMissingFileSendsNothing) {
    MemoryFileService server;
    RecordingDisplay display;
    UploadFile(server, QStringLiteral("/nonexistent/x.doc"), display);
    UploadFileResume(server, QStringLiteral("/nonexistent/x.doc"), display);
    EXPECT_TRUE(server.calls.empty());
}

// The server's size, 131072, becomes the base, so chunk 1 begins at the end of the file and is
// empty. It still carries the first flag, and with the point flag set it must not replace the
// bytes already stored, as the last check shows.
TEST(Upload, ResumeOfAFileTheServerHoldsWholeSendsOneEmptyFirstChunk) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QByteArray data = pattern(131072);
    writeFile(path, data);
    MemoryFileService server;
    server.files["a.bin"] = data;
    RecordingDisplay display;
    UploadFileResume(server, path, display);
    ASSERT_EQ(server.calls.size(), 2u);  // GetFileSize, one chunk
    EXPECT_EQ(server.calls[0].method, "GetFileSize");
    EXPECT_EQ(server.calls[1].method, "UploadChunkEx");
    EXPECT_TRUE(server.calls[1].first);
    EXPECT_TRUE(server.calls[1].point);
    EXPECT_EQ(server.calls[1].length, 0);
    EXPECT_EQ(server.files["a.bin"], data);
}

TEST(Upload, AnInterruptedUploadResumesAfterWhatTheServerHolds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QByteArray data = pattern(5 * 65536 + 77);
    writeFile(path, data);
    MemoryFileService server;
    // Calls 1 and 2 arrive, so the server keeps 131072 bytes when the third one throws.
    server.failAtCall = 3;  // the third chunk is lost on the way
    RecordingDisplay display;
    EXPECT_THROW(UploadFile(server, path, display), veltrane::remoting::TransportError);
    EXPECT_FALSE(display.visible);
    EXPECT_EQ(server.files["a.bin"].size(), 2 * 65536);
    // Clearing the record lets the indexes below count from the start of the resume.
    server.calls.clear();
    UploadFileResume(server, path, display);
    EXPECT_EQ(server.files["a.bin"], data);
    ASSERT_EQ(server.calls.size(), 5u);  // GetFileSize, then the three whole chunks and the 77 bytes the server lacks
    EXPECT_EQ(server.calls[0].method, "GetFileSize");
    // The first flag marks the first chunk of this run, not the first bytes of the file. The chunk
    // is added after the 131072 bytes held, or the comparison with data would fail.
    EXPECT_TRUE(server.calls[1].first);
    for (size_t i = 1; i < server.calls.size(); ++i) {
        EXPECT_EQ(server.calls[i].method, "UploadChunkEx") << i;
        EXPECT_EQ(server.calls[i].length, i < 4 ? 65536 : 77) << i;
    }
    for (size_t i = 2; i < server.calls.size(); ++i) EXPECT_FALSE(server.calls[i].first);
}

// ---- downloads ----

TEST(Download, FillsTheFileAndAgreesWithTheServersSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    // The older text must vanish completely: a plain download starts the local file afresh, unlike
    // a resume, which builds on what is there.
    writeFile(path, "old content that is replaced");
    MemoryFileService server;
    server.files["d.bin"] = pattern(3 * 65536 + 5);
    RecordingDisplay display;
    DownloadFile(server, path, display);
    EXPECT_EQ(readFile(path), server.files["d.bin"]);
    EXPECT_EQ(server.calls.size(), 5u);  // 4 chunks and the empty one
    EXPECT_EQ(display.maximum, 3 * 65536 + 5);
    EXPECT_FALSE(display.visible);
}

// The parameter is the server's size skew. The values cover one byte either way, a whole chunk,
// and minus the full length of the file (65536 + 10).
class DownloadMismatchTest : public ::testing::TestWithParam<int> {};

// An empty chunk ends a download only when the sizes agree.
TEST_P(DownloadMismatchTest, ASizeMismatchIsAnError) {
    QTemporaryDir dir;
    MemoryFileService server;
    server.files["d.bin"] = pattern(65536 + 10);
    server.sizeSkew = GetParam();
    RecordingDisplay display;
    EXPECT_THROW(DownloadFile(server, dir.filePath(QStringLiteral("d.bin")), display), TransferError);
    // The resume gets its own directory because bytes left by the failed download would otherwise
    // count as already fetched and change its starting point.
    QTemporaryDir other;
    EXPECT_THROW(DownloadFileResume(server, other.filePath(QStringLiteral("d.bin")), display), TransferError);
    EXPECT_TRUE(display.suppressed);  // a failed resume leaves the switch on
    EXPECT_FALSE(display.visible);
}
INSTANTIATE_TEST_SUITE_P(Skews, DownloadMismatchTest, ::testing::Values(1, -1, 65536, -65546));

TEST(Download, AResumeOfACompleteFileGetsOneEmptyChunkAndLeavesItAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    const QByteArray data = pattern(131072);
    writeFile(path, data);
    MemoryFileService server;
    server.files["d.bin"] = data;
    RecordingDisplay display;
    DownloadFileResume(server, path, display);
    ASSERT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(server.calls[0].method, "DownloadSeqEx");
    // Sequence numbers start at 1 in every run; the position comes from firstSize, the length of
    // the local file. Here that is already the end, so the answer is empty and the file stays
    // untouched.
    EXPECT_EQ(server.calls[0].sequence, 1);
    EXPECT_EQ(server.calls[0].firstSize, 131072);
    EXPECT_TRUE(server.calls[0].point);
    EXPECT_EQ(server.calls[0].length, 0);
    EXPECT_EQ(readFile(path), data);
    EXPECT_FALSE(display.suppressed);
}

TEST(Download, AnInterruptedDownloadResumesWhereItStopped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    MemoryFileService server;
    server.files["d.bin"] = pattern(4 * 65536 + 999);
    server.failAtCall = 3;
    RecordingDisplay display;
    EXPECT_THROW(DownloadFile(server, path, display), veltrane::remoting::TransportError);
    EXPECT_EQ(readFile(path).size(), 2 * 65536);  // what arrived stays
    server.calls.clear();
    DownloadFileResume(server, path, display);
    EXPECT_EQ(readFile(path), server.files["d.bin"]);
    for (const auto& c : server.calls) {
        // Although the local file grows with each chunk, firstSize must stay at 131072. Sequence
        // numbers count from that base, so sending the new length as well would count the same
        // bytes twice and skip data.
        EXPECT_EQ(c.firstSize, 2 * 65536);  // fixed for the whole download
        EXPECT_TRUE(c.point);
    }
    EXPECT_EQ(server.calls.front().sequence, 1);
}

// With no local bytes, firstSize is 0 and the point flag is off, so the request is that of a
// download from the beginning.
TEST(Download, AResumeWithoutALocalFileStartsFromNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    MemoryFileService server;
    server.files["d.bin"] = pattern(10);
    RecordingDisplay display;
    DownloadFileResume(server, path, display);
    EXPECT_EQ(readFile(path), server.files["d.bin"]);
    EXPECT_EQ(server.calls[0].firstSize, 0);
    EXPECT_FALSE(server.calls[0].point);
}

TEST(Download, AnEmptyServerFileGivesAnEmptyLocalFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    MemoryFileService server;
    server.files["d.bin"] = QByteArray();
    RecordingDisplay display;
    DownloadFile(server, path, display);
    // An empty result proves the file was created, because readFile gives its marker text for a
    // missing one.
    EXPECT_EQ(readFile(path), QByteArray());
}

// Both slash and backslash end the path part, whatever platform the test runs on. The expected GBK
// bytes can stand directly before ".doc" because a dot is no hex digit and so ends the escape.
TEST(ServerFileName, IsTheBareNameInGbk) {
    EXPECT_EQ(ServerFileName(QStringLiteral("/tmp/x/a.doc")), QByteArray("a.doc"));
    EXPECT_EQ(ServerFileName(QStringLiteral("C:\\x\\b.doc")), QByteArray("b.doc"));
    EXPECT_EQ(ServerFileName(QString::fromUtf8("/t/合同.doc")), QByteArray("\xBA\xCF\xCD\xAC.doc"));
}

}  // namespace
