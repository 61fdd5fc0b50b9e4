/*
 * Tests how rights rows decide which windows and menu entries a user may use. The fixture hands
 * RightsCache an opening function that fills the data set from the rows of the test, counts the
 * calls and keeps the SQL, so no database is needed. A test sets the rows first and then asks the
 * cache, which opens the data set on the first question and works on the loaded rows after that.
 */
#include "memory_datasets.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/session/session.h"

#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::core::test::Fill;
using veltrane::dataset::ClientDataSet;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A rights row: ObjectName, ActName, SysFlag, isclose, mulAudi, then the ten rights as "1"/"0".
struct Row {
    const char* object;
    const char* act;
    const char* sysFlag;
    const char* isClose;
    const char* mulAudi;
    const char* rights;  // ten characters: see, add, del, edit, query, copy, audit, reaudit, export, print
};

class RightsTest : public ::testing::Test {
protected:
    // The members are declared in the order session, ds, cache, so the first two exist when the
    // cache is built on them. Tests change the session's user later, and the cache follows it.
    RightsTest()
        : cache(
              ds, [this](ClientDataSet& d, const QString& sql) { open(d, sql); }, session) {
        session.UserID = QStringLiteral("zhangsan");
        session.UserComID = QStringLiteral("01");
    }

    void open(ClientDataSet& d, const QString& sql) {
        ++opens;
        lastSql = sql;
        std::vector<QVariantList> data;
        for (const Row& r : rows) {
            QVariantList v{U(r.object), U(r.act), U(r.sysFlag), U(r.isClose), U(r.mulAudi)};
            // All ten characters are read without a look at the length, so a shorter rights text
            // in a test row would be read past its end.
            for (int i = 0; i < 10; ++i) v << QString(QChar::fromLatin1(r.rights[i]));
            data.push_back(v);
        }
        Fill(d,
             {"ObjectName", "ActName", "SysFlag", "isclose:b", "mulAudi", "cansee", "canadd", "candel", "canedit", "canquery", "cancopy",
              "canaudit", "canreaudit", "canexport", "canprint"},
             data);
    }

    TGVar session;
    ClientDataSet ds;
    RightsCache cache;
    std::vector<Row> rows;
    int opens = 0;
    QString lastSql;
};

TEST_F(RightsTest, TheCacheIsReadOnceForTheUserInItsStoredIdForm) {
    rows = {{"建设项目", "建设项目", "1", "0", "0", "1000000000"}};
    QString act;
    bool visible = false;
    EXPECT_TRUE(cache.GetRowRights(U("建设项目"), act, visible));
    EXPECT_TRUE(cache.GetRowRights(U("建设项目"), act, visible));
    EXPECT_EQ(opens, 1);
    // The stored user id is the upper-case id as hexadecimal character codes: zhangsan becomes
    // ZHANGSAN, then 5A 48 41 4E 47 53 41 4E.
    EXPECT_EQ(lastSql, U("select a.* ,b.ClassName,b.ObjectName,b.ActName,b.mulAudi,b.isclose,b.SysFlag  from sys004 a,"
                         "Sys005 b where a.ObjectID=b.ObjectID and a.UserID='5A48414E4753414E' and a.ComID='01'   "));
    // A closed data set is what makes the cache read again; this is how changed rights come into
    // effect.
    ds.close();  // the rights editor closes it after saving
    cache.GetRowRights(U("建设项目"), act, visible);
    EXPECT_EQ(opens, 2);
}

TEST_F(RightsTest, LowerAndUpperCaseUserIdsAreTheSameStoredId) {
    session.UserID = QStringLiteral("abc");
    EXPECT_TRUE(UserEmpowerSql(session).contains(QLatin1String("a.UserID='414243'")));
    session.UserID = QStringLiteral("ABC");
    EXPECT_TRUE(UserEmpowerSql(session).contains(QLatin1String("a.UserID='414243'")));
    session.UserID = QStringLiteral("x'y");
    session.UserComID = QStringLiteral("0'1");
    // The quote in the user id vanishes in the coding (X, ', Y give 58, 27, 59), while the company
    // id goes in as text and has its quote doubled.
    EXPECT_TRUE(UserEmpowerSql(session).contains(QLatin1String("a.UserID='582759' and a.ComID='0''1'")));
}

// Row A is passed over because its first right, see, is 0. Row B is the first that may be seen and
// supplies both the caption and isclose = 1, so visible is false. Row C, which would give true, is
// not reached.
TEST_F(RightsTest, MenuRowNeedsCanSeeAndTheFirstVisibleRowDecides) {
    rows = {{"材料入库", "入库A", "1", "0", "0", "0000000000"},
            {"材料入库", "入库B", "1", "1", "0", "1000000000"},
            {"材料入库", "入库C", "1", "0", "0", "1000000000"}};
    QString act = QStringLiteral("untouched");
    bool visible = false;
    EXPECT_TRUE(cache.GetRowRights(U("材料入库"), act, visible));
    EXPECT_EQ(act, U("入库B"));
    EXPECT_FALSE(visible);
    act = QStringLiteral("untouched");
    EXPECT_FALSE(cache.GetRowRights(U("材料"), act, visible));  // exact caption only
    EXPECT_EQ(act, QStringLiteral("untouched"));
    // Without a matching row the result is false and the caption is kept, but visible is set to
    // true, here over the false of the call before.
    EXPECT_TRUE(visible);
}

