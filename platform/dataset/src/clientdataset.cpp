/*
 * Loads data packets into a store that several cursors can share, shows its rows through a
 * filtered and sorted view of row ids kept by each cursor, buffers edits of the current row, and
 * turns logged changes into a change packet. Every way of opening ends in finishOpen, which
 * attaches the store, binds fields, compiles the filter, resolves the index and builds the view. A
 * post writes editBuf_ to the store and stamps it; other cursors find the new stamp in sync() and
 * rebuild on their next access, so view_ and cur_ are current only after sync(). applyUpdates
 * matches reported errors to rows through the order of changedRows().
 */
#include "store.h"
#include "veltrane/os/gbk.h"

#include <algorithm>

namespace veltrane::dataset {

using namespace detail;

// Redirects field access while lookup and calculated fields are computed: as long as calc_ points
// to one, data fields read from this row or from the edit buffer, and calculated and lookup fields
// read and write `out` instead of the current record.
struct ClientDataSet::CalcContext {
    // True reads data fields from editBuf_; false reads them from the store row `row`.
    bool fromEdit;
    uint32_t row;
    int pos;  // shown row, -1 for the record being inserted
    std::vector<Value>* out;
};

namespace {

// Keys of fieldIndex_ go through this, so a search by name must fold its argument the same way.
QString folded(const QString& s) { return s.toCaseFolded(); }

// Blank parts are dropped after trimming, so " ID ; ;Name" gives "ID" and "Name". Callers that
// pair names with values count the names that remain.
QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Masks off the high bits, such as StatusDetailChanged, before comparing: 0x48 counts as modified.
// An original record (1) or a combination of low bits counts as unmodified.
UpdateStatus statusFromPacket(uint8_t status) {
    switch (status & 0x0F) {
        case StatusInserted:
            return UpdateStatus::Inserted;
        case StatusModified:
            return UpdateStatus::Modified;
        case StatusDeleted:
            return UpdateStatus::Deleted;
        default:
            return UpdateStatus::Unmodified;
    }
}

// Drops the change-packet mark a loaded packet may carry. data() would otherwise describe its rows
// as a change packet, and buildDelta, which appends its own mark, would write the property twice.
std::vector<PacketProperty> dataProperties(const std::vector<PacketProperty>& props) {
    std::vector<PacketProperty> out;
    for (const PacketProperty& p : props)
        if (p.name.compare("DATASET_DELTA", Qt::CaseInsensitive) != 0) out.push_back(p);
    return out;
}

// Combines stamps in order (stamps are counters: adjacent values must not cancel out).
uint64_t mix(uint64_t h, uint64_t v) { return h * 0x100000001B3ull + v; }

// Adds the rows of an indexed packet to the store: every record but the originals of modified rows
// (which only a change packet has); a record with fields marked unchanged takes them from its original.
size_t addPacketRows(Store& s, Buffer buf, const PacketLayout& L, bool hasUnchanged) {
    const size_t nf = s.fields.size();
    const char* d = buf.bytes.constData();
    // Taken before the buffer is added at the end, so it is the index the buffer will have there.
    const auto bufferNo = static_cast<int32_t>(s.buffers.size());
    size_t added = 0;
    s.rows.reserve(s.rows.size() + L.recordCount);
    s.order.reserve(s.order.size() + L.recordCount);
    for (uint32_t r = 0; r < L.recordCount; ++r) {
        auto status = static_cast<uint8_t>(d[buf.recStart[r]]);
        if ((status & 0x0F) == StatusOriginal) continue;
        Row row;
        row.packetStatus = status;
        row.buffer = bufferNo;
        row.record = r;
        if (hasUnchanged) {
            // The cells lie record after record, nf to each: field 3 of record 2 in a packet of 5
            // fields is cell 2 * 5 + 3 = 13. A cell is the offset of the value in the packet or
            // one of the marks kCellNull and kCellUnchanged.
            const uint32_t* cells = buf.cells.data() + size_t(r) * nf;
            bool any = false;
            for (size_t f = 0; f < nf; ++f) any = any || cells[f] == kCellUnchanged;
            if (any) {
                std::vector<Value> vals(nf);
                // A new-values record takes its unchanged fields from the record directly before
                // it, provided that one has the original status. Without such a record the
                // unchanged fields become null.
                const bool hasOriginal = r > 0 && (static_cast<uint8_t>(d[buf.recStart[r - 1]]) & 0x0F) == StatusOriginal;
                for (size_t f = 0; f < nf; ++f) {
                    uint32_t c = cells[f];
                    if (c == kCellUnchanged) {
                        if (hasOriginal) {
                            uint32_t o = buf.cells[size_t(r - 1) * nf + f];
                            if (o != kCellNull && o != kCellUnchanged) vals[f] = decodeValue(s.fields[f], d + o);
                        }
                    } else if (c != kCellNull) {
                        vals[f] = decodeValue(s.fields[f], d + c);
                    }
                }
                // The row can no longer be read from the packet, because its record lacks the
                // unchanged values. It leaves the buffer and keeps its resolved values as its
                // base.
                row.buffer = -1;
                row.base = s.addValues(std::move(vals));
            }
        }
        s.order.push_back(s.addRow(row));
        ++added;
    }
    // Comes last because the loop still reads statuses and cells through buf.
    s.buffers.push_back(std::move(buf));
    return added;
}

// A record copied as it came in its packet, under another status byte.
void appendBufferedRecord(QByteArray& out, const Buffer& b, uint32_t record, uint8_t status) {
    // recStart needs one entry more than there are records, since the end of the last record is
    // read from it too.
    const uint32_t start = b.recStart[record], end = b.recStart[record + 1];
    const qsizetype at = out.size();
    out.append(b.bytes.constData() + start, end - start);
    // The status is the first byte of a record, so the byte at the old end of `out` is the one to
    // replace.
    out[at] = static_cast<char>(status);
}

}  // namespace

// Compares without regard to case and returns the first match, or -1 when there is none or no
// field list is set.
int ReconcileError::fieldIndex(const QString& name) const {
    if (!fields) return -1;
    for (size_t i = 0; i < fields->size(); ++i)
        if ((*fields)[i].nameText().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

ClientDataSet::ClientDataSet() = default;

ClientDataSet::~ClientDataSet() {
    // Look-up fields of other datasets may point here; they are theirs to clear. Leave the data.
    if (store_) detach();
}

// ---------------------------------------------------------------- opening

std::shared_ptr<Store> ClientDataSet::loadStore(const QByteArray& packet) {
    // Indexes the packet instead of decoding it: the store keeps the bytes with the offsets of
    // records and cells, and values are decoded when they are read. PacketError leaves here
    // unconverted; the callers turn it into DataSetError.
    const char* d = packet.constData();
    const auto n = static_cast<size_t>(packet.size());
    PacketLayout L = readLayout(d, n);
    RecordIndex ix = indexRecords(d, n, L);
    auto s = std::make_shared<Store>();
    s->fields = L.fields;
    s->nf = s->fields.size();
    s->properties = L.properties;
    s->version = L.version;
    s->reserved = L.reserved;
    Buffer buf{packet, std::move(ix.cells), std::move(ix.recStart)};
    addPacketRows(*s, std::move(buf), L, ix.hasUnchanged);
    return s;
}

// The packet is loaded before close(), so a malformed one throws while the dataset still has its
// old data.
void ClientDataSet::setData(const QByteArray& packet) {
    std::shared_ptr<Store> s;
    try {
        s = loadStore(packet);
    } catch (const PacketError& e) {
        throw DataSetError(QString::fromStdString(e.what()));
    }
    close();
    fire(beforeOpen);
    ownerData_.clear();
    // A packet given directly has no provider behind it, so getNextPacket() must not ask for more.
    allFetched_ = true;
    fromProvider_ = false;
    finishOpen(std::move(s));
}

// Builds an empty store from the field definitions. The descriptors are made before close(), so an
// exception from them leaves an open dataset as it was.
void ClientDataSet::createDataSet() {
    if (fieldDefs_.empty()) throw DataSetError(QStringLiteral("Cannot create a dataset without field definitions"));
    auto s = std::make_shared<Store>();
    for (const FieldDef& def : fieldDefs_) s->fields.push_back(descriptorFor(def));
    s->nf = s->fields.size();
    close();
    fire(beforeOpen);
    ownerData_.clear();
    allFetched_ = true;
    fromProvider_ = false;
    finishOpen(std::move(s));
}

// Fetches the first packet from the provider; does nothing when already open. Unlike setData, it
// fires beforeOpen before the data exists, so a handler can still set the command text or the
// packet size used by this request.
void ClientDataSet::open() {
    if (active()) return;
    if (!server_ || providerName_.isEmpty()) throw DataSetError(QStringLiteral("Missing data provider or data packet"));
    fire(beforeOpen);
    GetRecordsRequest req;
    req.providerName = providerName_;
    req.count = packetRecords_;
    req.options = GetMetaData;
    req.commandText = commandText_;
    GetRecordsReply reply = server_->getRecords(req);
    std::shared_ptr<Store> s;
    try {
        s = loadStore(reply.packet);
    } catch (const PacketError& e) {
        throw DataSetError(QString::fromStdString(e.what()));
    }
    ownerData_ = reply.ownerData;
    // Fewer records than asked for means the provider has run out. With packetRecords_ 50, a reply
    // of 50 leaves more to fetch and a reply of 49 ends it; a size of 0 or less asks for
    // everything at once.
    allFetched_ = packetRecords_ <= 0 || reply.recordsOut < packetRecords_;
    fromProvider_ = true;
    finishOpen(std::move(s));
}

// Common end of setData, createDataSet, open and cloneCursor. An exception while fields, filter or
// index are prepared detaches the store again, so the dataset stays closed.
void ClientDataSet::finishOpen(std::shared_ptr<Store> store) {
    attach(std::move(store));
    try {
        // Must precede the filter and the index, which both turn field names into the slots
        // assigned here.
        bindFields();
        compileFilter(filterText_, filterOptions_);
        std::vector<int> keySlots;
        for (const QString& n : splitNames(indexText_)) {
            Field* f = findField(n);
            if (!f || f->role_ != FieldRole::Data) throw DataSetError(QStringLiteral("Field '%1' not found").arg(n));
            keySlots.push_back(f->slot_);
        }
        indexSlots_ = keySlots;
    } catch (...) {
        detach();
        throw;
    }
    state_ = DataSetState::Browse;
    modified_ = false;
    calcCache_.clear();
    hashIndexes_.clear();
    // The old position means nothing in new data, so the view is built without keeping it and the
    // cursor is then put on the first row.
    rebuildView(false);
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(DataEvent::Reset);
    fire(afterOpen);
    if (!view_.empty()) fire(afterScroll);
}

void ClientDataSet::close() {
    if (!active()) return;
    fire(beforeClose);
    // Needs the store, because it takes a row still being inserted out of it; hence it runs before
    // detach().
    dropEdit();
    detach();
    view_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    calcCache_.clear();
    hashIndexes_.clear();
    notify(DataEvent::Reset);
    fire(afterClose);
}

// Registers the cursor with the store so that ownChange() of another cursor can notify it. Each
// attach needs its detach, since the store holds a plain pointer.
void ClientDataSet::attach(std::shared_ptr<Store> store) {
    store_ = std::move(store);
    store_->cursors.push_back(this);
    viewVersion_ = 0;
}

void ClientDataSet::detach() {
    // The store must forget this cursor before the reference is released: other cursors may keep
    // the store alive and would go on notifying through the pointer.
    auto& c = store_->cursors;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    store_.reset();
}

// Matches Field objects to the packet's columns and numbers them. Fields from an earlier opening
// are reused by name, so references to them and handlers set on them survive a reopening.
void ClientDataSet::bindFields() {
    std::vector<Field*> bound;
    std::unordered_map<QString, int> index;
    std::vector<Field*> used;
    auto takeExisting = [&](const QString& name) -> Field* {
        for (auto& f : ownedFields_)
            if (f->role_ == FieldRole::Data && f->name_.compare(name, Qt::CaseInsensitive) == 0 &&
                std::find(used.begin(), used.end(), f.get()) == used.end())
                return f.get();
        return nullptr;
    };
    // Data fields the new packet lacks keep slot -1, and reading or writing their data then raises
    // an error instead of reaching another column.
    for (auto& f : ownedFields_)
        if (f->role_ == FieldRole::Data) f->slot_ = -1;
    // A repeated name (a join of two tables) gets the first free suffix "_n" that no other field has.
    std::unordered_map<QString, int> packetNames;
    for (const FieldDescriptor& fd : store_->fields) ++packetNames[folded(fd.nameText())];
    for (size_t slot = 0; slot < store_->fields.size(); ++slot) {
        const FieldDescriptor& fd = store_->fields[slot];
        const QString base = fd.nameText();
        // Suffixes also avoid names that occur later in the packet. With columns ID, ID, ID_1 the
        // second ID skips "ID_1", because the packet has it, and becomes "ID_2"; the third column
        // keeps its own name.
        QString name = base;
        for (int n = 1; index.count(folded(name)) || (name != base && packetNames.count(folded(name))); ++n)
            name = base + QStringLiteral("_%1").arg(n);
        DataType type = dataTypeOf(fd);
        int size = 0;
        switch (type) {
            case DataType::String:
                size = fd.width();
                break;
            case DataType::FixedChar:
                size = fd.width() > 0 ? fd.width() : fd.size;
                break;
            case DataType::WideString:
                // WIDTH counts bytes and UTF-16 takes two for a unit, so a width of 40 gives a
                // size of 20.
                size = fd.width() / 2;
                break;
            case DataType::Bcd:
                size = fd.decimals();
                break;
            case DataType::Bytes:
                size = fd.size;
                break;
            default:
                break;
        }
        Field* f = takeExisting(name);
        if (!f) {
            ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name, type, FieldRole::Data, size)));
            f = ownedFields_.back().get();
            // The packet's attributes are taken only when the field is created. On a reused field,
            // settings made by the program stay in force.
            f->required_ = fd.attributes & AttrRequired;
            f->readOnly_ = fd.attributes & AttrReadOnly;
            f->visible_ = !(fd.attributes & AttrHidden);
        }
        used.push_back(f);
        f->name_ = name;
        f->type_ = type;
        f->size_ = size;
        f->slot_ = static_cast<int>(slot);
        f->index_ = static_cast<int>(bound.size());
        index[folded(name)] = f->index_;
        bound.push_back(f);
    }
    // Calculated and lookup fields have slots of their own, which index the computed values and
    // not the packet columns. With 3 data fields and 2 extra ones, the extra ones get slots 0 and
    // 1 but field indexes 3 and 4.
    int calcSlot = 0;
    for (Field* f : extraFields_) {
        if (index.count(folded(f->name_))) throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(f->name_));
        f->slot_ = calcSlot++;
        f->index_ = static_cast<int>(bound.size());
        index[folded(f->name_)] = f->index_;
        bound.push_back(f);
    }
    calcCount_ = calcSlot;
    fields_ = std::move(bound);
    fieldIndex_ = std::move(index);
}

