#pragma once
// Structures: classes of the complex-type base TROComplexType with named, typed fields.
//
// A structure travels as: present byte (0 = none), class name (int32 length + bytes), then its
// fields in ascending order of their names compared without regard to case (compareText). The
// declared order is kept beside it for tools that list the fields as declared.
//
// A structure class is written in one shape, so that a generator can produce it:
//
//   class TProviderSql final : public ComplexType<TProviderSql> {
//   public:
//       QByteArray ProviderName;   // String
//       QByteArray sSql;           // String
//       static const ClassInfo& staticClassInfo();     // name, parent, factory
//       static const FieldList<TProviderSql>& fields(); // {"ProviderName", &TProviderSql::ProviderName}, ...
//   };
//
// Field types: QByteArray (String), QString (WideString), std::int32_t (Integer), std::int64_t
// (Int64), double (Double and TDateTime), bool (Boolean), Variant, BinaryField (Binary).

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/classregistry.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/types.h"
#include "veltrane/remoting/variant.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrane::remoting {

// A structure's Binary field: the structure owns the stream, which is created empty on first
// access. A structure always writes its stream (an unset one as present and empty); reading
// replaces it by the stream read, or by none when the message carries none.
class BinaryField {
public:
    BinaryField() = default;
    BinaryField(QByteArray bytes) : value_(std::move(bytes)) {}  // NOLINT: implicit on purpose
    BinaryField& operator=(QByteArray bytes) {
        value_ = std::move(bytes);
        return *this;
    }
    BinaryField& operator=(Binary stream) {
        value_ = std::move(stream);
        return *this;
    }

    // The stream, created empty when there is none.
    QByteArray& get() {
        if (!value_) value_.emplace();
        return *value_;
    }
    // The bytes without creating the stream (empty when there is none).
    const QByteArray& bytes() const;
    const Binary& binary() const { return value_; }
    bool isAssigned() const { return value_.has_value(); }
    void reset() { value_.reset(); }

    // Two fields are equal when their bytes are (an unset stream travels as an empty one).
    friend bool operator==(const BinaryField& a, const BinaryField& b) { return a.bytes() == b.bytes(); }

private:
    Binary value_;
};

// --- one value by its C++ type (used by the structure fields and by generated code) -----------
inline void writeValue(BinMessage& m, const QByteArray& v) { m.writeString(v); }
inline void writeValue(BinMessage& m, const QString& v) { m.writeWideString(v); }
inline void writeValue(BinMessage& m, std::int32_t v) { m.writeInteger(v); }
inline void writeValue(BinMessage& m, std::int64_t v) { m.writeInt64(v); }
inline void writeValue(BinMessage& m, double v) { m.writeDouble(v); }
inline void writeValue(BinMessage& m, bool v) { m.writeBoolean(v); }
inline void writeValue(BinMessage& m, const Variant& v) { m.writeVariant(v); }
inline void writeValue(BinMessage& m, const Binary& v) { m.writeBinary(v); }
inline void writeValue(BinMessage& m, const BinaryField& v) {
    m.writePresent(true);
    m.writeString(v.bytes());
}

inline void readValue(BinMessage& m, QByteArray& v) { v = m.readString(); }
inline void readValue(BinMessage& m, QString& v) { v = m.readWideString(); }
inline void readValue(BinMessage& m, std::int32_t& v) { v = m.readInteger(); }
inline void readValue(BinMessage& m, std::int64_t& v) { v = m.readInt64(); }
inline void readValue(BinMessage& m, double& v) { v = m.readDouble(); }
inline void readValue(BinMessage& m, bool& v) { v = m.readBoolean(); }
inline void readValue(BinMessage& m, Variant& v) { v = m.readVariant(); }
inline void readValue(BinMessage& m, Binary& v) { v = m.readBinary(); }
inline void readValue(BinMessage& m, BinaryField& v) { v = m.readBinary(); }

// The base of every structure class.
class TROComplexType {
public:
    virtual ~TROComplexType() = default;

    virtual const ClassInfo& classInfo() const = 0;
    std::string_view className() const { return classInfo().name; }

    // Copies every field from `source`, which must be of this class or derive from it (else
    // AssignError). Binary fields are copied byte for byte into this structure's own stream.
    virtual void assign(const TROComplexType& source) = 0;
    virtual std::unique_ptr<TROComplexType> clone() const = 0;
    // Same class and equal fields.
    virtual bool equals(const TROComplexType& other) const = 0;

    // The field names as declared and in the order in which they travel.
    virtual std::vector<std::string_view> declaredFieldNames() const = 0;
    virtual std::vector<std::string_view> wireFieldNames() const = 0;

