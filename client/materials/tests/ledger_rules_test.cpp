// The material ledger's query and running balances, the stock balance report's mode numbers,
// totals and colour marks, and the server side they rely on (GetClTotal, the balance correction,
// the month audit) on the demo database in memory with small fixtures of their own.
#include "ledger_support.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/server/query.h"
#include "veltrane/sheet/tcellga.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// A project of its own: three suppliers' bills of material "T01" in March and April 2024.
void addLedgerRows(framework::test::LocalServer& s) {
    // Bills T-2 and T-3 lie on the first and last day of April, T-1 before the month and T-4 on
    // the day after it, so one fixture tests both ends of a period. T-3 belongs to 99001G01 and is
    // reached only when the project is matched by its prefix 99001G. SycTotal carries the sign of
    // the movement (10 in, -4 out), while Total and TotalMoney stay positive for issues too.
    const QString text = QStringLiteral(R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, ProjGroupName, IsAudi) VALUES
 ('T-1', 'NO.1', '01', '99001G', 0, 0, '自购', 2024, 3, '2024-03-05', 'S1', '甲供应商', NULL, 0),
 ('T-2', 'NO.2', '01', '99001G', 0, 9, '自购', 2024, 4, '2024-04-01', 'S2', '乙供应商', NULL, 0),
 ('T-3', 'NO.3', '01', '99001G01', 1, NULL, '生产耗用', 2024, 4, '2024-04-30', 'S1', '甲供应商', '木工班', 0),
 ('T-4', 'NO.4', '01', '99001G', 1, NULL, '生产耗用', 2024, 5, '2024-05-01', 'S1', '甲供应商', '木工班', 0);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Price, NTPrice, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES
 ('T-1-1', 'T-1', '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 4.9, 4.9, 10, 100, 10, '自购', 0),
 ('T-1-2', 'T-1', '01', '99001G', 0, 'S1', 'T02', '测试木材', 'B型', 'm3', 5.1, 5.1, 2.05, 20, 2.05, '自购', 0),
 ('T-2-1', 'T-2', '01', '99001G', 0, 'S2', 'T01', '测试钢材', 'A型', 't', 5.2, 5.00005, 5, 50, 5, '自购', 0),
 ('T-3-1', 'T-3', '01', '99001G01', 1, 'S1', 'T01', '测试钢材', 'A型', 't', 10, 10, 4, 40, -4, '生产耗用', 0),
 ('T-4-1', 'T-4', '01', '99001G', 1, 'S1', 'T02', '测试木材', 'B型', 'm3', 5.3, 5.3, 1, 10, -1, '生产耗用', 0)
)");
    // The split knows nothing of quotes, so a semicolon inside a value would cut a statement in
    // two. The second INSERT ends without one, which keeps an empty statement from being sent
    // after it.
    for (const QString& statement : text.split(QLatin1Char(';'))) s.exec(statement);
}

// A receipt that names the labour team it was received for (木工班), of a third supplier.
void addTeamReceipt(framework::test::LocalServer& s) {
    // The team is the same one that the issues T-3 and T-4 name, so a search for it has to find a
    // receipt as well as issues. The bill stays out of addLedgerRows because the totals and audit
    // tests count exactly the rows of that fixture.
    s.exec(
        QStringLiteral("INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, "
                       "CGComName, ProjGroupName, IsAudi) VALUES ('T-5', 'NO.5', '01', '99001G', 0, 0, '自购', 2024, 5, '2024-05-02', "
                       "'S3', '丙供应商', '木工班', 0)"));
    // Price 30 and quantity 3 lie far from the 5 and 2 that the tolerance cases search for, so
    // this line turns up only in the searches by team and in those without a condition.
    s.exec(
        QStringLiteral("INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Price, "
                       "NTPrice, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES ('T-5-1', 'T-5', '01', '99001G', 0, 'S3', 'T03', "
                       "'测试模板', 'C型', 'm2', 30, 30, 3, 90, 3, '自购', 0)"));
}

// One set of the ledger's search boxes with the lines it must find. An empty text stands for an
// empty box, which adds no condition. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct FilterCase {
    const char* name;
    int tab;
    const char* material;
    const char* spec;
    const char* counterparty;
    const char* price;
    const char* quantity;
    const char* issuer;
    std::vector<const char*> lines;  // PKIDs found, in order
};

