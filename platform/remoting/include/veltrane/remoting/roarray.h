#pragma once
// Arrays: classes of the array base TROArray with a count and an item storage.
//
// An array travels as: present byte (0 = none), int32 item count, then the items in index order
// (strings as String, streams as Binary, structures each with their own present byte and class
// name). The array's own class name does not travel.
//
// Rules common to every array class:
//   count            the items in use; the storage (capacity) may be larger
//   GetItems/SetItems an index outside 0..count-1 raises "Array index out of bounds (%d)."
//   Add              appends at index count; when the storage is full it first grows by 4 while
//                    it holds fewer than 9 slots, by 16 while it holds 9 to 64, else by a quarter
//   resize(n)        items beyond n are freed, new slots get an empty item; count = storage = n
//   deleteItem(i)    an index outside 0..count-1 raises "Invalid index %d"; later items move
//                    down; count and storage shrink by one
//   clear            count = storage = 0
//   assign           from an array of the same class: a deep copy
//
// An array class is written in one shape, so that a generator can produce it:
//   class TDataArrayA final : public TROStructArray<TDataArrayA, TProviderSql> {
//   public:
//       static const ClassInfo& staticClassInfo();
//   };

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/classregistry.h"
#include "veltrane/remoting/complextype.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/types.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace veltrane::remoting {

class TROArray {
public:
    virtual ~TROArray() = default;

    virtual const ClassInfo& classInfo() const = 0;
    std::string_view className() const { return classInfo().name; }

    virtual std::int32_t count() const = 0;
    std::int32_t capacity() const { return capacity_; }

    virtual void resize(std::int32_t n) = 0;
    virtual void deleteItem(std::int32_t index) = 0;
    virtual void clear() = 0;
    // Copies `source`, which must be of the same class (else AssignError).
    virtual void assign(const TROArray& source) = 0;
    virtual std::unique_ptr<TROArray> clone() const = 0;
    // Same class, same count and equal items.
    virtual bool equals(const TROArray& other) const = 0;

    // The items (count and items, without the present byte).
    virtual void writeItems(BinMessage& message) const = 0;
    // Replaces the content by `n` items read from the message.
    virtual void readItems(BinMessage& message, std::int32_t n) = 0;
    // The fewest bytes one item takes on the wire (bounds the count a message may announce).
    virtual std::int32_t minItemWireSize() const = 0;

    // The storage size after growing a full storage of `capacity` slots.
    static std::int32_t grownCapacity(std::int32_t capacity);

protected:
    TROArray() = default;
    TROArray(const TROArray&) = default;
    TROArray& operator=(const TROArray&) = default;

    std::int32_t capacity_ = 0;
};

namespace detail {

// Item kinds: how an item is made empty, copied, compared, written and read.
struct StringItems {
    using Item = QByteArray;
    static constexpr std::int32_t kMinWire = 4;
    static Item empty() { return {}; }
    static Item copy(const Item& v) { return v; }
    static bool equal(const Item& a, const Item& b) { return a == b; }
    static void write(BinMessage& m, const Item& v) { m.writeString(v); }
    static Item read(BinMessage& m) { return m.readString(); }
};

struct BinaryItems {
    using Item = Binary;
    static constexpr std::int32_t kMinWire = 1;
    static Item empty() { return QByteArray(); }
    static Item copy(const Item& v) { return v; }
    static bool equal(const Item& a, const Item& b) { return a == b; }
    static void write(BinMessage& m, const Item& v) { m.writeBinary(v); }
    static Item read(BinMessage& m) { return m.readBinary(); }
};

template <class T>
struct StructItems {
    using Item = std::unique_ptr<T>;
    static constexpr std::int32_t kMinWire = 1;
    static Item empty() { return std::make_unique<T>(); }
    static Item copy(const Item& v) {
        if (!v) return nullptr;
        return Item(static_cast<T*>(v->clone().release()));
    }
    static bool equal(const Item& a, const Item& b) { return (!a && !b) || (a && b && a->equals(*b)); }
    static void write(BinMessage& m, const Item& v) { m.writeStruct(v.get()); }
    static Item read(BinMessage& m) { return m.template readStruct<T>(); }
};

// The storage and the rules shared by every item kind.
template <class Derived, class Kind>
class ArrayBase : public TROArray {
public:
    using Item = typename Kind::Item;

    const ClassInfo& classInfo() const override { return Derived::staticClassInfo(); }
    std::int32_t count() const override { return static_cast<std::int32_t>(items_.size()); }

    void resize(std::int32_t n) override {
        if (n < 0) throw InvalidArrayCountError(n);
        if (n < count()) {
            items_.erase(items_.begin() + n, items_.end());
        } else {
            items_.reserve(static_cast<std::size_t>(n));
            while (count() < n) items_.push_back(Kind::empty());
        }
        capacity_ = n;
    }

