// The procedures of the labour-team and subcontract settlement bills on the demo database: the
// control rows and picks of GetGCWCLZJ, the bills MoveBZSFToRJF generates (and replaces on a
// re-run), the totals MoveBZSFToRJFex recomputes, and the report codes of GetQryData.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane;

namespace {

// Only for queries that yield an integer, such as count(*): std::get throws
// std::bad_variant_access on NULL, text or a real, which ends the test case.
std::int64_t count(server::Database& db, const std::string& sql) { return std::get<std::int64_t>(server::lookupValue(db, sql)); }
// Takes an integer or a real, so a total compares with the same expected figure however it is
// stored. NULL becomes -1, which no expectation here uses, so a missing total shows as a failed
// comparison; text still throws.
double number(server::Database& db, const std::string& sql) {
    const server::Value v = server::lookupValue(db, sql);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (server::isNull(v)) return -1;
    return std::get<double>(v);
}
// The named columns of each row joined by "|" ("-" for NULL).
std::vector<std::string> rows(const server::ResultSet& rs, std::initializer_list<const char*> columns) {
    // The rows keep the order of the result set, so comparing the whole vector checks order and
    // number of rows too, while std::find checks only that one row is present.
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rs.rows.size(); ++r) {
        std::string line;
        bool first = true;
        for (const char* c : columns) {
            if (!first) line += '|';
            first = false;
            const server::Value& v = rs.at(r, c);
            line += server::isNull(v) ? std::string("-") : server::valueText(v);
        }
        out.push_back(line);
    }
    return out;
}