void ClientDataSet::checkActive() const {
    if (!store_) throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientDataSet::checkCanModify() const {
    checkActive();
    if (readOnly_) throw DataSetError(QStringLiteral("Cannot modify a read-only dataset"));
}

// Changes with the store and with this cursor's view. calcStamp() combines it over lookup datasets
// to find out whether cached results still hold. A closed dataset gives 0.
uint64_t ClientDataSet::dataStamp() const {
    if (!store_) return 0;
    sync();
    return mix(store_->stamp, viewStamp_);
}

// Appends the provider's next packet to the store and returns the number of rows added, 0 when
// nothing more can be fetched.
int ClientDataSet::getNextPacket() {
    checkActive();
    if (allFetched_ || !server_) return 0;
    GetRecordsRequest req;
    req.providerName = providerName_;
    req.count = packetRecords_;
    req.options = 0;
    req.commandText = commandText_;
    // Hands back what the previous reply returned; by this the provider knows where to continue.
    req.ownerData = ownerData_;
    GetRecordsReply reply = server_->getRecords(req);
    ownerData_ = reply.ownerData;
    allFetched_ = packetRecords_ <= 0 || reply.recordsOut < packetRecords_;
    if (reply.packet.isEmpty()) {
        allFetched_ = true;
        return 0;
    }
    size_t added = 0;
    try {
        const char* d = reply.packet.constData();
        const auto n = static_cast<size_t>(reply.packet.size());
        PacketLayout L = readLayout(d, n);
        // Values of every buffer are decoded with the store's one field list, so a packet with
        // another type, size, name or number of fields would be misread.
        bool same = L.fields.size() == store_->fields.size();
        for (size_t i = 0; same && i < L.fields.size(); ++i)
            same = L.fields[i].type == store_->fields[i].type && L.fields[i].size == store_->fields[i].size &&
                   L.fields[i].name == store_->fields[i].name;
        if (!same) throw DataSetError(QStringLiteral("The next packet's fields differ from the dataset's"));
        RecordIndex ix = indexRecords(d, n, L);
        added = addPacketRows(*store_, Buffer{reply.packet, std::move(ix.cells), std::move(ix.recStart)}, L, ix.hasUnchanged);
    } catch (const PacketError& e) {
        throw DataSetError(QString::fromStdString(e.what()));
    }
    // Other cursors on the store are told as well, and the current row is kept.
    ownChange(true);
    return static_cast<int>(added);
}

// Removes rows without logging deletions, so the server is not told of them by a later
// applyUpdates().
void ClientDataSet::emptyDataSet() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
    store_->removeRows(std::vector<uint32_t>(store_->order.begin(), store_->order.end()));
    ownChange(true);
}

// ---------------------------------------------------------------- fields

Field* ClientDataSet::findField(const QString& name) const {
    // After binding, the index finds data and extra fields alike. The loop below also finds
    // calculated and lookup fields added since, before the next opening puts them into the index.
    auto it = fieldIndex_.find(folded(name.trimmed()));
    if (it != fieldIndex_.end()) return fields_[static_cast<size_t>(it->second)];
    for (Field* f : extraFields_)
        if (f->name_.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f) throw DataSetError(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

// Allowed only while closed, because bindFields() gives the field its slot and index during
// opening. The dataset owns the field; the returned reference stays good when ownedFields_ grows,
// since each field is allocated separately.
Field& ClientDataSet::addCalculatedField(const QString& name, DataType type, int size) {
    if (active()) throw DataSetError(QStringLiteral("Cannot add a field to an open dataset"));
    ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name, type, FieldRole::Calculated, size)));
    extraFields_.push_back(ownedFields_.back().get());
    return *ownedFields_.back();
}

