// The client dataset as windows use it: fields, states, navigation, events with their abort,
// calculated and look-up fields, filters, Locate, indexes, clones and controls.

#include "support.h"

#include <gtest/gtest.h>

using namespace veltrane::dataset;
using namespace veltrane::dataset::test;

namespace {

// ---------------------------------------------------------------- fields

TEST(Fields, FieldByNameIgnoresCaseAndHandlesChineseAndDuplicateNames) {
    DataPacket p;
    // The third name equals the first but for its case, and the fourth already occupies the suffix
    // _1, so the third has to move on to _2.
    p.fields = {FieldDescriptor::text("ComID", 10), FieldDescriptor::text(gbk("项目名称"), 40), FieldDescriptor::text("comid", 10),
                FieldDescriptor::text("ComID_1", 10)};
    p.records = {{0, {Value::fromText("A"), text("一号楼"), Value::fromText("B"), Value::fromText("C")}}};
    ClientDataSet ds;
    ds.setData(p.write());
    EXPECT_EQ(ds.fieldByName("COMID").asString(), QStringLiteral("A"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("项目名称")).asString(), QStringLiteral("一号楼"));
    // Repeated names get a suffix; an existing name is not taken twice.
    EXPECT_EQ(ds.field(2).fieldName(), QStringLiteral("comid_2"));
    EXPECT_EQ(ds.fieldByName("ComID_2").asString(), QStringLiteral("B"));
    EXPECT_EQ(ds.fieldByName("comid_1").asString(), QStringLiteral("C"));
    // findField answers an unknown name with a null pointer, whereas fieldByName throws.
    EXPECT_EQ(ds.findField("nothing"), nullptr);
    try {
        // FAIL is reached only if the call does not throw; the catch block then checks the exact
        // text, which EXPECT_THROW cannot do.
        ds.fieldByName("nothing");
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Field 'nothing' not found");
    }
}

// Runs bad and good values through fields of several types inside one edit. A refused value must
// leave the previous one in place, and the final cancel must bring back the stored row.
TEST(Fields, ValuesConvertAndRefuseWhatTheFieldCannotHold) {
    ClientDataSet ds;
    openStock(ds);
    Field& name = ds.fieldByName("Name");
    EXPECT_THROW(name.setAsString(QStringLiteral("x")), DataSetError);  // not editing
    try {
        name.setAsString(QStringLiteral("x"));
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    ds.edit();
    name.setAsString(QStringLiteral("钢筋混凝土预制件"));  // 16 GBK bytes into a width of 10
    // Ten bytes hold five characters of two bytes each, so the text is cut without an error.
    EXPECT_EQ(name.asString(), QStringLiteral("钢筋混凝土"));
    name.setAsString(QString());
    EXPECT_TRUE(name.isNull());
    Field& qty = ds.fieldByName("Qty");
    // Spaces around a number are ignored, but a trailing letter, as in the next assignment, makes
    // the whole text invalid.
    qty.setAsString(QStringLiteral(" 42 "));
    EXPECT_EQ(qty.asInteger(), 42);
    EXPECT_THROW(qty.setAsString(QStringLiteral("4x")), DataSetError);
    EXPECT_EQ(qty.asInteger(), 42);
    // 2 to the power of 40 does not fit into 32 bits; it has to be refused, since cutting it down
    // would leave 0.
    EXPECT_THROW(qty.setValue(QVariant(qint64(1) << 40)), DataSetError);
    Field& day = ds.fieldByName("Day");
    // Month and day may have a single digit.
    day.setAsString(QStringLiteral("2024-5-6"));
    EXPECT_EQ(day.asDate(), QDate(2024, 5, 6));
    try {
        day.setAsString(QStringLiteral("2024-13-40"));
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("valid date"), std::string::npos);
    }
    Field& price = ds.fieldByName("Price");
    EXPECT_EQ(price.dataType(), DataType::Currency);
    price.setValue(QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(price.asFloat(), 12.5);
    EXPECT_THROW(price.setAsString(QStringLiteral("abc")), DataSetError);
    ds.cancel();
    // The 42 was never posted, so Qty is back at the 5 of the first row.
    EXPECT_EQ(ds.fieldByName("Qty").value(), QVariant(5));
}

// Three separate barriers: a required field is checked at post, a read-only field when it is set,
// and a read-only dataset when an edit, insert or delete begins.
TEST(Fields, RequiredAndReadOnlyAreChecked) {
    ClientDataSet ds;
    openStock(ds);
    ds.append();
    ds.fieldByName("Name").setAsString(QStringLiteral("x"));
    try {
        ds.post();
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
    }
    // A refused post leaves the insert open, so the missing ID can be filled in and the same
    // record posted again.
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.fieldByName("ID").setAsInteger(10);
    ds.post();
    ds.fieldByName("Qty").setReadOnly(true);
    // Editing the row is still allowed, because only one field is read-only.
    ds.edit();
    EXPECT_THROW(ds.fieldByName("Qty").setAsInteger(1), DataSetError);
    ds.cancel();
    ds.setReadOnly(true);
    EXPECT_THROW(ds.edit(), DataSetError);
    EXPECT_THROW(ds.append(), DataSetError);
    EXPECT_THROW(ds.deleteRecord(), DataSetError);
}

// The reference to the field is held over a close and a reopen. In between it must throw instead
// of showing old data, and afterwards it must be the same object with the values of the new first
// row.
TEST(Fields, AClosedDatasetRefusesItsFields) {
    ClientDataSet ds;
    openStock(ds);
    Field& name = ds.fieldByName("Name");
    ds.close();
    try {
        (void)name.asString();
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
    }
    openStock(ds);  // fields keep their identity over a reopen
    EXPECT_EQ(&ds.fieldByName("Name"), &name);
    EXPECT_EQ(name.asString(), QStringLiteral("Bolt"));
}

// ---------------------------------------------------------------- navigation and states

TEST(Navigation, WalksBookmarksAndRecordNumbers) {
    ClientDataSet ds;
    openStock(ds);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_TRUE(ds.bof());
    std::vector<int> ids;
    // The last next() finds no further row: it sets eof but leaves the cursor on row 5, as the
    // record number afterwards shows.
    for (ds.first(); !ds.eof(); ds.next()) ids.push_back(ds.fieldByName("ID").asInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.recNo(), 5);
    ids.clear();
    for (ds.last(); !ds.bof(); ds.prior()) ids.push_back(ds.fieldByName("ID").asInteger());
    EXPECT_EQ(ids, (std::vector<int>{5, 4, 3, 2, 1}));
    ds.setRecNo(3);
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 3);
    const Bookmark b = ds.bookmark();
    // From row 3 only two steps are possible, and moveBy returns the steps really taken. The
    // following -1 goes to row 4, so the bookmark has a real way back to row 3.
    EXPECT_EQ(ds.moveBy(10), 2);
    EXPECT_EQ(ds.moveBy(-1), -1);
    ds.gotoBookmark(b);
    EXPECT_EQ(ds.recNo(), 3);
    ds.deleteRecord();
    // A bookmark stands for a row, not for a position, so it turns invalid with its row although
    // another row now has number 3.
    EXPECT_FALSE(ds.bookmarkValid(b));
    EXPECT_THROW(ds.gotoBookmark(b), DataSetError);
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 4);  // the next row becomes current
    ds.append();
    EXPECT_EQ(ds.recNo(), -1);  // a record being inserted has no number yet
    // The pending insert is not counted either; four rows remain after the delete.
    EXPECT_EQ(ds.recordCount(), 4);
    ds.cancel();