TEST(SettlementProcedures, ControlRowsCountTheTeamsOtherBillsOfTheKind) {
    auto db = server::openDemoDatabase();
    // Has to run before the queries below: this target with a NULL kzl is the row expected further
    // down as "QDBH-005|0|-".
    server::runSql(*db,
                   "insert into Ctl0011 (MachID, ComID, ProjID, CostID, SubProjID, sName, kzl) values "
                   "('T5','01','01001G','001003','QDBH-005','墙面抹灰',NULL)");
    // 钢筋班组's measurement bill SF36-01 measured 600 of QDBH-002; checking that bill itself leaves it out
    auto own = server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ001','SF36-01',111");
    // The fifth argument is the bill to leave out. 'new' matches no measured bill, so the 600 of
    // SF36-01 counts here, while the call above leaves it out and gets 0.
    auto other = server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ001','new',111");
    const auto a = rows(own, {"subprojid", "total", "kzl"});
    const auto b = rows(other, {"subprojid", "total", "kzl"});
    EXPECT_NE(std::find(a.begin(), a.end(), "QDBH-002|0|2300"), a.end());
    EXPECT_NE(std::find(b.begin(), b.end(), "QDBH-002|600|2300"), b.end());
    // a target without a control quantity answers NULL; subcontract targets are not labour ones
    EXPECT_NE(std::find(b.begin(), b.end(), "QDBH-005|0|-"), b.end());
    for (const auto& r : b) EXPECT_EQ(r.find("QDBH-003"), std::string::npos) << r;
    // another team's bills do not count
    auto team = rows(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ003','new',111"), {"subprojid", "total"});
    // Target and bill argument are the same as for BZ001 and only the team differs, yet the total
    // drops from 600 to 0.
    EXPECT_NE(std::find(team.begin(), team.end(), "QDBH-002|0"), team.end());
    // 811: the subcontractor's provisional settlements against the 005 targets
    auto fb = rows(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG006','CG006','new',811"), {"subprojid", "total", "kzl"});
    EXPECT_NE(std::find(fb.begin(), fb.end(), "QDBH-003|1000|5800"), fb.end());
    // An unknown code raises an error; it does not answer with an empty result that could pass for
    // "no targets".
    EXPECT_THROW(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG006','CG006','new',999"), server::SqlError);
}

TEST(SettlementProcedures, PickRowsOfferTheSettledTotalsAndTheBalanceFilter) {
    auto db = server::openDemoDatabase();
    auto all = server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ003','',15");
    // One row has a balance equal to its total (200 and 200), the other a smaller one (200 of
    // 600). RecNO numbers the rows from 1 in the order returned.
    EXPECT_EQ(rows(all, {"RecNO", "SubProjID", "zjl", "ye"}), (std::vector<std::string>{"1|QDBH-001|200|200", "2|QDBH-002|600|200"}));
    // the search text narrows, quotes arrive as a value
    EXPECT_EQ(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ003','钢筋',15").rows.size(), 1u);
    // After SQL unquoting the search text is ' or '1'='1. Pasted into a condition it would match
    // every row; compared as plain text it matches none, hence 0.
    EXPECT_EQ(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG004','BZ003',''' or ''1''=''1',15").rows.size(), 0u);
    // "余额 > 0": 幕墙工程 is settled for 600 of 1000, then in full
    auto fb = rows(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG006','','',851"), {"SubProjID", "ye"});
    EXPECT_EQ(fb, (std::vector<std::string>{"QDBH-003|400"}));
    // Raises the settled quantity from 600 to the full 1000, so the balance falls from 400 to 0.
    // Code 851 then drops the row while 85 still lists it: the balance filter belongs to 851
    // alone.
    server::runSql(*db, "update Oper0081 set sjl=1000 where PKID='FB36-02-1'");
    EXPECT_EQ(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG006','','',851").rows.size(), 0u);
    EXPECT_EQ(server::openQuery(*db, "Exec GetGCWCLZJ '01','01001G','CG006','','',85").rows.size(), 1u);
}

// The three runs share one database on purpose: each must clear what the run before it generated
// for SF36-02, so their order matters to the counts.
TEST(SettlementProcedures, GeneratedBillsFollowTheFlagsAndReplaceTheirEarlierRun) {
    auto db = server::openDemoDatabase();
    const std::string src = "(select MachID from oper009 where SourceID='SF36-02')";
    server::runSql(*db, "exec MoveBZSFToRJF '01','01001G','SF36-02','x00000101'");
    // Two flags are set and three bills appear, because one bill is made whatever the flags say;
    // the run with all flags at 0 below leaves exactly that one.
    EXPECT_EQ(count(*db, "select count(*) from oper009 where SourceID='SF36-02'"), 3);  // 6, 7, 9
    EXPECT_EQ(count(*db, "select count(*) from oper009 where SourceID='SF36-02' and OperType in (6,7,9)"), 3);
    EXPECT_EQ(count(*db, "select count(*) from oper0091 where MachID in " + src), 3);
    // A generated bill's MachID is the source's id, a dash and its OperType.
    EXPECT_EQ(number(*db, "select TotalMoney from oper0091 where MachID='SF36-02-6'"), 34500);
    server::runSql(*db, "exec MoveBZSFToRJF '01','01001G','SF36-02','x00001111'");
    // Four bills, not the 3 + 4 = 7 that adding to the first run would give. The fifth bill of
    // this run goes to oper001, which is why both tables are checked.
    EXPECT_EQ(count(*db, "select count(*) from oper009 where SourceID='SF36-02'"), 4);
    EXPECT_EQ(count(*db, "select count(*) from oper001 where SourceID='SF36-02' and OperType=2"), 1);
    server::runSql(*db, "exec MoveBZSFToRJF '01','01001G','SF36-02','x00000000'");
    EXPECT_EQ(count(*db, "select count(*) from oper009 where SourceID='SF36-02'"), 1);
    EXPECT_EQ(count(*db, "select count(*) from oper001 where SourceID='SF36-02'"), 0);
    // The lines must go together with their headers. They are matched by the id prefix, since the
    // headers that held SourceID are already gone.
    EXPECT_EQ(count(*db, "select count(*) from Oper0011 where MachID like 'SF36-02%'"), 0);
    // the other source's bills stay
    EXPECT_EQ(count(*db, "select count(*) from oper009 where SourceID='SF36-01'"), 3);
    // Four flag digits in place of eight are refused.
    EXPECT_THROW(server::runSql(*db, "exec MoveBZSFToRJF '01','01001G','SF36-02','x0101'"), server::SqlError);
    // The id has the form of a generated bill, not of a source, and is refused even with all flags
    // at 0.
    EXPECT_THROW(server::runSql(*db, "exec MoveBZSFToRJF '01','01001G','SF36-01-6','x00000000'"), server::SqlError);
}

TEST(SettlementProcedures, TotalsAreRecomputedNeverAdded) {
    auto db = server::openDemoDatabase();
    // Run twice because one run cannot tell recomputing from adding: with adding, the 600 below
    // would be 1200 and the 120000 would be 240000.
    for (int i = 0; i < 2; ++i) server::runSql(*db, "exec MoveBZSFToRJFex '01','01001G','ZJ36-01',102");
    EXPECT_EQ(number(*db, "select zjl from SettleTotals where Kind='RG' and ProjGroupID='BZ003' and SubProjID='QDBH-002'"), 600);
    EXPECT_EQ(number(*db, "select havepay from SettleTotals where Kind='RG' and ProjGroupID='BZ003' and SubProjID='QDBH-002'"), 120000);
    for (int i = 0; i < 2; ++i) server::runSql(*db, "exec MoveBZSFToRJFex '01','01001G','FB36-01',801");
    EXPECT_EQ(number(*db, "select zjl from SettleTotals where Kind='FB' and CGComID='CG006' and SubProjID='QDBH-003'"), 1000);
    // The second run must also reuse the existing row; a second row for the same key would leave
    // the lookups above ambiguous.
    EXPECT_EQ(count(*db, "select count(*) from SettleTotals where Kind='FB'"), 1);
    // A code the procedure does not handle raises an error.
    EXPECT_THROW(server::runSql(*db, "exec MoveBZSFToRJFex '01','01001G','FB36-01',5"), server::SqlError);
}

TEST(SettlementProcedures, ReportCodesAnswerTheirRows) {
    auto db = server::openDemoDatabase();
    // 81: subcontract lines, ordered as asked (an unknown order text falls back)
    auto ledger = server::openQuery(
        *db, " Exec GetQryData '01','01001G','','','','','','','','','','',' order by a.jsyear,a.jsmonth,a.jsdate ',81");
    EXPECT_EQ(ledger.rows.size(), 2u);
    EXPECT_EQ(server::valueText(ledger.at(0, "MachID")), "FB36-01");
    // The order text carries a second statement. It is not a known order, so the default applies
    // and both rows still come; the count of 7 below shows that the delete never ran.
    EXPECT_EQ(server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','','','','; delete from oper009',81").rows.size(),
              2u);
    EXPECT_EQ(count(*db, "select count(*) from oper009"), 7);
    // 302: turnover materials summed per sub-item
    auto turnover = server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','','','','',302");
    EXPECT_EQ(rows(turnover, {"SubProjID", "TotalMoney"}), (std::vector<std::string>{"QDBH-002|3600"}));
    // 1: lines with a subtotal per sub-item and the grand total
    auto detail = server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','','','','',1");
    const auto d = rows(detail, {"SubProjID", "SName", "TotalMoney"});
    // ASSERT ends the case here, because d.back() on an empty vector is undefined.
    ASSERT_FALSE(d.empty());
    // The grand total comes last with an empty SubProjID; a NULL there would print as "-".
    EXPECT_EQ(d.back(), "|总计|285000");
    // The bars on both sides make the whole SName match. Two subtotals mean two sub-items have
    // lines.
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const std::string& r) { return r.find("|合计|") != std::string::npos; }), 2);
    // the year narrows; 6 sums the teams' measurements
    EXPECT_EQ(server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','2023','','','','','',6").rows.size(), 0u);
    auto teams = server::openQuery(*db, " Exec GetQryData '01','01001G','','钢筋','','','','','','','','','',6");
    EXPECT_EQ(rows(teams, {"ProjGroupName", "SubProjID"}), (std::vector<std::string>{"钢筋班组|QDBH-001", "钢筋班组|QDBH-002"}));
    // the date range includes both ends
    EXPECT_EQ(server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','2024-04-28','2024-06-15','','',5").rows.size(),
              1u);
    EXPECT_EQ(server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','2024-04-29','2024-06-15','','',5").rows.size(),
              1u);
    // Moving the end from 2024-06-15 to the day before loses the row, so in the two queries above
    // it was the end date itself that let it in.
    EXPECT_EQ(server::openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','2024-04-29','2024-06-14','','',5").rows.size(),
              0u);
}

}  // namespace