class LedgerFilterTest : public ::testing::TestWithParam<FilterCase> {};

// The statement built by LedgerSql is run on the demo database instead of being compared as text,
// so a case fails when the condition is valid SQL but selects the wrong lines. The project 99001G
// keeps the demo's own bills out of the result.
TEST_P(LedgerFilterTest, FindsTheLinesOnTheServer) {
    const FilterCase& c = GetParam();
    LedgerFixture fx;
    addLedgerRows(fx.server);
    addTeamReceipt(fx.server);
    LedgerFilter f;
    f.tab = c.tab;
    f.company = QStringLiteral("01");
    f.projId = QStringLiteral("99001G");
    f.material = QString::fromUtf8(c.material);
    f.spec = QString::fromUtf8(c.spec);
    f.counterparty = QString::fromUtf8(c.counterparty);
    f.price = QString::fromUtf8(c.price);
    f.quantity = QString::fromUtf8(c.quantity);
    f.issuerCode = QString::fromUtf8(c.issuer);
    // No warning callback is passed, because none of the cases holds a number or date that
    // LedgerSql refuses.
    const QString sql = LedgerSql(f, {});
    const server::ResultSet rows = server::openQuery(*fx.server.db, sql.toStdString());
    std::vector<std::string> found;
    // std::get throws if PKID is not a text, so a null key fails the test instead of being taken
    // for an empty one.
    for (std::size_t i = 0; i < rows.rows.size(); ++i) found.push_back(std::get<std::string>(rows.at(i, "PKID")));
    std::vector<std::string> expected(c.lines.begin(), c.lines.end());
    // Comparing the vectors checks the order as well as the set of lines; the statement is printed
    // on a mismatch because the case's name alone does not show which condition went wrong.
    EXPECT_EQ(found, expected) << sql.toStdString();
}

