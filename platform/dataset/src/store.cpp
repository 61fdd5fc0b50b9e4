/*
 * Keeps the rows of a client dataset with the slots of their held values, and reads, encodes and
 * compares single cells. Rows and value slots are addressed by index: removing a row only marks it
 * and frees its slots, so row ids held elsewhere keep their meaning. A cell refers to a held Value
 * or to bytes in a packet buffer; the functions take either kind and read plain packet values in
 * place. None of the Store methods here renews the stamp, so views and row caches made under it
 * count as current until touch() is called.
 */
#include "store.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace veltrane::dataset::detail {

// One counter serves every store, so a stamp remembered from one store does not match another by
// chance. The count is raised before it is returned: the first stamp is 2.
uint64_t nextStamp() {
    static std::atomic<uint64_t> counter{1};
    return ++counter;
}

// The slot freed last is taken first, else the list grows by one. The result is an index and not a
// pointer, as growing may move the inner vectors; a Row keeps it in `base` or `cur`.
int32_t Store::addValues(std::vector<Value> v) {
    if (!freeValues.empty()) {
        int32_t slot = freeValues.back();
        freeValues.pop_back();
        values[static_cast<size_t>(slot)] = std::move(v);
        return slot;
    }
    values.push_back(std::move(v));
    return static_cast<int32_t>(values.size() - 1);
}

// Empties the slot and queues it for addValues(). The caller's variable becomes -1, which makes a
// second call do nothing; otherwise one slot could be queued twice and end up with two rows. Cells
// that point into the slot dangle afterwards.
void Store::dropValues(int32_t& slot) {
    if (slot < 0) return;
    values[static_cast<size_t>(slot)].clear();
    values[static_cast<size_t>(slot)].shrink_to_fit();
    freeValues.push_back(slot);
    slot = -1;
}

// Only `rows` grows here: the caller has to put the id into `order` for the row to take part in
// the natural order.
uint32_t Store::addRow(const Row& r) {
    rows.push_back(r);
    return static_cast<uint32_t>(rows.size() - 1);
}

// The Row itself stays in `rows`, since erasing it would shift the ids of the rows after it. With
// no slots and no buffer its cells read as null. An id given twice does no harm, as its slots are
// -1 by then.
void Store::removeRows(const std::vector<uint32_t>& ids) {
    if (ids.empty()) return;
    for (uint32_t id : ids) {
        Row& r = rows[id];
        dropValues(r.cur);
        dropValues(r.base);
        r.buffer = -1;
        r.removed = true;
        r.pending = false;
        r.change = ChangeNone;
    }
    // One pass for the whole batch, after the rows are marked; the remaining rows keep their
    // sequence.
    order.erase(std::remove_if(order.begin(), order.end(), [&](uint32_t id) { return rows[id].removed; }), order.end());
}

Value cellToValue(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return *c.v;
    if (c.p) return decodeValue(fd, c.p);
    return {};
}

// Reads numbers straight from the packet, with no Value in between; kinds not listed, packed
// decimals among them, go through decodeValue(). Null gives 0.
double cellToFloatSlow(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return c.v->toFloat();
    if (!c.p) return 0;
    switch (fd.kind()) {
        case FieldKind::Int:
            return static_cast<double>(readSigned(c.p, fd.size));
        case FieldKind::UInt:
            return static_cast<double>(readUnsigned(c.p, fd.size));
        case FieldKind::Bool:
            return readSigned(c.p, fd.size) != 0 ? 1 : 0;
        case FieldKind::Float:
        case FieldKind::TimeStamp:
            return rdDouble(c.p);
        case FieldKind::Date:
        case FieldKind::Time:
            return static_cast<int32_t>(rd32(c.p));
        default:
            return decodeValue(fd, c.p).toFloat();
    }
}

// A Bool keeps its stored number here, so a one-byte 0xFF gives -1. A UInt beyond the int64 range
// turns negative, which is why compareCells() reads unsigned cells itself.
int64_t cellToInt(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return c.v->toInt();
    if (!c.p) return 0;
    switch (fd.kind()) {
        case FieldKind::Int:
        case FieldKind::Bool:
            return readSigned(c.p, fd.size);
        case FieldKind::UInt:
            return static_cast<int64_t>(readUnsigned(c.p, fd.size));
        case FieldKind::Date:
        case FieldKind::Time:
            return static_cast<int32_t>(rd32(c.p));
        default:
            return decodeValue(fd, c.p).toInt();
    }
}

QString cellToString(const FieldDescriptor& fd, DataType type, const Cell& c) {
    if (c.isNull()) return {};
    if (c.p && fd.kind() == FieldKind::Text) {
        auto s = rawContent(fd, c.p);
        return decodeGbk(s.data(), static_cast<qsizetype>(s.size()));
    }
    Value v = cellToValue(fd, c);
    // `type` picks the encoding of memos, because Value::toString() would show a Bytes value as
    // Latin-1.
    switch (type) {
        case DataType::Memo:
            return decodeGbk(v.bytes());
        case DataType::WideMemo:
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(v.bytes().constData()), v.bytes().size() / 2);
        default:
            return v.toString();
    }
}

