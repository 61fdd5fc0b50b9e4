// The finance windows' rules as tables of cases: digit columns, double entry, numbering, the
// account pick, opening balances, write-off proposals and the ledgers' arguments.
#include "finance/finance_rules.h"

#include <gtest/gtest.h>

#include <set>

using namespace veltrane::contracts::finance;

namespace {

// Shows an empty cell as "_", so that a blank leading column can be told from a written 0 when the
// eleven cells are compared as one string.
QString joined(const std::array<QString, 11>& d) {
    QStringList out;
    for (const QString& s : d) out << (s.isEmpty() ? QStringLiteral("_") : s);
    return out.join(QLatin1Char(','));
}

struct DigitCase {
    double amount;
    const char* cells;  // a..k (or l..v), "_" = empty
};

TEST(FinanceDigits, FillFromTheRightWithCutDecimals) {
    // Nine whole places and two decimals make the eleven cells, so 305060708.00 fills them all.
    // The sign is dropped (-300 gives 3,0,0,0,0), 12.349 is cut to 12.34 and not rounded to 12.35,
    // 0.5 keeps one leading zero, and an amount of 0 writes no digit at all.
    const DigitCase cases[] = {
        {1234.56, "_,_,_,_,_,1,2,3,4,5,6"},
        {305060708.00, "3,0,5,0,6,0,7,0,8,0,0"},
        {0.5, "_,_,_,_,_,_,_,_,0,5,0"},
        {-300, "_,_,_,_,_,_,3,0,0,0,0"},
        {12.349, "_,_,_,_,_,_,_,1,2,3,4"},
        {0, "_,_,_,_,_,_,_,_,_,_,_"},
        // The top digit (billions) has no column.
        {1234567890.12, "2,3,4,5,6,7,8,9,0,1,2"},
    };
    for (const DigitCase& c : cases) EXPECT_EQ(joined(AmountDigits(c.amount)), QString::fromLatin1(c.cells)) << c.amount;
}

TEST(FinanceDigits, PaymentColumnsAreLToV) {
    // The letter is the index counted from a, or from l for payments: index 6 gives r there. The
    // two runs meet without overlap, as k is followed by l.
    EXPECT_EQ(DigitColumnName(false, 0), QStringLiteral("a"));
    EXPECT_EQ(DigitColumnName(false, 10), QStringLiteral("k"));
    EXPECT_EQ(DigitColumnName(true, 0), QStringLiteral("l"));
    EXPECT_EQ(DigitColumnName(true, 6), QStringLiteral("r"));
    EXPECT_EQ(DigitColumnName(true, 10), QStringLiteral("v"));
    // Case is ignored, but the name must be a single letter from a to v.
    EXPECT_TRUE(IsDigitColumn(QStringLiteral("V")));
    EXPECT_FALSE(IsDigitColumn(QStringLiteral("w")));
    EXPECT_FALSE(IsDigitColumn(QStringLiteral("ab")));
}

// An empty message means that the lines balance.
struct BalanceCase {
    QVector<VoucherLine> lines;
    const char* message;
};

TEST(FinanceBalance, ComparesExactDecimalSums) {
    // 0.1 + 0.2 is slightly more than 0.3 in binary doubles, so adding plain doubles would refuse
    // a balanced voucher. There is no tolerance either: a difference of 0.00001 is reported in
    // full.
    const BalanceCase cases[] = {
        {{{100, 0}, {0, 100}}, ""},           {{{100, 0}, {0, 99.99}}, "借100贷99.99不平衡，请检查！"},
        {{{0.1, 0}, {0.2, 0}, {0, 0.3}}, ""}, {{{9999866553960.06, 0}, {5101203067.89, 0}, {0, 10004967757027.95}}, ""},
        {{{-100, 0}, {0, -100}}, ""},         {{{0.00001, 0}, {0, 0}}, "借0.00001贷0不平衡，请检查！"},
    };
    for (const BalanceCase& c : cases) EXPECT_EQ(BalanceMessage(c.lines), QString::fromUtf8(c.message));
}

TEST(FinanceBalance, SideAndRefusalOfALine) {
    // The side is debit as soon as the debit is not zero, whatever its sign, and credit otherwise.
    // That is why 0/0 still yields 贷 and 50/50 yields 借, although both lines are refused.
    struct Case {
        VoucherLine line;
        const char* direction;
        const char* refusal;
    } cases[] = {
        {{50, 0}, "借", ""},
        {{0, 50}, "贷", ""},
        {{-100, 0}, "借", ""},
        {{0, -100}, "贷", ""},
        {{0, 0}, "贷", "系统提示:请填写正确的借贷金额!"},
        {{50, 50}, "借", "不能同时填借贷！"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Direction(c.line), QString::fromUtf8(c.direction)) << c.line.debit << "/" << c.line.credit;
        EXPECT_EQ(LineRefusal(c.line), QString::fromUtf8(c.refusal)) << c.line.debit << "/" << c.line.credit;
    }
}

TEST(FinanceBalance, RedAmountsStayNegative) {
    // The result is minus the absolute value. Merely flipping the sign would turn -500 back into
    // 500 on the second save.
    EXPECT_EQ(RedAmount(500, true), -500);
    EXPECT_EQ(RedAmount(-500, true), -500);  // re-saved
    EXPECT_EQ(RedAmount(200, true), -200);   // typed positive into a red voucher
    EXPECT_EQ(RedAmount(200, false), 200);
    EXPECT_EQ(RedBillNumber(QStringLiteral("NO.012")), QStringLiteral("红字NO.012"));
}

TEST(FinanceNumbers, NextVoucherNumber) {
    // The number is trimmed, raised by one and padded to at least three digits, growing past them
    // at 999. Empty text or text that is no number, such as NO.5, starts again at 001.
    const std::pair<const char*, const char*> cases[] = {{"007", "008"}, {"099", "100"},  {"999", "1000"},
                                                         {"", "001"},    {"NO.5", "001"}, {" 12 ", "013"}};
    for (const auto& [shown, next] : cases) EXPECT_EQ(NextVoucherNumber(QString::fromLatin1(shown)), QString::fromLatin1(next)) << shown;
}

TEST(FinanceAccounts, PickFillsBothPairs) {
    const QVector<Account> list = {{QStringLiteral("1002"), QStringLiteral("银行存款"), QString()},
                                   {QStringLiteral("100201"), QStringLiteral("工商银行"), QStringLiteral("1002")}};
    AccountColumns c = PickAccountColumns(list[1], list);
    EXPECT_EQ(c.parentCode, QStringLiteral("1002"));
    EXPECT_EQ(c.parentText, QStringLiteral("1002银行存款"));
    EXPECT_EQ(c.code, QStringLiteral("100201"));
    EXPECT_EQ(c.text, QStringLiteral("100201工商银行"));
    // An account with no parent, or whose parent code is not in the list, stands as its own
    // parent, so the parent columns are filled in either case.
    for (const Account& lone : {list[0], Account{QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("404")}}) {
        c = PickAccountColumns(lone, list);
        EXPECT_EQ(c.parentCode, c.code);
        EXPECT_EQ(c.parentText, c.text);
    }
}

TEST(FinanceOpening, BalanceFollowsArAndAp) {
    // The difference applies only when both amounts are there: 1000 - 400 = 600. If either is 0,
    // the balance passed as third argument is kept, here 77.
    EXPECT_EQ(OpeningBalance(1000, 400, 0), 600);
    EXPECT_EQ(OpeningBalance(1000, 0, 77), 77);
    EXPECT_EQ(OpeningBalance(0, 400, 77), 77);
}

TEST(FinanceWriteOff, ProposalAndOverPayment) {
    EXPECT_EQ(WriteOffProposal(true, 1000, 400), 600);
    EXPECT_EQ(WriteOffProposal(false, 1000, 400), 0);
    // Reaching the total exactly is allowed: 600 + 400 = 1000 passes, 700 + 400 = 1100 does not.
    // In plain doubles 0.2 + 0.1 would exceed 0.3 and wrongly count as over.
    EXPECT_FALSE(OverPaid(1000, 600, 400));
    EXPECT_TRUE(OverPaid(1000, 700, 400));
    EXPECT_FALSE(OverPaid(0.3, 0.2, 0.1));
}

TEST(FinanceWriteOff, SaveStampsNeverRepeat) {
    std::set<std::int64_t> seen;
    // The argument stays the same for 2000 calls, so uniqueness cannot come from it; insert
    // reports false on the first repeat.
    for (int i = 0; i < 2000; ++i) EXPECT_TRUE(seen.insert(NextSaveStamp(46000.5)).second);
}

TEST(FinanceLedgers, Arguments) {
    EXPECT_EQ(CategoryType(4), 40);  // 机械租赁
    EXPECT_EQ(CategoryType(0), 0);
    // An unticked box gives 0 whatever the text says, and so does blank text under a ticked one.
    EXPECT_EQ(YearMonthArgument(false, QStringLiteral("2026")), 0);
    EXPECT_EQ(YearMonthArgument(true, QStringLiteral(" ")), 0);
    EXPECT_EQ(YearMonthArgument(true, QStringLiteral("2026")), 2026);
    int y = 0, m = 0;
    // With the flag on, the 28th is past the start day 26 and belongs to the next month, which
    // carries December 2026 into January 2027. With it off, the calendar month stands.
    VoucherMonth(QDate(2026, 12, 28), true, 26, 25, y, m);
    EXPECT_EQ(y * 100 + m, 202701);
    VoucherMonth(QDate(2026, 12, 28), false, 26, 25, y, m);
    EXPECT_EQ(y * 100 + m, 202612);
}

}  // namespace