// A leading equals sign asks for the whole value: "=测试钢" finds nothing although "钢" finds three
// lines, and "=T02" matches the material's code. Quantity 2 is met by 2.05 alone, as the others
// (10, 5, 4, 1, 3) differ by more than 0.1. On the issue tab the text 乙 would exclude both issues,
// which are of 甲供应商, if the counterparty box were still read there.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedgerFilterTest,
    ::testing::Values(
        FilterCase{"All", 0, "", "", "", "", "", "", {"T-1-1", "T-1-2", "T-2-1", "T-3-1", "T-4-1", "T-5-1"}},
        FilterCase{"ContainingName", 0, "钢", "", "", "", "", "", {"T-1-1", "T-2-1", "T-3-1"}},
        FilterCase{"EqualsSignMatchesExactly", 0, "=测试钢", "", "", "", "", "", {}},
        FilterCase{"EqualsSignWholeName", 0, "=测试钢材", "", "", "", "", "", {"T-1-1", "T-2-1", "T-3-1"}},
        FilterCase{"EqualsSignCode", 0, "=T02", "", "", "", "", "", {"T-1-2", "T-4-1"}},
        FilterCase{"SpecExact", 0, "", "=A", "", "", "", "", {}},
        FilterCase{"SpecContaining", 0, "", "B", "", "", "", "", {"T-1-2", "T-4-1"}},
        // 4.9 and 5.1 within 0.1, 5.2 by its net price 5.00005; 10 and 5.3 not
        FilterCase{"PriceWithinATenth", 0, "", "", "", "5", "", "", {"T-1-1", "T-1-2", "T-2-1"}},
        FilterCase{"QuantityWithinATenth", 0, "", "", "", "", "2", "", {"T-1-2"}},
        FilterCase{"CounterpartyOrTeam", 0, "", "", "木工", "", "", "", {"T-3-1", "T-4-1", "T-5-1"}},
        // the receipt tab keeps both halves of the box: the team's name finds a receipt of that team
        FilterCase{"TeamKeptOnReceipts", 1, "", "", "木工", "", "", "", {"T-5-1"}},
        FilterCase{"ReceiptsBySupplier", 1, "", "", "乙", "", "", "", {"T-2-1"}},
        // the issue tab ignores the counterparty box and takes the issuing code
        FilterCase{"IssuesIgnoreCounterparty", 2, "", "", "乙", "", "", "", {"T-3-1", "T-4-1"}},
        FilterCase{"IssuesByIssuerCode", 2, "", "", "", "", "", "S2", {}},
        FilterCase{"QuotesAndPercentFindNothing", 0, "a'b%", "'%", "x' or '1'='1", "", "", "", {}},
        FilterCase{
            "PercentAloneIsLiteralWildcardOfTheUser", 0, "%", "", "", "", "", "", {"T-1-1", "T-1-2", "T-2-1", "T-3-1", "T-4-1", "T-5-1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Input that has to be refused, with the other boxes left empty so that a single box causes each
// refusal. The date box needs no flag of its own: a non-empty begin also ticks it.
struct RefusalCase {
    const char* name;
    const char* price;
    const char* quantity;
    bool byMonth;
    const char* year;
    const char* month;
    const char* begin;
};

class LedgerRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refusal consists of one warning to the user followed by SilentAbort. No database is set up
// here, since the input has to be rejected while the text of the statement is still being built.
TEST_P(LedgerRefusal, RefusedBeforeAnySql) {
    const RefusalCase& c = GetParam();
    LedgerFilter f;
    f.company = QStringLiteral("01");
    f.price = QString::fromUtf8(c.price);
    f.quantity = QString::fromUtf8(c.quantity);
    f.byMonth = c.byMonth;
    f.year = QString::fromUtf8(c.year);
    f.month = QString::fromUtf8(c.month);
    // Looks at the first character of the C string; an empty string starts with the terminator 0
    // and leaves the date condition unticked.
    f.byDate = *c.begin != 0;
    f.begin = QString::fromUtf8(c.begin);
    QStringList warned;
    QString sql;
    // The assignment stands inside the macro so that sql is filled only if LedgerSql returns. Its
    // emptiness afterwards shows that no partly built statement got out.
    EXPECT_THROW(sql = LedgerSql(f, [&](const QString& t) { warned << t; }), core::SilentAbort);
    EXPECT_TRUE(sql.isEmpty());
    EXPECT_EQ(warned.size(), 1);
}

// "1e" is an exponent without digits, 2024-02-30 has the form of a date but is no day of the
// calendar, and 1949-09-30 is one day below the lowest date taken. The case with an empty year
// shows that the month is checked on its own: an empty year passes, but 13 beside it does not.
INSTANTIATE_TEST_SUITE_P(Cases, LedgerRefusal,
                         ::testing::Values(RefusalCase{"PriceNotANumber", "abc", "", false, "", "", ""},
                                           RefusalCase{"QuantityNotANumber", "", "1e", false, "", "", ""},
                                           RefusalCase{"EmptyYearTickedBadMonth", "", "", true, "", "13", ""},
                                           RefusalCase{"MonthThirteen", "", "", true, "2024", "13", ""},
                                           RefusalCase{"DateBefore1949", "", "", false, "", "", "1949-09-30"},
                                           RefusalCase{"DateNotADate", "", "", false, "", "", "2024-02-30"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lower limit of the dates is inclusive, so 1949-10-01 passes where the day before it is
// refused. The month and date conditions are ticked together and both appear in the text;
// LedgerCondition does not choose between them.
TEST(LedgerFilter, FoundingDayItselfAndYearMonthPass) {
    LedgerFilter f;
    f.company = QStringLiteral("01");
    f.byDate = true;
    f.begin = QStringLiteral("1949-10-01");
    f.byMonth = true;
    f.year = QStringLiteral("2024");
    f.month = QStringLiteral("4");
    const QString c = LedgerCondition(f, {});
    EXPECT_TRUE(c.contains(QStringLiteral(" and a.JSYear = 2024 and a.JSMonth = 4")));
    EXPECT_TRUE(c.contains(QStringLiteral(" and a.JSdate >= '1949-10-01'")));
}

// "年月" ticked with an empty year: no year condition, the month's alone when given; nothing refused.
TEST(LedgerFilter, EmptyYearTicked) {
    // The second case leaves both boxes empty, which must give the same condition as an unticked
    // period.
    const struct {
        const char* month;
        const char* condition;
    } cases[] = {{"3", " and a.JSMonth = 3"}, {"", ""}};
    for (const auto& c : cases) {
        LedgerFilter f;
        f.company = QStringLiteral("01");
        f.byMonth = true;
        f.month = QString::fromLatin1(c.month);
        QStringList warned;
        const QString sql = LedgerCondition(f, [&](const QString& t) { warned << t; });
        EXPECT_TRUE(warned.isEmpty());
        // The whole text is compared, not searched for a part, so a leftover such as "a.JSYear ="
        // without a number would fail here. What remains is the company, matched by prefix so that
        // codes beginning with 01 are included.
        EXPECT_EQ(sql, QStringLiteral(" where a.comID like '01%' ") + QString::fromLatin1(c.condition)) << c.month;
    }
}

TEST(LedgerBills, RoutingByKind) {
    // Only kind 0 is shown with two outcomes: itype 9 leads to the odd-lot purchase and itype 0 to
    // the ordinary receipt. A kind without a bill window, such as 7, gives an empty caption and
    // not an error.
    const std::vector<std::tuple<int, int, const char*>> cases = {{0, 9, "零星采购"}, {0, 0, "材料入库"}, {1, 0, "材料出库"},
                                                                  {2, 0, "直进直出"}, {3, 0, "材料调拨"}, {4, 0, "周材租赁"},
                                                                  {5, 0, "周材还租"}, {6, 0, "周材月结"}, {7, 0, ""}};
    for (const auto& [kind, itype, caption] : cases) EXPECT_EQ(LedgerBillAction(kind, itype), QString::fromUtf8(caption)) << kind;
}

// ---- running balances ------------------------------------------------------------------------------

// After 20 / 200, signed quantities 10, 5, −4 with amounts 100, 50, 40: 30/35/31 and 300/350/310,
// with the columns before Z and past it.
class RunningBalanceSheet : public ::testing::TestWithParam<int> {};

TEST_P(RunningBalanceSheet, StockAndBalanceAddUp) {
    const int base = GetParam();  // the quantity column; money, stock and balance follow
    // Four adjacent columns in the order quantity, money, stock, balance. RunningFormulas takes
    // them in another order (stock, balance, money, quantity), so the call below has to be read by
    // name and not by position.
    const int T = base, M = base + 1, K = base + 2, Y = base + 3;
    sheet::TCellGA ga;
    ga.setModel(sheet::SheetModel(20, base + 5));
    // Row 4 holds the opening values, and the formulas of the first line refer to it as the row
    // above. Without these cells the sums would start from nothing and give 10 instead of 30.
    ga.setCellDouble(K, 4, 0, 20);
    ga.setCellDouble(Y, 4, 0, 200);
    const double q[] = {10, 5, -4}, m[] = {100, 50, 40};
    for (int i = 0; i < 3; ++i) ga.setCellDouble(T, 5 + i, 0, q[i]), ga.setCellDouble(M, 5 + i, 0, m[i]);
    // The last two numbers are the first and last line row, both included, which gives three lines
    // in rows 5 to 7.
    for (const CellFormula& f : RunningFormulas(0, K, Y, M, T, 5, 7)) ga.setFormula(f.col, f.row, 0, f.formula);
    // The formulas are all set before the sheet is calculated, because each row's result depends
    // on the row above: row 7 needs row 6, which needs row 5.
    ga.recalculate(0);
    // The issue's amount is stored as a positive 40 and still lowers the balance from 350 to 310.
    // The sign of the amount has to come from the quantity, here -4.
    const double stock[] = {30, 35, 31}, balance[] = {300, 350, 310};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(ga.getCellDouble(K, 5 + i, 0), stock[i]) << ga.getFormula(K, 5 + i, 0).toStdString();
        EXPECT_DOUBLE_EQ(ga.getCellDouble(Y, 5 + i, 0), balance[i]) << ga.getFormula(Y, 5 + i, 0).toStdString();
    }
}

// Columns are numbered from 1, so base 3 uses C to F, base 24 uses X to AA and crosses from one
// letter to two within a single formula, and base 30 uses AD to AG.
INSTANTIATE_TEST_SUITE_P(Columns, RunningBalanceSheet, ::testing::Values(3, 24, 30));

// Two materials interleaved by date: each keeps its own stock and balance (圆钢 2 → 1, 水泥 30 → 18),
// never the other's.
TEST(RunningBalance, EachMaterialRunsOnItsOwn) {
    // The rows 5 to 8 alternate between the two materials, so the row directly above a line
    // belongs to the other one. Adding it would give 32 in row 6, where the cement has to start at
    // 30.
    const int T = 3, M = 4, K = 5, Y = 6;
    sheet::TCellGA ga;
    ga.setModel(sheet::SheetModel(20, 10));
    ga.setCellString(K, 4, 0, QStringLiteral("库存"));  // the caption row above the first line
    const double q[] = {2, 30, -1, -12}, m[] = {7000, 13800, 3500, 5520};
    for (int i = 0; i < 4; ++i) ga.setCellDouble(T, 5 + i, 0, q[i]), ga.setCellDouble(M, 5 + i, 0, m[i]);
    const QStringList materials = {QStringLiteral("圆钢"), QStringLiteral("水泥"), QStringLiteral("圆钢"), QStringLiteral("水泥")};
    // The list of materials runs parallel to the rows: entry 0 belongs to row 5, entry 3 to row 8.
    // It tells RunningFormulas which earlier row a line continues from.
    for (const CellFormula& f : RunningFormulas(0, K, Y, M, T, 5, 8, materials)) ga.setFormula(f.col, f.row, 0, f.formula);
    ga.recalculate(0);
    // Traced by material: 7000 - 3500 = 3500 for rows 5 and 7, and 13800 - 5520 = 8280 for rows 6
    // and 8. The first line of each takes only its own values, so the caption text in row 4 never
    // enters a sum.
    const double stock[] = {2, 30, 1, 18}, balance[] = {7000, 13800, 3500, 8280};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ga.getCellDouble(K, 5 + i, 0), stock[i]) << ga.getFormula(K, 5 + i, 0).toStdString();
        EXPECT_EQ(ga.getCellDouble(Y, 5 + i, 0), balance[i]) << ga.getFormula(Y, 5 + i, 0).toStdString();
    }
}

// With 8 as the first argument, the hire analysis, there is one formula per row and none for
// money, whose columns are passed as 0. Column 29 is AC and 27 is AA, so row 6 adds its own
// quantity to the stock of row 5. The size is asserted first because the lines below index into
// the result.
TEST(RunningBalance, HireAnalysisAddsStockOnly) {
    const auto f = RunningFormulas(8, 29, 0, 0, 27, 6, 7);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].formula, QStringLiteral("AC5+AA6"));
    EXPECT_EQ(f[1].col, 29);
}

// ---- mode numbers, marks, statements -------------------------------------------------------------

TEST(StockModes, DetailsPeriodAndTab) {
    struct C {
        bool details, byMonth;
        int tab;
        bool variant;
        int mode;
    };
    // The numbers follow a pattern: tabs 0, 1 and 2 start from 2, 3 and 8, details take 2 off, and
    // a period by month adds 10, so tab 2 with both gives 8 - 2 + 10 = 16. The variant departs
    // from it on tab 0 only, with 7 or, with details, 9 whatever the period.
    const C cases[] = {{false, false, 0, false, 2}, {true, false, 0, false, 0}, {false, true, 0, false, 12}, {true, true, 0, false, 10},
                       {false, false, 1, false, 3}, {true, true, 1, false, 11}, {false, false, 2, false, 8}, {true, true, 2, false, 16},
                       {false, false, 0, true, 7},  {true, false, 0, true, 9},  {false, true, 0, true, 7},   {true, true, 0, true, 9},
                       {false, true, 2, true, 18},  {true, false, 2, true, 6},  {false, false, 1, true, 3}};
    for (const C& c : cases)
        EXPECT_EQ(StockModeNumber(c.details, c.byMonth, c.tab, c.variant), c.mode) << c.details << c.byMonth << c.tab << c.variant;
}

TEST(StockMarks, TotalsAndTheRunsBetweenThem) {
    const std::vector<QString> captions = {QStringLiteral("钢材"), QStringLiteral("小计"), QStringLiteral("木材"), QStringLiteral("砂"),
                                           QStringLiteral("小计"), QStringLiteral("小计"), QStringLiteral("总计")};
    // The second argument is the sheet row of the first caption, so the seven captions occupy rows
    // 10 to 16. Row 10 is a material but belongs to no run: a run is what lies between two totals,
    // and no total stands above it.
    const StockRowMarks m = MarkStockRows(captions, 10);
    EXPECT_EQ(m.totalRows, (std::vector<int>{11, 14, 15, 16}));
    ASSERT_EQ(m.runs.size(), 1u);  // consecutive totals enclose nothing
    EXPECT_EQ(m.runs[0], std::make_pair(12, 13));
}

TEST(StockMarks, MoreThan999TotalRows) {
    std::vector<QString> captions;
    // Each pass adds a material and its subtotal, so the totals fall on the even rows 2 to 3000.
    // Between 1500 totals lie 1499 gaps of one row each, the last being row 2999 between 2998 and
    // 3000.
    for (int i = 0; i < 1500; ++i) captions.insert(captions.end(), {QStringLiteral("材料"), QStringLiteral("小计")});
    const StockRowMarks m = MarkStockRows(captions, 1);
    EXPECT_EQ(m.totalRows.size(), 1500u);
    EXPECT_EQ(m.runs.size(), 1499u);
    EXPECT_EQ(m.runs.back(), std::make_pair(2999, 2999));
}

TEST(StockStatements, BalanceCorrectionOnlyWithoutQuantity) {
    // The first argument is the report's tab. Tab 0 calls autoTZYE, where the supplier is left
    // empty and does not appear in the statement.
    EXPECT_EQ(BalanceCorrectionSql(0, QStringLiteral("01"), QStringLiteral("01001G"), {}, QStringLiteral("M1"), 0, 12.5),
              QStringLiteral("exec autoTZYE '01','01001G','M1',12.5"));
    // Tab 2 lists its lines by supplier, so the supplier goes in before the material. A negative
    // amount is sent with its sign.
    EXPECT_EQ(BalanceCorrectionSql(2, QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("S1"), QStringLiteral("M1"), 0, -3),
              QStringLiteral("exec autoTZYE2 '01','01001G','S1','M1',-3"));
    // No statement comes back when stock remains (quantity 1), when no money is left to correct,
    // or on tab 1. A caller therefore has to test the optional before it sends anything.
    EXPECT_FALSE(BalanceCorrectionSql(0, QStringLiteral("01"), QStringLiteral("01001G"), {}, QStringLiteral("M1"), 1, 12.5));
    EXPECT_FALSE(BalanceCorrectionSql(0, QStringLiteral("01"), QStringLiteral("01001G"), {}, QStringLiteral("M1"), 0, 0));
    EXPECT_FALSE(BalanceCorrectionSql(1, QStringLiteral("01"), QStringLiteral("01001G"), {}, QStringLiteral("M1"), 0, 12.5));
    // typed texts quoted
    EXPECT_EQ(
        ChangeDirectorySql(QStringLiteral("D'1"), QStringLiteral("01"), QStringLiteral("P"), QStringLiteral("M'1"), QStringLiteral("a'b")),
        QStringLiteral("Update base008 set parentid='D''1' where comid='01' and projid='P' and Materialid='M''1' and sName='a''b' and "
                       "Isnull(isDir,0)=0"));
}

// ---- the server's totals, correction and audit ---------------------------------------------------

double num(const server::ResultSet& r, std::size_t row, const char* col) {
    // Reads a numeric column whether the server delivers it as a double or as an integer. Null and
    // text both yield 0, so an expected 0 does not prove that the column held a number.
    const server::Value& v = r.at(row, col);
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}
std::string txt(const server::ResultSet& r, std::size_t row, const char* col) {
    // A null or a number becomes an empty string, which is why movement rows without a material
    // name show up as "" in the lists of captions.
    const server::Value& v = r.at(row, col);
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

// The row of a caption (material name or total), from `from` on.
std::size_t rowOf(const server::ResultSet& r, const std::string& caption, std::size_t from = 0) {
    // When the caption is missing the result equals the number of rows, which is no valid row
    // index. The tests that read by it mostly compare the list of captions first.
    for (std::size_t i = from; i < r.rows.size(); ++i)
        if (txt(r, i, "sName") == caption) return i;
    return r.rows.size();
}

// The captions of the rows, in order.
std::vector<std::string> namesOf(const server::ResultSet& r) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.rows.size(); ++i) out.push_back(txt(r, i, "sName"));
    return out;
}