    // The fields in wire order (without the present byte and the class name).
    virtual void writeFields(BinMessage& message) const = 0;
    virtual void readFields(BinMessage& message) = 0;

protected:
    TROComplexType() = default;
    TROComplexType(const TROComplexType&) = default;
    TROComplexType& operator=(const TROComplexType&) = default;
};

// The fields of structure class T: names and members in declared order, and the wire order.
template <class T>
class FieldList {
public:
    using Member = std::variant<QByteArray T::*, QString T::*, std::int32_t T::*, std::int64_t T::*, double T::*, bool T::*, Variant T::*,
                                BinaryField T::*>;
    struct Field {
        std::string_view name;
        Member member;
    };

    FieldList(std::initializer_list<Field> fields) : declared_(fields) {
        for (const Field& f : declared_) wire_.push_back(&f);
        std::stable_sort(wire_.begin(), wire_.end(), [](const Field* a, const Field* b) { return compareText(a->name, b->name) < 0; });
    }
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;

    const std::vector<Field>& declared() const { return declared_; }
    const std::vector<const Field*>& wire() const { return wire_; }

private:
    std::vector<Field> declared_;
    std::vector<const Field*> wire_;
};

// Implements TROComplexType for Derived from Derived::fields() and Derived::staticClassInfo().
// Base is TROComplexType or another structure class that Derived extends; Derived::fields()
// then lists the inherited fields as well.
template <class Derived, class Base = TROComplexType>
class ComplexType : public Base {
public:
    const ClassInfo& classInfo() const override { return Derived::staticClassInfo(); }

    void assign(const TROComplexType& source) override {
        auto* src = dynamic_cast<const Derived*>(&source);
        if (!src) throw AssignError(source.classInfo().name, Derived::staticClassInfo().name);
        Derived& self = static_cast<Derived&>(*this);
        for (const auto& f : Derived::fields().declared())
            std::visit([&](auto member) { copyField(self.*member, src->*member); }, f.member);
    }

    std::unique_ptr<TROComplexType> clone() const override { return std::make_unique<Derived>(static_cast<const Derived&>(*this)); }

    bool equals(const TROComplexType& other) const override {
        if (&other.classInfo() != &Derived::staticClassInfo()) return false;
        const Derived& a = static_cast<const Derived&>(*this);
        const Derived& b = static_cast<const Derived&>(other);
        for (const auto& f : Derived::fields().declared()) {
            bool same = std::visit([&](auto member) { return fieldEquals(a.*member, b.*member); }, f.member);
            if (!same) return false;
        }
        return true;
    }

    std::vector<std::string_view> declaredFieldNames() const override {
        std::vector<std::string_view> names;
        for (const auto& f : Derived::fields().declared()) names.push_back(f.name);
        return names;
    }
    std::vector<std::string_view> wireFieldNames() const override {
        std::vector<std::string_view> names;
        for (const auto* f : Derived::fields().wire()) names.push_back(f->name);
        return names;
    }

    void writeFields(BinMessage& message) const override {
        const Derived& self = static_cast<const Derived&>(*this);
        for (const auto* f : Derived::fields().wire()) std::visit([&](auto member) { writeValue(message, self.*member); }, f->member);
    }
    void readFields(BinMessage& message) override {
        Derived& self = static_cast<Derived&>(*this);
        for (const auto* f : Derived::fields().wire()) std::visit([&](auto member) { readValue(message, self.*member); }, f->member);
    }

    // Factory for ClassInfo::createStruct.
    static std::unique_ptr<TROComplexType> create() { return std::make_unique<Derived>(); }

private:
    template <class V>
    static void copyField(V& target, const V& source) {
        target = source;
    }
    static void copyField(BinaryField& target, const BinaryField& source) { target = source.bytes(); }
    template <class V>
    static bool fieldEquals(const V& a, const V& b) {
        return a == b;
    }
    static bool fieldEquals(double a, double b) { return a == b || (a != a && b != b); }
};

// --- BinMessage's typed structure reader ---
template <class T>
std::unique_ptr<T> BinMessage::readStruct() {
    std::unique_ptr<TROComplexType> object = readStruct(T::staticClassInfo());
    if (object && !dynamic_cast<T*>(object.get()))  // a class registered with a wrong parent
        throw UnexpectedClassError(object->className(), T::staticClassInfo().name);
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

template <class T>
void writeValue(BinMessage& m, const std::unique_ptr<T>& v) requires std::is_base_of_v<TROComplexType, T> {
    m.writeStruct(v.get());
}
template <class T>
void readValue(BinMessage& m, std::unique_ptr<T>& v) requires std::is_base_of_v<TROComplexType, T> {
    v = m.readStruct<T>();
}

}  // namespace veltrane::remoting
