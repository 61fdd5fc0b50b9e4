/*
 * Translates between field definitions, stored descriptors and DataType, and converts field values
 * between QVariant and the typed Value held by the dataset. A write runs through convert, which
 * returns a Value or throws DataSetError, and then goes to the dataset; setRawValue skips the
 * conversion and checks the fit instead. Reads start from the dataset's active cell or value and
 * are turned into the type the caller asks for. Fields with the Data role read their cell at slot_
 * in the store and use its descriptor, while other roles work from the Value, type_ and size_.
 * Narrow text is kept as GBK bytes.
 */
#include "store.h"
#include "veltrane/os/gbk.h"

#include <cmath>
#include <limits>

namespace veltrane::dataset {

using namespace detail;

// Ends an operation without a message: the models' setData catches AbortException separately and
// reports no error text.
void abortOperation() { throw AbortException(); }

// Chooses by kind first, then by size or subtype where one kind covers several types. Subtypes are
// compared without regard to case.
DataType dataTypeOf(const FieldDescriptor& fd) {
    auto sub = [&](const char* s) { return fd.subtype().compare(QByteArray(s), Qt::CaseInsensitive) == 0; };
    switch (fd.kind()) {
        case FieldKind::Int:
            if (fd.size == 8) return DataType::LargeInt;
            if (fd.size == 4) return sub("Autoinc") ? DataType::AutoInc : DataType::Integer;
            // Also takes one-byte integers, since no smaller type exists here.
            return DataType::SmallInt;
        case FieldKind::UInt:
            // A four-byte unsigned value can reach 4294967295, beyond a signed 32-bit integer, so
            // it is widened to LargeInt.
            return fd.size <= 2 ? DataType::Word : DataType::LargeInt;
        case FieldKind::Bool:
            return DataType::Boolean;
        case FieldKind::Float:
            return sub("Money") ? DataType::Currency : DataType::Float;
        case FieldKind::Bcd:
            return DataType::Bcd;
        case FieldKind::Date:
            return DataType::Date;
        case FieldKind::Time:
            return DataType::Time;
        case FieldKind::TimeStamp:
            return DataType::DateTime;
        case FieldKind::Text:
            return fd.isVarying() ? DataType::String : DataType::FixedChar;
        case FieldKind::WideText:
            return DataType::WideString;
        case FieldKind::Bytes:
            // Fixed-length bytes ignore the subtype. For varying ones an unrecognised subtype ends
            // up as Blob.
            if (!fd.isVarying()) return DataType::Bytes;
            if (sub("Text")) return DataType::Memo;
            if (sub("WideText")) return DataType::WideMemo;
            if (sub("Graphics")) return DataType::Graphic;
            return DataType::Blob;
        default:
            return DataType::Unknown;
    }
}

// The counterpart of dataTypeOf for new fields. Sizes of zero or less get a default where a length
// is needed, so a String without a size holds 20.
FieldDescriptor descriptorFor(const FieldDef& def) {
    const QByteArray name = os::toGbk(def.name);
    FieldDescriptor fd;
    switch (def.type) {
        case DataType::String:
            fd = FieldDescriptor::text(name, def.size > 0 ? def.size : 20);
            break;
        case DataType::FixedChar:
            fd = FieldDescriptor::fixedText(name, def.size > 0 ? def.size : 1);
            break;
        case DataType::WideString:
            fd = FieldDescriptor::wideText(name, def.size > 0 ? def.size : 20);
            break;
        case DataType::SmallInt:
            fd = FieldDescriptor::integer(name, 2);
            break;
        case DataType::Integer:
            fd = FieldDescriptor::integer(name, 4);
            break;
        case DataType::Word:
            fd = FieldDescriptor::unsignedInt(name, 2);
            break;
        case DataType::LargeInt:
            fd = FieldDescriptor::integer(name, 8);
            break;
        case DataType::AutoInc:
            fd = FieldDescriptor::autoInc(name);
            break;
        case DataType::Boolean:
            fd = FieldDescriptor::boolean(name);
            break;
        case DataType::Float:
            fd = FieldDescriptor::floating(name);
            break;
        case DataType::Currency:
            fd = FieldDescriptor::money(name);
            break;
        case DataType::Bcd:
            // Precision falls back to 18, but size is passed on unchanged because zero is a valid
            // number of decimals.
            fd = FieldDescriptor::bcd(name, def.precision > 0 ? def.precision : 18, def.size);
            break;
        case DataType::Date:
            fd = FieldDescriptor::date(name);
            break;
        case DataType::Time:
            fd = FieldDescriptor::time(name);
            break;
        case DataType::DateTime:
            fd = FieldDescriptor::timeStamp(name);
            break;
        case DataType::Memo:
            fd = FieldDescriptor::memo(name);
            break;
        case DataType::WideMemo:
            fd = FieldDescriptor::wideMemo(name);
            break;
        case DataType::Blob:
            fd = FieldDescriptor::blob(name);
            break;
        case DataType::Graphic:
            // This subtype is what makes dataTypeOf report Graphic again instead of Blob.
            fd = FieldDescriptor::blob(name, "Graphics");
            break;
        case DataType::Bytes:
            fd = FieldDescriptor::bytes(name, def.size > 0 ? def.size : 1);
            break;
        case DataType::Unknown:
            throw DataSetError(QStringLiteral("Field '%1' has no type").arg(def.name));
    }
    // Assigned and not merged, so the three flags of the definition make up the complete attribute
    // set.
    fd.attributes = static_cast<uint16_t>((def.required ? AttrRequired : 0) | (def.readOnly ? AttrReadOnly : 0) |
                                          (def.hidden ? AttrHidden : 0));
    return fd;
}

// The numeric and date readers below use this to decide whether a value has to be parsed from
// text.
bool isTextType(DataType t) {
    return t == DataType::String || t == DataType::FixedChar || t == DataType::WideString || t == DataType::Memo || t == DataType::WideMemo;
}
// Boolean is left out although convert accepts numbers for it; the models use this test to align
// cells to the right.
bool isNumericType(DataType t) {
    switch (t) {
        case DataType::SmallInt:
        case DataType::Integer:
        case DataType::Word:
        case DataType::LargeInt:
        case DataType::AutoInc:
        case DataType::Float:
        case DataType::Currency:
        case DataType::Bcd:
            return true;
        default:
            return false;
    }
}
bool isDateType(DataType t) { return t == DataType::Date || t == DataType::Time || t == DataType::DateTime; }

namespace {

// GBK text cut to `width` bytes without splitting a two-byte character.
QByteArray cutGbk(const QByteArray& b, int width) {
    // A width of zero or less means no limit.
    if (width <= 0 || b.size() <= width) return b;
    qsizetype i = 0;
    while (i < b.size()) {
        auto c = static_cast<unsigned char>(b[i]);
        // A byte from 0x81 to 0xFE starts a two-byte character if another byte follows. For one
        // ASCII letter and two such characters (5 bytes) and a width of 4, i goes 1, then 3, and
        // stops because 3 + 2 exceeds 4; the result has 3 bytes.
        qsizetype len = (c >= 0x81 && c <= 0xFE && i + 1 < b.size()) ? 2 : 1;
        if (i + len > width) break;
        i += len;
    }
    return b.left(i);
}

QDateTime fromOleDate(double d) {
    // The bound keeps the conversion to a day count in range; beyond it, and for NaN or infinity,
    // the result is an invalid QDateTime.
    if (!std::isfinite(d) || std::fabs(d) > 3e6) return {};
    double days = std::floor(d);
    double frac = d - days;
    // Whole days count from 1899-12-30 and the fraction is the time of day: 2.25 gives 1900-01-01
    // 06:00.
    QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(frac * kMsPerDay)) % 86400000));
}

