#pragma once
// The rows of a client dataset, shared by every cursor (clone) over them. Internal to the layer.

#include "packet_codec.h"
#include "veltrane/os/block_cache.h"
#include "veltrane/dataset/clientdataset.h"

#include <optional>

namespace veltrane::dataset::detail {

uint64_t nextStamp();

// A packet the rows were read from, with the offsets of its cells.
struct Buffer {
    QByteArray bytes;
    OffsetVector cells;     // record x field
    OffsetVector recStart;  // record start offsets, and the end
};

enum RowChange : uint8_t { ChangeNone = 0, ChangeModified = 1, ChangeInserted = 2, ChangeDeleted = 3 };

struct Row {
    int32_t buffer = -1;  // base values in a packet buffer ...
    uint32_t record = 0;
    int32_t base = -1;  // ... or in `values`
    int32_t cur = -1;   // current values when the row was changed
    uint32_t seq = 0;   // order of the row's first pending change
    uint8_t packetStatus = 0;
    uint8_t change = ChangeNone;
    bool pending = false;  // being inserted by `owner`, not posted yet
    bool removed = false;
    const ClientDataSet* owner = nullptr;
};

struct Store {
    std::vector<FieldDescriptor> fields;
    size_t nf = 0;  // fields.size(), kept at hand for the cell lookups
    std::vector<PacketProperty> properties;
    uint32_t version = 1;
    uint32_t reserved = 3;
    std::vector<Buffer> buffers;
    std::vector<Row> rows;
    std::vector<std::vector<Value>> values;
    std::vector<int32_t> freeValues;
    std::vector<uint32_t> order;  // natural order of the rows not removed
    uint64_t stamp = nextStamp();
    uint32_t nextSeq = 1;
    std::vector<ClientDataSet*> cursors;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // The packets' blocks serve the next large packet read (os::LargeBlocks).
    ~Store() {
        for (Buffer& b : buffers) os::LargeBlocks::giveBack(std::move(b.bytes));
    }

    size_t fieldCount() const { return fields.size(); }
    int32_t addValues(std::vector<Value> v);
    void dropValues(int32_t& slot);
    uint32_t addRow(const Row& r);
    void removeRows(const std::vector<uint32_t>& ids);  // also from `order`
    void touch() { stamp = nextStamp(); }
};

// A cell: a value in a packet buffer, a held Value, or null.
struct Cell {
    const char* p = nullptr;
    const Value* v = nullptr;
    bool isNull() const { return p == nullptr && (v == nullptr || v->isNull()); }
};

inline Cell baseCell(const Store& s, const Row& r, int slot) {
    if (r.base >= 0) return {nullptr, &s.values[static_cast<size_t>(r.base)][static_cast<size_t>(slot)]};
    if (r.buffer >= 0) {
        const Buffer& b = s.buffers[static_cast<size_t>(r.buffer)];
        const uint32_t c = b.cells[size_t(r.record) * s.nf + static_cast<size_t>(slot)];
        if (c >= kCellUnchanged) return {};
        return {b.bytes.constData() + c, nullptr};
    }
    return {};
}
inline Cell currentCell(const Store& s, uint32_t row, int slot) {
    const Row& r = s.rows[row];
    if (r.cur >= 0) return {nullptr, &s.values[static_cast<size_t>(r.cur)][static_cast<size_t>(slot)]};
    return baseCell(s, r, slot);
}
Value cellToValue(const FieldDescriptor& fd, const Cell& c);
double cellToFloatSlow(const FieldDescriptor& fd, const Cell& c);
inline double cellToFloat(const FieldDescriptor& fd, const Cell& c) {
    if (c.p && fd.kind() == FieldKind::Float) return rdDouble(c.p);
    return cellToFloatSlow(fd, c);
}
int64_t cellToInt(const FieldDescriptor& fd, const Cell& c);
QString cellToString(const FieldDescriptor& fd, DataType type, const Cell& c);
// Bytes of the cell as the packet stores them (prefix included); false for null.
bool cellEncoded(const FieldDescriptor& fd, const Cell& c, QByteArray& scratch, std::string_view& out);
// True when the value is what the cell holds (as the packet would store it).
bool sameAsCell(const FieldDescriptor& fd, const Value& v, const Cell& c, QByteArray& scratch);
// Orders two cells of one field: null first, then by value (texts by their bytes).
int compareCells(const FieldDescriptor& fd, const Cell& a, const Cell& b);

// ---- filters ----
class FilterExpr {
public:
    struct FieldInfo {
        int slot;
        DataType type;
    };
    using Resolver = std::function<std::optional<FieldInfo>(const QString&)>;
    using Getter = std::function<Value(int slot)>;
    virtual ~FilterExpr() = default;
    // Throws DataSetError for a text that is not an expression or names an unknown field.
    static std::shared_ptr<FilterExpr> parse(const QString& text, const Resolver& resolve, bool caseInsensitive);
    virtual bool accepts(const Getter& get) const = 0;
};

}  // namespace veltrane::dataset::detail

namespace veltrane::dataset {

// The field accessors' path to the current row's cell, inline for the common case.
inline detail::Cell ClientDataSet::activeDataCell(int slot) const {
    using namespace detail;
    // The common case first: browsing an up-to-date view.
    if (store_ && !calc_ && state_ == DataSetState::Browse && viewVersion_ == store_->stamp && slot >= 0) {
        if (cur_ < 0) return {};
        const uint32_t row = view_[static_cast<size_t>(cur_)];
        if (row != rowCacheRow_ || rowCacheStamp_ != store_->stamp) {
            const Row& r = store_->rows[row];
            const int32_t held = r.cur >= 0 ? r.cur : r.base;
            rowCacheValues_ = held >= 0 ? store_->values[static_cast<size_t>(held)].data() : nullptr;
            rowCacheCells_ = nullptr;
            if (!rowCacheValues_ && r.buffer >= 0) {
                const Buffer& b = store_->buffers[static_cast<size_t>(r.buffer)];
                rowCacheCells_ = b.cells.data() + size_t(r.record) * store_->nf;
                rowCacheBytes_ = b.bytes.constData();
            }
            rowCacheRow_ = row;
            rowCacheStamp_ = store_->stamp;
        }
        if (rowCacheValues_) return {nullptr, rowCacheValues_ + slot};
        if (!rowCacheCells_) return {};
        const uint32_t c = rowCacheCells_[slot];
        if (c >= kCellUnchanged) return {};
        return {rowCacheBytes_ + c, nullptr};
    }
    return activeDataCellSlow(slot);
}

}  // namespace veltrane::dataset