// March's receipt of 10 for 100 becomes the opening of April, the receipt of 5 comes in and the
// issue of 4 goes out: 10 + 5 - 4 = 11 and 100 + 50 - 40 = 110. The issue is booked in 99001G01,
// so the sums also show that sub-projects count towards the project asked for.
TEST(GetClTotal, OpeningReceiptsIssuesClosingPerPeriodKind) {
    LedgerFixture fx;
    addLedgerRows(fx.server);
    // April by year and month, and by the dates of April: the same sums
    for (const auto& [begin, end, mode] : {std::tuple{"2024", "4", 12}, std::tuple{"2024-04-01", "2024-04-30", 2}}) {
        // The same two parameters hold a year and a month in mode 12 and two dates in mode 2; the
        // mode alone tells the procedure how to read them.
        const server::ResultSet r = fx.totals("99001G", begin, end, mode);
        ASSERT_EQ(namesOf(r), (std::vector<std::string>{"测试钢材", "测试木材", "小计", "总计"})) << mode;
        const std::size_t steel = rowOf(r, "测试钢材");
        EXPECT_DOUBLE_EQ(num(r, steel, "qcTotal"), 10);
        EXPECT_DOUBLE_EQ(num(r, steel, "qcTotalMoney"), 100);
        EXPECT_DOUBLE_EQ(num(r, steel, "rkTotal"), 5);
        EXPECT_DOUBLE_EQ(num(r, steel, "rkTotalMoney"), 50);
        EXPECT_DOUBLE_EQ(num(r, steel, "ckTotal"), 4);
        EXPECT_DOUBLE_EQ(num(r, steel, "ckTotalMoney"), 40);
        EXPECT_DOUBLE_EQ(num(r, steel, "jcTotal"), 11);
        EXPECT_DOUBLE_EQ(num(r, steel, "jcTotalMoney"), 110);
        const std::size_t grand = rowOf(r, "总计");
        ASSERT_EQ(grand, r.rows.size() - 1);
        // timber: 2.05 in March, nothing in April (its issue is in May)
        EXPECT_DOUBLE_EQ(num(r, grand, "jcTotal"), 13.05);
        // 110 for the steel and 20 for the timber, whose March receipt is carried through April
        // unchanged.
        EXPECT_DOUBLE_EQ(num(r, grand, "jcTotalMoney"), 130);
        EXPECT_EQ(rowOf(r, "小计"), 2u);
    }
    // everything: no opening
    const server::ResultSet all = fx.totals("99001G", "", "", 2);
    const std::size_t steel = rowOf(all, "测试钢材");
    EXPECT_DOUBLE_EQ(num(all, steel, "qcTotal"), 0);
    EXPECT_DOUBLE_EQ(num(all, steel, "rkTotal"), 15);
    EXPECT_DOUBLE_EQ(num(all, steel, "jcTotal"), 11);
}

