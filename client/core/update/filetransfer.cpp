/*
 * Moves files to and from the server in numbered chunks, either whole or continued from what the
 * receiving side already holds. The four transfer functions prepare the display, the local file
 * and the server's file name, then pass a small send or fetch callback to one of two shared loops.
 * A ChunkService hides which of two proxy types carries the calls. A download is complete only if
 * the empty closing chunk arrives when the byte total equals the server's size; otherwise a
 * TransferError is thrown and the partial file stays on disk.
 */
#include "veltrane/core/update/filetransfer.h"

#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// A template because the two service interfaces offer calls of the same names; the transfer loops
// then need to know ChunkService alone.
template <class Proxy>
class ProxyChunkService final : public ChunkService {
public:
    explicit ProxyChunkService(std::shared_ptr<Proxy> proxy) : proxy_(std::move(proxy)) {
        if (!proxy_) throw Error(u"没有文件传输服务"_s);
    }
    QByteArray DownloadSequence(const QByteArray& name, int sequence, std::int64_t& size) override {
        remoting::Binary data;
        std::int64_t total = 0;
        proxy_->DownloadSequence(name, sequence, data, total);
        size = total;
        // A missing binary becomes an empty chunk, which the download loop takes as the end of the
        // file.
        return data ? *data : QByteArray();
    }
    QByteArray DownloadSeqEx(const QByteArray& name, int sequence, std::int64_t firstSize, bool pointDown, std::int64_t& size) override {
        remoting::Binary data;
        std::int64_t total = 0;
        proxy_->DownloadSeqEx(name, sequence, firstSize, pointDown, data, total);
        size = total;
        return data ? *data : QByteArray();
    }
    void UploadChunk(bool isFirst, const QByteArray& name, const QByteArray& data) override {
        proxy_->UploadChunk(isFirst, name, remoting::Binary(data));
    }
    void UploadChunkEx(bool isFirst, const QByteArray& name, const QByteArray& data, bool isPoint) override {
        proxy_->UploadChunkEx(isFirst, name, remoting::Binary(data), isPoint);
    }
    std::int64_t GetFileSize(const QByteArray& name) override { return proxy_->GetFileSize(name); }

private:
    std::shared_ptr<Proxy> proxy_;
};

// Hides the display when a transfer ends, also by an error.
struct HideOnExit {
    TransferDisplay& display;
    ~HideOnExit() {
        // An exception leaving a destructor while a transfer error unwinds would end the program,
        // so a failing Hide is swallowed.
        try {
            display.Hide();
        } catch (...) {
        }
    }
};

void openOrFail(QFile& file, QIODevice::OpenMode mode) {
    if (!file.open(mode)) throw TransferError(u"无法打开文件"_s + file.fileName() + u": "_s + file.errorString());
}

void appendOrFail(QFile& file, const QByteArray& chunk) {
    if (file.write(chunk) != chunk.size()) throw TransferError(u"无法写入文件"_s + file.fileName() + u": "_s + file.errorString());
}

[[noreturn]] void sizeMismatch(const QString& path, std::int64_t have, std::int64_t size) {
    throw TransferError(u"文件下载不完整："_s + QFileInfo(path).fileName() + u"（本地 %1 字节，服务器 %2 字节）"_s.arg(have).arg(size));
}

// The upload loop of both uploads: chunk 1 always, then every non-empty chunk.
template <class Send>
void uploadChunks(QFile& file, std::int64_t base, std::int64_t size, TransferDisplay& display, Send send) {
    // Chunk 1 goes out even when empty, so the server also hears of an empty file or of one it
    // already holds in full. The loop after it stops at the first empty chunk.
    QByteArray chunk = ReadFileChunkFrom(file, 1, base, size);
    send(true, chunk);
    std::int64_t sent = base + chunk.size();
    display.SetGauge(sent, size);
    for (int n = 2;; ++n) {
        chunk = ReadFileChunkFrom(file, n, base, size);
        if (chunk.isEmpty()) break;
        send(false, chunk);
        sent += chunk.size();
        display.SetGauge(sent, size);
        display.Pump();
    }
}

// The download loop of both downloads: appends chunks until an empty one, which must come when the
// file holds exactly the size the server reported.
template <class Fetch>
void downloadChunks(QFile& file, const QString& path, std::int64_t have, TransferDisplay& display, Fetch fetch) {
    // With 200 bytes present and a server size of 250, a chunk of 50 brings the total to 250 and
    // the next, empty one ends the loop. An empty chunk at 200 would throw.
    std::int64_t size = 0;
    QByteArray chunk = fetch(1, size);
    display.SetGauge(have, size);
    std::int64_t total = have;
    for (int n = 2; !chunk.isEmpty(); ++n) {
        total += chunk.size();
        // Tested before writing, so a chunk that goes beyond the server's size does not reach the
        // file.
        if (total > size) sizeMismatch(path, total, size);
        appendOrFail(file, chunk);
        display.SetGauge(total, size);
        display.Pump();
        chunk = fetch(n, size);
    }
    if (total != size) sizeMismatch(path, total, size);
}

}  // namespace

QByteArray ReadFileChunk(QIODevice& file, int n, std::int64_t size) { return ReadFileChunkFrom(file, n, 0, size); }

