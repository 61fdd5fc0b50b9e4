#pragma once
// A field of a client dataset: typed access to the value of the dataset's current record.

#include "veltrane/dataset/packet.h"

#include <QVariant>
#include <functional>
#include <stdexcept>

namespace veltrane::dataset {

class ClientDataSet;

// A dataset operation that cannot be done. The messages are the data layer's English texts, which
// the client's error translation recognises ("Dataset not in edit or insert mode", "... is not a
// valid date", "Cannot perform this operation on a closed dataset", ...).
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit DataSetError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Raised by an event handler (or any layer above) to cancel the operation in progress silently:
// a Post, Insert, Edit, Delete or scroll that meets it leaves the dataset as it was, and the
// application shows no message for it.
class AbortException : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
[[noreturn]] void abortOperation();

enum class DataType {
    Unknown,
    String,      // multi-byte text (GBK) with a width in bytes
    FixedChar,   // fixed-width text
    WideString,  // UTF-16 text with a width in characters
    SmallInt,
    Integer,
    Word,
    LargeInt,
    AutoInc,
    Boolean,
    Float,
    Currency,  // float with SUBTYPE "Money"
    Bcd,
    Date,
    Time,
    DateTime,
    Memo,      // text in GBK, any length
    WideMemo,  // UTF-16 text, any length
    Blob,
    Graphic,
    Bytes,  // fixed-size bytes
};

enum class FieldRole { Data, Calculated, Lookup };

// Fields of a dataset created without a server (CreateDataSet).
struct FieldDef {
    QString name;
    DataType type = DataType::String;
    int size = 0;       // String/FixedChar: width in bytes; WideString: characters; Bytes: bytes; Bcd: decimals
    int precision = 0;  // Bcd: number of digits (default 18)
    bool required = false;
    bool readOnly = false;
    bool hidden = false;
};

// Maps between the dataset's field types and packet field descriptors.
DataType dataTypeOf(const FieldDescriptor& fd);
FieldDescriptor descriptorFor(const FieldDef& def);
bool isTextType(DataType t);     // String, FixedChar, WideString, Memo, WideMemo
bool isNumericType(DataType t);  // SmallInt .. Bcd
bool isDateType(DataType t);     // Date, Time, DateTime

class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    ClientDataSet& dataSet() const { return *ds_; }
    const QString& fieldName() const { return name_; }
    DataType dataType() const { return type_; }
    FieldRole role() const { return role_; }
    bool isCalculated() const { return role_ == FieldRole::Calculated; }
    bool isLookup() const { return role_ == FieldRole::Lookup; }
    int index() const { return index_; }  // position among the dataset's fields
    // Width: characters of a text field (bytes for String), decimals of BCD, size of bytes; 0 otherwise.
    int size() const { return size_; }
    const FieldDescriptor* descriptor() const;  // data fields only

    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& l) { label_ = l; }
    bool required() const { return required_; }
    void setRequired(bool r) { required_ = r; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // Value of the current record (of the edit buffer while editing or inserting).
    bool isNull() const;
    Value rawValue() const;
    QVariant value() const;
    QString asString() const;  // "" for null
    QString displayText() const { return asString(); }
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;  // stored bytes: GBK for String and Memo, raw for blobs
    // The value before the pending changes of the record (null for an inserted record).
    QVariant oldValue() const;
    QVariant newValue() const { return value(); }

    // Setting needs the dataset in edit or insert state (calculated fields: while fields are calculated).
    // Empty text sets null. Texts longer than the field's width are cut at a character boundary.
    void setValue(const QVariant& v);
    void setAsString(const QString& s);
    void setAsInteger(int v) { setValue(QVariant(v)); }
    void setAsLargeInt(qint64 v) { setValue(QVariant(v)); }
    void setAsFloat(double v) { setValue(QVariant(v)); }
    void setAsBoolean(bool v) { setValue(QVariant(v)); }
    void setAsDate(const QDate& v) { setValue(QVariant(v)); }
    void setAsDateTime(const QDateTime& v) { setValue(QVariant(v)); }
    void setAsBytes(const QByteArray& v);
    void setRawValue(const Value& v);
    void clear() { setRawValue(Value()); }

    // Converts a QVariant to this field's stored form; throws DataSetError for a value that is not valid.
    Value convert(const QVariant& v) const;
    QVariant toVariant(const Value& v) const;

    // Events: OnValidate sees the new value through the field and may throw (AbortException or an
    // error) to refuse it; OnChange runs after the value is stored.
    std::function<void(Field&)> onValidate;
    std::function<void(Field&)> onChange;

    // Look-up definition (role Lookup).
    const QString& keyFields() const { return keyFields_; }
    ClientDataSet* lookupDataSet() const { return lookupDataSet_; }
    const QString& lookupKeyFields() const { return lookupKeyFields_; }
    const QString& lookupResultField() const { return lookupResultField_; }

private:
    friend class ClientDataSet;
    Field(ClientDataSet* ds, QString name, DataType type, FieldRole role, int size)
        : ds_(ds), name_(std::move(name)), type_(type), role_(role), size_(size) {}

    ClientDataSet* ds_;
    QString name_;
    DataType type_;
    FieldRole role_;
    int size_;
    int index_ = 0;
    int slot_ = 0;  // data fields: field number in the packet; others: number among calculated values
    QString label_;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    int tag_ = 0;
    QString keyFields_;
    ClientDataSet* lookupDataSet_ = nullptr;
    QString lookupKeyFields_;
    QString lookupResultField_;
};

}  // namespace veltrane::dataset
