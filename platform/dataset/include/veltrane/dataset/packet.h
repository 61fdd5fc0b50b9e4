#pragma once
// Data packets and change packets in the DataSnap binary layout, usable without a dataset: the
// server builds data packets from its result sets and reads change packets to apply them row by
// row; the dataset reads and writes the same bytes.
//
// Layout (all integers little-endian): a 24-byte header (signature 96 19 E0 BD, version, 24, field
// count, record count, 3, offset of the first record), the field list (name, size, type, attributes,
// properties), the packet properties, then the records (status byte, 2 bits per field, values).

#include "veltrane/dataset/value.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace veltrane::dataset {

// A packet that cannot be read or written. The message says what is wrong and where.
class PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind of a field or property: the low 6 bits of its type.
enum class FieldKind : uint8_t {
    Int = 1,
    UInt = 2,
    Bool = 3,
    Float = 4,
    Bcd = 5,
    Date = 6,
    Time = 7,
    TimeStamp = 8,
    Text = 9,
    WideText = 10,
    Bytes = 11,
    Adt = 12,
    Array = 13,
    Nested = 14,
    Reference = 15,
};
constexpr uint16_t kTypeVarying = 0x40;  // value preceded by its length (`size` bytes wide)
constexpr uint16_t kTypeArray = 0x80;

enum FieldAttribute : uint16_t {
    AttrHidden = 0x01,
    AttrReadOnly = 0x02,
    AttrRequired = 0x04,
    AttrLink = 0x08,
};

// A named, typed value attached to a field or to the packet (WIDTH, SUBTYPE, LCID, PRIMARY_KEY ...).
// `data` holds the value bytes as stored: fixed types `size` bytes; varying types the bytes without
// their length prefix; array types count x size bytes.
struct PacketProperty {
    QByteArray name;
    uint16_t size = 0;
    uint16_t type = 0;
    QByteArray data;

    static PacketProperty integer(const QByteArray& name, int32_t v);         // size 4, signed
    static PacketProperty unsignedShort(const QByteArray& name, uint16_t v);  // size 2, unsigned
    static PacketProperty unsignedArray(const QByteArray& name, const std::vector<uint16_t>& v);
    static PacketProperty text(const QByteArray& name, const QByteArray& value);  // NUL-terminated

    bool isArray() const { return type & kTypeArray; }
    bool isVarying() const { return type & kTypeVarying; }
    // Fixed integer value (signed or unsigned by kind), 0 when not an integer.
    int64_t toInt() const;
    // Array of integers (elements of `size` bytes).
    std::vector<int64_t> toIntArray() const;
    // Text value without its terminating NUL.
    QByteArray toText() const;
    bool operator==(const PacketProperty&) const = default;
};

struct FieldDescriptor {
    QByteArray name;  // GBK
    uint16_t size = 0;
    uint16_t type = 0;
    uint16_t attributes = 0;
    std::vector<PacketProperty> properties;

    FieldKind kind() const { return static_cast<FieldKind>(type & 0x3F); }
    bool isVarying() const { return type & kTypeVarying; }
    QString nameText() const;
    const PacketProperty* property(std::string_view name) const;
    int width() const;           // WIDTH property, 0 when absent
    int decimals() const;        // DECIMALS property, 0 when absent
    QByteArray subtype() const;  // SUBTYPE property without its NUL, empty when absent

    // Descriptors as the server writes them.
    static FieldDescriptor integer(const QByteArray& name, int bytes = 4);  // 1, 2, 4 or 8
    static FieldDescriptor unsignedInt(const QByteArray& name, int bytes = 2);
    static FieldDescriptor autoInc(const QByteArray& name);
    static FieldDescriptor boolean(const QByteArray& name);  // 2 bytes
    static FieldDescriptor floating(const QByteArray& name);
    static FieldDescriptor money(const QByteArray& name);  // float with SUBTYPE "Money"
    static FieldDescriptor bcd(const QByteArray& name, int precision, int decimals);
    static FieldDescriptor date(const QByteArray& name);
    static FieldDescriptor time(const QByteArray& name);
    static FieldDescriptor timeStamp(const QByteArray& name);
    static FieldDescriptor text(const QByteArray& name, int width);  // GBK, width in bytes
    static FieldDescriptor fixedText(const QByteArray& name, int width);
    static FieldDescriptor wideText(const QByteArray& name, int chars);  // WIDTH = bytes
    static FieldDescriptor memo(const QByteArray& name);                 // SUBTYPE "Text"
    static FieldDescriptor wideMemo(const QByteArray& name);             // SUBTYPE "WideText"
    static FieldDescriptor blob(const QByteArray& name, const QByteArray& subtype = "Binary");
    static FieldDescriptor bytes(const QByteArray& name, int size);
    FieldDescriptor& withAttributes(uint16_t a) {
        attributes = a;
        return *this;
    }