// `out` refers to the packet buffer or to `scratch` and holds until that one changes, so two held
// cells need a scratch each.
bool cellEncoded(const FieldDescriptor& fd, const Cell& c, QByteArray& scratch, std::string_view& out) {
    if (c.isNull()) return false;
    if (c.p) {
        out = std::string_view(c.p, valueSpan(fd, c.p));
        return true;
    }
    scratch.clear();
    try {
        encodeValue(scratch, fd, *c.v);
    } catch (const PacketError&) {
        // A held value that does not fit its field still gets bytes to go by: 0xFF, then its own
        // content.
        scratch = QByteArray("\xFF", 1) + c.v->bytes();
    }
    out = std::string_view(scratch.constData(), static_cast<size_t>(scratch.size()));
    return true;
}

// Matching kinds are compared in place; each `break` leads to the encoding at the end, which
// settles pairings such as an Int value against a Float field.
bool sameAsCell(const FieldDescriptor& fd, const Value& v, const Cell& c, QByteArray& scratch) {
    if (c.isNull() || v.isNull()) return c.isNull() && v.isNull();
    if (c.v) return *c.v == v;
    using T = Value::Type;
    const T t = v.type();
    const char* p = c.p;
    switch (fd.kind()) {
        case FieldKind::Int:
            if (t == T::Int) return readSigned(p, fd.size) == v.toInt();
            break;
        case FieldKind::UInt:
            if (t == T::UInt) return readUnsigned(p, fd.size) == v.toUInt();
            break;
        case FieldKind::Bool:
            if (t == T::Bool) return (readSigned(p, fd.size) != 0) == v.toBool();
            break;
        case FieldKind::Float:
        case FieldKind::TimeStamp:
            if (t == T::Float || t == T::TimeStamp) {
                double d = t == T::Float ? v.toFloat() : v.stampMs();
                // Compared bit by bit, as stored: 0.0 and -0.0 differ here, and a NaN matches the
                // same NaN.
                return std::memcmp(&d, p, 8) == 0;
            }
            break;
        case FieldKind::Date:
            if (t == T::Date) return static_cast<int32_t>(rd32(p)) == v.day();
            break;
        case FieldKind::Time:
            if (t == T::Time) return static_cast<int32_t>(rd32(p)) == v.timeMs();
            break;
        case FieldKind::Text:
        case FieldKind::WideText:
        case FieldKind::Bytes:
            if (t == T::Text || t == T::WideText || t == T::Bytes) {
                // UTF-16 bytes can't be compared with GBK ones, so such a value is first encoded
                // for the field.
                if (fd.kind() == FieldKind::WideText && t != T::WideText) break;
                if (fd.kind() == FieldKind::Text && t == T::WideText) break;
                const std::string_view s = rawContent(fd, p);
                return static_cast<size_t>(v.bytes().size()) == s.size() && std::memcmp(v.bytes().constData(), s.data(), s.size()) == 0;
            }
            break;
        default:
            break;
    }
    // Any other pairing: compare the bytes the packet would hold.
    scratch.clear();
    try {
        encodeValue(scratch, fd, v);
    } catch (const PacketError&) {
        return false;
    }
    return static_cast<size_t>(scratch.size()) == valueSpan(fd, p) && std::memcmp(scratch.constData(), p, valueSpan(fd, p)) == 0;
}

namespace {
template <typename T>
int cmp(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
// Bytes count as unsigned, and a text that begins another comes first: "AB" and "ABC" agree over
// two bytes, then 2 < 3 gives -1.
int compareBytes(std::string_view a, std::string_view b) {
    int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (r != 0) return r < 0 ? -1 : 1;
    return cmp(a.size(), b.size());
}
}  // namespace

int compareCells(const FieldDescriptor& fd, const Cell& a, const Cell& b) {
    bool an = a.isNull(), bn = b.isNull();
    if (an || bn) return an && bn ? 0 : an ? -1 : 1;
    switch (fd.kind()) {
        case FieldKind::Bool:
            // A stored 1 and a stored -1 are both true and have to compare equal.
            return cmp(cellToInt(fd, a) != 0, cellToInt(fd, b) != 0);
        case FieldKind::Int:
        case FieldKind::Date:
        case FieldKind::Time:
            return cmp(cellToInt(fd, a), cellToInt(fd, b));
        case FieldKind::UInt: {
            uint64_t x = a.v ? a.v->toUInt() : readUnsigned(a.p, fd.size);
            uint64_t y = b.v ? b.v->toUInt() : readUnsigned(b.p, fd.size);
            return cmp(x, y);
        }
        case FieldKind::Float:
        case FieldKind::TimeStamp:
        case FieldKind::Bcd:
            return cmp(cellToFloat(fd, a), cellToFloat(fd, b));
        case FieldKind::Text:
        case FieldKind::Bytes: {
            auto content = [&](const Cell& c) {
                if (c.p) return rawContent(fd, c.p);
                return std::string_view(c.v->bytes().constData(), static_cast<size_t>(c.v->bytes().size()));
            };
            return compareBytes(content(a), content(b));
        }
        case FieldKind::WideText: {
            // Decoded first, as the order of little-endian bytes is not that of the characters:
            // U+0100 is 00 01 and 'A' is 41 00, which would put U+0100 before 'A'.
            QString x = cellToString(fd, DataType::WideString, a), y = cellToString(fd, DataType::WideString, b);
            return cmp(QString::compare(x, y, Qt::CaseSensitive), 0);
        }
        default:
            return 0;
    }
}

}  // namespace veltrane::dataset::detail