// Stores the description of the lookup only. Key and result names are resolved in computeCalc()
// each time a value is computed, so the other dataset may be opened later.
Field& ClientDataSet::addLookupField(const QString& name, DataType type, int size, const QString& keyFields, ClientDataSet* lookupDataSet,
                                     const QString& lookupKeyFields, const QString& lookupResultField) {
    if (active()) throw DataSetError(QStringLiteral("Cannot add a field to an open dataset"));
    ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name, type, FieldRole::Lookup, size)));
    Field* f = ownedFields_.back().get();
    f->keyFields_ = keyFields;
    f->lookupDataSet_ = lookupDataSet;
    f->lookupKeyFields_ = lookupKeyFields;
    f->lookupResultField_ = lookupResultField;
    extraFields_.push_back(f);
    return *f;
}

QStringList ClientDataSet::dataFieldNames() const {
    QStringList out;
    for (Field* f : fields_)
        if (f->role_ == FieldRole::Data) out << f->name_;
    return out;
}

// ---------------------------------------------------------------- cells

Cell ClientDataSet::activeDataCellSlow(int slot) const {
    checkActive();
    if (slot < 0) throw DataSetError(QStringLiteral("Field not found in the dataset's current data"));
    // The order of these cases matters: a calculation may run for any row while another is being
    // edited, so its context comes before the edit state, and the edit buffer comes before the
    // stored row.
    if (calc_) {
        if (calc_->fromEdit) return {nullptr, &editBuf_[static_cast<size_t>(slot)]};
        return currentCell(*store_, calc_->row, slot);
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return {nullptr, &editBuf_[static_cast<size_t>(slot)]};
    sync();
    // No current row gives an empty cell, which reads as null, rather than an error.
    if (cur_ < 0 || cur_ >= static_cast<int>(view_.size())) return {};
    return currentCell(*store_, view_[static_cast<size_t>(cur_)], slot);
}

Value ClientDataSet::activeValue(const Field& f) const {
    if (f.role_ == FieldRole::Data) {
        // On a closed dataset this reports that it is closed, which says more than the error for
        // an unbound slot raised by the next call.
        if (f.slot_ < 0) checkActive();
        Cell c = activeDataCell(f.slot_);
        return cellToValue(store_->fields[static_cast<size_t>(f.slot_)], c);
    }
    checkActive();
    const auto slot = static_cast<size_t>(f.slot_);
    // Within a calculation the partly filled result is read, so a handler sees the lookup values
    // already found and the calculated values it has set itself.
    if (calc_) return (*calc_->out)[slot];
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // Until the computed values of the edited record have their full number, they read as
        // null.
        if (editCalc_.size() != static_cast<size_t>(calcCount_)) return {};
        return editCalc_[slot];
    }
    sync();
    if (cur_ < 0 || cur_ >= static_cast<int>(view_.size())) return {};
    return calcValues(view_[static_cast<size_t>(cur_)], cur_)[slot];
}

// Gives the value the row had before its logged changes, from whichever row is being calculated,
// edited or current. A row being inserted, or inserted and not yet merged, has no old value and
// gives null.
Value ClientDataSet::oldValueOf(const Field& f) const {
    checkActive();
    uint32_t row;
    if (calc_) {
        if (calc_->fromEdit && state_ == DataSetState::Insert) return {};
        row = calc_->fromEdit ? editRow_ : calc_->row;
    } else if (state_ == DataSetState::Insert) {
        return {};
    } else if (state_ == DataSetState::Edit) {
        row = editRow_;
    } else {
        sync();
        if (cur_ < 0) return {};
        row = view_[static_cast<size_t>(cur_)];
    }
    const Row& r = store_->rows[row];
    if (r.change == ChangeInserted || r.pending) return {};
    return cellToValue(store_->fields[static_cast<size_t>(f.slot_)], baseCell(*store_, r, f.slot_));
}

// Adds the stamps of the datasets that lookups read, so a change there makes cached results stale
// here. It asks them for dataStamp() and not calcStamp(), so two datasets that look each other up
// do not recurse without end.
uint64_t ClientDataSet::calcStamp() const {
    uint64_t h = dataStamp();
    for (Field* f : extraFields_)
        if (f->role_ == FieldRole::Lookup && f->lookupDataSet_ && f->lookupDataSet_ != this) h = mix(h, f->lookupDataSet_->dataStamp());
    return h;
}

// Computes a row's extra fields once and keeps them by row id. Any change of the combined stamp
// discards the whole cache, so a returned reference is good only until then.
const std::vector<Value>& ClientDataSet::calcValues(uint32_t row, int pos) const {
    uint64_t stamp = calcStamp();
    if (stamp != calcCacheStamp_) {
        calcCache_.clear();
        calcCacheStamp_ = stamp;
    }
    auto it = calcCache_.find(row);
    if (it != calcCache_.end()) return it->second;
    std::vector<Value> vals;
    computeCalc(vals, false, row, pos);
    return calcCache_.emplace(row, std::move(vals)).first->second;
}

// Fills `out` with the values of all lookup and calculated fields of one record. Lookups run
// first, in the order the fields were added; onCalcFields follows and can use their results.
void ClientDataSet::computeCalc(std::vector<Value>& out, bool fromEdit, uint32_t row, int pos) const {
    out.assign(static_cast<size_t>(calcCount_), Value());
    if (calcCount_ == 0) return;
    CalcContext ctx{fromEdit, row, pos, &out};
    // The previous context is put back on every way out, also after an exception, because a lookup
    // may lead to a calculation within this one.
    CalcContext* saved = calc_;
    calc_ = &ctx;
    // The handler takes a non-const dataset; setFieldValue() confines it to writing calculated and
    // lookup values, as data fields are refused while calc_ is set.
    auto* self = const_cast<ClientDataSet*>(this);
    try {
        bool hasCalculated = false;
        for (Field* f : extraFields_) {
            if (f->role_ == FieldRole::Calculated) {
                hasCalculated = true;
                continue;
            }
            ClientDataSet* other = f->lookupDataSet_;
            // A lookup whose dataset is missing or closed stays null.
            if (!other || !other->active()) continue;
            QVariantList keys;
            // These reads go to the row being calculated, because calc_ is already set. A key that
            // is itself a lookup field must have been added earlier to have its value by now.
            for (const QString& k : splitNames(f->keyFields_)) keys << fieldByName(k).value();
            try {
                // A result that does not fit, or a lookup that fails with a DataSetError, leaves
                // this field null, so one bad lookup does not make the whole row unreadable.
                out[static_cast<size_t>(f->slot_)] = f->convert(other->lookup(f->lookupKeyFields_, keys, f->lookupResultField_));
            } catch (const DataSetError&) {
                out[static_cast<size_t>(f->slot_)] = Value();
            }
        }
        if (hasCalculated && onCalcFields) onCalcFields(*self);
    } catch (...) {
        calc_ = saved;
        throw;
    }
    calc_ = saved;
}

// Brings the extra fields of the edited record up to date after a data field changes. An inserted
// record has no shown row number, which -1 stands for.
void ClientDataSet::recalcEdit() {
    if (calcCount_ == 0) {
        editCalc_.clear();
        return;
    }
    computeCalc(editCalc_, true, editRow_, state_ == DataSetState::Insert ? -1 : cur_);
}

void ClientDataSet::setFieldValue(Field& f, Value v) {
    checkActive();
    if (f.role_ != FieldRole::Data) {
        // Calculated and lookup fields can be written only while a calculation runs, and the value
        // goes into that calculation's result.
        if (!calc_) throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(f.name_));
        (*calc_->out)[static_cast<size_t>(f.slot_)] = std::move(v);
        return;
    }
    if (calc_) throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(f.name_));
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Dataset not in edit or insert mode"));
    if (f.readOnly_) throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(f.name_));
    if (f.slot_ < 0) throw DataSetError(QStringLiteral("Field '%1' not found").arg(f.name_));
    Value& cell = editBuf_[static_cast<size_t>(f.slot_)];
    // onValidate must see the new value through the field, so the value is stored first and the
    // old one kept to put back if the handler throws.
    Value old = cell;
    cell = std::move(v);
    if (f.onValidate) {
        try {
            f.onValidate(f);
        } catch (...) {
            editBuf_[static_cast<size_t>(f.slot_)] = std::move(old);
            throw;
        }
    }
    // Set before onChange, so a handler that leaves the record through checkBrowseMode() posts the
    // change and does not cancel it.
    modified_ = true;
    if (f.onChange) f.onChange(f);
    recalcEdit();
    notify(DataEvent::RowChanged, cur_);
}

// ---------------------------------------------------------------- the view

void ClientDataSet::sync() const {
    // Another cursor's change only raises the store's stamp; the view catches up here, when it is
    // next needed.
    if (store_ && viewVersion_ != store_->stamp) rebuildView(true);
}

