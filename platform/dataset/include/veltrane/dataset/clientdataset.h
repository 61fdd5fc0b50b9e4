#pragma once
// ClientDataSet: the in-memory dataset every window shows, edits and saves. It takes a data packet
// from its server (or from a batched call), keeps a change log, writes the change packet (delta),
// applies it through its server and merges the log when the server accepts the rows.

#include "veltrane/dataset/field.h"
#include "veltrane/dataset/packet.h"
#include "veltrane/dataset/remoteserver.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace veltrane::dataset {

namespace detail {
struct Store;
class FilterExpr;
struct Cell;
}  // namespace detail

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class ReconcileAction {
    Skip,    // keep the row's change in the log, go on with the next refused row
    Abort,   // keep it, and every further refused row, in the log; stop reconciling
    Merge,   // take the row's change as saved (merge it into the data)
    Cancel,  // undo the row's change in the dataset
};

enum LocateOption : int {
    LocateCaseInsensitive = 1,
    LocatePartialKey = 2,  // a text key matches values that begin with it
};
enum FilterOption : int {
    FilterCaseInsensitive = 1,
};

// A row the server refused while applying: the row as sent, the kind of update and its message.
struct ReconcileError {
    UpdateKind kind = UpdateKind::Modify;
    int errorCode = 0;
    QString message;
    int changeNo = 0;  // 1-based number of the change in the change packet
    const std::vector<FieldDescriptor>* fields = nullptr;
    const Change* row = nullptr;                // original and new values
    int fieldIndex(const QString& name) const;  // -1 when none
};

struct Bookmark {
    const void* store = nullptr;
    uint32_t row = 0;
    bool isValid() const { return store != nullptr; }
    bool operator==(const Bookmark&) const = default;
};

// What a cursor tells the controls that show it (item models, grids).
struct DataEvent {
    enum Kind { Reset, RowChanged, CurrentChanged, StateChanged } kind = Reset;
    int row = -1;  // RowChanged, CurrentChanged: 0-based shown row
};

class ClientDataSet {
public:
    ClientDataSet();
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    QString name() const { return name_; }
    void setName(const QString& n) { name_ = n; }

    // ---- where the data comes from ----
    void setRemoteServer(RemoteServer* s) { server_ = s; }
    RemoteServer* remoteServer() const { return server_; }
    void setProviderName(const QString& p) { providerName_ = p; }
    const QString& providerName() const { return providerName_; }
    void setCommandText(const QString& t) { commandText_ = t; }
    const QString& commandText() const { return commandText_; }
    // Records fetched per packet: -1 (the default) fetches all at once.
    void setPacketRecords(int n) { packetRecords_ = n; }
    int packetRecords() const { return packetRecords_; }

    // Makes the packet the whole data of the dataset and opens it (no pending changes). A change
    // packet shows its inserted, new-value and deleted records as rows with their update status.
    void setData(const QByteArray& packet);
    // The current rows as a data packet (pending changes applied, no log): the bytes read, when
    // nothing was changed.
    QByteArray data() const;
    // Opens an empty dataset with these fields.
    void setFieldDefs(std::vector<FieldDef> defs) { fieldDefs_ = std::move(defs); }
    const std::vector<FieldDef>& fieldDefs() const { return fieldDefs_; }
    void createDataSet();

    // ---- opening ----
    // Fetches the first packet from the remote server (needs a provider name).
    void open();
    void close();
    bool active() const { return store_ != nullptr; }
    void setActive(bool a) { a ? open() : close(); }
    // Fetches the next packet and appends its rows; returns how many came. 0 once all are fetched.
    int getNextPacket();
    bool allFetched() const { return allFetched_; }
    // Whether the rows came from the provider (open), not as a packet (setData, createDataSet): only
    // the provider's rows can be fetched again by a close and an open.
    bool fromProvider() const { return fromProvider_; }
    // Removes every row and the change log.
    void emptyDataSet();

