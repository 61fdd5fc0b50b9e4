#include "packet_codec.h"
#include "veltrane/dataset/packet_read.h"

#include "veltrane/os/gbk.h"

#include <cmath>
#include <limits>

namespace veltrane::dataset {
namespace detail {
namespace {

[[noreturn]] void fail(const QString& what) { throw PacketError(("Invalid data packet: " + what).toStdString()); }

QString hex(unsigned v) { return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0')); }

// Bounds-checked reading from the packet bytes.
class Cursor {
public:
    Cursor(const char* d, size_t n, size_t pos = 0) : d_(d), n_(n), pos_(pos) {}
    size_t pos() const { return pos_; }
    size_t remaining() const { return n_ - pos_; }
    void need(size_t k, const QString& what) const {
        if (n_ - pos_ < k)
            fail(QStringLiteral("%1 is cut short at offset %2 (%3 bytes needed, %4 left)").arg(what).arg(pos_).arg(k).arg(n_ - pos_));
    }
    uint8_t u8(const QString& what) {
        need(1, what);
        return static_cast<uint8_t>(d_[pos_++]);
    }
    uint16_t u16(const QString& what) {
        need(2, what);
        uint16_t v = rd16(d_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t u32(const QString& what) {
        need(4, what);
        uint32_t v = rd32(d_ + pos_);
        pos_ += 4;
        return v;
    }
    QByteArray bytes(size_t k, const QString& what) {
        need(k, what);
        QByteArray b(d_ + pos_, static_cast<qsizetype>(k));
        pos_ += k;
        return b;
    }

private:
    const char* d_;
    size_t n_;
    size_t pos_;
};

PacketProperty readProperty(Cursor& c, const QString& where) {
    PacketProperty p;
    uint8_t len = c.u8(where + " (name length)");
    p.name = c.bytes(len, where + " (name)");
    QString what = where + " \"" + QString::fromLatin1(p.name) + "\"";
    p.size = c.u16(what + " (size)");
    p.type = c.u16(what + " (type)");
    if (p.type & kTypeArray) {
        uint32_t count = c.u32(what + " (element count)");
        if (p.size == 0) fail(what + " is an array of 0-byte elements");
        if (count > c.remaining() / p.size)
            fail(QStringLiteral("%1 announces %2 elements past the end of the packet").arg(what).arg(count));
        p.data = c.bytes(size_t(count) * p.size, what);
    } else if (p.type & kTypeVarying) {
        if (p.size != 1 && p.size != 2 && p.size != 4) fail(QStringLiteral("%1 has a length prefix of %2 bytes").arg(what).arg(p.size));
        c.need(p.size, what + " (length)");
        uint32_t n = p.size == 1 ? c.u8(what) : p.size == 2 ? c.u16(what) : c.u32(what);
        if (n > c.remaining()) fail(QStringLiteral("%1 announces %2 bytes past the end of the packet").arg(what).arg(n));
        p.data = c.bytes(n, what);
    } else {
        p.data = c.bytes(p.size, what + " (value)");
    }
    return p;
}

void checkFieldType(const FieldDescriptor& fd, size_t index) {
    const QString what = fieldLabel(fd, index);
    unsigned kind = fd.type & 0x3F;
    if (kind == 0 || kind > 15 || (fd.type & 0xFF00)) fail(QStringLiteral("%1 has an unknown type %2").arg(what, hex(fd.type)));
    if ((fd.type & kTypeArray) || kind >= static_cast<unsigned>(FieldKind::Adt))
        fail(QStringLiteral("%1 has type %2 (ADT, array, nested dataset or reference), which is not supported").arg(what, hex(fd.type)));
    auto k = static_cast<FieldKind>(kind);
    if (fd.isVarying()) {
        if (k != FieldKind::Text && k != FieldKind::WideText && k != FieldKind::Bytes)
            fail(QStringLiteral("%1 has type %2: only texts and bytes can vary in length").arg(what, hex(fd.type)));
        if (fd.size != 1 && fd.size != 2 && fd.size != 4) fail(QStringLiteral("%1 has a length prefix of %2 bytes").arg(what).arg(fd.size));
        return;
    }
    bool ok = false;
    switch (k) {
        case FieldKind::Int:
        case FieldKind::UInt:
            ok = fd.size == 1 || fd.size == 2 || fd.size == 4 || fd.size == 8;
            break;
        case FieldKind::Bool:
            ok = fd.size == 1 || fd.size == 2 || fd.size == 4;
            break;
        case FieldKind::Float:
        case FieldKind::TimeStamp:
            ok = fd.size == 8;
            break;
        case FieldKind::Date:
        case FieldKind::Time:
            ok = fd.size == 4;
            break;
        case FieldKind::Bcd:
            ok = fd.size >= 2 && fd.size <= 34;
            break;
        case FieldKind::Text:
        case FieldKind::Bytes:
            ok = fd.size >= 1;
            break;
        case FieldKind::WideText:
            ok = fd.size >= 2 && fd.size % 2 == 0;
            break;
        default:
            break;
    }
    if (!ok) fail(QStringLiteral("%1 of type %2 cannot be %3 bytes wide").arg(what, hex(fd.type)).arg(fd.size));
}

}  // namespace

QString fieldLabel(const FieldDescriptor& fd, size_t index) {
    return QStringLiteral("field %1 (\"%2\")").arg(index + 1).arg(fd.nameText());
}

PacketLayout readLayout(const char* data, size_t size) {
    if (size >= kCellUnchanged) fail(QStringLiteral("a packet of %1 bytes is too large").arg(size));
    Cursor c(data, size);
    c.need(kHeaderSize, QStringLiteral("the header"));
    if (std::memcmp(data, kSignature, 4) != 0) fail(QStringLiteral("bad signature (not a binary data packet)"));
    c = Cursor(data, size, 4);
    PacketLayout L;
    L.version = c.u32(QStringLiteral("the header"));
    uint32_t fieldsOffset = c.u32(QStringLiteral("the header"));
    if (fieldsOffset != kHeaderSize) fail(QStringLiteral("the field list starts at %1, not at 24").arg(fieldsOffset));
    uint16_t fieldCount = c.u16(QStringLiteral("the header"));
    L.recordCount = c.u32(QStringLiteral("the header"));
    L.reserved = c.u32(QStringLiteral("the header"));
    uint16_t firstRecord = c.u16(QStringLiteral("the header"));
    // A field takes at least 9 bytes: refuse a count the packet cannot hold before reserving.
    if (fieldCount > c.remaining() / 9) fail(QStringLiteral("field count %1 runs past the end of the packet").arg(fieldCount));
    L.fields.reserve(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i) {
        const QString what = QStringLiteral("field %1").arg(i + 1);
        FieldDescriptor fd;
        uint8_t len = c.u8(what + " (name length)");
        fd.name = c.bytes(len, what + " (name)");
        const QString named = fieldLabel(fd, i);
        fd.size = c.u16(named + " (size)");
        fd.type = c.u16(named + " (type)");
        fd.attributes = c.u16(named + " (attributes)");
        uint16_t propCount = c.u16(named + " (property count)");
        if (propCount > c.remaining() / 5)
            fail(QStringLiteral("%1 announces %2 properties past the end of the packet").arg(named).arg(propCount));
        fd.properties.reserve(propCount);
        for (size_t j = 0; j < propCount; ++j) fd.properties.push_back(readProperty(c, named + " property"));
        checkFieldType(fd, i);
        L.fields.push_back(std::move(fd));
    }
    uint16_t propCount = c.u16(QStringLiteral("the packet property count"));
    if (propCount > c.remaining() / 5) fail(QStringLiteral("%1 packet properties run past the end of the packet").arg(propCount));
    L.properties.reserve(propCount);
    for (size_t j = 0; j < propCount; ++j) L.properties.push_back(readProperty(c, QStringLiteral("packet property")));
    if (c.pos() != firstRecord)
        fail(QStringLiteral("the header puts the first record at %1, the field list ends at %2").arg(firstRecord).arg(c.pos()));
    L.recordsOffset = static_cast<uint32_t>(c.pos());
    return L;
}

RecordIndex indexRecords(const char* d, size_t n, const PacketLayout& L) {
    const size_t nf = L.fields.size();
    const size_t nb = (nf + 3) / 4;
    const size_t minRecord = 1 + nb;
    const size_t avail = n - L.recordsOffset;
    if (L.recordCount > avail / minRecord)
        fail(QStringLiteral("record count %1 runs past the end of the packet (%2 bytes of records)").arg(L.recordCount).arg(avail));
    struct Codec {
        bool varying;
        uint16_t size;
    };
    std::vector<Codec> codecs(nf);
    for (size_t f = 0; f < nf; ++f) codecs[f] = {L.fields[f].isVarying(), L.fields[f].size};

    RecordIndex ix;
    ix.cells.resize(size_t(L.recordCount) * nf);
    ix.recStart.resize(size_t(L.recordCount) + 1);
    size_t pos = L.recordsOffset;
    uint32_t* cell = ix.cells.data();
    auto cut = [&](size_t r, size_t f) { fail(QStringLiteral("record %1 is cut short in %2").arg(r + 1).arg(fieldLabel(L.fields[f], f))); };
    for (size_t r = 0; r < L.recordCount; ++r) {
        ix.recStart[r] = static_cast<uint32_t>(pos);
        if (n - pos < minRecord) fail(QStringLiteral("record %1 is cut short in its header").arg(r + 1));
        const auto* bits = reinterpret_cast<const uint8_t*>(d + pos + 1);
        pos += minRecord;
        for (size_t f = 0; f < nf; ++f, ++cell) {
            unsigned mark = (bits[f >> 2] >> ((f & 3) * 2)) & 3;
            if (mark == 1) {
                *cell = kCellNull;
                continue;
            }
            if (mark == 2) {
                *cell = kCellUnchanged;
                ix.hasUnchanged = true;
                continue;
            }
            if (mark == 3) fail(QStringLiteral("record %1 marks %2 with the unknown state 3").arg(r + 1).arg(fieldLabel(L.fields[f], f)));
            const Codec& k = codecs[f];
            if (n - pos < k.size) cut(r, f);
            *cell = static_cast<uint32_t>(pos);
            if (k.varying) {
                size_t len = readLength(d + pos, k.size);
                if (n - pos - k.size < len) cut(r, f);
                pos += k.size + len;
            } else {
                pos += k.size;
            }
        }
    }
    ix.recStart[L.recordCount] = static_cast<uint32_t>(pos);
    if (pos != n) fail(QStringLiteral("%1 bytes follow the last record").arg(n - pos));
    return ix;
}

namespace {

// The bytes of a value: copied, or (in place) referring to the packet's own bytes.
QByteArray valueBytes(const char* data, qsizetype size, bool inPlace) {
    return inPlace && size > 0 ? QByteArray::fromRawData(data, size) : QByteArray(data, size);
}

}  // namespace

Value decodeValue(const FieldDescriptor& fd, const char* p, bool inPlace) {
    switch (fd.kind()) {
        case FieldKind::Int:
            return Value::fromInt(readSigned(p, fd.size));
        case FieldKind::UInt:
            return Value::fromUInt(readUnsigned(p, fd.size));
        case FieldKind::Bool:
            return Value::fromBoolRaw(readSigned(p, fd.size));
        case FieldKind::Float:
            return Value::fromFloat(rdDouble(p));
        case FieldKind::Bcd:
            return Value::fromBcd(valueBytes(p, fd.size, inPlace));
        case FieldKind::Date:
            return Value::fromDay(static_cast<int32_t>(rd32(p)));
        case FieldKind::Time:
            return Value::fromTimeMs(static_cast<int32_t>(rd32(p)));
        case FieldKind::TimeStamp:
            return Value::fromStampMs(rdDouble(p));
        case FieldKind::Text: {
            auto s = rawContent(fd, p);
            return Value::fromText(valueBytes(s.data(), static_cast<qsizetype>(s.size()), inPlace));
        }
        case FieldKind::WideText: {
            auto s = rawContent(fd, p);
            return Value::fromWideBytes(valueBytes(s.data(), static_cast<qsizetype>(s.size()), inPlace));
        }
        case FieldKind::Bytes: {
            auto s = rawContent(fd, p);
            return Value::fromBytes(valueBytes(s.data(), static_cast<qsizetype>(s.size()), inPlace));
        }
        default:
            return {};
    }
}

namespace {

[[noreturn]] void doesNotFit(const FieldDescriptor& fd, const QString& why) {
    throw PacketError(QStringLiteral("Value does not fit field \"%1\": %2").arg(fd.nameText(), why).toStdString());
}

bool fitsSigned(int64_t v, uint16_t size) {
    if (size >= 8) return true;
    int64_t lim = int64_t(1) << (size * 8 - 1);
    return v >= -lim && v < lim;
}
bool fitsUnsigned(uint64_t v, uint16_t size) { return size >= 8 || v < (uint64_t(1) << (size * 8)); }

QString typeName(Value::Type t) {
    static const char* names[] = {"null", "unchanged", "integer", "unsigned integer", "boolean", "float", "BCD", "date",
                                  "time", "timestamp", "text",    "wide text",        "bytes"};
    return QString::fromLatin1(names[static_cast<int>(t)]);
}

[[noreturn]] void wrongType(const FieldDescriptor& fd, const Value& v) {
    doesNotFit(fd, QStringLiteral("a %1 value in a field of type %2").arg(typeName(v.type()), hex(fd.type)));
}

void putBytes(QByteArray& out, const FieldDescriptor& fd, const QByteArray& b) {
    if (fd.isVarying()) {
        uint64_t max = fd.size == 1 ? 0xFFu : fd.size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if (static_cast<uint64_t>(b.size()) > max)
            doesNotFit(fd, QStringLiteral("%1 bytes, the length prefix holds at most %2").arg(b.size()).arg(max));
        const uint64_t length = static_cast<uint64_t>(b.size());
        char* at = grow(out, fd.size + b.size());  // the length prefix and the bytes at once
        std::memcpy(at, &length, fd.size);
        if (!b.isEmpty()) std::memcpy(at + fd.size, b.constData(), static_cast<size_t>(b.size()));
    } else {
        if (b.size() > fd.size) doesNotFit(fd, QStringLiteral("%1 bytes in a %2-byte field").arg(b.size()).arg(fd.size));
        char* at = grow(out, fd.size);
        if (!b.isEmpty()) std::memcpy(at, b.constData(), static_cast<size_t>(b.size()));
        std::memset(at + b.size(), 0, static_cast<size_t>(fd.size - b.size()));
    }
}

}  // namespace

void encodeValue(QByteArray& out, const FieldDescriptor& fd, const Value& v) {
    using T = Value::Type;
    const T t = v.type();
    switch (fd.kind()) {
        case FieldKind::Int: {
            if (t != T::Int && t != T::UInt && t != T::Bool) wrongType(fd, v);
            if (t == T::UInt && v.toUInt() > uint64_t(std::numeric_limits<int64_t>::max()))
                doesNotFit(fd, QStringLiteral("%1 is out of range").arg(v.toUInt()));
            int64_t x = v.toInt();
            if (!fitsSigned(x, fd.size)) doesNotFit(fd, QStringLiteral("%1 is out of range").arg(x));
            putN(out, static_cast<uint64_t>(x), fd.size);
            return;
        }
        case FieldKind::UInt: {
            if (t != T::Int && t != T::UInt && t != T::Bool) wrongType(fd, v);
            if (t != T::UInt && v.toInt() < 0) doesNotFit(fd, QStringLiteral("%1 is negative").arg(v.toInt()));
            uint64_t x = v.toUInt();
            if (!fitsUnsigned(x, fd.size)) doesNotFit(fd, QStringLiteral("%1 is out of range").arg(x));
            putN(out, x, fd.size);
            return;
        }
        case FieldKind::Bool:
            if (t != T::Bool && t != T::Int && t != T::UInt) wrongType(fd, v);
            putN(out, static_cast<uint64_t>(t == T::Bool ? v.toInt() : (v.toInt() != 0)), fd.size);
            return;
        case FieldKind::Float: {
            if (t != T::Float && t != T::Int && t != T::UInt && t != T::Bcd) wrongType(fd, v);
            double d = v.toFloat();
            putRaw(out, reinterpret_cast<const char*>(&d), 8);
            return;
        }
        case FieldKind::Bcd: {
            QByteArray packed;
            if (t == T::Bcd) {
                packed = v.bytes();
            } else if (t == T::Int || t == T::UInt || t == T::Float) {
                try {
                    packed = bcdFromString(v.toString(), fd.size);
                } catch (const std::invalid_argument&) {
                    doesNotFit(fd, QStringLiteral("%1 is not a decimal number").arg(v.toString()));
                }
            } else {
                wrongType(fd, v);
            }
            if (packed.size() > fd.size) doesNotFit(fd, QStringLiteral("a BCD value of %1 bytes").arg(packed.size()));
            putRaw(out, packed.constData(), packed.size());
            putZeros(out, fd.size - packed.size());
            return;
        }
        case FieldKind::Date: {
            int32_t day;
            if (t == T::Date) day = v.day();
            else if (t == T::TimeStamp) {
                const double d = std::floor(v.stampMs() / kMsPerDay);
                if (!(d >= -2147483648.0 && d <= 2147483647.0)) doesNotFit(fd, QStringLiteral("a timestamp out of range"));
                day = static_cast<int32_t>(d);
            } else wrongType(fd, v);
            putN(out, static_cast<uint32_t>(day), 4);
            return;
        }
        case FieldKind::Time: {
            int32_t ms;
            if (t == T::Time) ms = v.timeMs();
            else if (t == T::TimeStamp) {
                const double m = std::fmod(v.stampMs(), kMsPerDay);
                if (std::isnan(m)) doesNotFit(fd, QStringLiteral("a timestamp out of range"));
                ms = static_cast<int32_t>(m);
            } else wrongType(fd, v);
            putN(out, static_cast<uint32_t>(ms), 4);
            return;
        }
        case FieldKind::TimeStamp: {
            if (t != T::TimeStamp && t != T::Date) wrongType(fd, v);
            double d = v.stampMs();
            putRaw(out, reinterpret_cast<const char*>(&d), 8);
            return;
        }
        case FieldKind::Text:
            if (t == T::Text || t == T::Bytes) putBytes(out, fd, v.bytes());
            else if (t == T::WideText) putBytes(out, fd, os::toGbk(v.toString()));
            else wrongType(fd, v);
            return;
        case FieldKind::WideText:
            if (t == T::WideText) putBytes(out, fd, v.bytes());
            else if (t == T::Text) putBytes(out, fd, Value::fromWideText(v.toString()).bytes());
            else wrongType(fd, v);
            return;
        case FieldKind::Bytes:
            if (t == T::Bytes || t == T::Text || t == T::WideText) putBytes(out, fd, v.bytes());
            else wrongType(fd, v);
            return;
        default:
            doesNotFit(fd, QStringLiteral("its type %1 is not supported").arg(hex(fd.type)));
    }
}

namespace {
void writeProperty(QByteArray& out, const PacketProperty& p) {
    if (p.name.size() > 255) throw PacketError("Property name longer than 255 bytes: " + p.name.toStdString());
    put8(out, static_cast<uint8_t>(p.name.size()));
    out.append(p.name);
    put16(out, p.size);
    put16(out, p.type);
    if (p.type & kTypeArray) {
        if (p.size == 0 || p.data.size() % p.size != 0)
            throw PacketError("Array property " + p.name.toStdString() + " does not hold whole elements");
        put32(out, static_cast<uint32_t>(p.data.size() / p.size));
        out.append(p.data);
    } else if (p.type & kTypeVarying) {
        uint64_t max = p.size == 1 ? 0xFFu : p.size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if ((p.size != 1 && p.size != 2 && p.size != 4) || static_cast<uint64_t>(p.data.size()) > max)
            throw PacketError("Property " + p.name.toStdString() + " does not fit its length prefix");
        putN(out, static_cast<uint64_t>(p.data.size()), p.size);
        out.append(p.data);
    } else {
        if (p.data.size() != p.size) throw PacketError("Property " + p.name.toStdString() + " does not hold exactly its size in bytes");
        out.append(p.data);
    }
}
}  // namespace

void writeLayout(QByteArray& out, uint32_t version, uint32_t reserved, const std::vector<FieldDescriptor>& fields,
                 const std::vector<PacketProperty>& props) {
    if (fields.size() > 0xFFFF) throw PacketError("A packet holds at most 65535 fields");
    if (props.size() > 0xFFFF) throw PacketError("A packet holds at most 65535 properties");
    out.append(reinterpret_cast<const char*>(kSignature), 4);
    put32(out, version);
    put32(out, kHeaderSize);
    put16(out, static_cast<uint16_t>(fields.size()));
    put32(out, 0);  // record count, patched at the end
    put32(out, reserved);
    put16(out, 0);  // first record, patched below
    for (const FieldDescriptor& fd : fields) {
        if (fd.name.size() > 255) throw PacketError("Field name longer than 255 bytes: " + fd.name.toStdString());
        if (fd.properties.size() > 0xFFFF) throw PacketError("Too many field properties");
        put8(out, static_cast<uint8_t>(fd.name.size()));
        out.append(fd.name);
        put16(out, fd.size);
        put16(out, fd.type);
        put16(out, fd.attributes);
        put16(out, static_cast<uint16_t>(fd.properties.size()));
        for (const PacketProperty& p : fd.properties) writeProperty(out, p);
    }
    put16(out, static_cast<uint16_t>(props.size()));
    for (const PacketProperty& p : props) writeProperty(out, p);
    if (out.size() > 0xFFFF) throw PacketError("The field list and properties exceed 65535 bytes");
    auto first = static_cast<uint16_t>(out.size());
    std::memcpy(out.data() + 22, &first, 2);
}

void patchRecordCount(QByteArray& out, uint32_t count) { std::memcpy(out.data() + 14, &count, 4); }

void writeRecord(QByteArray& out, const std::vector<FieldDescriptor>& fields, uint8_t status, const std::vector<Value>& values) {
    if (values.size() != fields.size())
        throw PacketError(QStringLiteral("A record of %1 values for %2 fields").arg(values.size()).arg(fields.size()).toStdString());
    const size_t nb = (fields.size() + 3) / 4;
    put8(out, status);
    qsizetype marks = out.size();
    putZeros(out, static_cast<qsizetype>(nb));
    for (size_t f = 0; f < fields.size(); ++f) {
        const Value& v = values[f];
        unsigned mark = v.isNull() ? 1 : v.isUnchanged() ? 2 : 0;
        if (mark) {
            out[marks + f / 4] = static_cast<char>(static_cast<uint8_t>(out[marks + f / 4]) | (mark << ((f & 3) * 2)));
            continue;
        }
        encodeValue(out, fields[f], v);
    }
}

}  // namespace detail

using namespace detail;

// ---- properties and descriptors ----

PacketProperty PacketProperty::integer(const QByteArray& name, int32_t v) {
    return {name, 4, static_cast<uint16_t>(FieldKind::Int), QByteArray(reinterpret_cast<const char*>(&v), 4)};
}
PacketProperty PacketProperty::unsignedShort(const QByteArray& name, uint16_t v) {
    return {name, 2, static_cast<uint16_t>(FieldKind::UInt), QByteArray(reinterpret_cast<const char*>(&v), 2)};
}
PacketProperty PacketProperty::unsignedArray(const QByteArray& name, const std::vector<uint16_t>& v) {
    QByteArray data(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size() * 2));
    return {name, 2, static_cast<uint16_t>(static_cast<uint16_t>(FieldKind::UInt) | kTypeArray), data};
}
PacketProperty PacketProperty::text(const QByteArray& name, const QByteArray& value) {
    QByteArray data = value;
    data.append('\0');
    return {name, 2, static_cast<uint16_t>(static_cast<uint16_t>(FieldKind::Text) | kTypeVarying), data};
}

int64_t PacketProperty::toInt() const {
    if (isArray() || isVarying() || data.size() != size || (size != 1 && size != 2 && size != 4 && size != 8)) return 0;
    auto k = static_cast<FieldKind>(type & 0x3F);
    if (k == FieldKind::UInt) return static_cast<int64_t>(readUnsigned(data.constData(), size));
    return readSigned(data.constData(), size);
}

std::vector<int64_t> PacketProperty::toIntArray() const {
    std::vector<int64_t> out;
    if (!isArray() || (size != 1 && size != 2 && size != 4 && size != 8)) return out;
    bool isUnsigned = static_cast<FieldKind>(type & 0x3F) == FieldKind::UInt;
    for (qsizetype i = 0; i + size <= data.size(); i += size)
        out.push_back(isUnsigned ? static_cast<int64_t>(readUnsigned(data.constData() + i, size)) : readSigned(data.constData() + i, size));
    return out;
}

QByteArray PacketProperty::toText() const {
    QByteArray t = data;
    while (!t.isEmpty() && t.back() == '\0') t.chop(1);
    return t;
}

QString FieldDescriptor::nameText() const { return decodeGbk(name); }

const PacketProperty* FieldDescriptor::property(std::string_view n) const {
    for (const PacketProperty& p : properties)
        if (QByteArrayView(p.name).compare(QByteArrayView(n.data(), static_cast<qsizetype>(n.size())), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}
int FieldDescriptor::width() const {
    const PacketProperty* p = property("WIDTH");
    return p ? static_cast<int>(p->toInt()) : 0;
}
int FieldDescriptor::decimals() const {
    const PacketProperty* p = property("DECIMALS");
    return p ? static_cast<int>(p->toInt()) : 0;
}
QByteArray FieldDescriptor::subtype() const {
    const PacketProperty* p = property("SUBTYPE");
    return p ? p->toText() : QByteArray();
}

namespace {
FieldDescriptor make(const QByteArray& name, uint16_t size, uint16_t type) { return {name, size, type, 0, {}}; }
PacketProperty widthProperty(int width) {
    return width <= 0xFFFF ? PacketProperty::unsignedShort("WIDTH", static_cast<uint16_t>(width)) : PacketProperty::integer("WIDTH", width);
}
uint16_t prefixFor(int bytes) { return bytes <= 0xFF ? 1 : bytes <= 0xFFFF ? 2 : 4; }
constexpr uint16_t k(FieldKind kind) { return static_cast<uint16_t>(kind); }
}  // namespace

FieldDescriptor FieldDescriptor::integer(const QByteArray& name, int bytes) {
    return make(name, static_cast<uint16_t>(bytes), k(FieldKind::Int));
}
FieldDescriptor FieldDescriptor::unsignedInt(const QByteArray& name, int bytes) {
    return make(name, static_cast<uint16_t>(bytes), k(FieldKind::UInt));
}
FieldDescriptor FieldDescriptor::autoInc(const QByteArray& name) {
    FieldDescriptor fd = make(name, 4, k(FieldKind::Int));
    fd.properties.push_back(PacketProperty::text("SUBTYPE", "Autoinc"));
    return fd;
}
FieldDescriptor FieldDescriptor::boolean(const QByteArray& name) { return make(name, 2, k(FieldKind::Bool)); }
FieldDescriptor FieldDescriptor::floating(const QByteArray& name) { return make(name, 8, k(FieldKind::Float)); }
FieldDescriptor FieldDescriptor::money(const QByteArray& name) {
    FieldDescriptor fd = make(name, 8, k(FieldKind::Float));
    fd.properties.push_back(PacketProperty::text("SUBTYPE", "Money"));
    return fd;
}
FieldDescriptor FieldDescriptor::bcd(const QByteArray& name, int precision, int decimals) {
    FieldDescriptor fd = make(name, 34, k(FieldKind::Bcd));
    fd.properties.push_back(PacketProperty::unsignedShort("WIDTH", static_cast<uint16_t>(precision)));
    fd.properties.push_back(PacketProperty::unsignedShort("DECIMALS", static_cast<uint16_t>(decimals)));
    return fd;
}
FieldDescriptor FieldDescriptor::date(const QByteArray& name) { return make(name, 4, k(FieldKind::Date)); }
FieldDescriptor FieldDescriptor::time(const QByteArray& name) { return make(name, 4, k(FieldKind::Time)); }
FieldDescriptor FieldDescriptor::timeStamp(const QByteArray& name) { return make(name, 8, k(FieldKind::TimeStamp)); }
FieldDescriptor FieldDescriptor::text(const QByteArray& name, int width) {
    FieldDescriptor fd = make(name, prefixFor(width), k(FieldKind::Text) | kTypeVarying);
    fd.properties.push_back(widthProperty(width));
    return fd;
}
FieldDescriptor FieldDescriptor::fixedText(const QByteArray& name, int width) {
    FieldDescriptor fd = make(name, static_cast<uint16_t>(width), k(FieldKind::Text));
    fd.properties.push_back(widthProperty(width));
    return fd;
}
FieldDescriptor FieldDescriptor::wideText(const QByteArray& name, int chars) {
    FieldDescriptor fd = make(name, prefixFor(chars * 2), k(FieldKind::WideText) | kTypeVarying);
    fd.properties.push_back(widthProperty(chars * 2));
    return fd;
}
FieldDescriptor FieldDescriptor::memo(const QByteArray& name) { return blob(name, "Text"); }
FieldDescriptor FieldDescriptor::wideMemo(const QByteArray& name) { return blob(name, "WideText"); }
FieldDescriptor FieldDescriptor::blob(const QByteArray& name, const QByteArray& subtype) {
    FieldDescriptor fd = make(name, 4, k(FieldKind::Bytes) | kTypeVarying);
    if (!subtype.isEmpty()) fd.properties.push_back(PacketProperty::text("SUBTYPE", subtype));
    return fd;
}
FieldDescriptor FieldDescriptor::bytes(const QByteArray& name, int size) {
    return make(name, static_cast<uint16_t>(size), k(FieldKind::Bytes));
}

// ---- whole packets ----

namespace {

DataPacket readPacket(const QByteArray& bytes, bool inPlace) {
    const char* d = bytes.constData();
    const auto n = static_cast<size_t>(bytes.size());
    PacketLayout L = readLayout(d, n);
    RecordIndex ix = indexRecords(d, n, L);
    DataPacket p;
    p.version = L.version;
    p.reserved = L.reserved;
    p.fields = std::move(L.fields);
    p.properties = std::move(L.properties);
    const size_t nf = p.fields.size();
    p.records.resize(L.recordCount);
    for (size_t r = 0; r < L.recordCount; ++r) {
        Record& rec = p.records[r];
        rec.status = static_cast<uint8_t>(d[ix.recStart[r]]);
        rec.values.resize(nf);
        for (size_t f = 0; f < nf; ++f) {
            uint32_t c = ix.cells[r * nf + f];
            if (c == kCellNull) continue;
            rec.values[f] = c == kCellUnchanged ? Value::unchanged() : decodeValue(p.fields[f], d + c, inPlace);
        }
    }
    return p;
}

}  // namespace

DataPacket DataPacket::read(const QByteArray& bytes) { return readPacket(bytes, false); }

DataPacket readPacketInPlace(const QByteArray& bytes) { return readPacket(bytes, true); }

QByteArray DataPacket::write() const {
    QByteArray out;
    writeLayout(out, version, reserved, fields, properties);
    for (const Record& r : records) writeRecord(out, fields, r.status, r.values);
    patchRecordCount(out, static_cast<uint32_t>(records.size()));
    return out;
}

int DataPacket::fieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].nameText().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

const PacketProperty* DataPacket::property(std::string_view n) const {
    for (const PacketProperty& p : properties)
        if (QByteArrayView(p.name).compare(QByteArrayView(n.data(), static_cast<qsizetype>(n.size())), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

bool DataPacket::isDelta() const {
    const PacketProperty* p = property("DATASET_DELTA");
    return p && p->toInt() == 1;
}

std::vector<int> DataPacket::primaryKey() const {
    std::vector<int> out;
    const PacketProperty* p = property("PRIMARY_KEY");
    if (!p) return out;
    for (int64_t v : p->isArray() ? p->toIntArray() : std::vector<int64_t>{p->toInt()})
        if (v >= 1 && v <= static_cast<int64_t>(fields.size())) out.push_back(static_cast<int>(v - 1));
    return out;
}

void checkValueFits(const FieldDescriptor& fd, const Value& v) {
    if (v.isNull() || v.isUnchanged()) return;
    QByteArray scratch;
    encodeValue(scratch, fd, v);
}

// ---- change packets ----

QString updateKindName(UpdateKind k) {
    switch (k) {
        case UpdateKind::Modify:
            return QStringLiteral("Modified");
        case UpdateKind::Insert:
            return QStringLiteral("Inserted");
        case UpdateKind::Delete:
            return QStringLiteral("Deleted");
    }
    return {};
}

uint8_t statusOf(UpdateKind k) {
    switch (k) {
        case UpdateKind::Modify:
            return StatusModified;
        case UpdateKind::Insert:
            return StatusInserted;
        case UpdateKind::Delete:
            return StatusDeleted;
    }
    return 0;
}

Value Change::newValue(size_t f) const {
    switch (kind) {
        case UpdateKind::Insert:
            return f < current.values.size() ? current.values[f] : Value();
        case UpdateKind::Modify:
            if (f >= current.values.size()) return {};
            if (current.values[f].isUnchanged()) return f < original.values.size() ? original.values[f] : Value();
            return current.values[f];
        case UpdateKind::Delete:
            return {};
    }
    return {};
}

Value Change::oldValue(size_t f) const {
    if (kind == UpdateKind::Insert || f >= original.values.size()) return {};
    return original.values[f];
}

bool Change::changed(size_t f) const {
    if (f >= current.values.size()) return false;
    switch (kind) {
        case UpdateKind::Insert:
            return !current.values[f].isNull();
        case UpdateKind::Modify:
            return !current.values[f].isUnchanged();
        case UpdateKind::Delete:
            return false;
    }
    return false;
}

namespace {

// Pairs the records into changes, copying them or (Take) moving them out of the packet.
template <bool Take, class Packet>
std::vector<Change> pairChanges(Packet& delta) {
    std::vector<Change> out;
    out.reserve(delta.records.size());
    auto record = [&delta](size_t i) -> decltype(auto) {
        if constexpr (Take) return std::move(delta.records[i]);
        else return static_cast<const Record&>(delta.records[i]);
    };
    auto failAt = [](size_t i, const QString& why) {
        throw PacketError(QStringLiteral("Invalid change packet: record %1 %2").arg(i + 1).arg(why).toStdString());
    };
    auto noUnchanged = [&](const Record& r, size_t i) {
        for (const Value& v : r.values)
            if (v.isUnchanged()) failAt(i, QStringLiteral("marks a field unchanged outside new values"));
    };
    for (size_t i = 0; i < delta.records.size(); ++i) {
        const Record& r = delta.records[i];
        uint8_t st = r.status & ~StatusDetailChanged;
        Change c;
        c.firstRecord = static_cast<int>(i);
        switch (st) {
            case StatusUnmodified:
                continue;  // carries only nested changes, which this layer has none of
            case StatusOriginal: {
                if (i + 1 >= delta.records.size() || (delta.records[i + 1].status & ~StatusDetailChanged) != StatusModified)
                    failAt(i, QStringLiteral("is an original not followed by its new values"));
                noUnchanged(r, i);
                c.kind = UpdateKind::Modify;
                c.original = record(i);
                c.current = record(++i);
                break;
            }
            case StatusInserted:
                noUnchanged(r, i);
                c.kind = UpdateKind::Insert;
                c.current = record(i);
                break;
            case StatusDeleted:
                noUnchanged(r, i);
                c.kind = UpdateKind::Delete;
                c.original = record(i);
                break;
            case StatusModified:
                failAt(i, QStringLiteral("holds new values without an original before it"));
                break;
            default:
                failAt(i, QStringLiteral("has the status %1, which names no change").arg(hex(r.status)));
                break;
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

std::vector<Change> readChanges(const DataPacket& delta) { return pairChanges<false>(delta); }

std::vector<Change> takeChanges(DataPacket& delta) {
    std::vector<Change> out = pairChanges<true>(delta);
    delta.records.clear();
    return out;
}

ChangePacketBuilder::ChangePacketBuilder(std::vector<FieldDescriptor> fields, std::vector<PacketProperty> properties) {
    packet_.fields = std::move(fields);
    packet_.properties = std::move(properties);
    if (!packet_.property("DATASET_DELTA")) packet_.properties.push_back(PacketProperty::integer("DATASET_DELTA", 1));
}

void ChangePacketBuilder::addInsert(const std::vector<Value>& values) { packet_.records.push_back({StatusInserted, values}); }
void ChangePacketBuilder::addDelete(const std::vector<Value>& original) { packet_.records.push_back({StatusDeleted, original}); }
void ChangePacketBuilder::addModify(const std::vector<Value>& original, const std::vector<Value>& current) {
    Record cur{StatusModified, current};
    for (size_t f = 0; f < cur.values.size() && f < original.size(); ++f)
        if (cur.values[f] == original[f]) cur.values[f] = Value::unchanged();
    packet_.records.push_back({StatusOriginal, original});
    packet_.records.push_back(std::move(cur));
}

// ---- apply results ----

QByteArray writeApplyErrors(const std::vector<ApplyError>& errors) {
    DataPacket p;
    p.fields = {FieldDescriptor::integer("ChangeNo"), FieldDescriptor::integer("UpdateKind"), FieldDescriptor::integer("ErrorCode"),
                FieldDescriptor::memo("ErrorMessage")};
    for (const ApplyError& e : errors)
        p.records.push_back(
            {StatusUnmodified,
             {Value::fromInt(e.change), Value::fromInt(statusOf(e.kind)), Value::fromInt(e.code), Value::fromText(os::toGbk(e.message))}});
    return p.write();
}

std::vector<ApplyError> readApplyErrors(const QByteArray& result) {
    std::vector<ApplyError> out;
    if (result.isEmpty()) return out;
    DataPacket p = DataPacket::read(result);
    auto need = [&](const char* name) {
        int i = p.fieldIndex(QString::fromLatin1(name));
        if (i < 0) throw PacketError(std::string("Invalid apply result: no field ") + name);
        return static_cast<size_t>(i);
    };
    size_t fChange = need("ChangeNo"), fKind = need("UpdateKind"), fCode = need("ErrorCode"), fMsg = need("ErrorMessage");
    for (const Record& r : p.records) {
        ApplyError e;
        e.change = static_cast<int>(r.values[fChange].toInt());
        switch (r.values[fKind].toInt()) {
            case StatusModified:
                e.kind = UpdateKind::Modify;
                break;
            case StatusInserted:
                e.kind = UpdateKind::Insert;
                break;
            case StatusDeleted:
                e.kind = UpdateKind::Delete;
                break;
            default:
                throw PacketError(QStringLiteral("Invalid apply result: update kind %1").arg(r.values[fKind].toInt()).toStdString());
        }
        e.code = static_cast<int>(r.values[fCode].toInt());
        const Value& m = r.values[fMsg];
        e.message = m.type() == Value::Type::Bytes ? decodeGbk(m.bytes()) : m.toString();
        out.push_back(std::move(e));
    }
    return out;
}

// ---- Variant byte arrays ----

QByteArray packetToVariant(const QByteArray& packet) {
    QByteArray out;
    if (packet.isEmpty()) {
        put32(out, 1);  // Null
        return out;
    }
    out.reserve(packet.size() + 8);
    put32(out, 0x2011);
    put32(out, static_cast<uint32_t>(packet.size()));
    out.append(packet);
    return out;
}

QByteArray packetFromVariant(const QByteArray& variant) {
    if (variant.size() < 4) throw PacketError("Invalid binary format for a variant");
    uint32_t code = rd32(variant.constData());
    if (code == 0 || code == 1) return {};
    if (code != 0x2011) throw PacketError(QStringLiteral("Variant must be Array, but is %1").arg(code).toStdString());
    if (variant.size() < 8) throw PacketError("Unexpected end of stream.");
    auto len = static_cast<int32_t>(rd32(variant.constData() + 4));
    if (len < 0 || len > variant.size() - 8)
        throw PacketError(
            QStringLiteral("Invalid length %1 of a byte array variant (%2 bytes follow)").arg(len).arg(variant.size() - 8).toStdString());
    return variant.mid(8, len);
}

}  // namespace veltrane::dataset