// Tests the row's stored values, not the edit buffer, so an edited row stays in view until post()
// has written it.
bool ClientDataSet::acceptsRow(uint32_t row) const {
    if (!filtered_ || !filterExpr_) return true;
    return filterExpr_->accepts(
        [&](int slot) { return cellToValue(store_->fields[static_cast<size_t>(slot)], currentCell(*store_, row, slot)); });
}

// Compares by the index fields in turn; the first that differs decides. Sorting, placing a row and
// the binary search in findRow() must agree on this order.
int ClientDataSet::compareRows(uint32_t a, uint32_t b) const {
    for (int slot : indexSlots_) {
        int c = compareCells(store_->fields[static_cast<size_t>(slot)], currentCell(*store_, a, slot), currentCell(*store_, b, slot));
        if (c) return c;
    }
    return 0;
}

// Collects the ids of visible rows in store order, sorts them by the index and finds the current
// row again. It is const because reading methods reach it through sync().
void ClientDataSet::rebuildView(bool keepCurrent) const {
    const bool hadCurrent = cur_ >= 0 && cur_ < static_cast<int>(view_.size());
    // The row id is remembered, not the position, since positions shift when rows come, go or are
    // sorted anew.
    const uint32_t curRow = hadCurrent ? view_[static_cast<size_t>(cur_)] : 0;
    const int oldPos = cur_;
    view_.clear();
    view_.reserve(store_->order.size());
    for (uint32_t id : store_->order) {
        const Row& r = store_->rows[id];
        if (r.removed || r.change == ChangeDeleted) continue;
        // A row still being inserted lies in the shared store but shows only in the cursor that is
        // inserting it. It skips the filter, as its values are not yet complete.
        if (r.pending) {
            if (r.owner == this) view_.push_back(id);
            continue;
        }
        if (filtered_ && filterExpr_ && !acceptsRow(id)) continue;
        view_.push_back(id);
    }
    // Stable, so rows with equal keys stay in store order.
    if (!indexSlots_.empty()) std::stable_sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) { return compareRows(a, b) < 0; });
    viewVersion_ = store_->stamp;
    // Drops cached calculations and search hashes, which depend on the positions in this view.
    viewStamp_ = nextStamp();
    if (view_.empty()) {
        cur_ = -1;
        bof_ = eof_ = true;
        return;
    }
    int pos = -1;
    if (keepCurrent && hadCurrent) pos = positionOf(curRow);
    // If the current row is gone, the cursor stays near its old place: position 4 in a view now
    // holding 4 rows becomes 3.
    if (pos < 0) pos = std::clamp(oldPos, 0, static_cast<int>(view_.size()) - 1);
    cur_ = pos;
}

// Tries the current row first, which is the usual case for post() and dropEdit(); otherwise it
// scans the view. Gives -1 for a row not in view.
int ClientDataSet::positionOf(uint32_t row) const {
    if (cur_ >= 0 && cur_ < static_cast<int>(view_.size()) && view_[static_cast<size_t>(cur_)] == row) return cur_;
    auto it = std::find(view_.begin(), view_.end(), row);
    return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

// After a post: the row leaves the view when the filter refuses it, and moves to its place in the index.
void ClientDataSet::placeRow(uint32_t row, bool keysChanged) {
    // The row's new values must be in the store by now, because the filter and the index
    // comparison read them there.
    int pos = positionOf(row);
    const bool keep = acceptsRow(row);
    if (pos >= 0 && keep && (indexSlots_.empty() || !keysChanged)) {
        cur_ = pos;
    } else {
        // The row is taken out first, for a binary search needs the rest in order. With keys 10,
        // 20, 30, changing 10 to 20 leaves 20, 30; upper_bound puts the row after the equal key,
        // at position 1.
        if (pos >= 0) view_.erase(view_.begin() + pos);
        if (keep) {
            auto at = view_.end();
            if (!indexSlots_.empty())
                at = std::upper_bound(view_.begin(), view_.end(), row, [&](uint32_t a, uint32_t b) { return compareRows(a, b) < 0; });
            else if (pos >= 0) at = view_.begin() + pos;
            cur_ = static_cast<int>(view_.insert(at, row) - view_.begin());
        } else {
            // A row refused by the filter hands the cursor to the row that follows it, or to the
            // last one left.
            cur_ = view_.empty() ? -1 : std::min(pos < 0 ? 0 : pos, static_cast<int>(view_.size()) - 1);
        }
    }
    if (view_.empty()) bof_ = eof_ = true;
    viewStamp_ = nextStamp();
}

// The store changed through this cursor: stamp it; the other cursors rebuild their view lazily.
void ClientDataSet::ownChange(bool rebuild) {
    // The stamp is raised first, so that observers notified below find the other cursors out of
    // date and make them rebuild. Without a rebuild the caller must have brought view_ up to date
    // itself, for it is then marked as current.
    store_->touch();
    if (rebuild) rebuildView(true);
    else viewVersion_ = store_->stamp;
    for (ClientDataSet* c : store_->cursors)
        if (c != this) c->notify(DataEvent::Reset);
    notify(DataEvent::Reset);
}

void ClientDataSet::notify(DataEvent::Kind k, int row) const {
    // While controls are disabled events are not queued; enableControls() sends one Reset in their
    // place.
    if (disableCount_ > 0) {
        pendingReset_ = true;
        return;
    }
    if (observers_.empty()) return;
    auto observers = observers_;  // an observer may remove itself
    for (auto& o : observers) o.second(DataEvent{k, row});
}

// Ends an edit without storing it. A row being inserted is taken out of view and store; an edited
// row needs nothing undone, since its changes were only in editBuf_.
void ClientDataSet::dropEdit() {
    if (state_ == DataSetState::Insert && store_) {
        int pos = positionOf(editRow_);
        if (pos >= 0) view_.erase(view_.begin() + pos);
        store_->removeRows({editRow_});
        if (view_.empty()) {
            cur_ = -1;
            bof_ = eof_ = true;
        } else {
            // The cursor takes the place of the dropped row. After insert() that is the row it
            // stood on before; after append() it is the last row.
            cur_ = std::clamp(pos, 0, static_cast<int>(view_.size()) - 1);
        }
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) state_ = DataSetState::Browse;
    editBuf_.clear();
    editCalc_.clear();
    modified_ = false;
}

// ---------------------------------------------------------------- navigation

DataSetState ClientDataSet::state() const { return calc_ ? DataSetState::CalcFields : state_; }

bool ClientDataSet::isEmpty() const {
    if (!active()) return true;
    return recordCount() == 0 && state_ != DataSetState::Insert;
}

// Leaves out the row being inserted, which rowsShown() counts.
int ClientDataSet::recordCount() const {
    if (!active()) return 0;
    sync();
    int n = static_cast<int>(view_.size());
    if (state_ == DataSetState::Insert) --n;
    return n;
}

int ClientDataSet::rowsShown() const {
    if (!active()) return 0;
    sync();
    return static_cast<int>(view_.size());
}

int ClientDataSet::currentRow() const {
    if (!active()) return -1;
    sync();
    return cur_;
}

// Row numbers start at 1. A record being inserted has -1 and an empty view 0; during a calculation
// the number is that of the row being calculated, not of the current one.
int ClientDataSet::activeRecNo() const {
    if (calc_) {
        if (calc_->fromEdit) return state_ == DataSetState::Insert ? -1 : cur_ + 1;
        return calc_->pos < 0 ? -1 : calc_->pos + 1;
    }
    if (state_ == DataSetState::Insert) return -1;
    sync();
    return cur_ < 0 ? 0 : cur_ + 1;
}

int ClientDataSet::recNo() const {
    if (!active()) return 0;
    return activeRecNo();
}

// Every move to another row goes through here. Both end flags are cleared, so first() and last()
// must set theirs afterwards.
void ClientDataSet::moveTo(int pos) {
    fire(beforeScroll);
    cur_ = pos;
    bof_ = eof_ = false;
    notify(DataEvent::CurrentChanged, cur_);
    fire(afterScroll);
}

void ClientDataSet::setRecNo(int n) {
    checkActive();
    checkBrowseMode();
    sync();
    // A number out of range or that of the current row is ignored: no move and no scroll events.
    if (n < 1 || n > static_cast<int>(view_.size()) || n - 1 == cur_) return;
    moveTo(n - 1);
}

void ClientDataSet::first() {
    checkActive();
    checkBrowseMode();
    sync();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    moveTo(0);
    bof_ = true;
}

void ClientDataSet::last() {
    checkActive();
    checkBrowseMode();
    sync();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    moveTo(static_cast<int>(view_.size()) - 1);
    eof_ = true;
}

void ClientDataSet::next() {
    checkActive();
    checkBrowseMode();
    sync();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (eof_) return;
    // Arriving on the last row does not set eof_; only a further step does, without scroll events.
    // With 3 rows the third next() leaves the cursor on the last row and ends a loop that runs
    // until eof().
    if (cur_ >= static_cast<int>(view_.size()) - 1) {
        eof_ = true;
        return;
    }
    moveTo(cur_ + 1);
}

void ClientDataSet::prior() {
    checkActive();
    checkBrowseMode();
    sync();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (bof_) return;
    if (cur_ <= 0) {
        bof_ = true;
        return;
    }
    moveTo(cur_ - 1);
}

// Returns the rows really moved, negative when going back. A step that only reaches the end is not
// counted: from the first of 3 rows, moveBy(5) returns 2.
int ClientDataSet::moveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !eof()) {
        int before = cur_;
        next();
        if (cur_ != before) ++moved;
        --distance;
    }
    while (distance < 0 && !bof()) {
        int before = cur_;
        prior();
        if (cur_ != before) --moved;
        ++distance;
    }
    return moved;
}