    // ---- fields ----
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int i) const { return *fields_.at(static_cast<size_t>(i)); }
    Field* findField(const QString& name) const;    // case-insensitive; nullptr when none
    Field& fieldByName(const QString& name) const;  // throws "Field 'X' not found"
    // Calculated and look-up fields: define them before opening; they stay over close and open.
    // A look-up dataset must live as long as the datasets whose look-up fields use it.
    Field& addCalculatedField(const QString& name, DataType type, int size = 0);
    Field& addLookupField(const QString& name, DataType type, int size, const QString& keyFields, ClientDataSet* lookupDataSet,
                          const QString& lookupKeyFields, const QString& lookupResultField);
    // The names of the data fields (not calculated or look-up), in field order.
    QStringList dataFieldNames() const;

    // ---- state and navigation ----
    DataSetState state() const;
    bool isEmpty() const;
    int recordCount() const;  // rows shown (filter applied), a record being inserted not counted
    int recNo() const;        // 1-based; -1 while inserting or when empty
    void setRecNo(int n);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark& b) const;
    void gotoBookmark(const Bookmark& b);  // throws "Record not found" when the row is not shown

    // ---- editing ----
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Posts a modified record, drops an unmodified new one.
    void checkBrowseMode();
    bool modified() const { return modified_; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    bool canModify() const { return active() && !readOnly_; }

    // ---- searching ----
    // Moves to the first shown row whose fields equal the values; false (and no move) when none.
    // Several fields are separated by ';'. With an index on those fields (IndexFieldNames) and no
    // option, the search is a binary search.
    bool locate(const QString& keyFields, const QVariantList& values, int options = 0);
    bool locate(const QString& keyField, const QVariant& value, int options = 0) { return locate(keyField, QVariantList{value}, options); }
    // The result field of the first row that matches exactly, without moving; null when none.
    QVariant lookup(const QString& keyFields, const QVariantList& values, const QString& resultField);

    // ---- filter and index ----
    // Expressions: comparisons (= <> != < > <= >=), LIKE with % and _, IS [NOT] NULL, IN (...),
    // NOT, AND, OR and parentheses over field names ([name] for any name) and literals ('text',
    // numbers, TRUE, FALSE, NULL). Invalid text throws when filtering is on.
    void setFilter(const QString& expression);
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    void setFilterOptions(int options);
    int filterOptions() const { return filterOptions_; }
    // Sorts the rows by these fields (';'-separated, ascending); empty for the natural order.
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return indexText_; }

    // ---- clones ----
    // Makes this dataset a second cursor over the source's data: rows, changes and the change log are
    // shared; position, filter and index are its own (copied from the source with keepSettings).
    void cloneCursor(ClientDataSet& source, bool keepSettings = false);

    // ---- controls ----
    // Observers (item models, grids) must be removed before the dataset goes away.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    int addObserver(std::function<void(const DataEvent&)> fn);
    void removeObserver(int id);

    // ---- change log ----
    int changeCount() const;            // rows with a pending change
    UpdateStatus updateStatus() const;  // of the current record
    // The change packet of the pending changes (empty when there is none).
    QByteArray delta() const;
    void mergeChangeLog();
    void cancelUpdates();
    void revertRecord();
    // Posts a pending edit, sends the change packet to the remote server and merges the rows the
    // server accepted. Refused rows stay in the log and go to onReconcileError. Returns the number of
    // refused rows. When more rows failed than maxErrors (>= 0) allows, nothing was applied and the
    // whole log stays.
    int applyUpdates(int maxErrors);

    // ---- events ----
    using Event = std::function<void(ClientDataSet&)>;
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit, beforePost, afterPost;
    Event beforeCancel, afterCancel, beforeDelete, afterDelete, beforeScroll, afterScroll;
    Event onNewRecord;   // a new record's defaults, in insert state
    Event onCalcFields;  // sets the calculated fields of the record being calculated
    std::function<ReconcileAction(ClientDataSet&, const ReconcileError&)> onReconcileError;

    // ---- rows as shown (for item models and grids) ----
    int rowsShown() const;   // the rows of the cursor, a record being inserted included
    int currentRow() const;  // 0-based shown row of the current record, -1 when none
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;
    // The stored value of a field in a shown row.
    Value rawValueAt(int row, int field) const;

