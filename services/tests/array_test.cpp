// Arrays: count, bounds, add and growth, resize, delete, clear and copy.

#include "veltrane/services/types.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;
using namespace veltrane::services;

namespace {

// Adding this many items one by one to an empty array must end in this capacity. For 13 items the
// storage goes 4, 8, 12, 28.
struct GrowthCase {
    int items;
    int capacity;
};

// The storage grows when the 1st, 5th, 9th, 13th, 29th, 45th, 61st and 77th item is added.
const GrowthCase kGrowth[] = {{1, 4},   {4, 4},   {5, 8},   {8, 8},   {9, 12},  {12, 12}, {13, 28}, {28, 28}, {29, 44},
                              {44, 44}, {45, 60}, {60, 60}, {61, 76}, {76, 76}, {77, 95}, {95, 95}, {96, 118}};

// The same growth table runs against arrays of structures, strings and binaries, since all three
// must follow one rule.
class ArrayGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(ArrayGrowth, StructureArray) {
    TDataArrayA a;
    for (int i = 0; i < GetParam().items; ++i) a.Add().ProviderName = QByteArray::number(i);
    EXPECT_EQ(a.count(), GetParam().items);
    EXPECT_EQ(a.capacity(), GetParam().capacity);
    // Each item holds its own number, so the last index must give items - 1.
    EXPECT_EQ(a.GetItems(a.count() - 1)->ProviderName, QByteArray::number(GetParam().items - 1));
}

TEST_P(ArrayGrowth, StringArrayAddReturnsTheIndex) {
    TSqlArrayEx a;
    for (int i = 0; i < GetParam().items; ++i) EXPECT_EQ(a.Add(QByteArray::number(i)), i);
    EXPECT_EQ(a.count(), GetParam().items);
    EXPECT_EQ(a.capacity(), GetParam().capacity);
}

TEST_P(ArrayGrowth, BinaryArray) {
    TDataArrayEx a;
    // A new binary item is present but empty, which differs from one without a value.
    for (int i = 0; i < GetParam().items; ++i) EXPECT_EQ(a.Add(), Binary(QByteArray()));
    EXPECT_EQ(a.capacity(), GetParam().capacity);
}

// The item count forms the test name, so a count may stand only once in kGrowth.
INSTANTIATE_TEST_SUITE_P(Add, ArrayGrowth, ::testing::ValuesIn(kGrowth),
                         [](const auto& info) { return "Items" + std::to_string(info.param.items); });

// The step depends on the current capacity: 4 up to 8, 16 from 9 to 64, and a quarter rounded down
// above that. So 65 gives 65 + 16 = 81 and 100 gives 100 + 25 = 125.
TEST(Array, GrowthRuleFromAResizedStorage) {
    EXPECT_EQ(TROArray::grownCapacity(0), 4);
    EXPECT_EQ(TROArray::grownCapacity(8), 12);
    EXPECT_EQ(TROArray::grownCapacity(9), 25);
    EXPECT_EQ(TROArray::grownCapacity(64), 80);
    EXPECT_EQ(TROArray::grownCapacity(65), 81);
    EXPECT_EQ(TROArray::grownCapacity(100), 125);
    TSqlArrayEx a;
    // Resizing sets the capacity to exactly 10, a value that adding alone never reaches. The next
    // item then grows it by 16 to 26.
    a.resize(10);
    a.Add("x");
    EXPECT_EQ(a.capacity(), 26);
    EXPECT_EQ(a.count(), 11);
}

// The operation receives all three arrays, so one table can cover every array class; each row uses
// just the one it needs.
struct BoundsCase {
    const char* name;
    std::function<void(TDataArrayA&, TDataArrayEx&, TSqlArrayEx&)> op;
    const char* error;
};

// Each array holds 3 items.
const BoundsCase kBounds[] = {
    {"GetItemsNegative", [](TDataArrayA& a, TDataArrayEx&, TSqlArrayEx&) { a.GetItems(-1); }, "Array index out of bounds (-1)."},
    {"GetItemsAtCount", [](TDataArrayA& a, TDataArrayEx&, TSqlArrayEx&) { a.GetItems(3); }, "Array index out of bounds (3)."},
    {"SetItemsAtCount", [](TDataArrayA& a, TDataArrayEx&, TSqlArrayEx&) { a.SetItems(3, nullptr); }, "Array index out of bounds (3)."},
    {"PacketIndexAtCount", [](TDataArrayA&, TDataArrayEx& p, TSqlArrayEx&) { p.GetItems(3); }, "Array index out of bounds (3)."},
    {"PacketIndexNegative", [](TDataArrayA&, TDataArrayEx& p, TSqlArrayEx&) { p.SetItems(-5, std::nullopt); },
     "Array index out of bounds (-5)."},
    {"StringIndexAtCount", [](TDataArrayA&, TDataArrayEx&, TSqlArrayEx& s) { s.GetItems(3); }, "Array index out of bounds (3)."},
    {"DeleteAtCount", [](TDataArrayA& a, TDataArrayEx&, TSqlArrayEx&) { a.deleteItem(3); }, "Invalid index 3"},
    {"DeleteNegative", [](TDataArrayA& a, TDataArrayEx&, TSqlArrayEx&) { a.deleteItem(-1); }, "Invalid index -1"},
    {"DeleteStringAtCount", [](TDataArrayA&, TDataArrayEx&, TSqlArrayEx& s) { s.deleteItem(3); }, "Invalid index 3"},
};

class ArrayBounds : public ::testing::TestWithParam<BoundsCase> {};

// Item access and deletion report a bad index with different texts, and the comparison is exact.
// Index 3 is the first invalid one, as the arrays hold items 0 to 2.
TEST_P(ArrayBounds, RaisesTheIndexError) {
    TDataArrayA a;
    TDataArrayEx p;
    TSqlArrayEx s;
    a.resize(3);
    p.resize(3);
    s.resize(3);
    try {
        GetParam().op(a, p, s);
        // Reached only when the operation accepted the bad index.
        ADD_FAILURE() << "no error";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // A refused operation must leave the counts as they were.
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(p.count(), 3);
    EXPECT_EQ(s.count(), 3);
}

// Row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Index, ArrayBounds, ::testing::ValuesIn(kBounds), [](const auto& info) { return std::string(info.param.name); });

TEST(Array, ResizeFreesItemsBeyondAndFillsNewSlotsWithEmptyItems) {
    TDataArrayA a;
    a.Add().ProviderName = "a";
    a.Add().ProviderName = "b";
    a.resize(1);
    EXPECT_EQ(a.count(), 1);
    // Shrinking cuts the storage to the new count as well, with no spare slots left.
    EXPECT_EQ(a.capacity(), 1);
    a.resize(3);
    EXPECT_EQ(a.GetItems(0)->ProviderName, "a");
    // New slots hold real structures, not null pointers; the assertion stops the test before the
    // next line would dereference one.
    ASSERT_NE(a.GetItems(2), nullptr);
    EXPECT_TRUE(a.GetItems(2)->ProviderName.isEmpty());

    TDataArrayEx p;
    p.resize(2);
    EXPECT_EQ(p.GetItems(1), Binary(QByteArray()));
    TSqlArrayEx s;
    s.resize(2);
    EXPECT_EQ(s.GetItems(1), "");
}

// Five additions leave a capacity of 8. Deleting "b" moves "c", "d" and "e" down one place and
// takes one slot from the storage, giving 7.
TEST(Array, DeleteMovesLaterItemsDownAndShrinksStorage) {
    TSqlArrayEx s;
    for (const char* t : {"a", "b", "c", "d", "e"}) s.Add(t);
    ASSERT_EQ(s.capacity(), 8);
    s.deleteItem(1);
    EXPECT_EQ(s.count(), 4);
    EXPECT_EQ(s.capacity(), 7);
    EXPECT_EQ(s.GetItems(1), "c");
    EXPECT_EQ(s.GetItems(3), "e");
}

TEST(Array, ClearEmptiesCountAndStorage) {
    TArySaveData a;
    a.Add();
    a.Add();
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    // After clearing, growth starts again from zero, so the first item brings the capacity back to
    // 4.
    a.Add();
    EXPECT_EQ(a.capacity(), 4);
}

TEST(Array, SetItemsReplacesTheStructure) {
    TDeltaArrayEx a;
    a.Add().ProviderName = "old";
    auto fresh = std::make_unique<TDeltaToApplyEx>();
    fresh->ProviderName = "new";
    // Ownership of the new structure passes to the array, hence the move.
    a.SetItems(0, std::move(fresh));
    EXPECT_EQ(a.GetItems(0)->ProviderName, "new");
}

TEST(Array, AssignCopiesStructuresAndStreamsByValue) {
    TDeltaArrayEx source;
    TDeltaToApplyEx& d = source.Add();
    d.ProviderName = "P";
    d.Delta = QByteArray("abc");
    source.resize(2);
    // Resizing filled this slot with an empty structure; null is put there to check that a copy
    // keeps null items.
    source.SetItems(1, nullptr);

    TDeltaArrayEx copy;
    // Assigning replaces what the target held, so this item must not remain in front of the copied
    // ones.
    copy.Add().ProviderName = "to be dropped";
    copy.assign(source);
    EXPECT_TRUE(copy.equals(source));
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.GetItems(1), nullptr);
    // Different pointers show that the structure itself was copied. Sharing it would let a change
    // in one array appear in the other.
    ASSERT_NE(copy.GetItems(0), source.GetItems(0));
    // Writes into the source's stream after the copy; the copy must still read "abc".
    source.GetItems(0)->Delta.get()[0] = 'X';
    EXPECT_EQ(copy.GetItems(0)->Delta.bytes(), QByteArray("abc"));

    TDataArrayEx packets;
    packets.Add() = QByteArray("p");
    auto clone = packets.clone();
    // The same check for clone: the source becomes "pq" while the clone keeps "p".
    packets.GetItems(0)->append('q');
    EXPECT_EQ(static_cast<TDataArrayEx&>(*clone).GetItems(0), Binary(QByteArray("p")));
}

// Assignment needs the same array class on both sides, even when both arrays are empty as here.
TEST(Array, AssignFromAnotherClassFails) {
    TDeltaArrayEx d;
    TArySaveData s;
    EXPECT_THROW(d.assign(s), AssignError);
}

}  // namespace