    ClientDataSet empty;
    // A dataset can also be created from field definitions alone, with no packet.
    empty.setFieldDefs({{QStringLiteral("ID"), DataType::Integer}});
    empty.createDataSet();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.bof() && empty.eof());
    // Reading a field without a current row gives null, while deleting without one throws.
    EXPECT_TRUE(empty.fieldByName("ID").isNull());
    EXPECT_THROW(empty.deleteRecord(), DataSetError);
    empty.edit();  // edit on an empty dataset inserts
    EXPECT_EQ(empty.state(), DataSetState::Insert);
}

TEST(Navigation, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd) {
    ClientDataSet ds;
    openStock(ds);
    // The current row is ID 2, so the new row takes its number 2 and pushes it to 3.
    ds.setRecNo(2);
    ds.insert();
    ds.fieldByName("ID").setAsInteger(20);
    ds.post();
    EXPECT_EQ(ds.recNo(), 2);
    ds.append();
    ds.fieldByName("ID").setAsInteger(30);
    ds.post();
    EXPECT_EQ(shownIds(ds), (std::vector<int>{1, 20, 2, 3, 4, 5, 30}));
    // The order is now 1, 20, 2, 3, so number 4 is the row with ID 3.
    ds.setRecNo(4);
    ds.insert();
    ds.cancel();  // a cancelled insert leaves the cursor where it was
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 3);
}