// Holds the row id, which does not depend on sorting or filtering, so it also works in other
// cursors on the same store. A row being inserted gives an empty bookmark.
Bookmark ClientDataSet::bookmark() const {
    if (!active() || state_ == DataSetState::Insert) return {};
    sync();
    if (cur_ < 0) return {};
    return {store_.get(), view_[static_cast<size_t>(cur_)]};
}

// False also for a row that exists but is hidden by this cursor's filter. Ids of another store are
// refused, as the same number would mean another row there.
bool ClientDataSet::bookmarkValid(const Bookmark& b) const {
    if (!active() || b.store != store_.get() || b.row >= store_->rows.size()) return false;
    const Row& r = store_->rows[b.row];
    if (r.removed || r.change == ChangeDeleted) return false;
    sync();
    return positionOf(b.row) >= 0;
}

void ClientDataSet::gotoBookmark(const Bookmark& b) {
    checkActive();
    checkBrowseMode();
    if (!bookmarkValid(b)) throw DataSetError(QStringLiteral("Record not found"));
    moveTo(positionOf(b.row));
}

// ---------------------------------------------------------------- editing

void ClientDataSet::edit() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    sync();
    // With no row to edit, a new one is inserted instead.
    if (view_.empty()) {
        insert();
        return;
    }
    checkCanModify();
    fire(beforeEdit);
    // Read after beforeEdit, so a move made by the handler is respected.
    editRow_ = view_[static_cast<size_t>(cur_)];
    const size_t nf = store_->fields.size();
    // The whole record is copied; changes stay in this copy until post(), so other cursors go on
    // seeing the stored values.
    editBuf_.resize(nf);
    for (size_t slot = 0; slot < nf; ++slot)
        editBuf_[slot] = cellToValue(store_->fields[slot], currentCell(*store_, editRow_, static_cast<int>(slot)));
    state_ = DataSetState::Edit;
    modified_ = false;
    recalcEdit();
    notify(DataEvent::StateChanged, cur_);
    fire(afterEdit);
}

void ClientDataSet::append() {
    checkActive();
    checkBrowseMode();
    checkCanModify();
    fire(beforeInsert);
    fire(beforeScroll);
    // The handlers above may have changed the store, so the view is brought up to date before
    // positions in it are used.
    sync();
    const uint32_t id = addPendingRow();
    store_->order.push_back(id);
    view_.push_back(id);
    cur_ = static_cast<int>(view_.size()) - 1;
    startInsertEdit(id);
}

void ClientDataSet::insert() {
    checkActive();
    checkBrowseMode();
    checkCanModify();
    sync();
    if (view_.empty() || cur_ < 0) {
        append();
        return;
    }
    fire(beforeInsert);
    fire(beforeScroll);
    sync();
    const uint32_t id = addPendingRow();
    const uint32_t before = view_[static_cast<size_t>(cur_)];
    // The new row goes before the current one both in the store's order, which decides its place
    // for cursors without an index, and in this view.
    auto at = std::find(store_->order.begin(), store_->order.end(), before);
    store_->order.insert(at, id);
    view_.insert(view_.begin() + cur_, id);
    startInsertEdit(id);
}

// The new row gets a null value for each field and a slot in the store at once, but stays marked
// as pending with its owner until post(), so other cursors and the change log pass over it.
uint32_t ClientDataSet::addPendingRow() {
    Row r;
    r.pending = true;
    r.owner = this;
    r.cur = store_->addValues(std::vector<Value>(store_->fields.size()));
    return store_->addRow(r);
}

// The new row is the current one and in insert state; an exception of OnNewRecord drops it.
void ClientDataSet::startInsertEdit(uint32_t id) {
    editRow_ = id;
    editBuf_.assign(store_->fields.size(), Value());
    // Must precede recalcEdit() and onNewRecord, which need the insert state: setFieldValue()
    // refuses values outside it. Defaults set by the handler count as changes, so moving away then
    // posts the record.
    state_ = DataSetState::Insert;
    modified_ = false;
    bof_ = eof_ = false;
    viewStamp_ = nextStamp();
    try {
        recalcEdit();
        fire(onNewRecord);
    } catch (...) {
        dropEdit();
        notify(DataEvent::Reset);
        throw;
    }
    notify(DataEvent::Reset);
    fire(afterInsert);
    fire(afterScroll);
}

// Writes the edit buffer to the store and logs the change. Anything thrown by beforePost or by the
// check for required fields leaves the record in edit state with its values.
void ClientDataSet::post() {
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    fire(beforePost);
    // Required fields need a value; an auto-increment field gets its value from the server.
    for (Field* f : fields_)
        if (f->role_ == FieldRole::Data && f->required_ && !f->readOnly_ && f->type_ != DataType::AutoInc &&
            editBuf_[static_cast<size_t>(f->slot_)].isNull())
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(f->name_));
    Row& r = store_->rows[editRow_];
    // Another cursor on the same store may have deleted the row meanwhile. The edit is dropped and
    // the view rebuilt before the error is raised.
    if (r.removed || (state_ == DataSetState::Edit && r.change == ChangeDeleted)) {
        dropEdit();
        rebuildView(true);
        notify(DataEvent::Reset);
        throw DataSetError(QStringLiteral("Record not found or changed by another user"));
    }
    // Must be worked out before editBuf_ is moved into the store, as it compares the new index
    // values with the stored ones. When they are equal the row can keep its place.
    bool keysChanged = false;
    for (int slot : indexSlots_)
        if (!(editBuf_[static_cast<size_t>(slot)] ==
              cellToValue(store_->fields[static_cast<size_t>(slot)], currentCell(*store_, editRow_, slot))))
            keysChanged = true;
    const bool inserting = state_ == DataSetState::Insert;
    const bool changed = inserting || modified_;
    if (inserting) {
        r.pending = false;
        r.owner = nullptr;
        store_->values[static_cast<size_t>(r.cur)] = std::move(editBuf_);
        r.change = ChangeInserted;
        r.seq = store_->nextSeq++;
        // A new row was placed by the cursor and not by its keys, so it has to be sorted in.
        keysChanged = true;
    } else if (modified_) {
        // A row changed before has its own set of values, which is replaced; the first change of a
        // row adds one beside the base values, which are kept for the change packet and for a
        // revert.
        if (r.cur >= 0) store_->values[static_cast<size_t>(r.cur)] = std::move(editBuf_);
        else r.cur = store_->addValues(std::move(editBuf_));
        // An inserted row that is edited again stays an insert, and a modified row keeps its first
        // sequence number. The server thus gets one change for each row, with its last values.
        if (r.change == ChangeNone) {
            r.change = ChangeModified;
            r.seq = store_->nextSeq++;
        }
    }
    state_ = DataSetState::Browse;
    modified_ = false;
    editBuf_.clear();
    editCalc_.clear();
    // placeRow() has already put the view right, so ownChange() need not rebuild it. An edit that
    // changed nothing neither stamps the store nor enters the log.
    if (changed) {
        placeRow(editRow_, keysChanged);
        ownChange(false);
    } else {
        notify(DataEvent::StateChanged, cur_);
    }
    fire(afterPost);
}

void ClientDataSet::cancel() {
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    fire(beforeCancel);
    const bool wasInsert = state_ == DataSetState::Insert;
    dropEdit();
    viewStamp_ = nextStamp();
    notify(DataEvent::Reset);
    fire(afterCancel);
    if (wasInsert && cur_ >= 0) fire(afterScroll);
}

void ClientDataSet::deleteRecord() {
    checkActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    sync();
    if (view_.empty() || cur_ < 0) throw DataSetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkCanModify();
    fire(beforeDelete);
    fire(beforeScroll);
    // The delete replaces the edit, so changes not yet posted are thrown away.
    if (state_ == DataSetState::Edit) dropEdit();
    const uint32_t id = view_[static_cast<size_t>(cur_)];
    Row& r = store_->rows[id];
    view_.erase(view_.begin() + cur_);
    // The server has not seen this row, so it disappears with its log entry. Other rows stay in
    // the store, marked as deleted, because the change packet needs their original and a revert
    // brings them back in their old place.
    if (r.change == ChangeInserted) {
        store_->removeRows({id});
    } else {
        if (r.change == ChangeNone) r.seq = store_->nextSeq++;
        r.change = ChangeDeleted;
    }
    if (view_.empty()) {
        cur_ = -1;
        // After deleting the last row of the view the cursor steps back to the new last row and
        // eof_ is set, so a loop that deletes until eof() ends.
        bof_ = eof_ = true;
    } else if (cur_ >= static_cast<int>(view_.size())) {
        cur_ = static_cast<int>(view_.size()) - 1;
        eof_ = true;
    }
    viewStamp_ = nextStamp();
    ownChange(false);
    fire(afterDelete);
    fire(afterScroll);
}