QByteArray ReadFileChunkFrom(QIODevice& file, int n, std::int64_t base, std::int64_t size) {
    if (n < 1) return {};
    // Chunks count from 1, starting at base. If a chunk were 100 bytes, base 50 and size 280,
    // chunks 1 to 3 would start at 50, 150 and 250 with 100, 100 and 30 bytes, and chunk 4 would
    // be empty.
    const std::int64_t offset = base + (std::int64_t(n) - 1) * kTransferChunkSize;
    if (offset >= size) return {};
    if (!file.seek(offset)) throw TransferError(u"无法读取文件: "_s + file.errorString());
    const std::int64_t want = std::min(kTransferChunkSize, size - offset);
    QByteArray chunk = file.read(want);
    // A short read means the file changed or failed during the transfer; sending it would shift
    // the data that follows.
    if (chunk.size() != want) throw TransferError(u"无法读取文件: "_s + file.errorString());
    return chunk;
}

QByteArray ServerFileName(const QString& path) {
    // The file name part of a path written with either separator.
    QString name = path;
    // lastIndexOf gives -1 for a separator that does not occur, so the larger index is the last
    // separator of either kind, and a bare name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    return os::toGbk(name);
}

std::unique_ptr<ChunkService> MakeChunkService(std::shared_ptr<services::IFileTransferService> proxy) {
    return std::make_unique<ProxyChunkService<services::IFileTransferService>>(std::move(proxy));
}

std::unique_ptr<ChunkService> MakeChunkService(std::shared_ptr<services::IFileTranService> proxy) {
    return std::make_unique<ProxyChunkService<services::IFileTranService>>(std::move(proxy));
}

void TransferDisplay::Pump() {
    // Pending events, user input included, run between chunks, so other slots may be called in the
    // middle of a transfer.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void UploadFile(ChunkService& service, const QString& path, TransferDisplay& display) {
    display.SuppressChannelProgress(true);
    // A missing file ends the upload without an error, so callers that need one must test for the
    // file themselves.
    if (!QFileInfo::exists(path)) return;
    HideOnExit hide{display};
    display.SetTitle(u"正在上传文件:"_s + path);
    display.SetGauge(0, 0);
    display.Show();
    display.Pump();
    QFile file(path);
    openOrFail(file, QIODevice::ReadOnly);
    const std::int64_t size = file.size();
    display.SetGauge(0, size);
    const QByteArray name = ServerFileName(path);
    uploadChunks(file, 0, size, display, [&](bool first, const QByteArray& chunk) { service.UploadChunk(first, name, chunk); });
}

void UploadFileResume(ChunkService& service, const QString& path, TransferDisplay& display) {
    display.SuppressChannelProgress(true);
    if (!QFileInfo::exists(path)) return;
    HideOnExit hide{display};
    display.SetTitle(u"正在上传文件:"_s + path);
    display.SetGauge(0, 0);
    display.Show();
    display.Pump();
    const QByteArray name = ServerFileName(path);
    // The upload continues at the length the server reports; a negative answer counts as 0 and
    // sends the whole file.
    const std::int64_t base = std::max<std::int64_t>(0, service.GetFileSize(name));
    QFile file(path);
    openOrFail(file, QIODevice::ReadOnly);
    const std::int64_t size = file.size();
    display.SetGauge(base, size);
    uploadChunks(file, base, size, display, [&](bool first, const QByteArray& chunk) { service.UploadChunkEx(first, name, chunk, true); });
}

void DownloadFile(ChunkService& service, const QString& path, TransferDisplay& display) {
    display.SuppressChannelProgress(true);
    HideOnExit hide{display};
    display.SetTitle(u"正在下载文件"_s + path);
    display.SetGauge(0, 0);
    display.Show();
    display.Pump();
    // Declared after the hide guard, so the file is closed before the display disappears.
    QFile file(path);
    openOrFail(file, QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray name = ServerFileName(path);
    downloadChunks(file, path, 0, display, [&](int n, std::int64_t& size) { return service.DownloadSequence(name, n, size); });
}

void DownloadFileResume(ChunkService& service, const QString& path, TransferDisplay& display) {
    display.SuppressChannelProgress(true);
    {
        HideOnExit hide{display};
        display.SetTitle(u"正在下载文件"_s + path);
        display.SetGauge(0, 0);
        display.Show();
        display.Pump();
        QFile file(path);
        const bool resume = file.exists();
        // WriteOnly alone would truncate the file and lose the part to be continued, hence
        // ReadWrite for an existing one.
        openOrFail(file, resume ? QIODevice::ReadWrite : QIODevice::WriteOnly);
        const std::int64_t have = resume ? file.size() : 0;
        if (resume && !file.seek(have)) throw TransferError(u"无法写入文件"_s + path);
        const QByteArray name = ServerFileName(path);
        // Chunk numbers start at 1 again behind the first have bytes, so have stays the same in
        // every call while the loop counts its own total.
        downloadChunks(file, path, have, display,
                       [&](int n, std::int64_t& size) { return service.DownloadSeqEx(name, n, have, resume, size); });
    }
    display.SuppressChannelProgress(false);
}

}  // namespace veltrane::core
