#include "store.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace veltrane::dataset::detail {

uint64_t nextStamp() {
    static std::atomic<uint64_t> counter{1};
    return ++counter;
}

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

void Store::dropValues(int32_t& slot) {
    if (slot < 0) return;
    values[static_cast<size_t>(slot)].clear();
    values[static_cast<size_t>(slot)].shrink_to_fit();
    freeValues.push_back(slot);
    slot = -1;
}

uint32_t Store::addRow(const Row& r) {
    rows.push_back(r);
    return static_cast<uint32_t>(rows.size() - 1);
}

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
    order.erase(std::remove_if(order.begin(), order.end(), [&](uint32_t id) { return rows[id].removed; }), order.end());
}

Cell baseCell(const Store& s, const Row& r, int slot) {
    if (r.base >= 0) return {nullptr, &s.values[static_cast<size_t>(r.base)][static_cast<size_t>(slot)]};
    if (r.buffer >= 0) {
        const Buffer& b = s.buffers[static_cast<size_t>(r.buffer)];
        uint32_t c = b.cells[size_t(r.record) * s.fields.size() + static_cast<size_t>(slot)];
        if (c == kCellNull || c == kCellUnchanged) return {};
        return {b.bytes.constData() + c, nullptr};
    }
    return {};
}

Value cellToValue(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return *c.v;
    if (c.p) return decodeValue(fd, c.p);
    return {};
}

double cellToFloat(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return c.v->toFloat();
    if (!c.p) return 0;
    switch (fd.kind()) {
    case FieldKind::Int: return static_cast<double>(readSigned(c.p, fd.size));
    case FieldKind::UInt: return static_cast<double>(readUnsigned(c.p, fd.size));
    case FieldKind::Bool: return readSigned(c.p, fd.size) != 0 ? 1 : 0;
    case FieldKind::Float:
    case FieldKind::TimeStamp: return rdDouble(c.p);
    case FieldKind::Date:
    case FieldKind::Time: return static_cast<int32_t>(rd32(c.p));
    default: return decodeValue(fd, c.p).toFloat();
    }
}

int64_t cellToInt(const FieldDescriptor& fd, const Cell& c) {
    if (c.v) return c.v->toInt();
    if (!c.p) return 0;
    switch (fd.kind()) {
    case FieldKind::Int:
    case FieldKind::Bool: return readSigned(c.p, fd.size);
    case FieldKind::UInt: return static_cast<int64_t>(readUnsigned(c.p, fd.size));
    case FieldKind::Date:
    case FieldKind::Time: return static_cast<int32_t>(rd32(c.p));
    default: return decodeValue(fd, c.p).toInt();
    }
}

QString cellToString(const FieldDescriptor& fd, DataType type, const Cell& c) {
    if (c.isNull()) return {};
    if (c.p && fd.kind() == FieldKind::Text) {
        auto s = rawContent(fd, c.p);
        return decodeGbk(s.data(), static_cast<qsizetype>(s.size()));
    }
    Value v = cellToValue(fd, c);
    switch (type) {
    case DataType::Memo: return decodeGbk(v.bytes());
    case DataType::WideMemo:
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(v.bytes().constData()), v.bytes().size() / 2);
    default: return v.toString();
    }
}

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
        scratch = QByteArray("\xFF", 1) + c.v->bytes();
    }
    out = std::string_view(scratch.constData(), static_cast<size_t>(scratch.size()));
    return true;
}

namespace {
template <typename T>
int cmp(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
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
    case FieldKind::Int:
    case FieldKind::Bool:
    case FieldKind::Date:
    case FieldKind::Time: return cmp(cellToInt(fd, a), cellToInt(fd, b));
    case FieldKind::UInt: {
        uint64_t x = a.v ? a.v->toUInt() : readUnsigned(a.p, fd.size);
        uint64_t y = b.v ? b.v->toUInt() : readUnsigned(b.p, fd.size);
        return cmp(x, y);
    }
    case FieldKind::Float:
    case FieldKind::TimeStamp:
    case FieldKind::Bcd: return cmp(cellToFloat(fd, a), cellToFloat(fd, b));
    case FieldKind::Text:
    case FieldKind::Bytes: {
        auto content = [&](const Cell& c) {
            if (c.p) return rawContent(fd, c.p);
            return std::string_view(c.v->bytes().constData(), static_cast<size_t>(c.v->bytes().size()));
        };
        return compareBytes(content(a), content(b));
    }
    case FieldKind::WideText: {
        QString x = cellToString(fd, DataType::WideString, a), y = cellToString(fd, DataType::WideString, b);
        return cmp(QString::compare(x, y, Qt::CaseSensitive), 0);
    }
    default: return 0;
    }
}

}  // namespace veltrane::dataset::detail
