/*
 * Tests how the session value is replaced when a company, project or type code is chosen, and the
 * rules behind it: accounting periods, project prefixes, administrators and SQL filter texts.
 * SessionTest joins a SessionStore to a fake backend that supplies the data and notes what it was
 * asked. A choice asks the backend first, then puts the whole new value in place and sends its
 * signals, with changed last. The tests read results through one reference to the store's value,
 * so each step starts from what the steps before it left.
 */
#include "memory_datasets.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::core::test::FakeSessionBackend;
using veltrane::core::test::Fill;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// One row of the table: today and the two boundary days go in; the accounting month and the first
// and last date of its period are expected.
struct PeriodCase {
    QDate today;
    int acBegin, acEnd;
    int year, month;
    QDate begin, end;
};

class AccountingPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(AccountingPeriod, MonthAndDates) {
    const PeriodCase& c = GetParam();
    TGVar v;
    v.ACBegin = c.acBegin;
    v.ACEnd = c.acEnd;
    int y = 0, m = 0;
    // With ACBegin above ACEnd a period spans two calendar months and is named after the second.
    // For 26 and 25, the 28th of December 2019 is past the 25th and so belongs to 2020-1, while
    // the 25th itself still belongs to 2019-12.
    AccountingMonth(c.today, c.acBegin, c.acEnd, y, m);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    QDate b, e;
    // The end date comes before the begin date in the argument list. Both are QDate references, so
    // a swap would compile.
    v.GetPeriodDates(y, m, e, b);
    EXPECT_EQ(b, c.begin);
    EXPECT_EQ(e, c.end);
}

// An end day that the month lacks is lowered to the last day it has: 30 and 31 become 28 in
// February 2019, and 31 becomes 29 in February 2020.
INSTANTIATE_TEST_SUITE_P(Cases, AccountingPeriod,
                         ::testing::Values(
                             // Past the 25th of December: the accounting month is January of the next year.
                             PeriodCase{{2019, 12, 28}, 26, 25, 2020, 1, {2019, 12, 26}, {2020, 1, 25}},
                             // On the 25th it is still December.
                             PeriodCase{{2019, 12, 25}, 26, 25, 2019, 12, {2019, 11, 26}, {2019, 12, 25}},
                             // January's period begins in December of the year before.
                             PeriodCase{{2020, 1, 10}, 26, 25, 2020, 1, {2019, 12, 26}, {2020, 1, 25}},
                             // Calendar months: 30 and 29 are no dates of February 2019, the 28th is.
                             PeriodCase{{2019, 2, 10}, 1, 30, 2019, 2, {2019, 2, 1}, {2019, 2, 28}},
                             PeriodCase{{2019, 2, 10}, 1, 31, 2019, 2, {2019, 2, 1}, {2019, 2, 28}},
                             PeriodCase{{2020, 2, 10}, 1, 31, 2020, 2, {2020, 2, 1}, {2020, 2, 29}},
                             // ACBegin below ACEnd never moves the month, whatever the day.
                             PeriodCase{{2019, 4, 30}, 1, 29, 2019, 4, {2019, 4, 1}, {2019, 4, 29}}));

// The begin day is not lowered as the end day is. Day 31 does not exist in April, the month asked
// for, so GetPeriodDates throws, and the message writes the month without a leading zero.
TEST(AccountingPeriodErrors, BeginDayTheMonthLacksRaisesTheDateError) {
    TGVar v;
    v.ACBegin = 31;
    v.ACEnd = 30;
    QDate b, e;
    try {
        v.GetPeriodDates(2019, 4, e, b);
        FAIL() << "no error";
    } catch (const Error& err) {
        EXPECT_EQ(err.message(), QStringLiteral("'2019-4-31' is not a valid date"));
    }
}

// The prefix includes the G itself and ends there, so 01001G001P gives 01001G. An id without a G
// has no prefix and gives an empty text. The session tests below see data reloaded when this
// prefix changes.
TEST(ProjectPrefixRule, UpToTheFirstG) {
    EXPECT_EQ(ProjectPrefix(QStringLiteral("01001G")), QStringLiteral("01001G"));
    EXPECT_EQ(ProjectPrefix(QStringLiteral("01001G001P")), QStringLiteral("01001G"));
    EXPECT_EQ(ProjectPrefix(QStringLiteral("0101C001G")), QStringLiteral("0101C001G"));
    EXPECT_EQ(ProjectPrefix(QStringLiteral("12345")), QString());
    EXPECT_EQ(ProjectPrefix(QString()), QString());
}

