// The rules of the measured-output sheet and the target links: months, checks, the SQL per
// variant, mode and tab, and the tick rules.
#include "clearing/clearing_rules.h"
#include "links/link_rules.h"

#include <gtest/gtest.h>

namespace veltrane::costcontrol {
namespace {

// Pins the pure rules behind the output sheet and the target links by comparing returned values
// and whole SQL texts; no database is involved. The clearing tests start from query(), which fills
// a fixed company, project and month, then change one or two fields and pass the query to the
// builders. Three variants (quota, bill and enterprise quota) share those builders and differ in
// table, filters and procedures, so many cases exist to keep them apart. Exact comparisons include
// the spacing, so a harmless change of blanks in a builder also fails here.
TEST(ClearingRules, PreviousMonthBound) {
    struct Case {
        int year, month, bound;
    };
    // The bound is year * 100 + month of the month before. January must step back a year: 2024/1
    // gives 202312, where simple subtraction would give 202400. The statements compare it with
    // JSYear*100+JSMonth.
    for (const Case c : {Case{2024, 1, 202312}, Case{2024, 3, 202402}, Case{2000, 1, 199912}, Case{2026, 12, 202611}})
        EXPECT_EQ(PreviousMonthBound(c.year, c.month), c.bound) << c.year << "/" << c.month;
}

TEST(ClearingRules, MonthNodeKeys) {
    EXPECT_EQ(MonthNodeKey(QStringLiteral("01001G001P"), 2025, 12), QStringLiteral("01001G001P202512"));
    EXPECT_EQ(MonthNodeKey(QStringLiteral("01001G"), 2026, 1), QStringLiteral("01001G202601"));
    // The year is padded to four digits and the month to two, so the part after the project is six
    // characters long even for the year 999.
    EXPECT_EQ(MonthNodeKey(QStringLiteral("P"), 999, 1), QStringLiteral("P099901"));
}

TEST(ClearingRules, YearMonthAndDateChecks) {
    struct Year {
        int year;
        bool ok;
    };
    // Both ends belong to the range: 1899 and 2999 pass, while the years next to them fail. The
    // month check below follows the same pattern with 1 and 12.
    for (const Year y : {Year{1898, false}, Year{1899, true}, Year{2999, true}, Year{3000, false}})
        EXPECT_EQ(YearInRange(y.year), y.ok) << y.year;
    struct Month {
        int month;
        bool ok;
    };
    for (const Month m : {Month{0, false}, Month{1, true}, Month{12, true}, Month{13, false}})
        EXPECT_EQ(MonthInRange(m.month), m.ok) << m.month;
    const QDateTime server(QDate(2026, 12, 13), QTime(10, 30));
    // A date before 1 October 1949 counts as not entered and gives way to the server time; the
    // first of October itself is kept. An invalid QDateTime is replaced in the same way.
    EXPECT_EQ(RecordDate(QDateTime(QDate(1949, 9, 30), QTime()), server), server);
    EXPECT_EQ(RecordDate(QDateTime(QDate(1949, 10, 1), QTime()), server), QDateTime(QDate(1949, 10, 1), QTime()));
    EXPECT_EQ(RecordDate(QDateTime(), server), server);
}

TEST(ClearingRules, AccumulatedQuantityMayReachTheTotal) {
    EXPECT_TRUE(AccumulatedWithinTotal(86, 86));
    EXPECT_TRUE(AccumulatedWithinTotal(85.99999, 86));
    // The comparison works at five decimals. 86.00001 still differs from 86 there and is refused,
    // while 0.1 + 0.2, which in binary is slightly more than 0.3, rounds to 0.30000 and passes.
    EXPECT_FALSE(AccumulatedWithinTotal(86.00001, 86));
    EXPECT_TRUE(AccumulatedWithinTotal(0.1 + 0.2, 0.3));  // equal at five decimals
}

TEST(ClearingRules, YearAndMonthBoxesAreWholeNumbers) {
    EXPECT_EQ(WholeNumber(QStringLiteral(" 2026 ")), 2026);
    // Year and month enter the SQL without quotes, as in JSYear= 2024, so text that is not purely
    // digits has to be turned down before it gets there. A sign or a decimal point is refused too,
    // and the last value is all digits but does not fit an int.
    for (const char* bad : {"0 or 1=1 --", "20'26", "", "12a", "-1", "1.5", "99999999999"})
        EXPECT_FALSE(WholeNumber(QString::fromUtf8(bad)).has_value()) << bad;
}

// The query keeps a pointer to the variant and not a copy, so the variant must outlive it. January
// is the default month on purpose: the history bound then has to cross into the previous year,
// 202312.
ClearingQuery query(const ClearingVariant& v, const char* mode, int tab) {
    ClearingQuery q;
    q.variant = &v;
    q.mode = QString::fromLatin1(mode);
    q.tab = tab;
    q.com = QStringLiteral("01");
    q.proj = QStringLiteral("01001G001P");
    q.year = QStringLiteral("2024");
    q.month = QStringLiteral("1");
    return q;
}

// In mode 0 the first sum is taken from Total, and in modes 1 and 2 of the quota variant from
// CurTotal. The bill variant keeps Total even in mode 1 and also groups by project, so the mode
// rule must not be applied to it.
TEST(ClearingRules, SumsPerVariantAndMode) {
    struct Case {
        const ClearingVariant* v;
        const char* mode;
        const char* sql;
    };
    const Case cases[] = {
        {&QuotaClearingVariant(), "0",
         "select   MachID,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from Cost001 as a  where comid='01' and Projid like "
         "'01001G001P%'  and JSType='1' and JSYear*100+JSMonth<= 202312 group by MachID"},
        {&QuotaClearingVariant(), "1",
         "select  MachID,sum(CurTotal) as SumTotal,sum(CurTotal) as SumCurTotal from Cost001 as a  where comid='01' and Projid like "
         "'01001G001P%'  and JSType='1' and JSYear*100+JSMonth<= 202312 group by MachID"},
        {&QuotaClearingVariant(), "2",
         "select  MachID,sum(CurTotal) as SumTotal,sum(CurTotal) as SumCurTotal from Cost001 as a  where comid='01' and Projid like "
         "'01001G001P%'  and JSType='1' and JSYear*100+JSMonth<= 202312 group by MachID"},
        {&BillClearingVariant(), "1",
         "select   machid,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from Cost010  where comid='01' and Projid like "
         "'01001G001P%'  and Projid = '01001G001P'  and JSType='1' and JSYear*100+JSMonth<= 202312 group by projid,MachID"},
        {&QydeClearingVariant(), "1",
         "select SubProjID,sum(CurTotal) as SumTotal,sum(CurTotal) as SumCurTotal from Cost020 as a  where Comid = '01' and "
         "Projid='01001G001P'  and JSDate>'1900-01-01'   and JSDate<'2099-01-01'   and JSYear*100+JSMonth<= 202312 group by SubProjID"},
        {&QydeClearingVariant(), "0",
         "select SubProjID,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from Cost020 as a  where Comid = '01' and "
         "Projid='01001G001P'  and JSDate>'1900-01-01'   and JSDate<'2099-01-01'   and JSYear*100+JSMonth<= 202312 group by SubProjID"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SumsSql(query(*c.v, c.mode, c.v->spacerTab ? 1 : 0)), QString::fromUtf8(c.sql)) << c.v->className << c.mode;
}

TEST(ClearingRules, RowsWithTheHistoryFilterPerMode) {
    struct Case {
        const char* mode;
        const char* filter;
    };
    // Modes 0 and 1 keep a row if its own quantity is above zero or the same item had one in an
    // earlier month, up to 202312. Mode 2 looks only at four columns of the row itself and needs
    // no subquery.
    const Case cases[] = {
        {"0",
         " and (Total>0 or subprojid in (select subprojid from Cost001 where Total>0 and  comid='01' and Projid = '01001G001P' "
         "and JSYear*100+JSMonth<= 202312))"},
        {"1",
         " and (CurTotal>0 or  subprojid in (select subprojid from Cost001 where CurTotal>0 and comid='01' and Projid = "
         "'01001G001P' and JSYear*100+JSMonth<= 202312))"},
        {"2", " and (CurTotal>0 or Total>0 or havefinish>0 or accutotal>0) "},
    };
    for (const Case& c : cases) {
        ClearingQuery q = query(QuotaClearingVariant(), c.mode, 3);
        q.history = true;
        EXPECT_EQ(RowsSql(q), QStringLiteral("select  * from Cost001 as a  where comid='01' and Projid like '01001G001P%'  and JSType='3' "
                                             "and JSYear= 2024 and JSMonth=1") +
                                  QString::fromUtf8(c.filter) + QStringLiteral(" order by ComID,ProjID,AID"))
            << c.mode;
    }
    ClearingQuery bill = query(BillClearingVariant(), "0", 2);
    bill.history = true;
    // The subquery must read the variant's own table, Cost010 here; with the quota table it would
    // look for the history of the wrong sheet.
    EXPECT_TRUE(RowsSql(bill).contains(QStringLiteral("subprojid in (select subprojid from Cost010 where Total>0")));
    ClearingQuery qyde = query(QydeClearingVariant(), "1", 0);
    qyde.history = true;
    // The enterprise quota has no look back at earlier months: its filter is just CurTotal>0 on
    // the row, and its order also includes the item and the date. In mode 2 it must not gain the
    // Total condition that the quota variant uses.
    EXPECT_TRUE(
        RowsSql(qyde).endsWith(QStringLiteral(" and JSYear= 2024 and JSMonth=1 and CurTotal>0 order by ComID,ProjID,SubProjID,jsDate")));
    qyde.mode = QStringLiteral("2");
    EXPECT_FALSE(RowsSql(qyde).contains(QStringLiteral("Total>0")));
}

TEST(ClearingRules, TabFiveOfTheBillListsTheUnitWorks) {
    const ClearingQuery five = query(BillClearingVariant(), "1", 5);
    // Tab 5 matches the project as a prefix, so the units below 01001G001P are listed as well,
    // while tabs 1 to 4 add an equality and stay on the one project.
    EXPECT_EQ(BaseWhere(five), QStringLiteral(" where comid='01' and Projid like '01001G001P%'  and Projid like '01001G001P%' "));
    for (int tab = 1; tab <= 4; ++tab)
        EXPECT_EQ(BaseWhere(query(BillClearingVariant(), "1", tab)),
                  QStringLiteral(" where comid='01' and Projid like '01001G001P%'  and Projid = '01001G001P' "));
    EXPECT_TRUE(RowsSql(five).startsWith(QStringLiteral("select   * from Cost010  where comid='01'")));
}

TEST(ClearingRules, NameFiltersAreQuotedAndMatchAsEachVariantDoes) {
    ClearingQuery quota = query(QuotaClearingVariant(), "1", 1);
    quota.name = QStringLiteral(" 砖'墙 ");
    // The outer blanks are trimmed and the apostrophe is doubled. The quota variant finds the text
    // anywhere in the name; the enterprise quota further down anchors the name at its start, 人工%,
    // and searches only the code anywhere.
    EXPECT_TRUE(BaseWhere(quota).endsWith(QStringLiteral(" and (sName Like '%砖''墙%' or subprojid like '%砖''墙%')")));
    ClearingQuery qyde = query(QydeClearingVariant(), "1", 0);
    qyde.name = QStringLiteral("人工");
    qyde.measures = true;
    const QString w = BaseWhere(qyde);
    // isnull turns a missing iscs into 0, so rows without the mark drop out together with those
    // marked 0.
    EXPECT_TRUE(w.contains(QStringLiteral(" and (sName Like '人工%' or subprojid like '%人工%') and isnull(iscs,0)<>0")));
    ClearingQuery hostile = query(QuotaClearingVariant(), "1", 1);
    hostile.com = QStringLiteral("01' or '1'='1");
    // Each apostrophe is doubled, so the whole input remains one text literal compared with comid
    // and adds no condition of its own.
    EXPECT_TRUE(BaseWhere(hostile).startsWith(QStringLiteral(" where comid='01'' or ''1''=''1' ")));
}

TEST(ClearingRules, DateRangeHoldsBothDays) {
    ClearingQuery q = query(QydeClearingVariant(), "1", 0);
    q.dateRange = true;
    q.begin = QStringLiteral("2026-01-01");
    q.end = QStringLiteral("2026-01-31");
    const QString w = BaseWhere(q);
    EXPECT_TRUE(w.contains(QStringLiteral(" and JSDate>='2026-01-01'  ")));
    // The end is written as "before the next day", so records with a time on 31 January still
    // count; a comparison with <= '2026-01-31' would stop at midnight. The next day is real date
    // arithmetic: 2025-12-31 becomes 2026-01-01.
    EXPECT_TRUE(w.contains(QStringLiteral(" and JSDate<'2026-02-01' ")));
    q.end = QStringLiteral("2025-12-31");
    EXPECT_TRUE(BaseWhere(q).contains(QStringLiteral(" and JSDate<'2026-01-01' ")));
}

TEST(ClearingRules, StatementsOfTheSheet) {
    const ClearingQuery quota = query(QuotaClearingVariant(), "1", 1);
    EXPECT_EQ(GenerateSql(quota, 2), QStringLiteral("Exec MonthClearingWork '01','01001G001P',2024,1,'',2"));
    // Audited rows survive, and a null isaudi counts as not audited. The project is compared with
    // equality here, although the query that lists the rows uses a prefix, so the deletion does
    // not reach the units below.
    EXPECT_EQ(DeleteMonthSql(quota), QStringLiteral("delete  from Cost001 where  JSYear=2024 and JSMonth=1 and isnull(isaudi,0)=0 and "
                                                    "comid='01' and Projid='01001G001P'"));
    EXPECT_EQ(AlignCodesSql(query(BillClearingVariant(), "0", 1), 1),
              QStringLiteral("Exec MonthClearingWorkJZ '01','01001G001P',2024,1,'',1"));
    // The key joins project, item and standard number without separators, so whoever looks up a
    // quantity has to build it in the same order. The bill variant has no such statement and
    // returns an empty string.
    EXPECT_EQ(BillQuantitySql(quota),
              QStringLiteral("select ProjID+SubProjID+standardNO as subprojid,theunit,ysl from base130  where comid='01' and Projid like "
                             "'01001G001P%' "));
    EXPECT_TRUE(BillQuantitySql(query(BillClearingVariant(), "0", 1)).isEmpty());
    // Quota and enterprise quota each run their own procedure after a save, while the bill variant
    // returns an empty string, which a caller has to take as nothing to run.
    EXPECT_EQ(AfterSaveSql(QuotaClearingVariant(), QStringLiteral("01"), QStringLiteral("P"), 2026, 1),
              QStringLiteral("Exec MonthJZSGCZ '01','P',2026,1,0"));
    EXPECT_EQ(AfterSaveSql(QydeClearingVariant(), QStringLiteral("01"), QStringLiteral("P"), 2026, 1),
              QStringLiteral("exec UpdateCWYJQYDE '01','P',2026,1 "));
    EXPECT_TRUE(AfterSaveSql(BillClearingVariant(), QStringLiteral("01"), QStringLiteral("P"), 2026, 1).isEmpty());
    EXPECT_EQ(ProjectTreeSql(QuotaClearingVariant(), QStringLiteral("01"), QStringLiteral("01001G")),
              QStringLiteral(" Exec GetQryData '01','01001G','','','','','','','','','','','',1012"));
    EXPECT_TRUE(ProjectTreeSql(BillClearingVariant(), QStringLiteral("01"), QStringLiteral("01001G")).endsWith(QStringLiteral(",1011")));
    // the enterprise-quota import: the budget's names are SubProjName, the month's sName
    ClearingQuery qyde = query(QydeClearingVariant(), "1", 0);
    qyde.name = QStringLiteral("挖");
    // The subquery leaves out items already in Cost020 for this month, so running the import again
    // does not add them twice. The name filter stands in both halves, each under its own column
    // name, and the month condition must stay inside the closing bracket.
    const QString insert = GenerateSql(qyde, 0);
    EXPECT_TRUE(insert.startsWith(QStringLiteral("insert into Cost020(comid,projid,machid,JSYear,JSMonth,JSDate,")));
    EXPECT_TRUE(
        insert.contains(QStringLiteral("from base033  where Comid = '01' and Projid='01001G001P'  and SubProjName Like '挖%' and "
                                       "subProjID not in (select SubProjID from Cost020  where Comid = '01' and Projid='01001G001P'  "
                                       "and sName Like '挖%'")));
    EXPECT_TRUE(insert.endsWith(QStringLiteral(" and JSYear= 2024 and JSMonth=1)")));
}

TEST(ClearingRules, TabTemplates) {
    const QString run = QStringLiteral("CB甲方收方.cll");
    // Tabs 1 and 3 use the running template handed in. Tab 4 of the quota and tab 5 of the bill
    // have templates of their own ending in the mode digit, so mode 1 gives 规费税金表1; the name for
    // the enterprise quota's tab 2 has no such digit.
    EXPECT_EQ(TabTemplate(QuotaClearingVariant(), 1, QStringLiteral("0"), run), run);
    EXPECT_EQ(TabTemplate(QuotaClearingVariant(), 3, QStringLiteral("0"), run), run);
    EXPECT_EQ(TabTemplate(QuotaClearingVariant(), 4, QStringLiteral("1"), run), QStringLiteral("CB规费税金表1.cll"));
    EXPECT_EQ(TabTemplate(BillClearingVariant(), 5, QStringLiteral("2"), run), QStringLiteral("SG产值月报封面2.cll"));
    EXPECT_EQ(TabTemplate(QydeClearingVariant(), 2, QStringLiteral("1"), run), QStringLiteral("CB企业定额收方FC.cll"));
}

TEST(LinkRules, TickTransitionsAndTheRootState) {
    // A partly ticked node (2) becomes fully ticked on a click, just like an empty one; only a
    // full tick is cleared.
    EXPECT_EQ(NextTickState(2), 1);
    EXPECT_EQ(NextTickState(0), 1);
    EXPECT_EQ(NextTickState(1), 0);
    struct Case {
        std::vector<int> children;
        int root;
    };
    // The root is 1 only if all children are ticked, and 2 if some are. Without children it is 0,
    // so an empty tree must not be treated as "all ticked".
    for (const Case& c : {Case{{}, 0}, Case{{0, 0, 0}, 0}, Case{{1, 0, 0}, 2}, Case{{1, 1, 1}, 1}, Case{{1}, 1}})
        EXPECT_EQ(RootTickState(c.children), c.root);
}

TEST(LinkRules, CandidatesPerVariantAndKind) {
    const QString f = QStringLiteral("  ProjID like '01001G%'  ");
    LinkFilter none;
    const QString material = CandidatesSql(ActualLinkVariant(), f, QStringLiteral("0401001"), 2, none);
    // Materials linked to another target are left out, but ctlID<>'0401001' exempts the target
    // being edited, so its own links remain in the list. The kind appears twice, as the xx column
    // and as the itype of the links.
    EXPECT_EQ(material,
              QStringLiteral("select distinct MaterialID as sID,sName+'['+isnull(theUnit,'')+']' as sname,2 as xx from Oper0021 where    "
                             "ProjID like '01001G%'   and (opertype=1 or opertype=2) and MaterialID not in (select sID from link001 where  "
                             "  ProjID like '01001G%'   and itype=2 and ctlID<>'0401001' ) order by sName+'['+isnull(theUnit,'')+']'"));
    EXPECT_TRUE(CandidatesSql(ActualLinkVariant(), f, QStringLiteral("T"), 1, none).contains(QStringLiteral(" from Oper0011 ")));
    EXPECT_TRUE(CandidatesSql(ActualLinkVariant(), f, QStringLiteral("T"), 5, none).contains(QStringLiteral(" from Oper0081 ")));
    // A kind the variant does not know yields an empty statement and no error. The same holds for
    // the bill variant with kind 3, so callers must check for empty text before running it.
    EXPECT_TRUE(CandidatesSql(ActualLinkVariant(), f, QStringLiteral("T"), 2002, none).isEmpty());
    LinkFilter typed;
    typed.name = QStringLiteral("砖'");
    EXPECT_TRUE(CandidatesSql(ActualLinkVariant(), f, QStringLiteral("T"), 2, typed).contains(QStringLiteral(" and sname like '%砖''%'")));
    struct Bill {
        int kind;
        const char* table;
        const char* prices;
    };
    // The kind selects both the table and the price columns: 1 and 5 read base130, 12 and 15 read
    // base230. The aliases dj and je stay the same throughout, so the code reading the result
    // needs no case per kind.
    for (const Bill b : {Bill{1, "base130", "ysl,rgdj as dj,rgf as je"}, Bill{12, "base230", "ysl,cldj as dj,clf as je"},
                         Bill{15, "base230", "ysl,ysj as dj,yse as je"}, Bill{5, "base130", "ysl,ysj as dj,yse as je"}}) {
        const QString sql = CandidatesSql(BillLinkVariant(), f, QStringLiteral("T"), b.kind, none);
        EXPECT_TRUE(sql.contains(QString::fromLatin1(b.prices)) && sql.contains(QStringLiteral(" from ") + QString::fromLatin1(b.table)))
            << b.kind << sql.toStdString();
        EXPECT_FALSE(sql.contains(QStringLiteral("link00"))) << "linked bill items are offered too";
    }
    EXPECT_TRUE(CandidatesSql(BillLinkVariant(), f, QStringLiteral("T"), 3, none).isEmpty());
    LinkFilter bill;
    bill.project = QStringLiteral("01001G002P");
    bill.unit = QStringLiteral("m3");
    // The project is compared with like but without a percent sign, so the filter takes exactly
    // 01001G002P and not the projects below it.
    EXPECT_TRUE(CandidatesSql(BillLinkVariant(), f, QStringLiteral("T"), 1, bill)
                    .contains(QStringLiteral(" and projid like '01001G002P' and theUnit = 'm3'")));
    // Each variant keeps its links in a table of its own, Link002 for the bill and Link001 for the
    // actual costs. A link is found by target and kind together, because one target can have links
    // of several kinds.
    EXPECT_EQ(LinksSql(BillLinkVariant(), f, QStringLiteral("QDBH-001"), 11),
              QStringLiteral("select * from Link002 where   ProjID like '01001G%'      and ctlID='QDBH-001' and itype=11 "));
    EXPECT_EQ(LinksSql(ActualLinkVariant(), f, QStringLiteral("0401001"), 2),
              QStringLiteral("select * from Link001 where   ProjID like '01001G%'      and ctlID='0401001'  and itype=2"));
}

}  // namespace
}  // namespace veltrane::costcontrol
