/*
 * Holds a value together with its type code, converts it to numbers and text, and writes and reads
 * its wire form. Several types share one storage slot: integers and currency are int64, singles,
 * doubles and dates are double, and 8-bit strings and byte arrays are QByteArray, so the type code
 * decides what a stored value means. On the wire the type code comes first and fixes the layout of
 * what follows. writeVariant and the readers must therefore change together, because nothing else
 * in the stream describes the data.
 */
#include "veltrane/remoting/variant.h"

#include "variantcodec.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/errors.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>

namespace veltrane::remoting {

namespace {

// varEmpty and varNull cannot be the declared element type of an array, though single elements may
// still carry them.
bool isArrayElementType(std::int32_t type) { return type == varVariant || (isScalarVarType(type) && type > varNull); }

// Never returns, which lets the accessors below end with this call instead of a return value.
[[noreturn]] void wrongType(std::int32_t type, const char* wanted) {
    throw VariantError("Variant of type " + std::to_string(type) + " is not " + wanted);
}

}  // namespace

bool isScalarVarType(std::int32_t type) {
    switch (type) {
        case varEmpty:
        case varNull:
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
        case varOleStr:
        case varByte:
        case varInt64:
        case varString:
            return true;
        default:
            return false;
    }
}

Variant Variant::null() { return Variant(varNull, std::monostate{}); }
Variant Variant::fromSmallint(std::int16_t value) { return Variant(varSmallint, std::int64_t{value}); }
Variant Variant::fromInteger(std::int32_t value) { return Variant(varInteger, std::int64_t{value}); }
// Widening a float to double is exact, so the later casts back to float give the same single.
Variant Variant::fromSingle(float value) { return Variant(varSingle, static_cast<double>(value)); }
Variant Variant::fromDouble(double value) { return Variant(varDouble, value); }
Variant Variant::fromCurrencyRaw(std::int64_t scaled) { return Variant(varCurrency, scaled); }
// Currency is kept as ten-thousandths, rounded to the nearest: 1.23456 becomes 12346, which is
// 1.2346.
Variant Variant::fromCurrency(double value) { return Variant(varCurrency, std::llround(value * 10000.0)); }
Variant Variant::fromDate(TDateTime value) { return Variant(varDate, value); }
Variant Variant::fromByte(std::uint8_t value) { return Variant(varByte, std::int64_t{value}); }
Variant Variant::fromInt64(std::int64_t value) { return Variant(varInt64, value); }
Variant Variant::fromWideString(QString value) { return Variant(varOleStr, std::move(value)); }
Variant Variant::fromString(QByteArray gbk) { return Variant(varString, std::move(gbk)); }
Variant Variant::fromBytes(QByteArray bytes) { return Variant(varByteArray, std::move(bytes)); }

Variant Variant::fromArray(std::int32_t elementType, std::vector<Variant> items, std::int32_t lowBound) {
    // Each item must hold an integer, of which the low eight bits are kept. lowBound plays no
    // part, since a byte array starts at 0.
    if (elementType == varByte) {  // a byte array has its own compact form
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(items.size()));
        for (const Variant& item : items) bytes.append(static_cast<char>(item.intValue()));
        return fromBytes(std::move(bytes));
    }
    if (!isArrayElementType(elementType)) throw UnsupportedVariantTypeError(varArray | elementType);
    // The sum is made in 64 bits so that the test itself cannot overflow. With a low bound of
    // 2147483647 one item fits, and two are refused because the high bound would leave the 32-bit
    // range.
    if (static_cast<std::int64_t>(lowBound) + static_cast<std::int64_t>(items.size()) - 1 > INT32_MAX)
        throw InvalidArrayCountError(static_cast<std::int64_t>(items.size()));
    // Arrays have one dimension here, and writeVariant relies on it: its recursion for elements
    // goes only one level deep.
    for (const Variant& item : items)
        if (item.isArray()) throw VariantDimCountError(2);
    // Filled while still writable, then stored as const, so copies of the Variant can share one
    // list without changing each other.
    auto data = std::make_shared<ArrayData>();
    data->lowBound = lowBound;
    data->items = std::move(items);
    return Variant(varArray | elementType, std::shared_ptr<const ArrayData>(std::move(data)));
}

std::int64_t Variant::intValue() const {
    // Currency uses the same slot but is refused, because its raw number is scaled: 1.5 is stored
    // as 15000.
    if (auto* v = std::get_if<std::int64_t>(&value_); v && type_ != varCurrency) return *v;
    wrongType(type_, "an integer");
}

double Variant::floatValue() const {
    // The slot alone decides, so dates are accepted as well as singles and doubles.
    if (auto* v = std::get_if<double>(&value_)) return *v;
    wrongType(type_, "a floating-point number");
}

std::int64_t Variant::currencyRaw() const {
    if (type_ == varCurrency) return std::get<std::int64_t>(value_);
    wrongType(type_, "a currency");
}