TEST(GetClTotal, SuppliersDetailsAndTurnover) {
    LedgerFixture fx;
    addLedgerRows(fx.server);
    // per supplier: steel of S1 (10 in, 4 out) and of S2 (5 in), each supplier closed by "合计"
    const server::ResultSet r = fx.totals("99001G", "", "", 8);
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < r.rows.size(); ++i) captions.push_back(txt(r, i, "sName") + "/" + txt(r, i, "CGComID"));
    EXPECT_EQ(captions,
              (std::vector<std::string>{"测试钢材/S1", "测试木材/S1", "小计/S1", "合计/S1", "测试钢材/S2", "小计/S2", "合计/S2", "总计/"}));
    // Steel of S1 is 10 - 4 = 6; the 5 of S2 must not be added to it.
    EXPECT_DOUBLE_EQ(num(r, 0, "jcTotal"), 6);
    EXPECT_EQ(txt(r, 0, "parentid"), "S1");  // the supplier, for the correction of its lines
    // Steel keeps 100 - 40 = 60 and timber 20 - 10 = 10. The May issue counts here because the
    // period is open at both ends.
    EXPECT_DOUBLE_EQ(num(r, 3, "jcTotalMoney"), 60 + 10);
    // with movement rows: each line of the period under its material with the stock after it
    const server::ResultSet d = fx.totals("99001G", "2024", "4", 10);
    // steel, its two lines of April, timber (no line in April)
    ASSERT_EQ(namesOf(d), (std::vector<std::string>{"测试钢材", "", "", "测试木材", "小计", "总计"}));
    const std::size_t steel = rowOf(d, "测试钢材");
    EXPECT_EQ(txt(d, steel + 1, "BillNO"), "NO.2");
    EXPECT_DOUBLE_EQ(num(d, steel + 1, "jcTotal"), 15);
    EXPECT_EQ(txt(d, steel + 2, "BillNO"), "NO.3");
    EXPECT_DOUBLE_EQ(num(d, steel + 2, "jcTotal"), 11);
    // turnover materials: none in this project
    EXPECT_TRUE(fx.totals("99001G", "", "", 3).rows.empty());
}