TEST(SessionAdmin, AdminInAnyCaseAnd001) {
    TGVar v;
    for (const char* id : {"Admin", "admin", "ADMIN", "aDmIn", "001"}) {
        v.UserID = QString::fromLatin1(id);
        EXPECT_TRUE(v.IsAdmin()) << id;
    }
    // The whole id must match: neither Admin1 nor 0011 counts, although each contains an
    // administrator's id.
    for (const char* id : {"Admin1", "0011", "zhangsan", ""}) {
        v.UserID = QString::fromLatin1(id);
        EXPECT_FALSE(v.IsAdmin()) << id;
    }
}

class SessionTest : public ::testing::Test {
protected:
    // The backend is set before the first choice, which needs it. Level 99 lies above 77, so the
    // project right is not asked unless a test lowers the level.
    void SetUp() override {
        store.SetBackend(&backend);
        set([](TGVar& s) {
            s.UserID = QStringLiteral("Admin");
            s.UserComID = QStringLiteral("01");
            s.UserProjLevel = 99;
        });
    }
    // Fields of the session as a login or a test sets them: one new value.
    template <typename Change>
    void set(Change&& change) {
        // Goes through Update rather than writing to the value, because the store hands the value
        // out as const.
        store.Update(std::forward<Change>(change));
    }
    FakeSessionBackend backend;
    SessionStore store;
    // Bound once and read after each choice, so the store must replace its value in place; an
    // object at a new address would leave the tests looking at the old one.
    const TGVar& v = store.Value();
};

TEST_F(SessionTest, CompanyChangeLoadsTheTreeShowsTheNameAndRebuildsFilters) {
    QSignalSpy company(store.Notifier(), &SessionNotifier::companyChanged);
    store.ChooseCompany(QStringLiteral("01"));
    EXPECT_EQ(v.ComName, U("示范建设集团有限公司"));
    EXPECT_TRUE(v.IsFlow);
    EXPECT_EQ(v.Display.statusCompany, U("单位：示范建设集团有限公司"));
    EXPECT_EQ(v.Display.navCompany, U("    ——示范建设集团有限公司"));
    EXPECT_EQ(backend.sqlSent.back(), U("select ComID,ComName,ComSimName,ParentID,IsAZ,IsFLow,isygyb from base001 where ComID like '01%'"));
    EXPECT_EQ(backend.com.recordCount(), 2);  // the group and its branch
    EXPECT_EQ(v.ComFilterText(), U(" ComID = '01' "));
    EXPECT_EQ(company.count(), 1);
    store.ChooseCompany(QStringLiteral("01"));  // the same company: nothing
    // Choosing the company already in place sends no SQL and no signal, so the counts stay at 1.
    EXPECT_EQ(backend.sqlSent.size(), 1);
    EXPECT_EQ(company.count(), 1);
}