// Called before moves, searches and changes of the view: a changed record is posted, an untouched
// one is cancelled. A post that fails throws, and the caller's action does not take place.
void ClientDataSet::checkBrowseMode() {
    if (!active()) return;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        if (modified_) post();
        else cancel();
    }
}

// ---------------------------------------------------------------- searching

bool ClientDataSet::keysFrom(const QString& keyFields, const QVariantList& values, std::vector<int>& keySlots,
                             std::vector<Value>& keys) const {
    // Turns names and values into slots and stored values. A wrong count or an unknown or computed
    // field throws; a value that cannot be converted returns false, which the callers treat as not
    // found.
    const QStringList names = splitNames(keyFields);
    if (names.isEmpty() || names.size() != values.size())
        throw DataSetError(QStringLiteral("Locate needs one value per field (%1 fields, %2 values)").arg(names.size()).arg(values.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        Field& f = fieldByName(names[i]);
        if (f.role_ != FieldRole::Data)
            throw DataSetError(QStringLiteral("Field '%1' is not a data field and cannot be searched").arg(f.name_));
        keySlots.push_back(f.slot_);
        const QVariant& v = values[i];
        if (isTextType(f.type_) && v.isValid() && !v.isNull() && !v.toString().isEmpty()) {
            // Text keys as they are: a key longer than the field matches nothing rather than its cut form.
            const QString t = v.toString();
            if (f.type_ == DataType::WideString || f.type_ == DataType::WideMemo) keys.push_back(Value::fromWideText(t));
            else if (f.type_ == DataType::Memo) keys.push_back(Value::fromBytes(os::toGbk(t)));
            else keys.push_back(Value::fromText(os::toGbk(t)));
            continue;
        }
        try {
            keys.push_back(f.convert(v));
        } catch (const DataSetError&) {
            return false;  // a value the field cannot hold matches no row
        }
    }
    return true;
}

// Returns the position of the first matching row in the view, or -1. The three ways below, binary
// search, hash and scan, differ in speed and in what they can compare.
int ClientDataSet::findRow(const std::vector<int>& keySlots, const std::vector<Value>& keys, int options) const {
    sync();
    const bool ci = options & LocateCaseInsensitive;
    const bool partial = options & LocatePartialKey;
    const auto& F = store_->fields;
    const int n = static_cast<int>(view_.size());

    // Binary search on the index when its leading fields are the key fields.
    if (!ci && !partial && state_ != DataSetState::Insert && indexSlots_.size() >= keySlots.size()) {
        // order[i] tells which key belongs to index field i, so the names may come in another
        // order than the index. With index fields B;A;C and keys A;B, order is 1, 0. A row being
        // inserted rules this way out, since it may not stand in its sorted place.
        std::vector<int> order(keySlots.size(), -1);
        bool usable = true;
        for (size_t i = 0; i < keySlots.size() && usable; ++i) {
            auto it = std::find(keySlots.begin(), keySlots.end(), indexSlots_[i]);
            if (it == keySlots.end()) usable = false;
            else order[i] = static_cast<int>(it - keySlots.begin());
        }
        if (usable) {
            auto cmpKey = [&](uint32_t row) {
                for (size_t i = 0; i < keySlots.size(); ++i) {
                    int slot = indexSlots_[i];
                    int c = compareCells(F[static_cast<size_t>(slot)], currentCell(*store_, row, slot),
                                         Cell{nullptr, &keys[static_cast<size_t>(order[i])]});
                    if (c) return c;
                }
                return 0;
            };
            // Finds the first row not below the key, so of several equal rows the first is
            // returned, as a scan would do.
            int lo = 0, hi = n;
            while (lo < hi) {
                int mid = lo + (hi - lo) / 2;
                if (cmpKey(view_[static_cast<size_t>(mid)]) < 0) lo = mid + 1;
                else hi = mid;
            }
            return lo < n && cmpKey(view_[static_cast<size_t>(lo)]) == 0 ? lo : -1;
        }
    }

    // Memo fields are variable-length bytes and count as text too, so partial and case-insensitive
    // searches work on them.
    auto textual = [&](int slot) {
        FieldKind k = F[static_cast<size_t>(slot)].kind();
        return k == FieldKind::Text || k == FieldKind::WideText || (k == FieldKind::Bytes && F[static_cast<size_t>(slot)].isVarying());
    };

    // Exact search over many rows: a hash of the key bytes, kept until the view changes.
    bool hashable = !ci && !partial && n > 32 && state_ != DataSetState::Insert;
    // Any non-zero integer is true in a Bool field, so equal values may have different bytes and
    // cannot be found by a hash of them. In views of 32 rows or fewer a scan is used.
    for (int slot : keySlots) hashable = hashable && F[static_cast<size_t>(slot)].kind() != FieldKind::Bool;
    if (hashable) {
        // One hash is kept for each list of key slots in the order asked for: slots 2 and 0 give
        // the name "2;0;".
        QString name;
        for (int slot : keySlots) name += QString::number(slot) + u';';
        HashIndex& hx = hashIndexes_[name];
        QByteArray scratch, key;
        // Each part starts with a byte that keeps cells without a value apart from empty ones, and
        // values carry their length. Without the length the pairs "a", "bc" and "ab", "c" would
        // give the same key.
        auto keyOf = [&](auto cellAt) {
            key.clear();
            for (size_t i = 0; i < keySlots.size(); ++i) {
                std::string_view bytes;
                if (!cellEncoded(F[static_cast<size_t>(keySlots[i])], cellAt(i), scratch, bytes)) {
                    key.append('\x01');
                    continue;
                }
                key.append('\x02');
                auto len = static_cast<uint32_t>(bytes.size());
                key.append(reinterpret_cast<const char*>(&len), 4);
                key.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            }
            return key;
        };
        // viewStamp_ changes when rows move or get new values, so a hash with another stamp may
        // hold wrong positions and is built again.
        if (hx.stamp != viewStamp_ || hx.firstRow.empty()) {
            hx.firstRow.clear();
            hx.firstRow.reserve(static_cast<size_t>(n));
            for (int pos = 0; pos < n; ++pos) {
                const uint32_t row = view_[static_cast<size_t>(pos)];
                // try_emplace keeps the first position of a repeated key, which makes the result
                // the same as that of a scan.
                hx.firstRow.try_emplace(keyOf([&](size_t i) { return currentCell(*store_, row, keySlots[i]); }), pos);
            }
            hx.stamp = viewStamp_;
        }
        auto it = hx.firstRow.find(keyOf([&](size_t i) { return Cell{nullptr, &keys[i]}; }));
        return it == hx.firstRow.end() ? -1 : it->second;
    }

    // The key texts are decoded once before the scan. Bytes keys are GBK text from keysFrom() and
    // need decoding here.
    std::vector<QString> keyTexts(keySlots.size());
    for (size_t i = 0; i < keySlots.size(); ++i)
        if (textual(keySlots[i]) && !keys[i].isNull()) {
            const Value& k = keys[i];
            keyTexts[i] = k.type() == Value::Type::Bytes ? decodeGbk(k.bytes()) : k.toString();
        }
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int pos = 0; pos < n; ++pos) {
        const uint32_t row = view_[static_cast<size_t>(pos)];
        bool match = true;
        for (size_t i = 0; i < keySlots.size() && match; ++i) {
            const int slot = keySlots[i];
            const FieldDescriptor& fd = F[static_cast<size_t>(slot)];
            Cell c = currentCell(*store_, row, slot);
            if (keys[i].isNull() || c.isNull()) {
                // Null matches only null, also in a partial search.
                match = keys[i].isNull() && c.isNull();
            } else if (textual(slot) && (ci || partial)) {
                QString t = cellToString(fd, dataTypeOf(fd), c);
                match = partial ? t.startsWith(keyTexts[i], cs) : t.compare(keyTexts[i], cs) == 0;
            } else {
                // The options affect text only; numbers, dates and the like must be equal even
                // when a partial key is allowed.
                match = compareCells(fd, c, Cell{nullptr, &keys[i]}) == 0;
            }
        }
        if (match) return pos;
    }
    return -1;
}

// Posts or cancels a pending edit even when nothing is found; the cursor moves, with scroll
// events, only on a match.
bool ClientDataSet::locate(const QString& keyFields, const QVariantList& values, int options) {
    checkActive();
    checkBrowseMode();
    std::vector<int> keySlots;
    std::vector<Value> keys;
    if (!keysFrom(keyFields, values, keySlots, keys)) return false;
    int pos = findRow(keySlots, keys, options);
    if (pos < 0) return false;
    moveTo(pos);
    return true;
}

// Reads a field of the matching row without moving the cursor or ending an edit, so computeCalc()
// can use it on a dataset that is in use elsewhere. No match gives an invalid QVariant.
QVariant ClientDataSet::lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) {
    if (!active()) return {};
    std::vector<int> keySlots;
    std::vector<Value> keys;
    if (!keysFrom(keyFields, values, keySlots, keys)) return {};
    int pos = findRow(keySlots, keys, 0);
    if (pos < 0) return {};
    return valueAt(pos, fieldByName(resultField).index_);
}

// ---------------------------------------------------------------- filter and index

