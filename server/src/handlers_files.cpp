// FileTransferService: the version check and download list of the update, and chunked transfer of
// files named by their bare name, confined to the server's file folder. Before login only the
// version check and the files of the download list are served. The download list gives each file's
// SHA-256 digest (see schema/015_update.sql): taken from the file when the list is asked for and the
// row has none, cleared whenever the service writes the file.

#include "handlers.h"
#include "internal.h"

#include "veltrane/server/guard.h"

#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

#include <QCryptographicHash>
#include <QFile>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;
namespace fs = std::filesystem;

constexpr std::int64_t kChunk = 65536;
constexpr std::int32_t kMaxParts = 10000;

[[noreturn]] void fileError(const std::string& message) { throw svc::ServiceError("EFileError", message); }

// The file methods read and write files only; a name of a folder is refused.
std::string folderRefusal(const std::string& name) { return "'" + name + "' is a folder on the server, not a file."; }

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
    if (fs::is_directory(fs::symlink_status(p, ec))) fileError(folderRefusal(name));
    return p;
}

// Whether the name is in the update's download list (files served before login).
bool inDownloadList(ServerContext& ctx, const std::string& name) {
    auto db = ctx.databases.acquire();
    const ResultSet r = queryBound(*db, "SELECT count(*) FROM DownLoadFileLog WHERE FileName = ?1", {name});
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

// SHA-256 of a file as lower-case hexadecimal; empty when it cannot be read.
std::string fileDigest(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

// The file changed through the service: the download list takes its digest anew.
void forgetDigest(ServerContext& ctx, const std::string& name) {
    auto db = ctx.databases.acquire();
    execBound(*db, "UPDATE DownLoadFileLog SET Digest = NULL WHERE FileName = ?1", {name});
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

std::int64_t maxFileBytes(const ServerContext& ctx) { return ctx.security ? ctx.security->maxFileBytes : std::int64_t(1) << 30; }

// Bytes held in the file folder and below it.
std::int64_t folderBytes(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) total += static_cast<std::int64_t>(it->file_size(ec));
    return total;
}

// A write that would take a file or the folder beyond its cap is refused before it starts.
void checkRoom(const ServerContext& ctx, const fs::path& p, std::int64_t existing, std::int64_t adding) {
    if (existing + adding > maxFileBytes(ctx))
        fileError("The file '" + p.filename().string() + "' would exceed " + std::to_string(maxFileBytes(ctx)) + " bytes.");
    if (ctx.security && folderBytes(ctx.fileDir) + adding > ctx.security->maxFolderBytes)
        fileError("The server's file folder would exceed " + std::to_string(ctx.security->maxFolderBytes) + " bytes.");
}

// Writing a file of the update's download list (what every client installs) needs the level of the
// update control window; other files any session.
void checkWritable(ServerContext& ctx, const CallContext& call, const std::string& name) {
    if (!inDownloadList(ctx, name)) return;
    const std::optional<Session> s = sessionOf(ctx, call);
    if (s && (isAdministrator(s->userId) || (s->userLevel > 87 && s->dataLevel > 10))) return;
    throw svc::ServiceError(
        "ERefused", refusalText("软件升级的文件只能从升级控制窗口写入！",
                                "Access denied: the files of the software update are written from the update control window only."));
}

void writeChunk(const ServerContext& ctx, const fs::path& p, bool truncate, const remoting::Binary& data) {
    checkRoom(ctx, p, truncate ? 0 : sizeOf(p), data ? data->size() : 0);
    std::ofstream out(p, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
    if (!out) fileError("The file '" + p.filename().string() + "' cannot be written on the server.");
    if (data) out.write(data->constData(), data->size());
    if (!out) fileError("The file '" + p.filename().string() + "' could not be written completely.");
}

void checkParts(std::int32_t parts) {
    if (parts < 1 || parts > kMaxParts) fileError("A file is split into 1 to " + std::to_string(kMaxParts) + " parts.");
}

// Expands a file that the client packed with zlib (a whole-file stream) in place, no larger than
// `limit` bytes.
bool decompressInPlace(const fs::path& p, std::int64_t limit) {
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
            if (static_cast<std::int64_t>(z.total_out) > limit) {
                rc = Z_MEM_ERROR;  // inflates beyond the cap: refused like a broken stream
                break;
            }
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

// ---- FileTranService: the transfer folders of site cameras ----
//
// A camera's transfer folder is "cam/<ProjID>/<camID>" in the file folder (a non-empty folder name
// of SetTransDir is a folder below it). SetTransDir chooses it for the session; GetDirList lists it
// and the downloads of FileTranService read from it.

class TransferFolders {
public:
    void set(const QUuid& session, fs::path folder) {
        std::lock_guard lock(mutex_);
        folders_[session] = std::move(folder);
    }
    std::optional<fs::path> get(const QUuid& session) {
        std::lock_guard lock(mutex_);
        auto it = folders_.find(session);
        return it == folders_.end() ? std::nullopt : std::optional<fs::path>(it->second);
    }

private:
    std::mutex mutex_;
    std::map<QUuid, fs::path> folders_;
};

TransferFolders& transferFolders() {
    static TransferFolders folders;
    return folders;
}

// One bare name (a project id, a camera id, a file or folder name).
std::string bareName(const QByteArray& gbkName, const char* what) {
    const std::string name = utf8(gbkName);
    bool ok = !name.empty() && name.size() <= 255 && name != "." && name.find("..") == std::string::npos;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) ok = false;
    if (!ok) fileError(std::string("The ") + what + " '" + name + "' is not allowed.");
    return name;
}

fs::path cameraFolder(ServerContext& ctx, const QByteArray& projId, const QByteArray& camId) {
    return ctx.fileDir / "cam" / fs::path(bareName(projId, "project id")) / fs::path(bareName(camId, "camera id"));
}

fs::path sessionFolder(const CallContext& call) {
    const std::optional<fs::path> folder = transferFolders().get(call.clientId);
    if (!folder) fileError("No transfer folder is set for this session (SetTransDir).");
    return *folder;
}

// A file of the session's transfer folder; links are refused.
fs::path cameraFile(const CallContext& call, const QByteArray& gbkName) {
    const std::string name = bareName(gbkName, "file name");
    const fs::path p = sessionFolder(call) / fs::path(name);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) fileError("The file is not allowed.");
    if (fs::is_directory(fs::symlink_status(p, ec))) fileError(folderRefusal(name));
    return p;
}

void registerCamera(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<FileTranService::SetTransDir>([&ctx](CallContext& c, FileTranService::SetTransDir& call) {
        fs::path folder = cameraFolder(ctx, call.ProjID, call.camID);
        if (!call.sDir.isEmpty()) folder /= fs::path(bareName(call.sDir, "folder name"));
        std::error_code ec;
        fs::create_directories(folder, ec);
        transferFolders().set(c.clientId, folder);
        call.Result = !ec;
    });
    d.on<FileTranService::GetTransDir>([&ctx](CallContext&, FileTranService::GetTransDir& call) {
        const fs::path folder = cameraFolder(ctx, call.ProjID, call.camID);
        call.Result = gbk(fs::relative(folder, ctx.fileDir).generic_string());
    });
    // The names in a folder, one per line, oldest first: iType 1 folders, 2 files, otherwise both;
    // sExt keeps the files with that extension (with or without its dot).
    d.on<FileTranService::GetDirList>([](CallContext& c, FileTranService::GetDirList& call) {
        fs::path folder = sessionFolder(c);
        if (!call.sDir.isEmpty()) folder /= fs::path(bareName(call.sDir, "folder name"));
        std::string ext = utf8(call.sExt);
        if (!ext.empty() && ext[0] != '.') ext = "." + ext;
        std::vector<std::pair<fs::file_time_type, std::string>> names;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            if (e.is_symlink(ec)) continue;
            const bool dir = e.is_directory(ec);
            if ((call.iType == 1 && !dir) || (call.iType == 2 && dir)) continue;
            const std::string name = e.path().filename().string();
            if (!dir && !ext.empty() && !equalsNoCase(e.path().extension().string(), ext)) continue;
            names.emplace_back(e.last_write_time(ec), name);
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : "\r\n") + n.second;
        call.Result = gbk(out);
    });
    d.on<FileTranService::DownloadSequence>([](CallContext& c, FileTranService::DownloadSequence& call) {
        call.filedata = readChunk(cameraFile(c, call.filename), 0, call.sequence, call.filesize);
    });
    d.on<FileTranService::DownloadSeqEx>([](CallContext& c, FileTranService::DownloadSeqEx& call) {
        call.Filedata = readChunk(cameraFile(c, call.Filename), call.PointDown ? call.FirstSize : 0, call.Sequence, call.Filesize);
    });
    d.on<FileTranService::GetFileSize>(
        [](CallContext& c, FileTranService::GetFileSize& call) { call.Result = sizeOf(cameraFile(c, call.FileName)); });
}

}  // namespace