// A unit work is a project below another: 01001G001P belongs to 01001G. The session keeps the unit
// work as ProjID and SingleProjID, but DataProjID is the parent, whose data it uses, and the name
// joins both with four dashes.
TEST_F(SessionTest, UnitWorkTakesItsParentsDataAndLockAndTheGroupLoadsOnce) {
    store.ChooseCompany(QStringLiteral("01"));
    QSignalSpy project(store.Notifier(), &SessionNotifier::projectChanged);
    store.ChooseProject(QStringLiteral("01001G001P"));
    EXPECT_EQ(v.ProjID, QStringLiteral("01001G001P"));
    EXPECT_TRUE(v.IsSingleProj);
    EXPECT_EQ(v.DataProjID, QStringLiteral("01001G"));
    EXPECT_EQ(v.SingleProjID, QStringLiteral("01001G001P"));
    EXPECT_EQ(v.ProjName, U("示范大厦工程----主楼"));
    EXPECT_FALSE(v.IsLock);
    EXPECT_EQ(store.GetDekName(), QString());  // the cursor stays on the unit work
    ASSERT_EQ(backend.companyLoads.size(), 1u);
    EXPECT_EQ(backend.companyLoads[0], (QStringList{"01", "01001G001P"}));
    EXPECT_EQ(backend.saves, 1);
    EXPECT_EQ(project.count(), 1);

    // The same group: no reload.
    store.ChooseProject(QStringLiteral("01001G002P"));
    // 01001G002P has the same prefix 01001G as the project before, so the data loaded for the
    // group are used again.
    EXPECT_EQ(backend.companyLoads.size(), 1u);
    EXPECT_EQ(v.ProjName, U("示范大厦工程----裙楼"));
    EXPECT_EQ(v.DataProjFilterText(), v.GetComFilter() + U(" and ProjID = '01001G'  "));

    // Another group: reload; a closed project shows so.
    store.ChooseProject(QStringLiteral("01002G"));
    EXPECT_EQ(backend.companyLoads.size(), 2u);
    EXPECT_TRUE(v.IsLock);
    EXPECT_FALSE(v.IsSingleProj);
    EXPECT_EQ(v.DataProjID, QStringLiteral("01002G"));
    EXPECT_EQ(v.SingleProjID, QString());
    EXPECT_EQ(v.Display.statusProject, U("项目：滨河花园住宅工程(项目已结束)"));
    EXPECT_EQ(v.Display.navCurrentProject, U("当前项目：滨河花园住宅工程(项目已结束)"));
    EXPECT_EQ(v.Display.navProject, U("  -- 滨河花园住宅工程"));
    EXPECT_EQ(v.ProjFilterText(), U("  ProjID like '01002G%'  "));
    EXPECT_EQ(v.ComProjFilterText(), U(" ComID = '01' and ProjID = '01002G'  "));
    // For a project that is no unit work the data filter equals the plain company and project
    // filter. For a unit work it is the wider company filter with the parent's id, as checked
    // above.
    EXPECT_EQ(v.DataProjFilterText(), v.ComProjFilterText());
}

// Company and project go in with one call and must count as one project change, not as a company
// change followed by a second step.
TEST_F(SessionTest, ChoosingAProjectWritesItOnceAndTheFiltersFollowItsFields) {
    QSignalSpy project(store.Notifier(), &SessionNotifier::projectChanged);
    store.ChooseProject(QStringLiteral("01"), QStringLiteral("01002G"));
    EXPECT_EQ(project.count(), 1);
    EXPECT_EQ(v.ComID, QStringLiteral("01"));
    EXPECT_EQ(v.DataProjID, QStringLiteral("01002G"));
    EXPECT_EQ(v.ComProjFilterText(), U(" ComID = '01' and ProjID = '01002G'  "));

    // The same project again: nothing changes, and the project's data stay its own.
    store.ChooseProject(QStringLiteral("01"), QStringLiteral("01002G"));
    EXPECT_EQ(project.count(), 1);
    EXPECT_EQ(v.DataProjID, QStringLiteral("01002G"));

    // A unit work: its parent's data; the texts are the session's functions of its fields.
    store.ChooseProject(QStringLiteral("01"), QStringLiteral("01001G001P"));
    EXPECT_EQ(project.count(), 2);
    EXPECT_EQ(v.DataProjID, QStringLiteral("01001G"));
    EXPECT_EQ(v.DataProjFilterText(), v.GetComFilter() + U(" and ProjID = '01001G'  "));
    EXPECT_EQ(v.ProjFilterText(), U("  ProjID like '01001G001P%'  "));
    EXPECT_EQ(v.ComFilterText(), U(" ComID = '01' "));
    EXPECT_EQ(v.ComProjFilterText(), U(" ComID = '01' and ProjID = '01001G001P'  "));
}

// The limit lies between 9 and 10: at level 9 a user is held to records with the own name in them,
// and from 10 the filter is empty.
TEST_F(SessionTest, TheOwnRecordsFilterFollowsTheDataLevel) {
    set([&](TGVar& s) { s.UserName = QStringLiteral("张三"); });
    set([&](TGVar& s) { s.UserDataLevel = 9; });
    EXPECT_EQ(v.OwnRecordsFilterText(), U(" and OperaterID like '%张三%'"));
    set([&](TGVar& s) { s.UserDataLevel = 10; });
    EXPECT_EQ(v.OwnRecordsFilterText(), QString());
}

