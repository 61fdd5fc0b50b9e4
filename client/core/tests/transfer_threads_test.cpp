// The transfer threads against an in-process file service (the generated dispatcher with handlers
// over memory), reached through a channel that fails the calls a test names.
#include "veltrane/core/update/transferthreads.h"

#include "veltrane/remoting/binmessage.h"
#include "veltrane/services/server/dispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

using namespace veltrane;
using namespace veltrane::core;
namespace svc = veltrane::services::server;

namespace {

// The i / 977 term breaks the 256-byte repeat of i * 7, so chunks differ: byte 0 is 0, while byte
// 65536 is 67.
QByteArray pattern(qsizetype size) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) b[i] = char((i * 7 + i / 977) & 0xFF);
    return b;
}

// The server side: files in memory, every call counted.
struct FileServer {
    // The handlers run on the thread that makes the call, which is the transfer thread here. They
    // take this lock; the tests touch the maps without it only before a thread starts or after
    // wait() has seen it done.
    std::mutex mutex;
    std::map<QByteArray, QByteArray> files;
    std::int64_t sizeSkew = 0;
    std::vector<std::pair<bool, qsizetype>> uploads;  // (isfirst, length)
    QUuid lastClientId;
    svc::ServiceDispatcher dispatcher;

    FileServer() {
        dispatcher.on<svc::FileTransferService::DownloadSequence>(
            [this](svc::CallContext& ctx, svc::FileTransferService::DownloadSequence& call) {
                std::lock_guard lock(mutex);
                lastClientId = ctx.clientId;
                // at() throws for a name that is not in the map, and the dispatcher turns that
                // into an error answer. The test of an unknown file depends on this, so operator[]
                // would not do.
                const QByteArray& data = files.at(call.filename);
                call.filesize = data.size() + sizeSkew;
                // Sequence numbers start at 1, so chunk 1 is at offset 0. An offset at or past the
                // end gives empty data, which is how the client learns that nothing more follows.
                const qsizetype offset = qsizetype(call.sequence - 1) * 65536;
                call.filedata = offset >= data.size() ? QByteArray() : data.mid(offset, 65536);
            });
        dispatcher.on<svc::FileTransferService::UploadChunk>([this](svc::CallContext& ctx, svc::FileTransferService::UploadChunk& call) {
            std::lock_guard lock(mutex);
            lastClientId = ctx.clientId;
            // The data may be absent from the message; that counts as an empty chunk.
            const QByteArray data = call.filedata ? *call.filedata : QByteArray();
            uploads.emplace_back(call.isfirst, data.size());
            // A first chunk replaces what is stored and later ones are appended, so the content
            // comes out right only if chunks arrive in order and once each.
            if (call.isfirst) files[call.filename] = data;
            else files[call.filename].append(data);
        });
    }
};

// A channel to the in-process server that fails the calls whose numbers (from 1) are listed.
class FlakyChannel : public remoting::TROTransportChannel {
public:
    FlakyChannel(FileServer& server, std::set<int> failures) : server_(server), failures_(std::move(failures)) {}
    std::atomic<int> calls{0};

protected:
    // The number is taken before the failure check, so a failed call uses one up and its retry has
    // the next. The throw comes before dispatch: the server never sees a lost call, and its upload
    // list holds only those that arrived.
    QByteArray transmit(const QByteArray& request) override {
        const int n = ++calls;
        if (failures_.count(n)) throw remoting::TransportError("connection refused #" + std::to_string(n));
        return server_.dispatcher.dispatch(request);
    }

private:
    FileServer& server_;
    std::set<int> failures_;
};

// The callbacks capture this object by pointer, so it must stay alive until the thread has
// reported done. The thread's values are copied during that callback because the thread object
// deletes itself afterwards.
struct Recorder {
    std::vector<std::string> events;
    bool done = false;
    bool success = false;
    int failCount = 0;
    QString errorText;
    std::int64_t transferred = 0, fileSize = 0;
    QString status;
    bool onMainThread = true;

