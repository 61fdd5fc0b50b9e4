#pragma once
// Variant: the dynamically typed value of remote calls (SQL look-up results, document numbers,
// data and change packets as byte arrays).
//
// Wire form: a 4-byte type code, then the value.
//   0 Empty, 1 Null                       nothing follows
//   2 small integer                       2 bytes
//   3 integer, 4 single                   4 bytes
//   5 double, 6 currency, 7 date, 20 Int64 8 bytes (currency: integer scaled by 10,000)
//   17 byte                               1 byte
//   8 wide string                         int32 length + UTF-8 bytes
//   256 8-bit string                      int32 length + the bytes unchanged (GBK)
//   0x2011 byte array                     int32 length + the bytes
//   0x2000 | element type (other arrays)  int32 low bound, int32 high bound, each element as a Variant
// Only one-dimensional arrays of scalars travel; element type 12 is an array of Variants.

#include "veltrane/remoting/types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace veltrane::remoting {

enum VarType : std::int32_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varVariant = 12,  // element type of an array of Variants
    varByte = 17,
    varInt64 = 20,
    varString = 256,
    varArray = 0x2000,
    varByteArray = varArray | varByte,
};

class Variant {
public:
    // Empty.
    Variant() = default;

    static Variant null();
    static Variant fromSmallint(std::int16_t value);
    static Variant fromInteger(std::int32_t value);
    static Variant fromSingle(float value);
    static Variant fromDouble(double value);
    // Currency from its scaled integer (value × 10,000) or from a number rounded to 4 places.
    static Variant fromCurrencyRaw(std::int64_t scaled);
    static Variant fromCurrency(double value);
    static Variant fromDate(TDateTime value);
    static Variant fromByte(std::uint8_t value);
    static Variant fromInt64(std::int64_t value);
    // Wide string (code 8).
    static Variant fromWideString(QString value);
    // 8-bit string (code 256): the GBK bytes.
    static Variant fromString(QByteArray gbk);
    // One-dimensional byte array (code 0x2011): data and change packets.
    static Variant fromBytes(QByteArray bytes);
    // One-dimensional array of `elementType` (a scalar code or varVariant) with bounds lowBound ..
    // lowBound + items.size() - 1. An item that is itself an array raises VariantDimCountError;
    // an element type that cannot travel raises UnsupportedVariantTypeError.
    static Variant fromArray(std::int32_t elementType, std::vector<Variant> items, std::int32_t lowBound = 0);

    // The type code as it travels (arrays include varArray).
    std::int32_t type() const { return type_; }
    bool isEmpty() const { return type_ == varEmpty; }
    bool isNull() const { return type_ == varNull; }
    bool isArray() const { return (type_ & varArray) != 0; }
    bool isByteArray() const { return type_ == varByteArray; }

    // Exact accessors; each raises VariantError when the type does not match.
    std::int64_t intValue() const;      // small integer, integer, byte, Int64
    double floatValue() const;          // single, double, date
    std::int64_t currencyRaw() const;   // currency, scaled by 10,000
    const QString& wideString() const;  // code 8
    const QByteArray& string() const;   // code 256
    // Byte array (0x2011); raises VariantNotArrayError for any other type.
    const QByteArray& bytes() const;
    // Other arrays; raise VariantNotArrayError when the Variant is not an array (a byte array
    // counts as one: its items are the bytes as varByte Variants).
    std::vector<Variant> items() const;
    std::int32_t lowBound() const;
    std::int32_t highBound() const;
    std::int32_t elementType() const;

    // Conversions for callers that compare or add look-up results: any numeric kind (currency
    // scaled back, a date as its day count); anything else raises VariantError.
    double toDouble() const;
    // Text of a scalar: 8-bit strings through GBK, numbers in their shortest form, Empty and Null
    // as the empty text; arrays raise VariantError.
    QString toString() const;

    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

private:
    struct ArrayData {
        std::int32_t lowBound = 0;
        std::vector<Variant> items;
    };
    using Storage = std::variant<std::monostate, std::int64_t, double, QString, QByteArray, std::shared_ptr<const ArrayData>>;

    template <class T>
    Variant(std::int32_t type, T&& value) : type_(type), value_(std::forward<T>(value)) {}

    std::int32_t type_ = varEmpty;
    Storage value_;
};

// True when `type` may travel as a scalar (Empty and Null included).
bool isScalarVarType(std::int32_t type);

// A Variant in its own wire form, as a data packet travels inside a Binary: type code, then value.
QByteArray variantToStream(const Variant& value);
// Reads one Variant from the start of a stream. A missing stream or one shorter than 4 bytes
// raises InvalidVariantFormatError; bytes after the Variant are ignored.
Variant variantFromStream(const Binary& stream);
Variant variantFromStream(const QByteArray& stream);

}  // namespace veltrane::remoting