std::optional<QDateTime> parseDateTimeText(const QString& text) {
    const QString t = text.trimmed();
    // The first format that matches the entire text wins. Formats with a time come first, and a
    // bare date falls through to the second list and gets midnight.
    for (const char* f : {"yyyy-M-d h:m:s.z", "yyyy-M-d h:m:s", "yyyy-M-d h:m", "yyyy/M/d h:m:s", "yyyy/M/d h:m", "yyyy-M-dTh:m:s"}) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) return dt;
    }
    for (const char* f : {"yyyy-M-d", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    return std::nullopt;
}

// Returns nullopt when nothing matches, which convert turns into an error.
std::optional<QTime> parseTimeText(const QString& text) {
    for (const char* f : {"h:m:s.z", "h:m:s", "h:m"}) {
        QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid()) return t;
    }
    return std::nullopt;
}

// A QByteArray does not count as a string, so byte input takes the other branches in convert.
bool isStringVariant(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar; }

}  // namespace

const FieldDescriptor* Field::descriptor() const {
    // Null for fields outside the store or while no store exists; callers must then fall back to
    // type_ and size_.
    if (role_ != FieldRole::Data || !ds_->store_ || slot_ < 0) return nullptr;
    return &ds_->store_->fields[static_cast<size_t>(slot_)];
}

