/*
 * Keeps uploaded and downloadable files in a map and answers the chunk service's calls from it, so
 * a transfer can run without a server. The four chunk methods funnel into download() and upload(),
 * which first pass fault(), then work on the map and append to the call list. A call that fault()
 * fails is counted but neither recorded nor carried out, so a retry appears as the first entry for
 * that chunk.
 */
#pragma once
// An in-memory file service for the transfer tests: files by server name, every call recorded, and
// two faults: a transport failure at one call, and a size report that differs from the file.
#include "veltrane/core/update/filetransfer.h"
#include "veltrane/remoting/transport.h"

#include <map>
#include <string>
#include <vector>

namespace veltrane::test {

class MemoryFileService : public core::ChunkService {
public:
    struct Call {
        std::string method;
        QByteArray name;
        int sequence = 0;
        bool first = false;
        bool point = false;
        std::int64_t firstSize = 0;
        qsizetype length = 0;  // bytes sent or received
    };

    std::map<QByteArray, QByteArray> files;
    std::vector<Call> calls;
    int failAtCall = 0;  // the n-th call (from 1, counted over the object's life) fails once
    // Added only to the size a download reports; GetFileSize() still gives the true length.
    std::int64_t sizeSkew = 0;

    QByteArray DownloadSequence(const QByteArray& name, int sequence, std::int64_t& size) override {
        return download("DownloadSequence", name, sequence, 0, false, size);
    }
    QByteArray DownloadSeqEx(const QByteArray& name, int sequence, std::int64_t firstSize, bool pointDown, std::int64_t& size) override {
        return download("DownloadSeqEx", name, sequence, firstSize, pointDown, size);
    }
    void UploadChunk(bool isFirst, const QByteArray& name, const QByteArray& data) override {
        upload("UploadChunk", isFirst, name, data, false);
    }
    void UploadChunkEx(bool isFirst, const QByteArray& name, const QByteArray& data, bool isPoint) override {
        upload("UploadChunkEx", isFirst, name, data, isPoint);
    }
    std::int64_t GetFileSize(const QByteArray& name) override {
        fault();
        calls.push_back({"GetFileSize", name});
        auto it = files.find(name);
        // An unknown name has size 0 here, while a download of it throws from files.at().
        return it == files.end() ? 0 : it->second.size();
    }

private:
    void fault() {
        if (++count_ == failAtCall) throw remoting::TransportError("connection lost");
    }
    QByteArray download(const char* method, const QByteArray& name, int sequence, std::int64_t first, bool point, std::int64_t& size) {
        fault();
        const QByteArray& data = files.at(name);
        size = data.size() + sizeSkew;
        // Sequences count from 1, and a resumed download starts at the given first size: sequence
        // 3 with point set and first 100 reads from 100 + 2 * 65536 = 131172. An offset at or past
        // the end gives an empty chunk.
        const std::int64_t offset = (point ? first : 0) + std::int64_t(sequence - 1) * 65536;
        const QByteArray chunk = offset >= data.size() ? QByteArray() : data.mid(offset, 65536);
        calls.push_back({method, name, sequence, false, point, first, chunk.size()});
        return chunk;
    }
    void upload(const char* method, bool isFirst, const QByteArray& name, const QByteArray& data, bool point) {
        fault();
        calls.push_back({method, name, 0, isFirst, point, 0, data.size()});
        // Only a first chunk that is not a resumed one replaces the file; the others append, and
        // an absent file starts out empty.
        if (isFirst && !point) files[name] = data;
        else files[name].append(data);
    }
    int count_ = 0;
};

}  // namespace veltrane::test