    TBaseThread::Callbacks callbacks() {
        auto note = [this](const char* what) {
            return [this, what](TBaseThread& t) {
                events.emplace_back(what);
                // One callback on another thread makes this false for good.
                onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
                if (std::string(what) == "start") status = t.StatusText;
                if (std::string(what) == "done") {
                    done = true;
                    // Only a download thread has Success, so for uploads the success field stays
                    // false and says nothing.
                    if (auto* d = dynamic_cast<TDownloadThread*>(&t)) success = d->Success;
                    failCount = t.FailCount;
                    errorText = t.ErrorText;
                    transferred = t.Transferred;
                    fileSize = t.FileSize;
                }
            };
        };
        // The order is fixed by position: start, chunk, done, stopped, error.
        return {note("start"), note("chunk"), note("done"), note("stopped"), note("error")};
    }
    void wait() {
        // The callbacks arrive through the main thread's event queue, so waiting has to process
        // events; a plain sleep would never see done. The deadline turns a hung thread into a
        // failure after 20 seconds.
        QDeadlineTimer deadline(20000);
        while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done);
        // Let the finished thread delete itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    int count(const char* what) const { return int(std::count(events.begin(), events.end(), std::string(what))); }
};

class TransferThreadTest : public ::testing::Test {
protected:
    // The delay is static and shared by all transfer threads of the process, so the destructor
    // puts 1000 back for tests that run later.
    TransferThreadTest() { TBaseThread::RetryDelayMs = 1; }
    ~TransferThreadTest() override { TBaseThread::RetryDelayMs = 1000; }

    // Each call makes a new channel whose numbering starts again at 1 and replaces the fixture's
    // pointer. The factory reads that pointer when it is called, so ask for a new connection only
    // after the previous thread has finished.
    TransferConnection connection(std::set<int> failures = {}) {
        channel = std::make_shared<FlakyChannel>(server, std::move(failures));
        return {[this] { return channel; }, session};
    }

    QTemporaryDir dir;
    FileServer server;
    std::shared_ptr<FlakyChannel> channel;
    QUuid session = QUuid::createUuid();
    Recorder rec;
};

TEST_F(TransferThreadTest, DownloadsAPartAndWritesItWhenTheSizesAgree) {
    server.files["part0"] = pattern(3 * 65536 + 11);
    const QString path = dir.filePath(QStringLiteral("part0"));
    TDownloadThread::Start(path, 0, rec.callbacks(), connection());
    rec.wait();
    EXPECT_TRUE(rec.success);
    EXPECT_TRUE(rec.onMainThread);
    EXPECT_EQ(rec.count("start"), 1);
    EXPECT_EQ(rec.count("chunk"), 4);
    EXPECT_EQ(rec.events.back(), "done");
    EXPECT_EQ(rec.fileSize, 3 * 65536 + 11);
    // The status is copied at the start callback, so the server's size is known by then: 196619
    // bytes / 1024 is shown as 192.0.
    EXPECT_TRUE(rec.status.endsWith(QStringLiteral(" part0 192.0 KB"))) << rec.status.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), server.files["part0"]);
    EXPECT_EQ(server.lastClientId, session);  // the thread's own message carries the session
}

// The server sends 65636 bytes but reports 65641. The local file must not even exist afterwards,
// so nothing may be written before the sizes are compared.
TEST_F(TransferThreadTest, ASizeMismatchWritesNothing) {
    server.files["part1"] = pattern(65536 + 100);
    server.sizeSkew = 5;
    const QString path = dir.filePath(QStringLiteral("part1"));
    TDownloadThread::Start(path, 0, rec.callbacks(), connection());
    rec.wait();
    EXPECT_FALSE(rec.success);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rec.errorText.isEmpty());
}