// ---------------------------------------------------------------- events

TEST(Events, FireInOrderAndAnAbortCancelsSilently) {
    ClientDataSet ds;
    std::vector<std::string> log;
    // Makes a handler that writes its name to the log. The name is captured by value because the
    // parameter is gone when the handler runs; the pointer stays valid since it points to a string
    // literal.
    auto rec = [&](const char* n) { return [&log, n](ClientDataSet&) { log.push_back(n); }; };
    ds.beforeOpen = rec("beforeOpen");
    ds.afterOpen = rec("afterOpen");
    ds.beforeInsert = rec("beforeInsert");
    ds.afterInsert = rec("afterInsert");
    // Runs while the new record is being set up, after beforeInsert and before afterInsert, so a
    // default set here is there when the caller gets control.
    ds.onNewRecord = [&](ClientDataSet& d) {
        log.push_back("newRecord");
        d.fieldByName("Qty").setAsInteger(1);
    };
    ds.beforeEdit = rec("beforeEdit");
    ds.afterEdit = rec("afterEdit");
    ds.beforePost = rec("beforePost");
    ds.afterPost = rec("afterPost");
    ds.beforeCancel = rec("beforeCancel");
    ds.afterCancel = rec("afterCancel");
    ds.beforeDelete = rec("beforeDelete");
    ds.afterDelete = rec("afterDelete");
    ds.beforeScroll = rec("beforeScroll");
    ds.afterScroll = rec("afterScroll");
    // The handlers are attached before this call, otherwise the events of opening would be missed.
    openStock(ds);
    EXPECT_EQ(log, (std::vector<std::string>{"beforeOpen", "afterOpen", "afterScroll"}));

    log.clear();
    ds.append();
    EXPECT_EQ(ds.fieldByName("Qty").asInteger(), 1);  // default from OnNewRecord
    ds.fieldByName("ID").setAsInteger(6);
    ds.post();
    EXPECT_EQ(log, (std::vector<std::string>{"beforeInsert", "beforeScroll", "newRecord", "afterInsert", "afterScroll", "beforePost",
                                             "afterPost"}));
    log.clear();
    ds.edit();
    ds.cancel();
    ds.deleteRecord();
    // Editing and cancelling stay on the row and fire no scroll events; a delete changes the
    // current row and does.
    EXPECT_EQ(log, (std::vector<std::string>{"beforeEdit", "afterEdit", "beforeCancel", "afterCancel", "beforeDelete", "beforeScroll",
                                             "afterDelete", "afterScroll"}));

    // An abort in a Before handler cancels the operation and leaves everything as it was.
    ds.beforePost = [](ClientDataSet&) { abortOperation(); };
    ds.first();
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(99);
    EXPECT_THROW(ds.post(), AbortException);
    // The post was stopped before anything was stored, so the edit with its 99 is still open and
    // has to be cancelled here.
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.cancel();
    // Row 6 was inserted and deleted earlier and the edit of Qty is dropped, so no change is left.
    EXPECT_EQ(ds.changeCount(), 0);

    ds.beforeDelete = [](ClientDataSet&) { abortOperation(); };
    EXPECT_THROW(ds.deleteRecord(), AbortException);
    EXPECT_EQ(ds.recordCount(), 5);

    // The handler looks at the current row, which is still ID 1, and refuses only there.
    ds.beforeEdit = [](ClientDataSet& d) {
        if (d.fieldByName("ID").asInteger() == 1) abortOperation();
    };
    EXPECT_THROW(ds.edit(), AbortException);
    EXPECT_EQ(ds.state(), DataSetState::Browse);

    // beforeScroll runs while the old row is still current, so it can refuse to leave ID 1.
    ds.beforeScroll = [](ClientDataSet& d) {
        if (d.fieldByName("ID").asInteger() == 1) abortOperation();
    };
    EXPECT_THROW(ds.next(), AbortException);
    EXPECT_EQ(ds.recNo(), 1);
}