void ClientDataSet::compileFilter(const QString& text, int options) {
    // Without an expression acceptsRow() lets every row through.
    if (!filtered_ || text.trimmed().isEmpty() || !store_) {
        filterExpr_.reset();
        return;
    }
    // parse() runs before the assignment, so an expression it rejects by throwing leaves the
    // previous filter in place. Only data fields can be named, since acceptsRow() reads stored
    // cells.
    filterExpr_ = FilterExpr::parse(
        text,
        [this](const QString& name) -> std::optional<FilterExpr::FieldInfo> {
            Field* f = findField(name);
            if (!f || f->role_ != FieldRole::Data) return std::nullopt;
            return FilterExpr::FieldInfo{f->slot_, f->type_};
        },
        options& FilterCaseInsensitive);
}

void ClientDataSet::setFilter(const QString& expression) {
    if (active() && filtered_) {
        checkBrowseMode();
        // Compiled before the text is stored: an expression that does not parse throws and the old
        // filter stays. When the dataset is closed or not filtered the text is only kept, and its
        // errors appear when it is put to use.
        compileFilter(expression, filterOptions_);
        filterText_ = expression;
        rebuildView(true);
        notify(DataEvent::Reset);
        return;
    }
    filterText_ = expression;
}

void ClientDataSet::setFiltered(bool on) {
    if (on == filtered_) return;
    if (active()) {
        checkBrowseMode();
        // Set before compiling, because compileFilter() drops the expression while filtered_ is
        // false. If the text does not parse, filtering is switched off again.
        filtered_ = on;
        try {
            compileFilter(filterText_, filterOptions_);
        } catch (...) {
            filtered_ = false;
            filterExpr_.reset();
            throw;
        }
        rebuildView(true);
        notify(DataEvent::Reset);
        return;
    }
    filtered_ = on;
}

void ClientDataSet::setFilterOptions(int options) {
    if (active() && filtered_) {
        checkBrowseMode();
        compileFilter(filterText_, options);
        filterOptions_ = options;
        rebuildView(true);
        notify(DataEvent::Reset);
        return;
    }
    filterOptions_ = options;
}

void ClientDataSet::setIndexFieldNames(const QString& names) {
    if (!active()) {
        indexText_ = names;
        return;
    }
    // Resolves all names before anything is assigned, so an unknown one leaves the present index
    // in use. A closed dataset has only kept the text, which finishOpen() resolves.
    checkBrowseMode();
    std::vector<int> keySlots;
    for (const QString& n : splitNames(names)) {
        Field* f = findField(n);
        if (!f || f->role_ != FieldRole::Data) throw DataSetError(QStringLiteral("Field '%1' not found").arg(n));
        keySlots.push_back(f->slot_);
    }
    indexText_ = names;
    indexSlots_ = std::move(keySlots);
    rebuildView(true);
    notify(DataEvent::Reset);
}

// ---------------------------------------------------------------- clones and controls

void ClientDataSet::cloneCursor(ClientDataSet& source, bool keepSettings) {
    // Opens this dataset as a second cursor on the same store: rows and change log are shared,
    // while position, filter, index and edit buffer are its own.
    source.checkActive();
    if (&source == this) return;
    // Held here so that the store outlives close(), whatever its handlers do to the source.
    auto s = source.store_;
    close();
    if (keepSettings) {
        filterText_ = source.filterText_;
        filtered_ = source.filtered_;
        filterOptions_ = source.filterOptions_;
        indexText_ = source.indexText_;
    } else {
        filterText_.clear();
        filtered_ = false;
        filterOptions_ = 0;
        indexText_.clear();
    }
    fire(beforeOpen);
    // A clone does not fetch; rows the source fetches reach it through the shared store.
    allFetched_ = true;
    fromProvider_ = source.fromProvider_;
    finishOpen(std::move(s));
}

void ClientDataSet::disableControls() { ++disableCount_; }

void ClientDataSet::enableControls() {
    if (disableCount_ == 0) return;
    // Calls nest: only the last enableControls() notifies, with a single Reset, and it does so
    // even if nothing changed meanwhile.
    if (--disableCount_ == 0) {
        pendingReset_ = false;
        notify(DataEvent::Reset);
    }
}

int ClientDataSet::addObserver(std::function<void(const DataEvent&)> fn) {
    observers_.emplace_back(nextObserver_, std::move(fn));
    return nextObserver_++;
}

void ClientDataSet::removeObserver(int id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](auto& o) { return o.first == id; }), observers_.end());
}

// ---------------------------------------------------------------- change log

int ClientDataSet::changeCount() const {
    if (!active()) return 0;
    int n = 0;
    for (uint32_t id : store_->order) {
        const Row& r = store_->rows[id];
        if (r.change != ChangeNone && !r.pending) ++n;
    }
    return n;
}

UpdateStatus ClientDataSet::updateStatus() const {
    if (!active()) return UpdateStatus::Unmodified;
    if (state_ == DataSetState::Insert) return UpdateStatus::Inserted;
    sync();
    if (cur_ < 0) return UpdateStatus::Unmodified;
    const Row& r = store_->rows[view_[static_cast<size_t>(cur_)]];
    switch (r.change) {
        case ChangeModified:
            return UpdateStatus::Modified;
        case ChangeInserted:
            return UpdateStatus::Inserted;
        case ChangeDeleted:
            return UpdateStatus::Deleted;
        default:
            // A row without a local change reports the status it had in its packet, so a change
            // packet loaded with setData shows what happened to its rows.
            return statusFromPacket(r.packetStatus);
    }
}

// Gives the changed rows in the order of their first change. This order is a contract:
// buildDelta() writes one change for each row in it, and applyUpdates() takes change number n of
// the reply to be element n - 1.
std::vector<uint32_t> ClientDataSet::changedRows() const {
    std::vector<uint32_t> out;
    for (uint32_t id : store_->order) {
        const Row& r = store_->rows[id];
        if (r.change != ChangeNone && !r.pending && !r.removed) out.push_back(id);
    }
    std::sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return store_->rows[a].seq < store_->rows[b].seq; });
    return out;
}

QByteArray ClientDataSet::delta() const {
    if (!active()) return {};
    std::vector<uint32_t> rows = changedRows();
    if (rows.empty()) return {};
    return buildDelta(rows);
}

// Writes the change packet directly from the store: an insert as one record, a delete as its
// original, a modification as its original followed by the new values.
QByteArray ClientDataSet::buildDelta(const std::vector<uint32_t>& rows) const {
    const Store& s = *store_;
    const auto& F = s.fields;
    const size_t nf = F.size();
    // Two bits a field, rounded up to whole bytes: 5 fields take 2 bytes.
    const size_t nb = (nf + 3) / 4;
    std::vector<PacketProperty> props = dataProperties(s.properties);
    props.push_back(PacketProperty::integer("DATASET_DELTA", 1));

    QByteArray out;
    writeLayout(out, s.version, s.reserved, F, props);
    uint32_t count = 0;
    // An original record: copied from the packet it came from, or written from its values.
    auto writeOriginal = [&](const Row& r, uint8_t status) {
        // A row whose base still lies in its packet is copied byte for byte; otherwise the
        // original is encoded from its base values.
        if (r.base < 0 && r.buffer >= 0) {
            appendBufferedRecord(out, s.buffers[static_cast<size_t>(r.buffer)], r.record, status);
        } else {
            std::vector<Value> vals(nf);
            for (size_t f = 0; f < nf; ++f) vals[f] = cellToValue(F[f], baseCell(s, r, static_cast<int>(f)));
            writeRecord(out, F, status, vals);
        }
        ++count;
    };
    if (!rows.empty()) {
        const Row& r0 = s.rows[rows.front()];
        // Only an estimate from the first row, doubled because a modified row takes two records:
        // 10 rows of 60 bytes reserve 1200 more.
        if (r0.buffer >= 0) {
            const Buffer& b = s.buffers[static_cast<size_t>(r0.buffer)];
            out.reserve(out.size() + static_cast<qsizetype>(rows.size()) *
                                         static_cast<qsizetype>(2 * (b.recStart[r0.record + 1] - b.recStart[r0.record])));
        }
    }
    QByteArray scratch;
    for (uint32_t id : rows) {
        const Row& r = s.rows[id];
        switch (r.change) {
            case ChangeInserted:
                writeRecord(out, F, StatusInserted, s.values[static_cast<size_t>(r.cur)]);
                ++count;
                break;
            case ChangeDeleted:
                writeOriginal(r, StatusDeleted);
                break;
            case ChangeModified: {
                writeOriginal(r, StatusOriginal);
                const std::vector<Value>& cur = s.values[static_cast<size_t>(r.cur)];
                put8(out, StatusModified);
                // Kept as an offset and not a pointer, because encodeValue() appends to `out` and
                // may move its memory. The marks are filled in as the fields are written.
                const qsizetype marks = out.size();
                out.append(static_cast<qsizetype>(nb), '\0');
                for (size_t f = 0; f < nf; ++f) {
                    const Value& v = cur[f];
                    Cell base = baseCell(s, r, static_cast<int>(f));
                    unsigned mark = 0;
                    // Compared with the base and not with the previous edit, so a field changed
                    // and then changed back is sent as unchanged.
                    if (sameAsCell(F[f], v, base, scratch)) mark = 2;
                    else if (v.isNull()) mark = 1;
                    else encodeValue(out, F[f], v);
                    // Mark 1 is null and 2 is unchanged; a field with either has no value bytes in
                    // the record. Unchanged field 5 sets 2 << 2 = 0x08 in byte 1.
                    if (mark)
                        out[marks + static_cast<qsizetype>(f / 4)] = static_cast<char>(
                            static_cast<uint8_t>(out[marks + static_cast<qsizetype>(f / 4)]) | (mark << ((f & 3) * 2)));
                }
                ++count;
                break;
            }
            default:
                break;
        }
    }
    // The header was written before the number of records was known. A modified row counted twice.
    patchRecordCount(out, count);
    return out;
}

