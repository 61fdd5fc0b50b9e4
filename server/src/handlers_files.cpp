// FileTransferService: the version check and download list of the update, and chunked transfer of
// files named by their bare name, confined to the server's file folder. Before login only the
// version check and the files of the download list are served.

#include "handlers.h"

#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

#include <zlib.h>

#include <fstream>
#include <system_error>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;
namespace fs = std::filesystem;

constexpr std::int64_t kChunk = 65536;
constexpr std::int32_t kMaxParts = 10000;

[[noreturn]] void fileError(const std::string& message) { throw svc::ServiceError("EFileError", message); }

// The file of a bare name in the file folder. Folders, "..", drive forms and control characters
// are refused, and so is a name that leads out of the folder through a link.
fs::path fileIn(const ServerContext& ctx, const std::string& name) {
    bool ok = !name.empty() && name.size() <= 255 && name != "." && name.find("..") == std::string::npos;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) ok = false;
    if (!ok) fileError("The file name '" + name + "' is not allowed: only a bare file name is.");
    const fs::path p = ctx.fileDir / fs::path(name);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) fileError("The file '" + name + "' is not allowed.");
    return p;
}

// Whether the name is in the update's download list (files served before login).
bool inDownloadList(ServerContext& ctx, const std::string& name) {
    auto db = ctx.databases.acquire();
    const ResultSet r = queryBound(*db, "SELECT count(*) FROM SoftFile WHERE FileName = ?1", {name});
    return valueInteger(r.rows[0][0]) > 0;
}

// The file a download may read: any with a session; before login only the download list's.
fs::path readableFile(ServerContext& ctx, const CallContext& call, const QByteArray& gbkName) {
    const std::string name = utf8(gbkName);
    const fs::path p = fileIn(ctx, name);
    if (!sessionOf(ctx, call) && !inDownloadList(ctx, name))
        throw svc::ServiceError("ESessionNotFound", "会话不存在或已经结束，请重新登录！");
    return p;
}

std::int64_t sizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

// Chunk `sequence` (from 1) of the file, counted from `base`; empty past the end.
QByteArray readChunk(const fs::path& p, std::int64_t base, std::int32_t sequence, std::int64_t& size) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fileError("The file '" + p.filename().string() + "' does not exist on the server.");
    size = sizeOf(p);
    if (sequence < 1 || base < 0) return {};
    const std::int64_t offset = base + (std::int64_t(sequence) - 1) * kChunk;
    if (offset >= size) return {};
    QByteArray chunk(static_cast<qsizetype>(std::min(kChunk, size - offset)), '\0');
    in.seekg(offset);
    in.read(chunk.data(), chunk.size());
    chunk.truncate(static_cast<qsizetype>(in.gcount()));
    return chunk;
}

void writeChunk(const fs::path& p, bool truncate, const remoting::Binary& data) {
    std::ofstream out(p, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
    if (!out) fileError("The file '" + p.filename().string() + "' cannot be written on the server.");
    if (data) out.write(data->constData(), data->size());
    if (!out) fileError("The file '" + p.filename().string() + "' could not be written completely.");
}

void checkParts(std::int32_t parts) {
    if (parts < 1 || parts > kMaxParts) fileError("A file is split into 1 to " + std::to_string(kMaxParts) + " parts.");
}

// Expands a file that the client packed with zlib (a whole-file stream) in place.
bool decompressInPlace(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    const fs::path work = p.string() + ".~inflate";
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<char> inBuf(1 << 16), outBuf(1 << 16);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        in.read(inBuf.data(), static_cast<std::streamsize>(inBuf.size()));
        z.avail_in = static_cast<uInt>(in.gcount());
        if (z.avail_in == 0) break;
        z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        do {
            z.avail_out = static_cast<uInt>(outBuf.size());
            z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) break;
            out.write(outBuf.data(), static_cast<std::streamsize>(outBuf.size() - z.avail_out));
        } while (z.avail_out == 0 && rc == Z_OK);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
    }
    inflateEnd(&z);
    out.close();
    in.close();
    std::error_code ec;
    if (rc != Z_STREAM_END || !out) {
        fs::remove(work, ec);
        return false;
    }
    fs::rename(work, p, ec);
    return !ec;
}

}  // namespace