TEST(Events, ValidationSeesTheNewValueAndCanRefuseIt) {
    ClientDataSet ds;
    openStock(ds);
    Field& qty = ds.fieldByName("Qty");
    // The field already returns the new value while this handler runs. Throwing takes it back: the
    // -1 is gone afterwards and the dataset does not even count as modified.
    qty.onValidate = [](Field& f) {
        if (f.asInteger() < 0) throw DataSetError(QStringLiteral("数量不能为负"));
    };
    int changes = 0;
    // Called once the value has been accepted, so it may set other fields. The refused -1 never
    // gets here, which is why the counter stands at 1 after the 7.
    qty.onChange = [&](Field& f) {
        ++changes;
        f.dataSet().fieldByName("Note").setAsString(QStringLiteral("qty ") + f.asString());
    };
    ds.edit();
    EXPECT_THROW(qty.setAsInteger(-1), DataSetError);
    EXPECT_EQ(qty.asInteger(), 5);
    EXPECT_FALSE(ds.modified());
    qty.setAsInteger(7);
    // Setting Note inside the handler does not count, because the handler belongs to Qty alone.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ds.fieldByName("Note").asString(), QStringLiteral("qty 7"));
    EXPECT_TRUE(ds.modified());
}

// ---------------------------------------------------------------- calculated and look-up fields

TEST(CalcFields, AreComputedPerRowAndFollowEdits) {
    ClientDataSet ds;
    // Calculated fields are declared before the data is loaded and then stand beside the fields of
    // the packet.
    ds.addCalculatedField(QStringLiteral("RecNO"), DataType::Integer);
    ds.addCalculatedField(QStringLiteral("Amount"), DataType::Float);
    int calls = 0;
    ds.onCalcFields = [&](ClientDataSet& d) {
        ++calls;
        // The handler runs in a state of its own, and only in that state may calculated fields be
        // set.
        EXPECT_EQ(d.state(), DataSetState::CalcFields);
        // recNo is -1 while a record is being inserted; the absolute value turns that into 1.
        d.fieldByName("RecNO").setAsInteger(std::abs(d.recNo()));
        d.fieldByName("Amount").setAsFloat(d.fieldByName("Qty").asFloat() * d.fieldByName("Price").asFloat());
    };
    openStock(ds);
    Field& amount = ds.fieldByName("Amount");
    EXPECT_TRUE(amount.isCalculated());
    // Row 1 has Qty 5 and Price 1.5.
    EXPECT_DOUBLE_EQ(amount.asFloat(), 7.5);
    const int recNoCol = ds.fieldByName("RecNO").index();
    // valueAt reads any shown row without moving the cursor, yet inside the handler recNo is the
    // number of the row being calculated.
    for (int r = 0; r < ds.rowsShown(); ++r) EXPECT_EQ(ds.valueAt(r, recNoCol).toInt(), r + 1);
    // Row index 2 is the third row: 40 times 3.25.
    EXPECT_DOUBLE_EQ(ds.valueAt(2, amount.index()).toDouble(), 130.0);
    const int before = calls;
    (void)ds.valueAt(2, amount.index());
    EXPECT_EQ(calls, before);  // computed once per row until the data changes

    ds.edit();
    ds.fieldByName("Qty").setAsInteger(10);
    // 10 times 1.5. The new Qty is not posted yet, so the calculation has to use the edit buffer.
    EXPECT_DOUBLE_EQ(amount.asFloat(), 15.0);          // recalculated while editing
    EXPECT_THROW(amount.setAsFloat(1), DataSetError);  // only OnCalcFields sets it
    ds.post();
    EXPECT_DOUBLE_EQ(amount.asFloat(), 15.0);
    ds.append();
    EXPECT_EQ(ds.fieldByName("RecNO").asInteger(), 1);  // |-1| while inserting
    ds.cancel();
    // Calculated fields are left out of the list of data fields.
    EXPECT_EQ(ds.dataFieldNames(), (QStringList{"ID", "Name", "Qty", "Price", "Day", "Note"}));
    // Sorting by Qty puts ID 4, whose Qty is null, in front. Its RecNO was 4 before, so a new
    // order must discard the computed values.
    ds.setIndexFieldNames(QStringLiteral("Qty"));
    EXPECT_EQ(ds.valueAt(0, recNoCol).toInt(), 1);
}

