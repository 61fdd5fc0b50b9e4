/*
 * Transfers single files in worker threads, in numbered chunks, and reports to the window through
 * callbacks. Each thread has its own message, channel and service, and the channel is wrapped so
 * that a failed request is repeated until the thread's failure limit is reached. Callbacks run on
 * the application's thread while the worker waits for them, so that thread must keep handling
 * events during a transfer. A finished thread deletes itself, so a pointer returned by Start must
 * not be relied on after that.
 */
#include "veltrane/core/update/transferthreads.h"

#include "veltrane/core/update/filetransfer.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/services/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {}  // namespace

// ---- RetryChannel ----

RetryChannel::RetryChannel(std::shared_ptr<remoting::TROTransportChannel> inner, FailureHandler onFailure)
    : inner_(std::move(inner)), onFailure_(std::move(onFailure)) {
    if (!inner_) throw Error(u"没有通道"_s);
    // Takes over the inner channel's timeout, so the wrapper reports the value that is really in
    // force. Later changes are passed to both.
    TROTransportChannel::setTimeout(inner_->timeout());
}

void RetryChannel::setTimeout(int milliseconds) {
    TROTransportChannel::setTimeout(milliseconds);
    inner_->setTimeout(milliseconds);
}

// Sends the same request again until a reply arrives or the handler declines. Only transport
// errors are repeated; any other exception goes straight to the caller, as does a transport error
// when there is no handler.
QByteArray RetryChannel::transmit(const QByteArray& request) {
    for (;;) {
        try {
            return inner_->dispatch(request);
        } catch (const remoting::TransportError& failure) {
            if (!onFailure_ || !onFailure_(failure)) throw;
        }
    }
}

// ---- TBaseThread ----

std::atomic<int> TBaseThread::RetryDelayMs{1000};