void registerFiles(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<FileTransferService::GetFileVerMsgEx>([&ctx](CallContext&, FileTransferService::GetFileVerMsgEx& call) {
        auto db = ctx.databases.acquire();
        const ResultSet r = queryBound(*db, "SELECT ifnull(FileVer, 0), ifnull(sMsg, '') FROM SoftVer WHERE SoftID = ?1",
                                       {utf8(call.SoftType)});
        call.Result = r.rows.empty() ? 0 : static_cast<std::int32_t>(valueInteger(r.rows[0][0]));
        call.sMsg = r.rows.empty() ? QByteArray() : gbk(valueText(r.rows[0][1]));
    });
    d.on<FileTransferService::GetDownListEx>([&ctx](CallContext&, FileTransferService::GetDownListEx& call) {
        auto db = ctx.databases.acquire();
        const ResultSet r = queryBound(
            *db,
            "SELECT AID, SoftID, FileName, FileVer, Savepath, updatePath, FileType, IsClient FROM SoftFile "
            "WHERE SoftID = ?1 ORDER BY FileVer, AID",
            {utf8(call.SoftType)});
        call.Result = remoting::Variant::fromBytes(buildDataPacket(*db, r));
    });
    d.on<FileTransferService::DownloadSequence>([&ctx](CallContext& c, FileTransferService::DownloadSequence& call) {
        call.filedata = readChunk(readableFile(ctx, c, call.filename), 0, call.sequence, call.filesize);
    });
    d.on<FileTransferService::DownloadSeqEx>([&ctx](CallContext& c, FileTransferService::DownloadSeqEx& call) {
        call.Filedata = readChunk(readableFile(ctx, c, call.Filename), call.PointDown ? call.FirstSize : 0,
                                  call.Sequence, call.Filesize);
    });
    d.on<FileTransferService::GetFileSize>([&ctx](CallContext& c, FileTransferService::GetFileSize& call) {
        call.Result = sizeOf(readableFile(ctx, c, call.FileName));
    });
    d.on<FileTransferService::UploadChunk>([&ctx](CallContext&, FileTransferService::UploadChunk& call) {
        writeChunk(fileIn(ctx, utf8(call.filename)), call.isfirst, call.filedata);
    });
    d.on<FileTransferService::UploadChunkEx>([&ctx](CallContext&, FileTransferService::UploadChunkEx& call) {
        // A resumed upload (IsPoint) continues after what the server holds; otherwise the first
        // chunk starts the file anew.
        writeChunk(fileIn(ctx, utf8(call.FileName)), call.IsFirst && !call.IsPoint, call.FileData);
    });
    // Splits a file into the parts name0 .. name(n-1) for a download in parts.
    d.on<FileTransferService::BeforeDownFile>([&ctx](CallContext&, FileTransferService::BeforeDownFile& call) {
        checkParts(call.iBlockCount);
        const std::string name = utf8(call.sFile);
        const fs::path src = fileIn(ctx, name);
        const std::int64_t size = sizeOf(src);
        std::ifstream in(src, std::ios::binary);
        if (!in) fileError("The file '" + name + "' does not exist on the server.");
        const std::int64_t part = (size + call.iBlockCount - 1) / call.iBlockCount;
        std::vector<char> buf(1 << 16);
        for (std::int32_t i = 0; i < call.iBlockCount; ++i) {
            std::ofstream out(fileIn(ctx, name + std::to_string(i)), std::ios::binary | std::ios::trunc);
            for (std::int64_t left = std::min(part, size - std::int64_t(i) * part); left > 0;) {
                in.read(buf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buf.size()))));
                if (in.gcount() <= 0) break;
                out.write(buf.data(), in.gcount());
                left -= in.gcount();
            }
        }
        call.Result = true;
    });
    // Joins the uploaded parts name0 .. name(n-1) into the file and removes them.
    d.on<FileTransferService::AfterTransFile>([&ctx](CallContext&, FileTransferService::AfterTransFile& call) {
        checkParts(call.iBlockCount);
        const std::string name = utf8(call.sFile);
        std::vector<fs::path> parts;
        for (std::int32_t i = 0; i < call.iBlockCount; ++i) {
            parts.push_back(fileIn(ctx, name + std::to_string(i)));
            if (!fs::exists(parts.back())) fileError("The part '" + name + std::to_string(i) + "' is missing.");
        }
        const fs::path target = fileIn(ctx, name);
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            std::vector<char> buf(1 << 16);
            for (const fs::path& p : parts) {
                std::ifstream in(p, std::ios::binary);
                while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
                    out.write(buf.data(), in.gcount());
            }
            if (!out) fileError("The file '" + name + "' could not be written completely.");
        }
        std::error_code ec;
        for (const fs::path& p : parts) fs::remove(p, ec);
        call.Result = true;
    });
    d.on<FileTransferService::DeCompressFile>([&ctx](CallContext&, FileTransferService::DeCompressFile& call) {
        call.Result = decompressInPlace(fileIn(ctx, utf8(call.sFileName)));
    });
}

}  // namespace veltrane::server::handlers