TEST(LookupFields, ShowTheResultOfTheKeyAndFollowTheLookupData) {
    // Declared before the dataset that looks values up in it, so it is destroyed after that one
    // and the pointer handed over below stays valid.
    ClientDataSet units;
    DataPacket u;
    u.fields = {FieldDescriptor::integer("UnitID"), FieldDescriptor::text("UnitName", 20)};
    // The unit numbers run from 0 to 39, so the Qty of 40 in the third row finds no unit.
    for (int i = 0; i < 40; ++i) u.records.push_back({0, {Value::fromInt(i), Value::fromString(QStringLiteral("单位%1").arg(i))}});
    units.setData(u.write());

    ClientDataSet ds;
    // The Qty of each row is searched in UnitID of the other dataset, and the field shows the
    // UnitName found there.
    ds.addLookupField(QStringLiteral("UnitName"), DataType::String, 20, QStringLiteral("Qty"), &units, QStringLiteral("UnitID"),
                      QStringLiteral("UnitName"));
    openStock(ds);
    Field& unit = ds.fieldByName("UnitName");
    EXPECT_TRUE(unit.isLookup());
    EXPECT_EQ(unit.asString(), QStringLiteral("单位5"));
    EXPECT_EQ(ds.textAt(2, unit.index()), QString());   // Qty 40: no unit
    EXPECT_TRUE(ds.valueAt(3, unit.index()).isNull());  // Qty null
    ASSERT_TRUE(units.locate("UnitID", 5));
    units.edit();
    units.fieldByName("UnitName").setAsString(QStringLiteral("吨"));
    units.post();
    // The name was changed in the look-up dataset alone; a result kept from the first read would
    // still show the old one.
    EXPECT_EQ(unit.asString(), QStringLiteral("吨"));
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(12);
    // The key comes from the open edit, so the field follows before anything is posted.
    EXPECT_EQ(unit.asString(), QStringLiteral("单位12"));
    ds.cancel();
    EXPECT_EQ(units.lookup(QStringLiteral("UnitID"), {3}, QStringLiteral("UnitName")).toString(), QStringLiteral("单位3"));
    // A key without a match gives an invalid QVariant instead of an exception.
    EXPECT_FALSE(units.lookup(QStringLiteral("UnitID"), {99}, QStringLiteral("UnitName")).isValid());
}

// ---------------------------------------------------------------- filters

struct FilterCase {
    // Converted as UTF-8, since one of the expressions contains Chinese text.
    const char* expression;
    // The expected IDs in natural order; an empty list means that no row matches.
    std::vector<int> ids;
    int options = 0;
};

// Carries one FilterCase for each instance of the test; every row of the table below becomes a
// test of its own.
class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, ShowTheMatchingRows) {
    ClientDataSet ds;
    openStock(ds);
    ds.setFilterOptions(GetParam().options);
    // The expression is set while filtering is off and takes effect with the next call.
    ds.setFilter(QString::fromUtf8(GetParam().expression));
    ds.setFiltered(true);
    // The expression is printed on failure, since all cases share this line.
    EXPECT_EQ(shownIds(ds), GetParam().ids) << GetParam().expression;
    EXPECT_EQ(ds.recordCount(), static_cast<int>(GetParam().ids.size()));
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
}

// The null values of rows 4 and 5 matter most here. A comparison with null does not match, and
// negating it does not either: "not (Qty > 2)" gives 2 and 5 but not 4, whose Qty is null. Only
// "is null" finds such rows. Quoted numbers and dates are converted to the type of the field, and
// keywords and field names ignore case, while text does so only with the option.
INSTANTIATE_TEST_SUITE_P(Expressions, Filters,
                         ::testing::Values(FilterCase{"Name = 'Bolt'", {1}}, FilterCase{"name='bolt'", {}},
                                           FilterCase{"name='bolt'", {1}, FilterCaseInsensitive},
                                           FilterCase{"Name <> 'Bolt'", {2, 3, 4, 5}}, FilterCase{"Qty > 2", {1, 3}},
                                           FilterCase{"Qty >= 2 and Price < 5", {1, 3}}, FilterCase{"Qty = 2 or Qty = 40", {2, 3, 5}},
                                           FilterCase{"not (Qty > 2)", {2, 5}}, FilterCase{"Name like 'B%'", {1}},
                                           FilterCase{"Name like '%o%'", {1, 2, 4}},
                                           FilterCase{"Name like 'b%'", {1, 4}, FilterCaseInsensitive},
                                           FilterCase{"Name like '_able'", {5}}, FilterCase{"Name not like '%o%'", {3, 5}},
                                           FilterCase{"Note is null", {1, 3, 5}}, FilterCase{"Note is not null", {2, 4}},
                                           FilterCase{"Day >= '2024-3-1'", {2, 5}}, FilterCase{"Day < '2024-02-15' or Day is null", {1, 4}},
                                           FilterCase{"ID in (1, 3, 9)", {1, 3}}, FilterCase{"Name = '钢筋'", {3}},
                                           FilterCase{"[Name] = 'Cable' and Price is null", {5}}, FilterCase{"Qty = '2'", {2, 5}},
                                           FilterCase{"Price > 1.5 and Price <= 12", {2, 3}}, FilterCase{"  Not  Name Like '%o%'", {3, 5}},
                                           FilterCase{"Qty > -1 and (Name = 'Anchor' or ID = 5)", {2, 5}}));