void registerFiles(svc::ServiceDispatcher& d, ServerContext& ctx) {
    registerCamera(d, ctx);
    d.on<FileTransferService::GetFileVerMsgEx>([&ctx](CallContext&, FileTransferService::GetFileVerMsgEx& call) {
        auto db = ctx.databases.acquire();
        const ResultSet r = queryBound(*db, "SELECT ifnull(SoftVer, 0), ifnull(sMsg, '') FROM CurSoftInfo WHERE SoftID = ?1",
                                       {utf8(call.SoftType)});
        call.Result = r.rows.empty() ? 0 : static_cast<std::int32_t>(valueInteger(r.rows[0][0]));
        call.sMsg = r.rows.empty() ? QByteArray() : gbk(valueText(r.rows[0][1]));
    });
    d.on<FileTransferService::GetDownListEx>([&ctx](CallContext&, FileTransferService::GetDownListEx& call) {
        const std::string soft = utf8(call.SoftType);
        auto db = ctx.databases.acquire();
        // Rows without a digest get the digest of their file as it is now.
        const ResultSet missing = queryBound(*db, "SELECT AID, FileName FROM DownLoadFileLog WHERE SoftID = ?1 AND ifnull(Digest, '') = ''",
                                             {soft});
        for (const auto& row : missing.rows) {
            const std::string name = valueText(row[1]);
            std::string digest;
            try {
                const fs::path p = fileIn(ctx, name);
                if (fs::is_regular_file(p)) digest = fileDigest(p);
            } catch (const svc::ServiceError&) {
                // A name that is no bare file name is listed without a digest: clients refuse it.
            }
            if (!digest.empty()) execBound(*db, "UPDATE DownLoadFileLog SET Digest = ?1 WHERE AID = ?2", {digest, row[0]});
        }
        const ResultSet r = queryBound(
            *db,
            "SELECT AID, SoftID, FileName, FileVer, SavePath AS Savepath, UpdatePath AS updatePath, FileType, IsClient,"
            " Digest FROM DownLoadFileLog WHERE SoftID = ?1 ORDER BY FileVer, AID",
            {soft});
        call.Result = remoting::Variant::fromBytes(buildDataPacket(*db, r));
    });
    d.on<FileTransferService::DownloadSequence>([&ctx](CallContext& c, FileTransferService::DownloadSequence& call) {
        call.filedata = readChunk(readableFile(ctx, c, call.filename), 0, call.sequence, call.filesize);
    });
    d.on<FileTransferService::DownloadSeqEx>([&ctx](CallContext& c, FileTransferService::DownloadSeqEx& call) {
        call.Filedata = readChunk(readableFile(ctx, c, call.Filename), call.PointDown ? call.FirstSize : 0, call.Sequence, call.Filesize);
    });
    d.on<FileTransferService::GetFileSize>(
        [&ctx](CallContext& c, FileTransferService::GetFileSize& call) { call.Result = sizeOf(readableFile(ctx, c, call.FileName)); });
    d.on<FileTransferService::UploadChunk>([&ctx](CallContext& c, FileTransferService::UploadChunk& call) {
        const std::string name = utf8(call.filename);
        checkWritable(ctx, c, name);
        writeChunk(ctx, fileIn(ctx, name), call.isfirst, call.filedata);
        forgetDigest(ctx, name);
    });
    d.on<FileTransferService::UploadChunkEx>([&ctx](CallContext& c, FileTransferService::UploadChunkEx& call) {
        // A resumed upload (IsPoint) continues after what the server holds; otherwise the first
        // chunk starts the file anew.
        const std::string name = utf8(call.FileName);
        checkWritable(ctx, c, name);
        writeChunk(ctx, fileIn(ctx, name), call.IsFirst && !call.IsPoint, call.FileData);
        forgetDigest(ctx, name);
    });
    // Splits a file into the parts name0 .. name(n-1) for a download in parts. A part that is a file
    // of the download list is written by the update's users only, as any other write of such a file.
    d.on<FileTransferService::BeforeDownFile>([&ctx](CallContext& c, FileTransferService::BeforeDownFile& call) {
        checkParts(call.iBlockCount);
        const std::string name = utf8(call.sFile);
        const fs::path src = fileIn(ctx, name);
        for (std::int32_t i = 0; i < call.iBlockCount; ++i) {
            const std::string part = name + std::to_string(i);
            fileIn(ctx, part);
            checkWritable(ctx, c, part);
        }
        const std::int64_t size = sizeOf(src);
        std::ifstream in(src, std::ios::binary);
        if (!in) fileError("The file '" + name + "' does not exist on the server.");
        const std::int64_t part = (size + call.iBlockCount - 1) / call.iBlockCount;
        std::vector<char> buf(1 << 16);
        for (std::int32_t i = 0; i < call.iBlockCount; ++i) {
            const fs::path target = fileIn(ctx, name + std::to_string(i));
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            for (std::int64_t left = std::min(part, size - std::int64_t(i) * part); left > 0 && out;) {
                in.read(buf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buf.size()))));
                if (in.gcount() <= 0) break;
                out.write(buf.data(), in.gcount());
                left -= in.gcount();
            }
            out.close();
            forgetDigest(ctx, name + std::to_string(i));
            if (!out) {
                // a short part (a full disk, the file size limit) is never offered for download
                std::error_code ec;
                fs::remove(target, ec);
                fileError("The part '" + name + std::to_string(i) + "' could not be written completely.");
            }
        }
        call.Result = true;
    });
    // Joins the uploaded parts name0 .. name(n-1) into the file and removes them.
    d.on<FileTransferService::AfterTransFile>([&ctx](CallContext& c, FileTransferService::AfterTransFile& call) {
        checkParts(call.iBlockCount);
        const std::string name = utf8(call.sFile);
        checkWritable(ctx, c, name);
        std::vector<fs::path> parts;
        std::int64_t joined = 0;
        for (std::int32_t i = 0; i < call.iBlockCount; ++i) {
            checkWritable(ctx, c, name + std::to_string(i));  // the parts are removed
            parts.push_back(fileIn(ctx, name + std::to_string(i)));
            if (!fs::exists(parts.back())) fileError("The part '" + name + std::to_string(i) + "' is missing.");
            joined += sizeOf(parts.back());
        }
        checkRoom(ctx, fileIn(ctx, name), 0, joined);
        const fs::path target = fileIn(ctx, name);
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            std::vector<char> buf(1 << 16);
            for (const fs::path& p : parts) {
                std::ifstream in(p, std::ios::binary);
                while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) out.write(buf.data(), in.gcount());
            }
            if (!out) fileError("The file '" + name + "' could not be written completely.");
        }
        std::error_code ec;
        for (const fs::path& p : parts) fs::remove(p, ec);
        forgetDigest(ctx, name);
        call.Result = true;
    });
    d.on<FileTransferService::DeCompressFile>([&ctx](CallContext& c, FileTransferService::DeCompressFile& call) {
        const std::string name = utf8(call.sFileName);
        checkWritable(ctx, c, name);
        std::int64_t room = maxFileBytes(ctx);
        if (ctx.security) room = std::min(room, ctx.security->maxFolderBytes - folderBytes(ctx.fileDir));
        call.Result = decompressInPlace(fileIn(ctx, name), room);
        forgetDigest(ctx, name);
    });
}

}  // namespace veltrane::server::handlers
