#pragma once
// The transfer threads: a file moved in several parts at once, one worker thread per part. Each
// thread builds a binary message, a channel and a FileTransferService proxy of its own, so no lock is
// needed between threads and the main thread's channel stays free.
//
// Retry rule (the thread's channel, on the worker, before a failed call raises): while FailCount is
// at most MaxFailures (5) the failure counts (FailCount + 1) and the same call is sent again a
// second later; a failure with FailCount already above MaxFailures keeps its message in ErrorText,
// marks the thread as stopped and lets the call fail. FailCount starts at 0 and is never reset, so
// a thread survives six failed calls over its whole life and the seventh ends it. Only transport
// failures count; an error the server answers with is not retried.
//
// The callbacks run on the main thread while the worker waits for them, so they may touch windows
// and the thread object is valid during OnDone. After OnDone the thread ends and deletes itself
// (on the main thread's event loop); its creator does not keep it.
//
//   auto* t = TDownloadThread::Start(localPath, 0, callbacks, connection);
//
// A download writes its file only when the bytes received agree with the size the server reported
// (an empty part included), through a work file renamed into place, so a failed part leaves no file.

#include "veltrane/remoting/transport.h"

#include <QDateTime>
#include <QString>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace veltrane::remoting {
class BinMessage;
}
namespace veltrane::services {
class IFileTransferService;
}

namespace veltrane::core {

// A channel that sends each request through another channel and asks a callback what to do when
// the transport fails: true sends the same request again, false lets the failure raise.
class RetryChannel : public remoting::TROTransportChannel {
public:
    using FailureHandler = std::function<bool(const std::exception& failure)>;

    RetryChannel(std::shared_ptr<remoting::TROTransportChannel> inner, FailureHandler onFailure);
    void setTimeout(int milliseconds) override;
    remoting::TROTransportChannel& inner() const { return *inner_; }

protected:
    QByteArray transmit(const QByteArray& request) override;

private:
    std::shared_ptr<remoting::TROTransportChannel> inner_;
    FailureHandler onFailure_;
};

// What a thread needs to reach the server like the main thread does.
struct TransferConnection {
    // A new channel with the cipher, compression and target address of TDM's channel.
    std::function<std::shared_ptr<remoting::TROTransportChannel>()> makeChannel;
    // The session id that the thread's own message carries (the server checks it on every file call).
    QUuid clientId;
};

class TBaseThread : public QThread {
    Q_OBJECT
public:
    using Callback = std::function<void(TBaseThread&)>;
    struct Callbacks {
        Callback OnStart, OnChunk, OnDone, OnStopped, OnError;
    };

    ~TBaseThread() override;

    // Asks the thread to stop; it finishes the call under way first.
    void Stop() { requestInterruption(); }
    bool StopRequested() const { return isInterruptionRequested(); }

    QString FileName;               // local path; its file name part names the server file
    std::int64_t FileSize = 0;      // download: the server's size; upload: the local file's
    std::int64_t Transferred = 0;   // bytes moved so far
    QDateTime StartTime;            // when the download started
    QString StatusText;             // start time, server file name, size in KB
    QString ErrorText;              // what ended the transfer
    std::atomic<int> FailCount{0};  // failed calls so far, never reset
    int MaxFailures = 5;
    // The wait before a failed call is sent again (1,000 ms; tests shorten it).
    static std::atomic<int> RetryDelayMs;

    // The channel the thread built (tests reach the inner channel through it).
    RetryChannel& channel() const { return *channel_; }

protected:
    TBaseThread(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection);

    services::IFileTransferService& service() const { return *service_; }
    // Runs the callback on the main thread and waits for it.
    void notify(const Callback& callback);
    const Callbacks& callbacks() const { return callbacks_; }

private:
    bool channelFailed(const std::exception& failure);

    Callbacks callbacks_;
    std::shared_ptr<remoting::BinMessage> message_;
    std::shared_ptr<RetryChannel> channel_;
    std::shared_ptr<services::IFileTransferService> service_;
};

class TDownloadThread final : public TBaseThread {
    Q_OBJECT
public:
    // Creates the thread and starts it at once; the thread deletes itself after OnDone.
    static TDownloadThread* Start(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection);

    bool Success = false;

protected:
    void run() override;

private:
    using TBaseThread::TBaseThread;
};

class TUploadThread final : public TBaseThread {
    Q_OBJECT
public:
    static TUploadThread* Start(const QString& path, std::int64_t size, Callbacks callbacks, const TransferConnection& connection);

protected:
    void run() override;

private:
    using TBaseThread::TBaseThread;
};

}  // namespace veltrane::core