TEST(Filters, FollowEditsAndRefuseBadExpressions) {
    ClientDataSet ds;
    openStock(ds);
    ds.setFilter(QStringLiteral("Qty > 2"));
    ds.setFiltered(true);
    ds.first();
    ds.edit();
    // The filter showed 1 and 3. With the post, row 1 drops out and the cursor moves to 3, the
    // next row still shown.
    ds.fieldByName("Qty").setAsInteger(1);  // the row no longer matches
    ds.post();
    EXPECT_EQ(shownIds(ds), (std::vector<int>{3}));
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 3);
    // One error of each sort: a missing operand, an unknown field, an open string, an open
    // bracket, an unknown operator and a text that is no date. While filtering is on, each is
    // refused at once and the previous filter stays.
    for (const char* bad : {"Qty >", "Nothing = 1", "Name = 'open", "(Qty > 1", "Qty ! 1", "Day = 'not a date'"}) {
        EXPECT_THROW(ds.setFilter(QString::fromLatin1(bad)), DataSetError) << bad;
        EXPECT_EQ(ds.filter(), QStringLiteral("Qty > 2"));
    }
    ds.setFiltered(false);
    // With filtering off a half-written expression is accepted; the error comes when filtering is
    // turned on, and filtering then stays off.
    ds.setFilter(QStringLiteral("Qty >"));
    EXPECT_THROW(ds.setFiltered(true), DataSetError);
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 5);
}

// ---------------------------------------------------------------- Locate and indexes

struct LocateCase {
    // Field names separated by semicolons; the values belong to them by position.
    const char* fields;
    QVariantList values;
    // Locate options combined as bits, or 0 for an exact match.
    int options;
    int expectedOrderNo;  // 0: not found
};

// Pairs every case with every index, because the row found first depends on the order in use.
class Locate : public ::testing::TestWithParam<std::tuple<LocateCase, const char*>> {};