TEST_F(TransferThreadTest, AnEmptyPartIsASuccessAndGivesAnEmptyFile) {
    server.files["part2"] = QByteArray();
    const QString path = dir.filePath(QStringLiteral("part2"));
    TDownloadThread::Start(path, 0, rec.callbacks(), connection());
    rec.wait();
    EXPECT_TRUE(rec.success);
    // Existence is asserted first because QFile::size() gives 0 for a missing file as well.
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

// Six failed calls over the whole life, spread over chunks, are retried; the seventh is fatal.
TEST_F(TransferThreadTest, SixFailuresAreRetriedAndTheSeventhEndsTheThread) {
    server.files["p"] = pattern(4 * 65536);
    {
        // Calls 2, 3 (chunk 2 twice), 6 (chunk 4), 8, 9, 10: six failures across chunks.
        Recorder ok;
        // Calls 1, 4, 5 and 7 bring the four chunks. Calls 8 to 10 fail on the closing request,
        // which call 11 answers with empty data. A success in between does not reset the failure
        // count.
        TDownloadThread::Start(dir.filePath(QStringLiteral("p")), 0, ok.callbacks(), connection({2, 3, 6, 8, 9, 10}));
        ok.wait();
        EXPECT_TRUE(ok.success);
        EXPECT_EQ(ok.failCount, 6);
        EXPECT_EQ(ok.count("error"), 0);
        QFile f(dir.filePath(QStringLiteral("p")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), server.files["p"]);
    }
    // The file of the first half has to go, or the existence check at the end would find it.
    QFile::remove(dir.filePath(QStringLiteral("p")));
    {
        Recorder bad;
        TDownloadThread::Start(dir.filePath(QStringLiteral("p")), 0, bad.callbacks(), connection({2, 3, 6, 8, 9, 10, 11}));
        bad.wait();
        EXPECT_FALSE(bad.success);
        // The fatal seventh failure is not added to the count, which stays at 6; its message is
        // the one reported. The done callback still follows the error callback, so wait() returns
        // normally.
        EXPECT_EQ(bad.failCount, 6);
        EXPECT_EQ(bad.count("error"), 1);
        EXPECT_EQ(bad.errorText.toStdString(), "connection refused #11");
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p"))));
    }
}

TEST_F(TransferThreadTest, UploadsAFileOf131072BytesInTwoChunks) {
    const QString path = dir.filePath(QStringLiteral("up0"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(131072));
    }
    // The first call is lost, so its retry must carry the first flag again. The server then sees
    // two chunks, and the lost one is not counted in the bytes transferred.
    TUploadThread::Start(path, 0, rec.callbacks(), connection({1}));
    rec.wait();
    ASSERT_EQ(server.uploads.size(), 2u);
    EXPECT_TRUE(server.uploads[0].first);
    EXPECT_FALSE(server.uploads[1].first);
    EXPECT_EQ(server.uploads[0].second, 65536);
    EXPECT_EQ(server.uploads[1].second, 65536);
    EXPECT_EQ(server.files["up0"], pattern(131072));
    EXPECT_EQ(rec.transferred, 131072);
    EXPECT_EQ(rec.failCount, 1);
}

TEST_F(TransferThreadTest, AnEmptyFileUploadsAsOneEmptyFirstChunk) {
    const QString path = dir.filePath(QStringLiteral("up1"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TUploadThread::Start(path, 0, rec.callbacks(), connection());
    rec.wait();
    ASSERT_EQ(server.uploads.size(), 1u);
    EXPECT_TRUE(server.uploads[0].first);
    EXPECT_EQ(server.uploads[0].second, 0);
}

// Only transport failures are worth a retry. Here the call reached the server and was answered, so
// the failure count stays 0 and the channel sees a single call.
TEST_F(TransferThreadTest, AServerErrorIsNotRetried) {
    // The file is unknown to the server: it answers with an error, which ends the thread at once.
    TDownloadThread::Start(dir.filePath(QStringLiteral("nothere")), 0, rec.callbacks(), connection());
    rec.wait();
    EXPECT_FALSE(rec.success);
    EXPECT_EQ(rec.failCount, 0);
    EXPECT_EQ(channel->calls.load(), 1);
    EXPECT_EQ(rec.count("error"), 1);
}

}  // namespace