TBaseThread::TBaseThread(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection)
    : FileName(path), FileSize(size), callbacks_(std::move(callbacks)) {
    if (!connection.makeChannel) throw Error(u"没有连接服务器的通道"_s);
    message_ = std::make_shared<remoting::BinMessage>();
    message_->setClientId(connection.clientId);
    // The handler refers to this thread object, which also holds the channel, so the two belong
    // together.
    channel_ = std::make_shared<RetryChannel>(connection.makeChannel(), [this](const std::exception& e) { return channelFailed(e); });
    service_ = services::CoFileTransferService::Create(message_, channel_);
    // The creator does not keep the thread: it goes once its work is done.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TBaseThread::~TBaseThread() { wait(); }

// Called from within a request, so the pause holds up the thread that is sending. The limit is
// tested before counting: with MaxFailures at 2, the failures met at counts 0, 1 and 2 are retried
// and the fourth gives up. The count runs across requests and is not reset by a success.
bool TBaseThread::channelFailed(const std::exception& failure) {
    if (FailCount.load() > MaxFailures) {
        ErrorText = QString::fromUtf8(failure.what());
        requestInterruption();
        return false;
    }
    ++FailCount;
    QThread::msleep(static_cast<unsigned long>(std::max(0, RetryDelayMs.load())));
    return true;
}

// Delivers a callback on the application's thread and returns once it has run. The blocking call
// is what allows the reference to the callback to be captured, and it keeps the thread's fields
// unchanged while the window reads them.
void TBaseThread::notify(const Callback& callback) {
    if (!callback) return;
    auto run = [this, &callback] {
        try {
            callback(*this);
        } catch (...) {
            // A callback's error must not cross into the worker; the window shows its own.
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    // When already on the application's thread the callback runs directly, since a blocking call
    // to the same thread would wait for itself.
    if (!app || QThread::currentThread() == app->thread()) run();
    else QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
}

// ---- TDownloadThread ----

TDownloadThread* TDownloadThread::Start(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection) {
    auto* thread = new TDownloadThread(path, size, std::move(callbacks), connection);
    thread->start();
    return thread;
}

// Collects the whole file in memory and writes it only when complete. Chunk 1 is requested before
// the loop because its reply also brings the size needed by OnStart; the loop then asks for chunk
// 2 onwards.
void TDownloadThread::run() {
    Success = false;
    if (StopRequested()) {
        notify(callbacks().OnStopped);
        notify(callbacks().OnDone);
        return;
    }
    try {
        const QByteArray name = ServerFileName(FileName);
        QByteArray memory;
        Transferred = 0;
        StartTime = QDateTime::currentDateTime();
        std::int64_t size = 0;
        remoting::Binary chunk;
        service().DownloadSequence(name, 1, chunk, size);
        // The size from the first reply is the one checked against; sizes in later replies are not
        // used.
        FileSize = size;
        StatusText = StartTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(' ') + os::fromGbk(name) + QLatin1Char(' ') +
                     QString::number(double(FileSize) / 1024.0, 'f', 1) + QStringLiteral(" KB");
        notify(callbacks().OnStart);
        for (int n = 2;; ++n) {
            // An empty chunk marks the end. For 2500 bytes in chunks of 1000, the total grows to
            // 1000, 2000 and 2500, and the fourth, empty reply finds both sizes equal. This test
            // comes before the stop test, so a file already received in full is still saved.
            if (!chunk || chunk->isEmpty()) {
                // The part is complete only when its size agrees with the server's.
                if (FileSize == Transferred) {
                    // Writes to a temporary file and replaces the target on commit, so an existing
                    // file survives a failed write.
                    QSaveFile out(FileName);
                    if (out.open(QIODevice::WriteOnly) && out.write(memory) == memory.size() && out.commit())
                        Success = QFileInfo::exists(FileName);
                    else ErrorText = u"无法写入文件"_s + FileName;
                } else {
                    ErrorText = u"文件下载不完整："_s + os::fromGbk(name) +
                                u"（收到 %1 字节，服务器 %2 字节）"_s.arg(Transferred).arg(FileSize);
                }
                break;
            }
            if (StopRequested()) {
                notify(callbacks().OnStopped);
                break;
            }
            memory.append(*chunk);
            Transferred += chunk->size();
            // More bytes than announced means the sizes can no longer agree, so the download ends
            // here without writing anything.
            if (Transferred > FileSize) {
                ErrorText = u"文件下载不完整："_s + os::fromGbk(name) +
                            u"（收到 %1 字节，服务器 %2 字节）"_s.arg(Transferred).arg(FileSize);
                break;
            }
            notify(callbacks().OnChunk);
            chunk.reset();
            service().DownloadSequence(name, n, chunk, size);
        }
    } catch (const std::exception& e) {
        ErrorText = QString::fromUtf8(e.what());
        Success = false;
        notify(callbacks().OnError);
    }
    notify(callbacks().OnDone);
}

// ---- TUploadThread ----

TUploadThread* TUploadThread::Start(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection) {
    auto* thread = new TUploadThread(path, size, std::move(callbacks), connection);
    thread->start();
    return thread;
}

// Sends the file chunk by chunk and ends with OnDone on each path, including a stop before the
// start. An exception is kept in ErrorText.
void TUploadThread::run() {
    Transferred = 0;
    if (StopRequested()) {
        notify(callbacks().OnStopped);
    } else if (QFileInfo::exists(FileName)) {
        try {
            QFile file(FileName);
            if (!file.open(QIODevice::ReadOnly)) throw TransferError(u"无法打开文件"_s + FileName);
            FileSize = file.size();
            const QByteArray name = ServerFileName(FileName);
            QByteArray chunk = ReadFileChunk(file, 1, FileSize);
            Transferred += chunk.size();
            // The first chunk is sent with the flag true and the later ones with false. It is sent
            // even when empty, so a file of 0 bytes still makes one call to the server.
            service().UploadChunk(true, name, remoting::Binary(chunk));
            for (int n = 2;; ++n) {
                chunk = ReadFileChunk(file, n, FileSize);
                // An empty read marks the end of the file and is not sent.
                if (chunk.isEmpty()) break;
                service().UploadChunk(false, name, remoting::Binary(chunk));
                Transferred += chunk.size();
                notify(callbacks().OnChunk);
            }
        } catch (const std::exception& e) {
            ErrorText = QString::fromUtf8(e.what());
        }
    }
    notify(callbacks().OnDone);
}

}  // namespace veltrane::core