const QString& Variant::wideString() const {
    if (auto* v = std::get_if<QString>(&value_)) return *v;
    wrongType(type_, "a wide string");
}

const QByteArray& Variant::string() const {
    // The type is tested rather than the slot, since a byte array is stored in a QByteArray too.
    if (type_ == varString) return std::get<QByteArray>(value_);
    wrongType(type_, "an 8-bit string");
}

const QByteArray& Variant::bytes() const {
    if (type_ == varByteArray) return std::get<QByteArray>(value_);
    throw VariantNotArrayError(type_);
}

// Returns a fresh vector on each call, and for a byte array builds one Variant per byte; bytes()
// gives the same data without that cost.
std::vector<Variant> Variant::items() const {
    if (type_ == varByteArray) {
        const QByteArray& b = std::get<QByteArray>(value_);
        std::vector<Variant> out;
        out.reserve(static_cast<std::size_t>(b.size()));
        // The cast keeps the byte 0xFF at 255 where char is signed, instead of -1.
        for (char c : b) out.push_back(fromByte(static_cast<std::uint8_t>(c)));
        return out;
    }
    if (!isArray()) throw VariantNotArrayError(type_);
    return std::get<std::shared_ptr<const ArrayData>>(value_)->items;
}

std::int32_t Variant::lowBound() const {
    if (type_ == varByteArray) return 0;
    if (!isArray()) throw VariantNotArrayError(type_);
    return std::get<std::shared_ptr<const ArrayData>>(value_)->lowBound;
}

std::int32_t Variant::highBound() const {
    if (type_ == varByteArray) return static_cast<std::int32_t>(std::get<QByteArray>(value_).size()) - 1;
    if (!isArray()) throw VariantNotArrayError(type_);
    const auto& data = std::get<std::shared_ptr<const ArrayData>>(value_);
    // An empty array yields its low bound minus one, so a low bound of 1 gives 0.
    return data->lowBound + static_cast<std::int32_t>(data->items.size()) - 1;
}

std::int32_t Variant::elementType() const {
    if (!isArray()) throw VariantNotArrayError(type_);
    // Undoes the combination with varArray made in fromArray.
    return type_ & ~varArray;
}

double Variant::toDouble() const {
    switch (type_) {
        case varSmallint:
        case varInteger:
        case varByte:
        case varInt64:
            // An int64 beyond 2 to the power 53 may be rounded, as a double has no more digits for
            // it.
            return static_cast<double>(std::get<std::int64_t>(value_));
        case varCurrency:
            return static_cast<double>(std::get<std::int64_t>(value_)) / 10000.0;
        case varSingle:
        case varDouble:
        case varDate:
            return std::get<double>(value_);
        default:
            wrongType(type_, "a number");
    }
}

QString Variant::toString() const {
    switch (type_) {
        case varEmpty:
        case varNull:
            return QString();
        case varOleStr:
            return std::get<QString>(value_);
        case varString:
            // 8-bit strings are held as GBK bytes and are decoded only here, while wide strings
            // are already Unicode.
            return os::fromGbk(std::get<QByteArray>(value_));
        case varSmallint:
        case varInteger:
        case varByte:
        case varInt64:
            return QString::number(std::get<std::int64_t>(value_));
        case varSingle: {
            // The shortest text that reads back as the same single.
            char buf[32];
            // The cast back to float matters: a single 0.1 is held as about 0.10000000149, and
            // formatting it as a double would show those extra digits.
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(std::get<double>(value_)));
            return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
        }
        default:
            if (isArray()) wrongType(type_, "a scalar");
            return QString::number(toDouble(), 'g', QLocale::FloatingPointShortest);
    }
}

bool operator==(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_) return false;
    if (a.isArray() && !a.isByteArray()) {
        // The lists are compared by content, since comparing the shared pointers would make two
        // equal arrays differ. Byte arrays skip this branch and compare as QByteArray at the end.
        const auto& x = *std::get<std::shared_ptr<const Variant::ArrayData>>(a.value_);
        const auto& y = *std::get<std::shared_ptr<const Variant::ArrayData>>(b.value_);
        return x.lowBound == y.lowBound && x.items == y.items;
    }
    if (auto* x = std::get_if<double>(&a.value_)) {  // bit for bit, so that NaN equals itself
        double y = std::get<double>(b.value_);
        // Comparing the bits also makes 0.0 and -0.0 different.
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a.value_ == b.value_;
}

// --- wire form ---