// The rights are joined by "or": 1100000000 and 1010000001 give see, add, del and print. MulAudi
// is not joined but overwritten, so the 3 of the second row replaces the 1 of the first.
TEST_F(RightsTest, WindowRightsCombineEveryMatchingRow) {
    rows = {{"合同管理", "合同列表", "3", "0", "1", "1100000000"},
            {"合同管理", "合同列表", "3", "0", "3", "1010000001"},
            {"材料入库", "入库", "4", "0", "2", "1111111111"}};
    TUserRights r = cache.GetUserObjectRights(U("合同管理/合同列表"));
    EXPECT_TRUE(r.CanSee);
    EXPECT_TRUE(r.CanAdd);  // "0" in one row and "1" in the other
    EXPECT_TRUE(r.CanDel);
    EXPECT_FALSE(r.CanEdit);
    EXPECT_TRUE(r.CanPrint);
    EXPECT_EQ(r.MulAudi, 3);  // the last matching row
    // The key is searched in SysFlag + ObjectName + "/" + ActName.
    EXPECT_TRUE(cache.GetUserObjectRights(U("4材料入库/")).CanAudit);
    TUserRights none = cache.GetUserObjectRights(U("工资"));
    EXPECT_FALSE(none.CanSee);
    EXPECT_EQ(none.MulAudi, 0);
}

TEST_F(RightsTest, MenuRightsEnableRenameAndHide) {
    rows = {{"材料入库", "材料入库单", "1", "0", "0", "1000000000"},
            {"材料出库", "材料出库", "1", "1", "0", "1000000000"},
            {"合同列表", "合同列表", "1", "0", "0", "1000000000"}};
    // The values are enabled, visible and caption. The entries below point to these actions, so
    // ApplyMenuRights changes the actions in place and they must outlive the entries.
    MenuRightsAction in{true, true, U("材料入库")}, out{true, true, U("材料出库")}, hidden{true, false, U("合同列表")},
        noRight{true, true, U("工资")};
    std::vector<MenuRightsEntry> entries = {
        {U("材料入库"), 0, &in}, {U("材料出库"), 0, &out},      {U("合同列表"), 0, &hidden}, {U("工资"), 0, &noRight},
        {U("-"), 0, nullptr},    {U("帮助主题"), 999, nullptr}, {U("材料管理"), 0, nullptr},
    };
    cache.ApplyMenuRights(entries);
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(in.caption, U("材料入库单"));
    EXPECT_TRUE(in.visible);
    EXPECT_TRUE(entries[1].enabled);
    EXPECT_FALSE(out.visible);  // isclose hides it
    EXPECT_TRUE(hidden.enabled);
    EXPECT_FALSE(hidden.visible);  // already hidden stays hidden although isclose is false
    EXPECT_FALSE(entries[3].enabled);
    EXPECT_FALSE(noRight.enabled);
    EXPECT_EQ(noRight.caption, U("工资"));  // no row: caption kept
    EXPECT_TRUE(entries[4].enabled);        // separators untouched
    EXPECT_TRUE(entries[5].enabled);        // tag 999 untouched
    EXPECT_FALSE(entries[6].enabled);       // a second-level entry without a row
}

// With no rows loaded, both the entry and its action are disabled, and an entry without an action
// is handled as well.
TEST_F(RightsTest, UserWithoutRowsSeesEveryEntryDisabled) {
    MenuRightsAction a;
    std::vector<MenuRightsEntry> entries = {{U("材料入库"), 0, &a}, {U("合同列表"), 0, nullptr}};
    cache.ApplyMenuRights(entries);
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_FALSE(a.enabled);
    EXPECT_FALSE(entries[1].enabled);
}

TEST_F(RightsTest, AdministratorsBypassTheMenuRights) {
    for (const char* id : {"Admin", "ADMIN", "001"}) {
        session.UserID = QString::fromLatin1(id);
        MenuRightsAction a;
        std::vector<MenuRightsEntry> entries = {{U("材料入库"), 0, &a}};
        cache.ApplyMenuRights(entries);
        EXPECT_TRUE(entries[0].enabled) << id;
        EXPECT_TRUE(a.enabled) << id;
    }
    // The bypass comes before the cache is read: the data set was not opened for any of the three
    // ids.
    EXPECT_EQ(opens, 0);
}

TEST_F(RightsTest, FreeFunctionsUseTheApplicationsCache) {
    rows = {{"建设项目", "建设项目", "1", "0", "2", "1111111111"}};
    SetRightsCache(&cache);
    EXPECT_EQ(GetUserObjectRights(U("建设项目")).MulAudi, 2);
    // The functions keep a pointer to this fixture's cache, which ends with the test, so it is
    // taken back here. Without a cache they throw.
    SetRightsCache(nullptr);
    EXPECT_THROW(GetUserObjectRights(U("建设项目")), std::exception);
}

}  // namespace
