#pragma once
// Chunked file transfer between the client and the application server, on the main thread.
//
// Files travel in numbered chunks of 65,536 bytes, named on the server by the bare file name of the
// local path (no folder is ever sent). Chunk n (from 1) of a file read from a base offset covers
// the bytes from base + (n - 1) * 65,536. An empty chunk ends a download, but only when the bytes
// received agree with the size the server reported; otherwise the download fails with
// TransferError and the local file keeps what arrived, so that a resumed download can go on.
//
//   ChunkService     the transfer calls of a file service (FileTransferService of LoginLibrary
//                    or FileTranService of FileTransLibrary), behind one interface
//   TransferDisplay  what a main-thread transfer shows: the progress window's title and gauge,
//                    and the message pump that keeps the windows alive between chunks
//   UploadFile ...   the four main-thread transfers (TDM_Update forwards to them)
//
// Offsets are computed in 64 bits, so a file of 2 GiB or more is read and written correctly.

#include "veltrane/core/helpers/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

namespace veltrane::services {
class IFileTransferService;
class IFileTranService;
}  // namespace veltrane::services

namespace veltrane::core {

inline constexpr std::int64_t kTransferChunkSize = 65536;

// A transfer that did not complete: a download whose size disagrees with the server's, a local
// file that cannot be read or written.
class TransferError : public Error {
public:
    using Error::Error;
};

// Chunk n (from 1) of the file from offset 0; empty when the offset is at or beyond `size`.
QByteArray ReadFileChunk(QIODevice& file, int n, std::int64_t size);
// Chunk n counted from the base offset (resumed uploads).
QByteArray ReadFileChunkFrom(QIODevice& file, int n, std::int64_t base, std::int64_t size);

// The server file name of a local path: its file name part, in the server's 8-bit text.
QByteArray ServerFileName(const QString& path);

// The transfer calls of a server file service.
class ChunkService {
public:
    virtual ~ChunkService() = default;
    // Chunk `sequence` of the server file and the file's size.
    virtual QByteArray DownloadSequence(const QByteArray& name, int sequence, std::int64_t& size) = 0;
    // Resumable download: chunk numbers count from firstSize when pointDown is set.
    virtual QByteArray DownloadSeqEx(const QByteArray& name, int sequence, std::int64_t firstSize, bool pointDown, std::int64_t& size) = 0;
    virtual void UploadChunk(bool isFirst, const QByteArray& name, const QByteArray& data) = 0;
    virtual void UploadChunkEx(bool isFirst, const QByteArray& name, const QByteArray& data, bool isPoint) = 0;
    virtual std::int64_t GetFileSize(const QByteArray& name) = 0;
};

// The transfer calls of a FileTransferService or FileTranService proxy.
std::unique_ptr<ChunkService> MakeChunkService(std::shared_ptr<services::IFileTransferService> proxy);
std::unique_ptr<ChunkService> MakeChunkService(std::shared_ptr<services::IFileTranService> proxy);

// What a main-thread transfer shows. The base class shows nothing and lets pending events run.
class TransferDisplay {
public:
    virtual ~TransferDisplay() = default;
    // The channel's own progress events are kept off the gauge while a transfer shows it.
    virtual void SuppressChannelProgress(bool on) { (void)on; }
    virtual void SetTitle(const QString& title) { (void)title; }
    // Gauge position and maximum in bytes.
    virtual void SetGauge(std::int64_t position, std::int64_t maximum) {
        (void)position;
        (void)maximum;
    }
    virtual void Show() {}
    virtual void Hide() {}
    // Lets pending window messages run.
    virtual void Pump();
};

// Uploads the whole file from its start: UploadChunk(true, name, chunk 1), then every further
// non-empty chunk with false. An empty file sends one empty first chunk. A missing file sends
// nothing. Errors propagate after the file is closed and the display hidden.
void UploadFile(ChunkService& service, const QString& path, TransferDisplay& display);
// Uploads the part after what the server holds (GetFileSize): UploadChunkEx with IsPoint set,
// IsFirst on the first call only; a file the server holds whole sends one empty first chunk.
void UploadFileResume(ChunkService& service, const QString& path, TransferDisplay& display);
// Creates (or empties) the local file and fills it with DownloadSequence.
void DownloadFile(ChunkService& service, const QString& path, TransferDisplay& display);
// Appends to an existing local file the part it lacks (DownloadSeqEx with FirstSize = its size and
// PointDown set), or creates it. A complete file receives an empty first chunk and stays as it is.
// Clears the channel progress switch when it ends normally.
void DownloadFileResume(ChunkService& service, const QString& path, TransferDisplay& display);

}  // namespace veltrane::core