namespace detail {

void writeVariant(ByteWriter& out, const Variant& v) {
    std::int32_t type = v.type();
    out.i32(type);
    switch (type) {
        case varEmpty:
        case varNull:
            return;
        case varSmallint:
            // The cast sets how many bytes are written: the value is held as int64, but readScalar
            // takes just two bytes for this type.
            out.fixed(static_cast<std::int16_t>(v.intValue()));
            return;
        case varInteger:
            out.fixed(static_cast<std::int32_t>(v.intValue()));
            return;
        case varByte:
            out.u8(static_cast<std::uint8_t>(v.intValue()));
            return;
        case varInt64:
            out.fixed(v.intValue());
            return;
        case varCurrency:
            out.fixed(v.currencyRaw());
            return;
        case varSingle:
            out.fixed(static_cast<float>(v.floatValue()));
            return;
        case varDouble:
        case varDate:
            out.fixed(v.floatValue());
            return;
        case varOleStr:
            out.lengthPrefixed(v.wideString().toUtf8());
            return;
        case varString:
            out.lengthPrefixed(v.string());
            return;
        case varByteArray:
            out.lengthPrefixed(v.bytes());
            return;
        default:
            break;
    }
    // Other one-dimensional arrays: bounds, then every element as a Variant.
    std::vector<Variant> items = v.items();
    out.i32(v.lowBound());
    // An empty array with low bound 0 is written with bounds 0 and -1, from which readVariant
    // computes a count of 0.
    out.i32(v.highBound());
    for (const Variant& item : items) writeVariant(out, item);
}

namespace {

// Expects the type code to have been read already. An unknown code must throw, since the length of
// its data cannot be known and nothing after it could be read.
Variant readScalar(ByteReader& in, std::int32_t type) {
    switch (type) {
        case varEmpty:
            return Variant();
        case varNull:
            return Variant::null();
        case varSmallint:
            return Variant::fromSmallint(in.fixed<std::int16_t>());
        case varInteger:
            return Variant::fromInteger(in.fixed<std::int32_t>());
        case varSingle:
            return Variant::fromSingle(in.fixed<float>());
        case varDouble:
            return Variant::fromDouble(in.fixed<double>());
        case varCurrency:
            return Variant::fromCurrencyRaw(in.fixed<std::int64_t>());
        case varDate:
            return Variant::fromDate(in.fixed<double>());
        case varByte:
            return Variant::fromByte(in.u8());
        case varInt64:
            return Variant::fromInt64(in.fixed<std::int64_t>());
        case varOleStr: {
            std::string_view utf8 = in.lengthPrefixedView();
            return Variant::fromWideString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        }
        case varString:
            return Variant::fromString(in.lengthPrefixed());
        default:
            throw UnsupportedVariantTypeError(type);
    }
}

}  // namespace

Variant readVariant(ByteReader& in) {
    std::int32_t type = in.i32();
    if ((type & varArray) == 0) return readScalar(in, type);
    // Handled before the general arrays because a byte array carries a length and raw bytes, not
    // bounds and typed elements.
    if (type == varByteArray) return Variant::fromBytes(in.lengthPrefixed());
    std::int32_t elementType = type & ~varArray;
    if (!isArrayElementType(elementType)) throw UnsupportedVariantTypeError(type);
    std::int32_t low = in.i32();
    std::int32_t high = in.i32();
    // Computed in 64 bits, since bounds from -2147483648 to 2147483647 give 4294967296 elements,
    // too many for 32 bits.
    std::int64_t count = static_cast<std::int64_t>(high) - low + 1;
    // Must come before the reserve below, which turns this number from the stream into an
    // allocation.
    in.checkCount(count, 4);  // every element takes at least its type code
    std::vector<Variant> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        std::int32_t itemType = in.i32();
        // Only one-dimensional arrays travel: an array inside an array is a second dimension.
        if (itemType & varArray) throw VariantDimCountError(2);
        items.push_back(readScalar(in, itemType));
    }
    return Variant::fromArray(elementType, std::move(items), low);
}

}  // namespace detail

QByteArray variantToStream(const Variant& value) {
    QByteArray out;
    detail::ByteWriter w(out);
    detail::writeVariant(w, value);
    return out;
}

Variant variantFromStream(const QByteArray& stream) {
    // Four bytes are the type code, the least that a Variant takes.
    if (stream.size() < 4) throw InvalidVariantFormatError();
    qsizetype pos = 0;
    detail::ByteReader r(stream.constData(), stream.size(), pos);
    // From 65536 bytes on, the type is read ahead to find a byte array; smaller streams skip the
    // read and are copied as usual.
    if (stream.size() >= 64 * 1024 && r.fixed<std::int32_t>() == varByteArray) {
        // A data packet: its bytes stay in the stream's block.
        const std::string_view bytes = r.lengthPrefixedView();
        return Variant::fromBytes(sharedSlice(stream, bytes.data() - stream.constData(), static_cast<qsizetype>(bytes.size())));
    }
    // The reader works through this variable, so resetting it undoes the read-ahead and
    // readVariant starts at the type code again.
    pos = 0;
    return detail::readVariant(r);
}

Variant variantFromStream(const Binary& stream) {
    // A null Binary is reported with the same error as a stream too short to hold a type code.
    if (!stream) throw InvalidVariantFormatError();
    return variantFromStream(*stream);
}

}  // namespace veltrane::remoting
