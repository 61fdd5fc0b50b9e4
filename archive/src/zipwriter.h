#pragma once
// Writes a new zip archive with every member deflated by a worker of the process's pool: the members
// are independent, so each is compressed in full on whichever core is free and written to the archive
// in the order given. The archive is standard zip (no data descriptors; zip64 records only where a
// size, an offset or the member count needs them).

#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::archive {

struct WriteMember {
    std::string file;        // local path of the file to pack
    std::string name;        // member name bytes
    bool utf8 = false;       // the name is UTF-8 (flag bit 11)
    bool store = false;      // stored, never deflated
    std::uint64_t size = 0;  // size when listed
    time_t mtime = 0;
};

struct WriteOptions {
    int level = 6;    // 0 stores every member
    int threads = 0;  // workers; 0: as many as the pool runs
    // Members up to this size are deflated whole in memory by the workers; larger ones are
    // streamed by the writing thread when their turn comes.
    std::uint64_t wholeMemberLimit = 32ull << 20;
    // Called on the calling thread: before a member is written, and with the member's progress.
    std::function<void(std::size_t index)> memberBegin;
    std::function<void(std::size_t index, std::uint64_t doneBytes)> memberProgress;
};

// Writes the archive (replacing any file there only when complete). nullopt on success,
// otherwise why it failed; nothing is left behind then.
std::optional<QString> writeZipArchive(const std::string& archive, const std::vector<WriteMember>& members, const WriteOptions& options);

// DOS date and time of the local time (1980-01-01 for earlier times).
void dosDateTime(time_t t, std::uint16_t& date, std::uint16_t& time);

// Workers of the pool for `jobs` independent pieces of work totalling `bytes`: none for small work.
int workerCount(std::size_t jobs, std::uint64_t bytes, int requested = 0);

}  // namespace veltrane::archive