private:
    friend class Field;
    struct CalcContext;

    // opening and loading
    static std::shared_ptr<detail::Store> loadStore(const QByteArray& packet);
    void finishOpen(std::shared_ptr<detail::Store> store);
    void attach(std::shared_ptr<detail::Store> store);
    void detach();
    void bindFields();
    void compileFilter(const QString& text, int options);
    void checkActive() const;
    void checkCanModify() const;
    uint64_t dataStamp() const;

    // cells of the current record and of any row
    detail::Cell activeDataCell(int slot) const;  // inline, in the layer's private header
    detail::Cell activeDataCellSlow(int slot) const;
    Value activeValue(const Field& f) const;
    Value oldValueOf(const Field& f) const;
    const std::vector<Value>& calcValues(uint32_t row, int pos) const;
    void computeCalc(std::vector<Value>& out, bool fromEdit, uint32_t row, int pos) const;
    uint64_t calcStamp() const;
    void recalcEdit();
    void setFieldValue(Field& f, Value v);
    int activeRecNo() const;

    // the view of this cursor
    void sync() const;
    void rebuildView(bool keepCurrent = true) const;
    bool acceptsRow(uint32_t row) const;
    int compareRows(uint32_t a, uint32_t b) const;
    void placeRow(uint32_t row, bool keysChanged);
    int positionOf(uint32_t row) const;
    void ownChange(bool rebuild);
    void moveTo(int pos);
    void fire(const Event& e) {
        if (e) e(*this);
    }
    void notify(DataEvent::Kind k, int row = -1) const;
    void dropEdit();
    uint32_t addPendingRow();
    void startInsertEdit(uint32_t id);

    // search
    int findRow(const std::vector<int>& keySlots, const std::vector<Value>& keys, int options) const;
    bool keysFrom(const QString& keyFields, const QVariantList& values, std::vector<int>& keySlots, std::vector<Value>& keys) const;

    // change log
    bool mergeRow(uint32_t row);   // true when the row is to be removed
    bool revertRow(uint32_t row);  // true when the row is to be removed
    std::vector<uint32_t> changedRows() const;
    QByteArray buildDelta(const std::vector<uint32_t>& rows) const;

    QString name_;
    RemoteServer* server_ = nullptr;
    QString providerName_;
    QString commandText_;
    int packetRecords_ = -1;
    QString ownerData_;
    bool allFetched_ = true;
    bool fromProvider_ = false;
    std::vector<FieldDef> fieldDefs_;

    std::shared_ptr<detail::Store> store_;
    std::vector<Field*> fields_;                       // data fields, then calculated and look-up
    std::vector<std::unique_ptr<Field>> ownedFields_;  // every field ever made, so pointers stay valid
    std::vector<Field*> extraFields_;                  // calculated and look-up, in definition order
    std::unordered_map<QString, int> fieldIndex_;      // folded name -> index in fields_
    int calcCount_ = 0;

    DataSetState state_ = DataSetState::Inactive;
    bool modified_ = false;
    bool readOnly_ = false;
    mutable std::vector<Value> editBuf_;
    mutable std::vector<Value> editCalc_;
    uint32_t editRow_ = 0;  // row being edited or inserted
    mutable CalcContext* calc_ = nullptr;

    mutable std::vector<uint32_t> view_;
    mutable int cur_ = -1;
    mutable bool bof_ = true;
    mutable bool eof_ = true;
    mutable uint64_t viewVersion_ = 0;  // store version the view was built for
    mutable uint64_t viewStamp_ = 0;    // changes whenever the view changes
    // Where the cells of the current row are, while browsing (saves the lookups per field).
    mutable uint32_t rowCacheRow_ = 0;
    mutable uint64_t rowCacheStamp_ = 0;
    mutable const uint32_t* rowCacheCells_ = nullptr;
    mutable const char* rowCacheBytes_ = nullptr;
    mutable const Value* rowCacheValues_ = nullptr;
    mutable uint64_t calcCacheStamp_ = 0;
    mutable std::unordered_map<uint32_t, std::vector<Value>> calcCache_;
    struct HashIndex {
        uint64_t stamp = 0;
        std::unordered_map<QByteArray, int> firstRow;
    };
    mutable std::unordered_map<QString, HashIndex> hashIndexes_;

    QString filterText_;
    bool filtered_ = false;
    int filterOptions_ = 0;
    std::shared_ptr<detail::FilterExpr> filterExpr_;
    QString indexText_;
    std::vector<int> indexSlots_;

    int disableCount_ = 0;
    mutable bool pendingReset_ = false;
    std::vector<std::pair<int, std::function<void(const DataEvent&)>>> observers_;
    int nextObserver_ = 1;
};

}  // namespace veltrane::dataset