// The period is worked out again on each project choice from the group's boundary days and the
// backend's date. The caption shows the same month and dates, so both are checked side by side.
TEST_F(SessionTest, PeriodAndCaptionFollowTheGroupsParameters) {
    store.ChooseCompany(QStringLiteral("01"));
    set([&](TGVar& s) { s.MainCaption = QStringLiteral("X"); });
    store.ChooseProject(QStringLiteral("01001G"));
    EXPECT_EQ(v.ACYear, 2020);
    EXPECT_EQ(v.ACMonth, 1);
    EXPECT_EQ(v.PeriodBegin, QDate(2019, 12, 26));
    EXPECT_EQ(v.PeriodEnd, QDate(2020, 1, 25));
    // The product name stays in front; the parts are two blanks apart, not a run of eleven.
    EXPECT_EQ(v.Display.mainCaption, U("Dunmarel-客户端(V2019/310)  X  当前记帐年月:2020-1(2019-12-26~2020-01-25)"));

    // One kind of bracket around the version.
    EXPECT_EQ(kProductCaption.count(u'('), kProductCaption.count(u')'));
    EXPECT_FALSE(kProductCaption.contains(U("）")));

    backend.today = QDate(2019, 2, 10);
    set([](TGVar& s) { s.MainCaption.clear(); });
    store.ChooseProject(QStringLiteral("01002G"));  // ACBegin 1, ACEnd 30
    EXPECT_TRUE(v.Display.mainCaption.startsWith(U("Dunmarel-客户端(V2019/310)  当前记帐年月:2019-2(")))
        << v.Display.mainCaption.toStdString();
    EXPECT_EQ(v.ACBegin, 1);
    EXPECT_EQ(v.ACEnd, 30);
    EXPECT_EQ(v.PeriodBegin, QDate(2019, 2, 1));
    // ACEnd is 30, but February 2019 has 28 days, so the period ends on the 28th.
    EXPECT_EQ(v.PeriodEnd, QDate(2019, 2, 28));
}

TEST_F(SessionTest, ParameterFlagsNeedExactlyOne) {
    // Each row gives company, project, parameter name and value. The values are texts, and a flag
    // is on just for the exact text "1".
    backend.parameters = {{"01", "01001G", "ChkYDJQ", "1"},   {"01", "01001G", "ChkYMJQ", "1 "},    {"01", "01001G", "Chk_isFlow", "1"},
                          {"01", "01001G", "ResSelect", "2"}, {"01", "01001G", "rgCellType", "2"},  {"01", "01001G", "ACBegin", "0"},
                          {"01", "01001G", "ACEnd", "20"},    {"01", "01001G", "sbksTime", "4:30"}, {"01", "01001G", "ChkZBQD", "1"},
                          {"01", "01001G", "chkSubProj", "1"}};
    store.ChooseCompany(QStringLiteral("01"));
    store.ChooseProject(QStringLiteral("01001G"));
    EXPECT_TRUE(v.ChkYDJQ);
    EXPECT_FALSE(v.ChkYMJQ);  // "1 " is not "1"
    EXPECT_TRUE(v.IsFlow);
    EXPECT_EQ(v.ResSelect, QStringLiteral("2"));
    EXPECT_EQ(v.rgCellType, 2);
    // ACBegin "0" is ignored, while ACEnd "20" is taken over; the two are judged separately.
    EXPECT_EQ(v.ACBegin, 26);  // 0 keeps the default
    EXPECT_EQ(v.ACEnd, 20);
    EXPECT_EQ(v.sbksTime, QTime(4, 30));
    // No row sets this time, so 23:00 is the default.
    EXPECT_EQ(v.xbjsTime, QTime(23, 0));
    EXPECT_TRUE(v.Display.hideZBQD);
    EXPECT_FALSE(v.Display.hideTSQD);
    EXPECT_TRUE(store.ChkSubProj());
    EXPECT_EQ(store.GetParamValue(QStringLiteral("ResSelect")), QStringLiteral("2"));
    // An unknown parameter gives an empty text and not an error.
    EXPECT_EQ(store.GetParamValue(QStringLiteral("nothing")), QString());
}