    void deleteItem(std::int32_t index) override {
        if (index < 0 || index >= count()) throw InvalidIndexError(index);
        items_.erase(items_.begin() + index);
        --capacity_;
    }

    void clear() override {
        items_.clear();
        items_.shrink_to_fit();
        capacity_ = 0;
    }

    void assign(const TROArray& source) override {
        auto* src = dynamic_cast<const Derived*>(&source);
        if (!src) throw AssignError(source.classInfo().name, Derived::staticClassInfo().name);
        if (src == this) return;
        clear();
        resize(src->count());
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i] = Kind::copy(src->items_[i]);
    }

    std::unique_ptr<TROArray> clone() const override {
        auto copy = std::make_unique<Derived>();
        copy->assign(*this);
        return copy;
    }

    bool equals(const TROArray& other) const override {
        auto* o = dynamic_cast<const Derived*>(&other);
        if (!o || o->count() != count()) return false;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!Kind::equal(items_[i], o->items_[i])) return false;
        return true;
    }

    void writeItems(BinMessage& message) const override {
        message.writeInteger(count());
        for (const Item& item : items_) Kind::write(message, item);
    }

    void readItems(BinMessage& message, std::int32_t n) override {
        clear();
        // The caller checked n against the bytes that remain; the storage grows with the items
        // actually read.
        items_.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) items_.push_back(Kind::read(message));
        capacity_ = n;
    }

    std::int32_t minItemWireSize() const override { return Kind::kMinWire; }

    // Factory for ClassInfo::createArray.
    static std::unique_ptr<TROArray> create() { return std::make_unique<Derived>(); }

protected:
    void checkIndex(std::int32_t index) const {
        if (index < 0 || index >= count()) throw ArrayIndexError(index);
    }
    // Appends an item, growing a full storage first.
    Item& append(Item item) {
        if (count() == capacity_) {
            capacity_ = grownCapacity(capacity_);
            items_.reserve(static_cast<std::size_t>(capacity_));
        }
        items_.push_back(std::move(item));
        return items_.back();
    }

    std::vector<Item> items_;
};

}  // namespace detail

// Array of Strings (held by value).
template <class Derived>
class TROStringArray : public detail::ArrayBase<Derived, detail::StringItems> {
public:
    const QByteArray& GetItems(std::int32_t index) const {
        this->checkIndex(index);
        return this->items_[static_cast<std::size_t>(index)];
    }
    void SetItems(std::int32_t index, QByteArray value) {
        this->checkIndex(index);
        this->items_[static_cast<std::size_t>(index)] = std::move(value);
    }
    // Appends a string and returns its index.
    std::int32_t Add(QByteArray value = {}) {
        this->append(std::move(value));
        return this->count() - 1;
    }
};

// Array of Binary streams, owned by the array (an item may be none).
template <class Derived>
class TROBinaryArray : public detail::ArrayBase<Derived, detail::BinaryItems> {
public:
    // The item's stream, still owned by the array.
    Binary& GetItems(std::int32_t index) {
        this->checkIndex(index);
        return this->items_[static_cast<std::size_t>(index)];
    }
    const Binary& GetItems(std::int32_t index) const {
        this->checkIndex(index);
        return this->items_[static_cast<std::size_t>(index)];
    }
    void SetItems(std::int32_t index, Binary value) {
        this->checkIndex(index);
        this->items_[static_cast<std::size_t>(index)] = std::move(value);
    }
    // Appends a new empty stream and returns it.
    Binary& Add() { return this->append(QByteArray()); }
};

// Array of structures of class T (or classes derived from it), owned by the array; an item may
// be none (nullptr).
template <class Derived, class T>
class TROStructArray : public detail::ArrayBase<Derived, detail::StructItems<T>> {
public:
    using ItemType = T;

    T* GetItems(std::int32_t index) const {
        this->checkIndex(index);
        return this->items_[static_cast<std::size_t>(index)].get();
    }
    // Replaces the item; the array frees the one it held.
    void SetItems(std::int32_t index, std::unique_ptr<T> value) {
        this->checkIndex(index);
        this->items_[static_cast<std::size_t>(index)] = std::move(value);
    }
    // Appends a new empty structure and returns it; the array owns it.
    T& Add() { return *this->append(std::make_unique<T>()); }
};

// --- BinMessage's typed array reader ---
template <class A>
std::unique_ptr<A> BinMessage::readArray() {
    if (!readPresent()) return nullptr;
    auto array = std::make_unique<A>();
    std::int32_t n = readCount(array->minItemWireSize());
    array->readItems(*this, n);
    return array;
}

template <class A>
void writeValue(BinMessage& m, const std::unique_ptr<A>& v) requires std::is_base_of_v<TROArray, A> {
    m.writeArray(v.get());
}
template <class A>
void readValue(BinMessage& m, std::unique_ptr<A>& v) requires std::is_base_of_v<TROArray, A> {
    v = m.readArray<A>();
}

}  // namespace veltrane::remoting