TEST(AutoTZYE, MoneyLeftWithoutStockCorrected) {
    LedgerFixture fx;
    // demo: rebar Φ25 used up with 20.00 left
    server::ResultSet r = fx.totals("01002G", "", "", 2, "202001001002");
    // The material itself, its subtotal and the grand total. The code is passed as the name
    // filter, so the row at index 0 can be read without a search.
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(num(r, 0, "jcTotal"), 0);
    EXPECT_DOUBLE_EQ(num(r, 0, "jcTotalMoney"), 20);
    // The optional may be dereferenced because a quantity of 0 with an amount of 20 is the case in
    // which BalanceCorrectionSql returns a statement.
    fx.server.exec(*BalanceCorrectionSql(0, QStringLiteral("01"), QStringLiteral("01002G"), {}, QStringLiteral("202001001002"), 0, 20));
    r = fx.totals("01002G", "", "", 2, "202001001002");
    EXPECT_DOUBLE_EQ(num(r, 0, "jcTotal"), 0);
    EXPECT_DOUBLE_EQ(num(r, 0, "jcTotalMoney"), 0);
    // 12.5 the same way: the line carries it
    fx.server.exec(QStringLiteral("exec autoTZYE '01','01002G','202001001002',12.5"));
    // 20 from the first correction and 12.5 from this one. The procedure books the amount it is
    // given, even though nothing was left to correct any more.
    EXPECT_EQ(fx.server.value(QStringLiteral("select sum(TotalMoney) from Oper0021 where MaterialID='202001001002' and JSType='余额调整'"))
                  .toDouble(),
              32.5);
}