// The first row in the cursor's order that matches, found the slow way.
int firstMatchByScan(ClientDataSet& source, const LocateCase& c) {
    // The clone takes over the index of the source but has its own cursor, so scanning does not
    // disturb the position the test checks afterwards.
    ClientDataSet scan;
    scan.cloneCursor(source, true);
    const QStringList names = QString::fromLatin1(c.fields).split(u';');
    const Qt::CaseSensitivity cs = (c.options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (scan.first(); !scan.eof(); scan.next()) {
        bool all = true;
        for (qsizetype i = 0; i < names.size(); ++i) {
            Field& f = scan.fieldByName(names[i]);
            const QVariant& key = c.values[i];
            // Null matches only null: the row fails if just one of key and field is null.
            if (!key.isValid() || f.isNull()) all = all && !key.isValid() && f.isNull();
            else if (isTextType(f.dataType()))
                all = all && ((c.options & LocatePartialKey) ? f.asString().startsWith(key.toString(), cs)
                                                             : f.asString().compare(key.toString(), cs) == 0);
            else if (isDateType(f.dataType())) all = all && f.asDate() == key.toDate();
            else {
                bool ok = false;
                // Text may serve as key for a number, so "1060" finds 1060. With "x" the
                // conversion fails and ok keeps the row from matching.
                double d = key.toDouble(&ok);
                all = all && ok && f.asFloat() == d;
            }
        }
        if (all) return scan.fieldByName("OrderNo").asInteger();
    }
    // 0 can stand for "not found" because it is not used as an order number here.
    return 0;
}

TEST_P(Locate, FindsTheFirstMatchingRow) {
    const auto& [c, index] = GetParam();
    ClientDataSet ds;
    ds.setData(fixture(QStringLiteral("orders.cds")));
    ds.setIndexFieldNames(QString::fromLatin1(index));
    // Starting away from the first row makes it visible whether a failed search moves the cursor.
    ds.setRecNo(7);
    const Bookmark before = ds.bookmark();
    const bool found = ds.locate(QString::fromLatin1(c.fields), c.values, c.options);
    const int expected = firstMatchByScan(ds, c);
    // The order numbers in the table hold for natural order, which the index on OrderNo shares.
    // For the other two indexes the scan alone supplies the expected row.
    const bool naturalOrder = std::string(index).empty() || std::string(index) == "OrderNo";
    if (naturalOrder) {
        // Checks the scan itself against the fixed number, so that scan and locate cannot be wrong
        // together unnoticed.
        EXPECT_EQ(expected, c.expectedOrderNo);
    }
    EXPECT_EQ(found, expected != 0) << c.fields;
    if (found) {
        EXPECT_EQ(ds.fieldByName("OrderNo").asInteger(), expected);
    } else {
        EXPECT_EQ(ds.bookmark(), before);  // no match leaves the cursor where it was
    }
}

std::string locateName(const ::testing::TestParamInfo<std::tuple<LocateCase, const char*>>& i) {
    // The running number keeps the names unique, as googletest demands. The third instance starts
    // as "2_index_CustNo;EmpNo;OrderNo", and an empty index is written as "none".
    std::string n = std::to_string(i.index) + "_index_" + (std::get<1>(i.param)[0] ? std::get<1>(i.param) : "none");
    // Test names may hold only letters, digits and underscores, so the semicolons are replaced.
    // isalnum needs the cast because a negative char is outside its range.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Sixteen keys times four orders give 64 tests. The orders cover no index, an index on the single
// key OrderNo, one that begins with the fields of a two-field key, and one with the same fields
// turned round.
INSTANTIATE_TEST_SUITE_P(
    Keys, Locate,
    ::testing::Combine(
        ::testing::Values(LocateCase{"OrderNo", {1060}, 0, 1060}, LocateCase{"OrderNo", {QStringLiteral("1060")}, 0, 1060},
                          LocateCase{"OrderNo", {99999}, 0, 0}, LocateCase{"orderno", {QStringLiteral("x")}, 0, 0},
                          LocateCase{"CustNo;EmpNo", {1351, 114}, 0, 1003}, LocateCase{"EmpNo;CustNo", {114, 1351}, 0, 1003},
                          LocateCase{"CustNo;EmpNo", {1351, 1}, 0, 0}, LocateCase{"ShipVIA", {QStringLiteral("ups")}, 0, 0},
                          LocateCase{"ShipVIA;Terms", {QStringLiteral("ups"), QStringLiteral("fob")}, LocateCaseInsensitive, 1003},
                          LocateCase{"PaymentMethod", {QStringLiteral("Cr")}, LocatePartialKey, 1003},
                          LocateCase{"PaymentMethod", {QStringLiteral("cr")}, LocatePartialKey, 0},
                          LocateCase{"PaymentMethod", {QStringLiteral("cr")}, LocatePartialKey | LocateCaseInsensitive, 1003},
                          LocateCase{"ShipToContact", {QVariant()}, 0, 1003},
                          LocateCase{"PaymentMethod", {QStringLiteral("Credit card")}, 0, 0},  // longer than the field
                          LocateCase{"PaymentMethod", {QStringLiteral("Credit card")}, LocatePartialKey, 0},
                          LocateCase{"SaleDate", {QDate(1988, 4, 12)}, 0, 1003}),
        ::testing::Values("", "OrderNo", "CustNo;EmpNo;OrderNo", "EmpNo;CustNo")),
    locateName);

TEST(Locate, AnIndexOrdersTheRowsAndFollowsEdits) {
    ClientDataSet ds;
    openStock(ds);
    ds.setIndexFieldNames(QStringLiteral("Qty;Name"));
    EXPECT_EQ(shownIds(ds), (std::vector<int>{4, 2, 5, 1, 3}));  // null first, then 2 Anchor, 2 Cable, 5, 40
    // Two rows share Qty 2, so the second key field decides between them.
    ASSERT_TRUE(ds.locate(QStringLiteral("Qty;Name"), {2, QStringLiteral("Cable")}));
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 5);
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(50);
    ds.post();
    // With 50 the row moves behind the 40, to the end.
    EXPECT_EQ(shownIds(ds), (std::vector<int>{4, 2, 1, 3, 5}));
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 5);  // the cursor follows the row
    ds.append();
    ds.fieldByName("ID").setAsInteger(6);
    ds.fieldByName("Qty").setAsInteger(3);
    ds.post();
    // Qty 3 sorts between the two and the five, so the appended row lands at number 3 and not at
    // the end.
    EXPECT_EQ(shownIds(ds), (std::vector<int>{4, 2, 6, 1, 3, 5}));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_THROW(ds.setIndexFieldNames(QStringLiteral("Nope")), DataSetError);
    ds.setIndexFieldNames(QString());
    // Without an index the rows return to natural order, where the appended row is last and the
    // edited one is back in fifth place.
    EXPECT_EQ(shownIds(ds), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// ---------------------------------------------------------------- clones and controls

TEST(Clones, ShareRowsAndChangesButNotThePosition) {
    ClientDataSet ds;
    openStock(ds);
    ClientDataSet clone;
    // Without a second argument the clone starts without the filter and order of the source; the
    // lines below give it its own.
    clone.cloneCursor(ds);
    clone.setFilter(QStringLiteral("Qty = 2"));
    clone.setFiltered(true);
    clone.setIndexFieldNames(QStringLiteral("Name"));
    EXPECT_EQ(shownIds(clone), (std::vector<int>{2, 5}));
    ds.setRecNo(4);
    clone.last();
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 4);
    // A change through the clone is the source's change.
    clone.edit();
    // "Anode" still sorts after "Anchor", so the order of the clone's two rows does not change.
    clone.fieldByName("Name").setAsString(QStringLiteral("Anode"));
    clone.post();
    EXPECT_EQ(shownIds(clone), (std::vector<int>{2, 5}));
    // Counted at the source although the edit was made through the clone: both work on one change
    // log.
    EXPECT_EQ(ds.changeCount(), 1);
    ASSERT_TRUE(ds.locate("ID", 5));
    EXPECT_EQ(ds.fieldByName("Name").asString(), QStringLiteral("Anode"));
    // A row the source deletes leaves the clone; a row it appends joins when it matches.
    ds.deleteRecord();
    ds.append();
    ds.fieldByName("ID").setAsInteger(7);
    ds.fieldByName("Qty").setAsInteger(2);
    EXPECT_EQ(shownIds(clone), (std::vector<int>{2}));  // not posted yet
    ds.post();
    // The new row has no name, and null sorts first in the index on Name.
    EXPECT_EQ(shownIds(clone), (std::vector<int>{7, 2}));
    // Row 5 was first modified and then deleted, which counts as one change; the insert of row 7
    // is the other.
    EXPECT_EQ(clone.changeCount(), 2);
    // Undoing the shared log through the source takes row 7 from the clone and gives it back row
    // 5.
    ds.cancelUpdates();
    EXPECT_EQ(shownIds(clone), (std::vector<int>{2, 5}));
    EXPECT_EQ(clone.fieldByName("Name").asString(), QStringLiteral("Anchor"));

    ClientDataSet kept;
    // The second argument also takes over the filter of the clone it is made from.
    kept.cloneCursor(clone, true);
    EXPECT_TRUE(kept.filtered());
    EXPECT_EQ(shownIds(kept), (std::vector<int>{2, 5}));
    ds.close();  // the clones keep the data
    EXPECT_EQ(clone.recordCount(), 2);
}

TEST(Controls, DisableControlsHoldsNotificationsUntilEnabled) {
    ClientDataSet ds;
    openStock(ds);
    std::vector<DataEvent::Kind> events;
    const int id = ds.addObserver([&](const DataEvent& e) { events.push_back(e.kind); });
    ds.next();
    // Moving the cursor sends exactly one event to the observer.
    EXPECT_EQ(events, std::vector<DataEvent::Kind>{DataEvent::CurrentChanged});
    events.clear();
    int scrolls = 0;
    ds.afterScroll = [&](ClientDataSet&) { ++scrolls; };
    // Called twice because the calls nest; it takes as many calls of enableControls to release the
    // observers.
    ds.disableControls();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.fieldByName("Qty").setAsInteger(0);
        ds.post();
    }
    ds.enableControls();
    EXPECT_TRUE(events.empty());
    // first() goes from row 2 to row 1 and four next() calls reach a new row, which makes five;
    // the last next() only meets the end.
    EXPECT_EQ(scrolls, 5);  // the dataset's own events still run
    ds.enableControls();
    // All the moves and edits held back arrive as a single Reset, which tells a control to read
    // everything anew.
    EXPECT_EQ(events, std::vector<DataEvent::Kind>{DataEvent::Reset});
    ds.removeObserver(id);
    ds.first();
    // The cursor has moved again, but the removed observer hears nothing, so the list still holds
    // only the Reset.
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