    bool operator==(const FieldDescriptor&) const = default;
};

enum RecordStatus : uint8_t {
    StatusUnmodified = 0x00,
    StatusOriginal = 0x01,  // original of a modified row (change packets)
    StatusDeleted = 0x02,
    StatusInserted = 0x04,
    StatusModified = 0x08,  // new values of a modified row
    StatusDetailChanged = 0x40,
};

struct Record {
    uint8_t status = StatusUnmodified;
    std::vector<Value> values;  // one per field: a value, Null, or Unchanged
    bool operator==(const Record&) const = default;
};

struct DataPacket {
    uint32_t version = 1;
    uint32_t reserved = 3;  // header bytes 18..21, 3 in every packet
    std::vector<FieldDescriptor> fields;
    std::vector<PacketProperty> properties;
    std::vector<Record> records;

    // Reads a whole packet; throws PacketError for anything malformed. Never reads past the end and
    // never reserves more than the packet's bytes can hold.
    static DataPacket read(const QByteArray& bytes);
    // Writes the packet; throws PacketError when a value does not fit its field.
    QByteArray write() const;

    // Index of the first field of that name (compared without regard to case), -1 when none.
    int fieldIndex(const QString& name) const;
    const PacketProperty* property(std::string_view name) const;
    // True for a change packet (property DATASET_DELTA = 1).
    bool isDelta() const;
    // Field numbers (0-based) named by the PRIMARY_KEY property (1-based in the packet).
    std::vector<int> primaryKey() const;

    bool operator==(const DataPacket&) const = default;
};

// Checks that `v` can be stored in a field of that descriptor; throws PacketError otherwise.
void checkValueFits(const FieldDescriptor& fd, const Value& v);

// ---- change packets ----

enum class UpdateKind { Modify, Insert, Delete };
QString updateKindName(UpdateKind k);  // "Modified", "Inserted", "Deleted"
uint8_t statusOf(UpdateKind k);        // 8, 4, 2

// One changed row of a change packet: a modify is its original record and the record of new values
// (unchanged fields marked), an insert its new record, a delete its original record.
struct Change {
    UpdateKind kind = UpdateKind::Modify;
    Record original;      // Modify, Delete
    Record current;       // Insert, Modify
    int firstRecord = 0;  // index of its first record in the packet

    // New value of a field: Insert and Modify (unchanged resolved from the original); null for Delete.
    Value newValue(size_t field) const;
    // Old value: Modify and Delete; null for Insert.
    Value oldValue(size_t field) const;
    // Insert: every field with a value; Modify: fields not marked unchanged; Delete: none.
    bool changed(size_t field) const;
};

// Pairs the records of a change packet into changes, in packet order. Throws PacketError for a
// record without a meaning in a change packet (a new-values record without its original, ...).
std::vector<Change> readChanges(const DataPacket& delta);
// The same, taking the records out of the packet instead of copying them (its records are left empty).
std::vector<Change> takeChanges(DataPacket& delta);

// Builds change packets record by record (the dataset uses it, so can tests and tools).
class ChangePacketBuilder {
public:
    ChangePacketBuilder(std::vector<FieldDescriptor> fields, std::vector<PacketProperty> properties = {});
    void addInsert(const std::vector<Value>& values);
    void addDelete(const std::vector<Value>& original);
    // Fields whose new value equals the original are marked unchanged.
    void addModify(const std::vector<Value>& original, const std::vector<Value>& current);
    DataPacket packet() const { return packet_; }
    QByteArray write() const { return packet_.write(); }

private:
    DataPacket packet_;
};

// ---- the result of applying a change packet ----
//
// The server answers an apply with the number of refused rows and a result packet with one record
// per refused row: ChangeNo (int32, 1-based number of the change in the change packet), UpdateKind
// (int32, the status of the change: 8 modify, 4 insert, 2 delete), ErrorCode (int32), ErrorMessage
// (memo, GBK). No refused row: an empty result (or a result packet without records).
struct ApplyError {
    int change = 0;  // 1-based number of the change in the change packet
    UpdateKind kind = UpdateKind::Modify;
    int code = 0;
    QString message;
    bool operator==(const ApplyError&) const = default;
};
QByteArray writeApplyErrors(const std::vector<ApplyError>& errors);
std::vector<ApplyError> readApplyErrors(const QByteArray& result);  // empty result: none

// ---- packets as Variant byte arrays on the wire ----
//
// A packet travels as a Variant: type code 0x2011 (byte array), 4-byte length, the bytes. A null
// packet (an empty QByteArray) travels as the Null Variant, code 1.
QByteArray packetToVariant(const QByteArray& packet);
// Null and Empty Variants give an empty QByteArray. Fewer than 4 bytes: "Invalid binary format for
// a variant"; another type: "Variant must be Array, but is %d"; a length past the end is refused.
QByteArray packetFromVariant(const QByteArray& variant);

}  // namespace veltrane::dataset