TEST_F(SessionTest, InstallationModeComesFromTheCompanyUnlessTheGroupSaysOtherwise) {
    backend.projects.push_back({"0101C", "0101C002G", "安装工程", "0101C", "0", "0", ""});
    // The first group switches installation mode off by its own parameter. The second asks for
    // ResSelect 3, which must lose against the 0 that installation mode forces.
    backend.parameters = {{"0101C", "0101C002G", "chkIsAZNot", "0"}, {"0101C", "0101C001G", "ResSelect", "3"}};
    store.ChooseCompany(QStringLiteral("0101C"));
    store.ChooseProject(QStringLiteral("0101C001G"));
    EXPECT_TRUE(v.IsAZ);                          // the company's switch
    EXPECT_EQ(v.ResSelect, QStringLiteral("0"));  // forced in installation mode
    store.ChooseProject(QStringLiteral("0101C002G"));
    EXPECT_FALSE(v.IsAZ);  // the group's parameter replaces it
}

TEST_F(SessionTest, RefusedProjectKeepsTheSessionAndEmptiesTheCaches) {
    set([&](TGVar& s) { s.UserProjLevel = 77; });
    backend.allowedPrefixes = {QStringLiteral("01001G")};
    store.ChooseCompany(QStringLiteral("01"));
    store.ChooseProject(QStringLiteral("01001G"));
    // The question is put with the group's prefix.
    EXPECT_EQ(backend.rightChecks, QStringList{"01001G"});
    store.SetCGComData("packet");
    store.SetBillListData("packet");
    try {
        store.ChooseProject(QStringLiteral("01002G"));
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), U("您无权访问该项目!请管理员给您授予访问权限!"));
    }
    EXPECT_EQ(v.ProjID, QStringLiteral("01001G"));
    EXPECT_EQ(v.ProjFilterText(), U("  ProjID like '01001G%'  "));
    // The refusal comes before the load, so the count stays at 1 and the session keeps project and
    // filters. The two packets are emptied all the same, so a refused choice is not without
    // effect.
    EXPECT_EQ(backend.companyLoads.size(), 1u);
    EXPECT_TRUE(v.CGComData.isEmpty());
    EXPECT_TRUE(v.BillListData.isEmpty());
}

TEST_F(SessionTest, LevelsAbove77AreNotAsked) {
    set([&](TGVar& s) { s.UserProjLevel = 78; });
    store.ChooseCompany(QStringLiteral("01"));
    store.ChooseProject(QStringLiteral("01002G"));
    EXPECT_TRUE(backend.rightChecks.isEmpty());
    EXPECT_EQ(v.ProjID, QStringLiteral("01002G"));
}

TEST_F(SessionTest, UnknownOrEmptyProjectClearsTheProjectAndItsFilters) {
    store.ChooseCompany(QStringLiteral("01"));
    store.ChooseProject(QStringLiteral("01001G"));
    store.ChooseProject(QStringLiteral("01009G"));  // a group of the company without projects: the load finds none
    EXPECT_EQ(v.ProjID, QString());
    EXPECT_EQ(v.ProjName, QString());
    EXPECT_EQ(v.Display.navProject, U("--未选择项目"));
    EXPECT_EQ(v.Display.statusProject, U("项目：无"));
    EXPECT_EQ(v.Display.navCurrentProject, U("当前项目：无"));
    // With no project the filter becomes like '%', which matches any project id; it does not turn
    // into a filter that finds nothing.
    EXPECT_EQ(v.ProjFilterText(), U("  ProjID like '%'  "));
    store.ChooseProject(QStringLiteral("01001G"));
    // An empty id and an unknown id both clear the project, but the navigation text differs, so
    // the two cases stay distinguishable for the user.
    store.ChooseProject(QString());  // the company's projects, none chosen
    EXPECT_EQ(v.ProjID, QString());
    EXPECT_EQ(v.Display.navProject, U("--未选中"));
    EXPECT_EQ(v.Display.statusProject, U("项目：无"));
}

