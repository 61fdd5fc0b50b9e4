// Fuzzes the archive library's own reading of a zip central directory and local headers: any
// bytes are either refused or read into entries whose every read stayed inside the input.

#include "veltrane/archive/zipdir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace veltrane::archive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ReadAt read = [&](std::uint64_t at, void* out, std::size_t n) {
        if (at > size || size - at < n) return false;
        if (n) std::memcpy(out, data + at, n);
        return true;
    };
    const auto dir = readCentralDirectory(size, read);
    if (!dir) return 0;
    if (dir->offset > size) std::abort();
    for (const CentralEntry& e : dir->entries) {
        bool utf8 = false;
        const QString name = decodeMemberName(e, &utf8);
        if (e.unicodePath && !isValidUtf8(*e.unicodePath)) std::abort();
        (void)checkLocalHeader(e, *dir, size, read);
        // A name that reads back is stored under bytes that read back as the same name.
        const PackedName packed = encodeMemberName(name);
        CentralEntry again;
        again.rawName = packed.bytes;
        again.flags = packed.utf8 ? (1u << 11) : 0;
        if (decodeMemberName(again) != name) std::abort();
    }
    return 0;
}