// Turns caller input into the Value type the field stores. An invalid or null variant gives a null
// Value, as does blank text for the boolean, numeric, date and time types. Input that cannot be
// understood throws DataSetError before anything is written.
Value Field::convert(const QVariant& v) const {
    if (!v.isValid() || v.isNull()) return {};
    const FieldDescriptor* fd = descriptor();
    auto invalid = [&](const char* what) {
        return DataSetError(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), QLatin1String(what)));
    };
    switch (type_) {
        case DataType::String:
        case DataType::FixedChar:
        case DataType::Memo: {
            // A QByteArray is taken as GBK already; other input is converted from its string form.
            QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : os::toGbk(v.toString());
            if (b.isEmpty()) return {};
            // Text that is too long is cut without an error. The limit is the descriptor's width
            // if positive, else none for varying text and the stored size for fixed text; without
            // a descriptor it is size_. Memo has no limit.
            if (type_ != DataType::Memo) b = cutGbk(b, fd ? (fd->width() > 0 ? fd->width() : (fd->isVarying() ? 0 : fd->size)) : size_);
            return type_ == DataType::Memo ? Value::fromBytes(b) : Value::fromText(b);
        }
        case DataType::WideString:
        case DataType::WideMemo: {
            QString s = v.toString();
            if (s.isEmpty()) return {};
            // Counts UTF-16 units here, not bytes as for narrow text.
            if (type_ == DataType::WideString && size_ > 0 && s.size() > size_) s.truncate(size_);
            return Value::fromWideText(s);
        }
        case DataType::Boolean: {
            if (v.typeId() == QMetaType::Bool) return Value::fromBool(v.toBool());
            if (isStringVariant(v)) {
                // Accepts a fixed set of words in English and Chinese, ignoring case for the
                // English ones. Other text is an error, not false, so the number 2 is true while
                // the text "2" is refused.
                const QString s = v.toString().trimmed();
                if (s.isEmpty()) return {};
                for (const char* t : {"true", "t", "yes", "y", "1"})
                    if (s.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return Value::fromBool(true);
                for (const char* f : {"false", "f", "no", "n", "0"})
                    if (s.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return Value::fromBool(false);
                if (s == QStringLiteral("是")) return Value::fromBool(true);
                if (s == QStringLiteral("否")) return Value::fromBool(false);
                throw invalid("boolean value");
            }
            bool ok = false;
            double d = v.toDouble(&ok);
            if (!ok) throw invalid("boolean value");
            return Value::fromBool(d != 0);
        }
        case DataType::Float:
        case DataType::Currency: {
            bool ok = false;
            double d = isStringVariant(v) ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
            // Blank text is tested before ok, because parsing it fails and would otherwise raise
            // an error instead of giving null.
            if (isStringVariant(v) && v.toString().trimmed().isEmpty()) return {};
            if (!ok || !std::isfinite(d)) throw invalid("floating point value");
            return Value::fromFloat(d);
        }
        case DataType::Bcd: {
            QString text;
            if (isStringVariant(v)) {
                // Text goes to the BCD parser as written, without passing through a double, so
                // decimal digits are not disturbed by binary rounding.
                text = v.toString().trimmed();
                if (text.isEmpty()) return {};
            } else {
                bool ok = false;
                double d = v.toDouble(&ok);
                if (!ok || !std::isfinite(d)) throw invalid("BCD value");
                text = QString::number(d, 'f', size_ > 0 ? size_ : 6);
                // Without a set number of decimals six are printed and trailing zeros removed: 2.5
                // becomes "2.500000" and then "2.5", and 3 ends as "3" once the point is dropped
                // too. The test for a point keeps the zeros of whole numbers such as 100.
                if (size_ <= 0 && text.contains(u'.')) {
                    while (text.endsWith(u'0')) text.chop(1);
                    if (text.endsWith(u'.')) text.chop(1);
                }
            }
            try {
                // A parser failure is reported as DataSetError, the type callers of convert have
                // to expect.
                return Value::fromBcd(bcdFromString(text, fd ? fd->size : 34));
            } catch (const std::invalid_argument&) {
                throw invalid("BCD value");
            }
        }
        case DataType::Date:
        case DataType::DateTime: {
            QDateTime dt;
            switch (v.typeId()) {
                case QMetaType::QDateTime:
                    dt = v.toDateTime();
                    break;
                case QMetaType::QDate:
                    dt = QDateTime(v.toDate(), QTime(0, 0));
                    break;
                case QMetaType::QString: {
                    if (v.toString().trimmed().isEmpty()) return {};
                    auto p = parseDateTimeText(v.toString());
                    if (!p) throw invalid(type_ == DataType::Date ? "date" : "date and time");
                    dt = *p;
                    break;
                }
                default: {
                    bool ok = false;
                    double d = v.toDouble(&ok);
                    if (!ok) throw invalid("date");
                    // Remaining types are read as a number of days. One that is out of range
                    // yields an invalid date and fails the check below.
                    dt = fromOleDate(d);
                }
            }
            if (!dt.isValid()) throw invalid("date");
            // A Date field drops the time of day.
            return type_ == DataType::Date ? Value::fromDate(dt.date()) : Value::fromDateTime(dt);
        }
        case DataType::Time: {
            if (v.typeId() == QMetaType::QTime) return Value::fromTime(v.toTime());
            if (v.typeId() == QMetaType::QDateTime) return Value::fromTime(v.toDateTime().time());
            // Numbers are not read as a fraction of a day here: 0.5 becomes the text "0.5",
            // matches no time format and is refused.
            if (v.toString().trimmed().isEmpty()) return {};
            auto t = parseTimeText(v.toString());
            if (!t) throw invalid("time");
            return Value::fromTime(*t);
        }
        case DataType::Blob:
        case DataType::Graphic:
        case DataType::Bytes: {
            QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : os::toGbk(v.toString());
            // Bytes that do not fit are refused, whereas text is cut, since shortened binary data
            // would no longer mean the same.
            if (type_ == DataType::Bytes && fd && b.size() > fd->size)
                throw DataSetError(QStringLiteral("Value too long for field '%1'").arg(name_));
            return Value::fromBytes(b);
        }
        case DataType::Unknown:
            break;
        default: {
            // integers
            int64_t x = 0;
            if (isStringVariant(v)) {
                const QString s = v.toString().trimmed();
                if (s.isEmpty()) return {};
                bool ok = false;
                x = s.toLongLong(&ok);
                if (!ok) throw invalid("integer value");
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                double d = v.toDouble();
                // The limit lies just under the int64_t maximum of about 9.22e18, so llround
                // cannot overflow. It rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
                if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw invalid("integer value");
                x = std::llround(d);
            } else if (v.typeId() == QMetaType::Bool) {
                x = v.toBool() ? 1 : 0;
            } else {
                bool ok = false;
                x = v.toLongLong(&ok);
                if (!ok) throw invalid("integer value");
            }
            int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
            // The descriptor's size decides the range when there is one; otherwise the type
            // implies 2, 8 or 4 bytes.
            int bytes = fd ? fd->size : (type_ == DataType::SmallInt || type_ == DataType::Word) ? 2 : type_ == DataType::LargeInt ? 8 : 4;
            bool isUnsigned = fd ? fd->kind() == FieldKind::UInt : type_ == DataType::Word;
            // Two bytes allow 0 to 65535 unsigned, or -32768 to 32767 signed. Eight bytes keep the
            // int64_t limits, because shifting by the full width would be undefined.
            if (bytes < 8) {
                if (isUnsigned) {
                    lo = 0;
                    hi = (int64_t(1) << (bytes * 8)) - 1;
                } else {
                    hi = (int64_t(1) << (bytes * 8 - 1)) - 1;
                    lo = -hi - 1;
                }
            } else if (isUnsigned) {
                // The value is held in an int64_t, so an eight-byte unsigned field accepts input
                // up to the signed maximum.
                lo = 0;
            }
            if (x < lo || x > hi)
                throw DataSetError(QStringLiteral("'%1' is not a valid value for field '%2'. The allowed range is %3 to %4")
                                       .arg(x)
                                       .arg(name_)
                                       .arg(lo)
                                       .arg(hi));
            return isUnsigned ? Value::fromUInt(static_cast<uint64_t>(x)) : Value::fromInt(x);
        }
    }
    // Reached for the Unknown type alone; the other cases return or throw.
    throw DataSetError(QStringLiteral("Field '%1' is of an unknown type").arg(name_));
}

// The way back from convert. Null and unchanged values both give an invalid variant, so callers
// cannot tell them apart here.
QVariant Field::toVariant(const Value& v) const {
    if (v.isNull() || v.isUnchanged()) return {};
    switch (type_) {
        case DataType::String:
        case DataType::FixedChar:
        case DataType::WideString:
        case DataType::WideMemo:
            return v.toString();
        case DataType::Memo:
            // Memo content may be held as raw GBK bytes, which have to be decoded, or as text.
            return v.type() == Value::Type::Bytes ? decodeGbk(v.bytes()) : v.toString();
        case DataType::SmallInt:
        case DataType::Integer:
        case DataType::Word:
        case DataType::AutoInc:
            return static_cast<int>(v.toInt());
        case DataType::LargeInt:
            return static_cast<qlonglong>(v.toInt());
        case DataType::Float:
        case DataType::Currency:
        case DataType::Bcd:
            // Bcd comes out as a double, which keeps about 15 significant digits; rawValue returns
            // the Value unconverted.
            return v.toFloat();
        case DataType::Boolean:
            return v.toBool();
        case DataType::Date:
            return v.toDate();
        case DataType::Time:
            return v.toTime();
        case DataType::DateTime:
            return v.toDateTime();
        case DataType::Blob:
        case DataType::Graphic:
        case DataType::Bytes:
            return v.bytes();
        case DataType::Unknown:
            break;
    }
    return {};
}

bool Field::isNull() const {
    // Data fields look at the cell directly, without building a Value first.
    if (role_ == FieldRole::Data) return ds_->activeDataCell(slot_).isNull();
    return ds_->activeValue(*this).isNull();
}

Value Field::rawValue() const { return ds_->activeValue(*this); }
QVariant Field::value() const { return toVariant(ds_->activeValue(*this)); }

QString Field::asString() const {
    if (role_ == FieldRole::Data) {
        Cell c = ds_->activeDataCell(slot_);
        // Formats straight from the cell using its descriptor; fields of other roles have no cell
        // and go through the Value below.
        return cellToString(ds_->store_->fields[static_cast<size_t>(slot_)], type_, c);
    }
    Value v = ds_->activeValue(*this);
    if (type_ == DataType::Memo && v.type() == Value::Type::Bytes) return decodeGbk(v.bytes());
    return v.toString();
}

// Narrows to int, so values beyond 32 bits need asLargeInt.
int Field::asInteger() const { return static_cast<int>(asLargeInt()); }

// Text is parsed as a whole number and gives 0 if that fails, while fractional types are rounded:
// the text "12.7" reads as 0, but a Float of 12.7 reads as 13.
qint64 Field::asLargeInt() const {
    if (role_ == FieldRole::Data) {
        Cell c = ds_->activeDataCell(slot_);
        if (isTextType(type_)) return cellToString(*descriptor(), type_, c).trimmed().toLongLong();
        if (type_ == DataType::Float || type_ == DataType::Currency || type_ == DataType::Bcd)
            return Value::fromFloat(std::round(cellToFloat(*descriptor(), c))).toInt();
        return cellToInt(*descriptor(), c);
    }
    Value v = ds_->activeValue(*this);
    if (isTextType(type_)) return v.toString().trimmed().toLongLong();
    return v.type() == Value::Type::Float ? Value::fromFloat(std::round(v.toFloat())).toInt() : v.toInt();
}

double Field::asFloat() const {
    if (role_ == FieldRole::Data) {
        Cell c = ds_->activeDataCell(slot_);
        const FieldDescriptor& fd = ds_->store_->fields[static_cast<size_t>(slot_)];
        // Text that is not a number reads as 0, without an error.
        if (isTextType(type_)) return cellToString(fd, type_, c).trimmed().toDouble();
        return cellToFloat(fd, c);
    }
    Value v = ds_->activeValue(*this);
    if (isTextType(type_)) return v.toString().trimmed().toDouble();
    return v.toFloat();
}

// Null counts as false. For text fields just "true" and "1" are true, a narrower set than convert
// accepts, so "yes" reads as false.
bool Field::asBoolean() const {
    Value v = rawValue();
    if (v.isNull()) return false;
    if (isTextType(type_)) {
        QString s = asString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    }
    return v.toBool();
}

QDate Field::asDate() const { return asDateTime().date(); }
QTime Field::asTime() const {
    Value v = rawValue();
    // Values with a time part are read directly; the rest go through asDateTime, where text needs
    // a date in front of the time to be understood.
    if (v.type() == Value::Type::Time || v.type() == Value::Type::TimeStamp) return v.toTime();
    return asDateTime().time();
}
// Null and text that cannot be parsed both give an invalid QDateTime. Values without a date or
// time type are taken as a number of days, as in convert.
QDateTime Field::asDateTime() const {
    Value v = rawValue();
    if (v.isNull()) return {};
    if (v.type() == Value::Type::Date || v.type() == Value::Type::TimeStamp || v.type() == Value::Type::Time) return v.toDateTime();
    if (isTextType(type_)) {
        auto p = parseDateTimeText(asString());
        return p ? *p : QDateTime();
    }
    return fromOleDate(v.toFloat());
}
QByteArray Field::asBytes() const {
    Value v = rawValue();
    // These types return their bytes as stored, so wide text is not converted to GBK; the others
    // are formatted as text and then encoded.
    if (v.type() == Value::Type::Text || v.type() == Value::Type::Bytes || v.type() == Value::Type::WideText ||
        v.type() == Value::Type::Bcd)
        return v.bytes();
    return os::toGbk(v.toString());
}

QVariant Field::oldValue() const {
    // Old values are asked for with the Data role alone; for other roles the current value stands
    // in.
    if (role_ != FieldRole::Data) return value();
    return toVariant(ds_->oldValueOf(*this));
}

void Field::setValue(const QVariant& v) {
    // Conversion comes first, so input that throws leaves the dataset untouched.
    Value converted = convert(v);
    ds_->setFieldValue(*this, std::move(converted));
}
// An empty string is stored as null for all types.
void Field::setAsString(const QString& s) { setValue(s.isEmpty() ? QVariant() : QVariant(s)); }
void Field::setAsBytes(const QByteArray& b) { setValue(QVariant(b)); }
void Field::setRawValue(const Value& v) {
    // Skips convert, so the caller has to supply a Value of the right type. The fit is checked
    // against the descriptor if there is one, and a PacketError is rethrown as DataSetError so
    // callers handle one kind of failure.
    if (const FieldDescriptor* fd = descriptor()) {
        try {
            checkValueFits(*fd, v);
        } catch (const PacketError& e) {
            throw DataSetError(QString::fromStdString(e.what()));
        }
    }
    ds_->setFieldValue(*this, v);
}

}  // namespace veltrane::dataset