// Writes the rows as they now stand, with local changes included and marked unmodified; the change
// log itself is not touched. The filter and index of this cursor have no effect, as the store's
// order is used.
QByteArray ClientDataSet::data() const {
    if (!active()) return {};
    const Store& s = *store_;
    const auto& F = s.fields;
    const size_t nf = F.size();
    QByteArray out;
    writeLayout(out, s.version, s.reserved, F, dataProperties(s.properties));
    uint32_t count = 0;
    for (uint32_t id : s.order) {
        const Row& r = s.rows[id];
        if (r.removed || r.pending || r.change == ChangeDeleted) continue;
        // A row not changed since it was loaded is copied from its packet without decoding.
        if (r.cur < 0 && r.base < 0 && r.buffer >= 0) {
            appendBufferedRecord(out, s.buffers[static_cast<size_t>(r.buffer)], r.record, StatusUnmodified);
        } else {
            std::vector<Value> vals(nf);
            for (size_t f = 0; f < nf; ++f) vals[f] = cellToValue(F[f], currentCell(s, id, static_cast<int>(f)));
            writeRecord(out, F, StatusUnmodified, vals);
        }
        ++count;
    }
    patchRecordCount(out, count);
    return out;
}

// Accepts a row's change as its new original state. Returns true when the row was deleted and the
// caller has to remove it from the store; the callers collect such rows and remove them together.
bool ClientDataSet::mergeRow(uint32_t id) {
    Row& r = store_->rows[id];
    switch (r.change) {
        case ChangeDeleted:
            return true;
        case ChangeInserted:
        case ChangeModified:
            // The changed values become the base. The buffer is given up, or the original would
            // still be read from the old packet.
            if (r.cur >= 0) {
                store_->dropValues(r.base);
                r.base = r.cur;
                r.cur = -1;
                r.buffer = -1;
            }
            break;
        default:
            break;
    }
    r.change = ChangeNone;
    r.seq = 0;
    r.packetStatus = 0;
    return false;
}

// Takes back a row's change so that its base shows again. Returns true for an inserted row, which
// has no earlier state and must be removed by the caller.
bool ClientDataSet::revertRow(uint32_t id) {
    Row& r = store_->rows[id];
    if (r.change == ChangeInserted) return true;
    if (r.change != ChangeNone) store_->dropValues(r.cur);
    r.change = ChangeNone;
    r.seq = 0;
    return false;
}

void ClientDataSet::mergeChangeLog() {
    checkActive();
    // Posts a pending edit so that it is merged too, whereas cancelUpdates() throws it away.
    checkBrowseMode();
    std::vector<uint32_t> gone;
    for (uint32_t id : changedRows())
        if (mergeRow(id)) gone.push_back(id);
    store_->removeRows(gone);
    ownChange(true);
}

void ClientDataSet::cancelUpdates() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
    std::vector<uint32_t> gone;
    for (uint32_t id : changedRows())
        if (revertRow(id)) gone.push_back(id);
    store_->removeRows(gone);
    ownChange(true);
}

void ClientDataSet::revertRecord() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
    sync();
    if (cur_ < 0) return;
    const uint32_t id = view_[static_cast<size_t>(cur_)];
    if (store_->rows[id].change == ChangeNone) return;
    if (revertRow(id)) store_->removeRows({id});
    ownChange(true);
}

// Sends the change log, merges the rows the server accepted and lets onReconcileError decide about
// the refused ones. Returns the number of errors; rows that stay unmerged are sent again next
// time.
int ClientDataSet::applyUpdates(int maxErrors) {
    checkActive();
    checkBrowseMode();
    const std::vector<uint32_t> rows = changedRows();
    if (rows.empty()) return 0;
    if (!server_) throw DataSetError(QStringLiteral("Missing remote server"));
    const QByteArray d = buildDelta(rows);
    ApplyUpdatesReply reply = server_->applyUpdates(providerName_, d, maxErrors);
    std::vector<ApplyError> errors;
    try {
        errors = readApplyErrors(reply.errors);
    } catch (const PacketError& e) {
        throw DataSetError(QString::fromStdString(e.what()));
    }
    // The larger of the reported count and the listed errors is used, so neither a short list nor
    // a low count hides a failure.
    const int errorCount = std::max(reply.errorCount, static_cast<int>(errors.size()));
    // With maxErrors 0 a single failure undoes everything on the server, so no row may be merged
    // here. With -1 the accepted rows are kept however many others fail.
    const bool rolledBack = maxErrors >= 0 && errorCount > maxErrors;
    std::vector<bool> failed(rows.size(), false);
    for (const ApplyError& e : errors)
        if (e.change >= 1 && e.change <= static_cast<int>(rows.size())) failed[static_cast<size_t>(e.change - 1)] = true;

    std::vector<uint32_t> gone;
    if (!rolledBack)
        for (size_t i = 0; i < rows.size(); ++i)
            if (!failed[i] && mergeRow(rows[i])) gone.push_back(rows[i]);

    // An exception of the handler is held back until the removals and the notification below are
    // done; otherwise rows already merged would leave the view and other cursors out of date.
    std::exception_ptr thrown;
    if (!errors.empty() && onReconcileError) {
        try {
            // The packet is read back to give the handler old and new values as they were sent.
            // Its fields and changes live only in this block, so the handler must not keep
            // pointers from the ReconcileError.
            DataPacket packet = DataPacket::read(d);
            std::vector<Change> changes = readChanges(packet);
            for (const ApplyError& e : errors) {
                if (e.change < 1 || e.change > static_cast<int>(rows.size()) || e.change > static_cast<int>(changes.size())) continue;
                const auto i = static_cast<size_t>(e.change - 1);
                ReconcileError re;
                re.kind = changes[i].kind;
                re.errorCode = e.code;
                re.message = e.message;
                re.changeNo = e.change;
                re.fields = &packet.fields;
                re.row = &changes[i];
                ReconcileAction a = onReconcileError(*this, re);
                // Abort ends the handling: this row and the ones not yet asked about keep their
                // changes. Merge keeps the local values and drops the log entry, Cancel goes back
                // to the original.
                if (a == ReconcileAction::Abort) break;
                if (a == ReconcileAction::Merge && mergeRow(rows[i])) gone.push_back(rows[i]);
                if (a == ReconcileAction::Cancel && revertRow(rows[i])) gone.push_back(rows[i]);
            }
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    store_->removeRows(gone);
    ownChange(true);
    if (thrown) std::rethrow_exception(thrown);
    return errorCount;
}

// ---------------------------------------------------------------- rows as shown

QVariant ClientDataSet::valueAt(int row, int field) const {
    Value v = rawValueAt(row, field);
    return fields_.at(static_cast<size_t>(field))->toVariant(v);
}

QString ClientDataSet::textAt(int row, int field) const {
    if (!active()) return {};
    sync();
    if (row < 0 || row >= static_cast<int>(view_.size())) return {};
    const Field& f = *fields_.at(static_cast<size_t>(field));
    const bool editing = (state_ == DataSetState::Edit || state_ == DataSetState::Insert) && row == cur_;
    // Stored data is formatted straight from its cell, without building a Value for each text
    // shown. The row in edit and computed fields take the longer way below.
    if (f.role_ == FieldRole::Data && !editing)
        return cellToString(store_->fields[static_cast<size_t>(f.slot_)], f.type_,
                            currentCell(*store_, view_[static_cast<size_t>(row)], f.slot_));
    Value v = rawValueAt(row, field);
    // A memo is held as raw bytes, which are GBK text here.
    if (f.type_ == DataType::Memo && v.type() == Value::Type::Bytes) return decodeGbk(v.bytes());
    return v.toString();
}

// Reads any shown row without moving the cursor. For the row being edited it gives the unsaved
// values, so a grid shows what is being typed; a row outside the view gives null.
Value ClientDataSet::rawValueAt(int row, int field) const {
    if (!active()) return {};
    sync();
    if (row < 0 || row >= static_cast<int>(view_.size())) return {};
    const Field& f = *fields_.at(static_cast<size_t>(field));
    const auto slot = static_cast<size_t>(f.slot_);
    const bool editing = (state_ == DataSetState::Edit || state_ == DataSetState::Insert) && row == cur_;
    if (f.role_ == FieldRole::Data) {
        if (editing) return editBuf_[slot];
        return cellToValue(store_->fields[slot], currentCell(*store_, view_[static_cast<size_t>(row)], f.slot_));
    }
    if (editing) return slot < editCalc_.size() ? editCalc_[slot] : Value();
    return calcValues(view_[static_cast<size_t>(row)], row)[slot];
}

}  // namespace veltrane::dataset