// Choosing the same project again sends displayChanged but not projectChanged, keeps the cached
// packet and does not save a second time.
TEST_F(SessionTest, SameProjectRefreshesTheDisplayOnly) {
    store.ChooseCompany(QStringLiteral("01"));
    store.ChooseProject(QStringLiteral("01001G"));
    store.SetCGComData("packet");
    QSignalSpy display(store.Notifier(), &SessionNotifier::displayChanged);
    QSignalSpy project(store.Notifier(), &SessionNotifier::projectChanged);
    store.ChooseProject(QStringLiteral("01001G"));
    EXPECT_EQ(display.count(), 1);
    EXPECT_EQ(project.count(), 0);
    EXPECT_EQ(v.CGComData, QByteArray("packet"));
    EXPECT_EQ(backend.saves, 1);
}

TEST_F(SessionTest, QuotesInIdsNeverChangeTheSql) {
    set([&](TGVar& s) { s.UserID = QStringLiteral("o'brien"); });
    set([&](TGVar& s) { s.UserComID = QStringLiteral("01' or '1'='1"); });
    // A quote in an id is doubled when it goes into a text: 0' -- becomes 0'' -- and stays inside
    // the literal. The session field itself keeps the plain id; the doubling is done where SQL
    // text is built.
    store.ChooseCompany(QStringLiteral("0' --"));
    EXPECT_EQ(backend.sqlSent.back(),
              U("select ComID,ComName,ComSimName,ParentID,IsAZ,IsFLow,isygyb from base001 where ComID like '0'' --%'"));
    EXPECT_EQ(v.ComFilterText(), U(" ComID = '0'' --' "));
    EXPECT_EQ(v.GetComFilter(), U("(ComID like '01'' or ''1''=''1%' or ComID like '0'' --%'  or  comid in (select "
                                  "OtherCompID from sys001 where userid='o''brien'))"));
    EXPECT_EQ(MakeOwnRecordsFilter(U("张'三")), U(" and OperaterID like '%张''三%'"));
}

TEST_F(SessionTest, TypeCodeChangeEmptiesTheMaterialPackets) {
    store.SetMaterialData("m");
    store.SetMaterialDirData("d");
    // The code is empty at the start, so an empty text is no change and the packet stays. The step
    // to "2" empties both packets.
    store.SetTypeCode(QString());
    EXPECT_EQ(v.MaterialData, QByteArray("m"));  // unchanged code
    store.SetTypeCode(QStringLiteral("2"));
    EXPECT_TRUE(v.MaterialData.isEmpty());
    EXPECT_TRUE(v.MaterialDirData.isEmpty());
}

// The signals of one replacement, in the order they came.
struct SignalLog {
    explicit SignalLog(SessionNotifier* n) {
        QObject::connect(n, &SessionNotifier::companyChanged, &context, [this] { names << QStringLiteral("company"); });
        QObject::connect(n, &SessionNotifier::projectChanged, &context, [this] { names << QStringLiteral("project"); });
        QObject::connect(n, &SessionNotifier::displayChanged, &context, [this] { names << QStringLiteral("display"); });
        QObject::connect(n, &SessionNotifier::typeCodeChanged, &context, [this] { names << QStringLiteral("typeCode"); });
        QObject::connect(n, &SessionNotifier::changed, &context, [this] { names << QStringLiteral("changed"); });
    }
    // The connections are tied to this object and end with it. The notifier outlives the log, so
    // without the context a later signal would call a lambda whose log is gone.
    QObject context;
    QStringList names;
};

