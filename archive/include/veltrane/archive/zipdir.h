#pragma once
// The central directory of a zip archive as it is stored, read without libzip's interpretation:
// the raw name bytes with their flag and Unicode Path field (so that the engine can decide a
// name's encoding itself), and the local header of each member, so that a member can be checked
// on its own when the archive as a whole was opened without libzip's strict consistency check.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::archive {

// Reads `length` bytes at `offset` into `buffer`; false when they cannot all be read.
using ReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t length)>;

// One entry of the central directory.
struct CentralEntry {
    std::string rawName;      // the name bytes as stored
    std::uint16_t flags = 0;  // general purpose bits (bit 11: UTF-8 name, bit 3: data descriptor)
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    // The UTF-8 name of the Info-ZIP Unicode Path field (0x7075), kept only when the field is of
    // version 1, its checksum matches the raw name and its text is valid UTF-8.
    std::optional<std::string> unicodePath;
};

struct CentralDirectory {
    std::uint64_t offset = 0;  // start of the central directory: member data ends before it
    std::vector<CentralEntry> entries;
};

// Reads the central directory of an archive of `fileSize` bytes (zip64 included). nullopt and
// `error` set when no end record is found or the directory does not lie where it says.
std::optional<CentralDirectory> readCentralDirectory(std::uint64_t fileSize, const ReadAt& read, QString* error = nullptr);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// The member's name, its encoding decided in this order: the UTF-8 flag; the Unicode Path field;
// raw bytes that are valid UTF-8 and contain non-ASCII; otherwise GBK. `utf8` tells whether the
// name was read as UTF-8.
QString decodeMemberName(const CentralEntry& entry, bool* utf8 = nullptr);

// The bytes under which a member name is packed: GBK without the UTF-8 flag where GBK holds the
// name and reads back as the same name, UTF-8 with the flag otherwise.
struct PackedName {
    std::string bytes;
    bool utf8 = false;
};
PackedName encodeMemberName(const QString& name);

// Checks a member's local header against its central entry: signature, name, method, checksum
// and sizes (unless a data descriptor follows the data), and that the data ends before the
// central directory. Version needed, times, other flags and extra fields may differ. nullopt
// when the member is sound, otherwise why it is not.
std::optional<QString> checkLocalHeader(const CentralEntry& entry, const CentralDirectory& dir, std::uint64_t fileSize, const ReadAt& read);

}  // namespace veltrane::archive