TEST(MonthAudit, BothEndsAndSubProjectsAudited) {
    LedgerFixture fx;
    addLedgerRows(fx.server);
    fx.server.exec(MonthAuditSql(QStringLiteral("01"), QStringLiteral("99001G"), QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"),
                                 QStringLiteral("管理员")));
    // A bill counts as audited only if its header and all its lines are marked; min(IsAudi) drops
    // to 0 as soon as one line is left out.
    auto audited = [&](const char* bill) {
        return fx.server.value(QStringLiteral("select IsAudi from Oper002 where MachID='%1'").arg(QString::fromLatin1(bill))).toInt() ==
                   1 &&
               fx.server.value(QStringLiteral("select min(IsAudi) from Oper0021 where MachID='%1'").arg(QString::fromLatin1(bill)))
                       .toInt() == 1;
    };
    EXPECT_TRUE(audited("T-2"));   // on the first day
    EXPECT_TRUE(audited("T-3"));   // on the last day, in a sub-project
    EXPECT_FALSE(audited("T-1"));  // before
    EXPECT_FALSE(audited("T-4"));  // after
    EXPECT_EQ(fx.server.value(QStringLiteral("select AssessorID from Oper002 where MachID='T-2'")).toString(), QStringLiteral("管理员"));
}

}  // namespace

namespace {

TEST(HireLedgerQuery, TheOrderArgumentNeverReachesTheStatement) {
    LedgerFixture fx;
    // The leading arguments are company and project, the rest stay empty up to the order text, and
    // the number 31 after it selects the query.
    const QString head = QStringLiteral("exec GetQryData '01','01001G','','','','','','','','','','',");
    // Each text brings its own quotes and so arrives as one string argument. The same seven rows
    // must come back for all three, since the procedure does not build its statement from this
    // argument.
    for (const char* order :
         {"' order by  a.jsyear,a.jsmonth,a.jsdate '", "' order by  a.comid,a.projID,a.billno'", "'; drop table Oper003; --'"}) {
        const auto rows = server::openQuery(*fx.server.db, (head + QString::fromUtf8(order) + QStringLiteral(",31")).toStdString());
        EXPECT_EQ(rows.rows.size(), 7u) << order;  // the lines of the demo's equipment bills of 01001G
    }
    // The table still exists and holds its six bills, so the third text was not run as a
    // statement.
    EXPECT_EQ(fx.server.value(QStringLiteral("select count(*) from Oper003")).toInt(), 6);
}

}  // namespace