TEST_F(SessionTest, EachChoiceIsOneNewValueAndOneChange) {
    struct Case {
        const char* what;
        std::function<void(SessionStore&)> act;
        QStringList emitted;
    };
    // The cases share one store and build on each other, so their order matters: "the same again"
    // needs the project chosen before it, and "another company" follows "no project", which is why
    // it lists no project signal. The same project still refreshes the display, while the same
    // company or type code sends nothing.
    const Case cases[] = {
        {"company and project",
         [](SessionStore& s) { s.ChooseProject(QStringLiteral("01"), QStringLiteral("01001G")); },
         {"company", "project", "display", "changed"}},
        {"the same again",
         [](SessionStore& s) { s.ChooseProject(QStringLiteral("01"), QStringLiteral("01001G")); },
         {"display", "changed"}},
        {"the same company", [](SessionStore& s) { s.ChooseCompany(QStringLiteral("01")); }, {}},
        {"another project", [](SessionStore& s) { s.ChooseProject(QStringLiteral("01002G")); }, {"project", "display", "changed"}},
        {"no project", [](SessionStore& s) { s.ChooseProject(QString()); }, {"project", "display", "changed"}},
        {"another company", [](SessionStore& s) { s.ChooseCompany(QStringLiteral("0101C")); }, {"company", "display", "changed"}},
        {"a type code", [](SessionStore& s) { s.SetTypeCode(QStringLiteral("2")); }, {"typeCode", "changed"}},
        {"the same type code", [](SessionStore& s) { s.SetTypeCode(QStringLiteral("2")); }, {}},
        {"a packet", [](SessionStore& s) { s.SetCGComData("p"); }, {"changed"}},
        {"parameters", [](SessionStore& s) { s.ReadParameters(); }, {"project", "display", "changed"}},
    };
    for (const Case& c : cases) {
        SignalLog log(store.Notifier());
        c.act(store);
        EXPECT_EQ(log.names, c.emitted) << c.what;
    }
}

TEST_F(SessionTest, ASignalShowsTheWholeNewValueAndACopyKeepsTheOld) {
    store.ChooseProject(QStringLiteral("01"), QStringLiteral("01001G"));
    // A real copy, not a second reference: v shows the new choice afterwards, while before must
    // keep its ids. Its filter texts are built from its own fields and so stay with the old
    // project.
    const TGVar before = v;
    QStringList seen;
    QObject context;
    QObject::connect(store.Notifier(), &SessionNotifier::companyChanged, &context,
                     [&] { seen << v.ComID + QLatin1Char('/') + v.ProjID + QLatin1Char('/') + v.Display.statusCompany; });
    store.ChooseProject(QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    // the company's signal comes when the project of the same choice is in place too
    EXPECT_EQ(seen, QStringList{U("0101C/0101C001G/单位：第一工程有限公司")});
    EXPECT_EQ(before.ComID, QStringLiteral("01"));
    EXPECT_EQ(before.ProjID, QStringLiteral("01001G"));
    EXPECT_EQ(before.ComProjFilterText(), U(" ComID = '01' and ProjID = '01001G'  "));
    EXPECT_EQ(v.ComProjFilterText(), U(" ComID = '0101C' and ProjID = '0101C001G'  "));
}

// Level 77 makes the store ask for rights, and the fake notes company and user of each question.
// Asking with the old session would give 01/Admin twice.
TEST_F(SessionTest, TheBackendIsAskedForTheSessionBeingChosen) {
    set([](TGVar& s) { s.UserProjLevel = 77; });
    backend.allowedPrefixes = {QStringLiteral("01001G"), QStringLiteral("0101C001G")};
    store.ChooseProject(QStringLiteral("01"), QStringLiteral("01001G"));
    store.ChooseProject(QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    // the right is asked for the company of the same choice, before the store holds it
    EXPECT_EQ(backend.rightCheckUsers, (QStringList{"01/Admin", "0101C/Admin"}));
    EXPECT_EQ(backend.savedProjects, (QStringList{"01/01001G", "0101C/0101C001G"}));
}

TEST_F(SessionTest, ACompanyThatCannotBeLoadedLeavesTheSessionAndCanBeChosenAgain) {
    store.ChooseCompany(QStringLiteral("01"));
    backend.companyLoadFails = true;
    QSignalSpy changed(store.Notifier(), &SessionNotifier::changed);
    // If the store noted the new company before loading it, the second attempt below would look
    // like the same company and do nothing. The failed choice therefore leaves ComID at 01 and
    // sends no signal.
    EXPECT_THROW(store.ChooseCompany(QStringLiteral("0101C")), Error);
    EXPECT_EQ(v.ComID, QStringLiteral("01"));
    EXPECT_EQ(v.Display.statusCompany, U("单位：示范建设集团有限公司"));
    EXPECT_EQ(changed.count(), 0);
    backend.companyLoadFails = false;
    store.ChooseCompany(QStringLiteral("0101C"));
    EXPECT_EQ(v.ComID, QStringLiteral("0101C"));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
