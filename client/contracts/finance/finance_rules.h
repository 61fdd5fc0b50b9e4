#pragma once
// The rules of the finance windows that need no display: the amount digit columns, the double
// entry of an accounting voucher (balance, side, red amounts), voucher numbering, the account pick
// into its two column pairs, the opening balance, the write-off proposal and the query arguments
// of the receivables and payables ledgers. The voucher, expense and ledger windows share them.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>

namespace veltrane::contracts::finance {

// ---- amount digit columns ----
// The eleven one-digit cells of an amount, from the hundred-millions place down to the cents:
// the absolute value written with two decimals cut (not rounded), filled from the right. An
// amount of 0 leaves every cell empty; digits above the hundred-millions place have no cell.
std::array<QString, 11> AmountDigits(double amount);
// The names of the digit columns: a..k of the receipt (debit), l..v of the payment (credit).
QString DigitColumnName(bool payment, int place);
// Whether a field name is one of the digit columns a..v.
bool IsDigitColumn(const QString& name);

// ---- exact decimal amounts ----
// An amount as an exact count of 0.00001 units: read from the number's shortest decimal text, so
// the sums of amounts stored with up to five places compare exactly.
using Units = __int128;
Units ToUnits(double amount);
// A sum of units written as the general decimal text (no trailing zeros): 100, 99.99, -0.3.
QString UnitsText(Units u);

// ---- double entry ----
struct VoucherLine {
    double debit = 0;   // ReceiptMoney
    double credit = 0;  // PayMoney
};
// The balance check of a voucher: empty when the exact debit and credit sums are equal, else the
// message "借<debit>贷<credit>不平衡，请检查！".
QString BalanceMessage(const QVector<VoucherLine>& lines);
// The refusal of a line: "系统提示:请填写正确的借贷金额!" (both 0), "不能同时填借贷！" (both
// filled); empty when the line holds one amount.
QString LineRefusal(const VoucherLine& line);
// The side of a line: the side that holds the amount ("借" for a debit, also a red negative one).
QString Direction(const VoucherLine& line);
// An amount of a red voucher: a positive amount becomes negative, a negative one stays.
double RedAmount(double amount, bool isRed);

// ---- numbering ----
// The accounting voucher after the shown one: its number plus 1, three digits at least ("007" ->
// "008", "999" -> "1000"); an empty or non-numeric number starts at "001".
QString NextVoucherNumber(const QString& shown);
// The number of a red reversal of a receipt or payment voucher.
QString RedBillNumber(const QString& reversed);

// ---- account pick ----
struct AccountColumns {
    QString parentCode, parentText;  // columns c-3, c-2
    QString code, text;              // columns c-1, c
};
// The account picked into a voucher line: the right pair holds the picked account, the left pair
// the account one level above (found by ParentID), or the picked one again when none is found.
struct Account {
    QString costId, costName, parentId;
};
AccountColumns PickAccountColumns(const Account& picked, const QVector<Account>& accounts);

// ---- opening balances ----
// The balance after AR or AP was entered: AR - AP when both are above 0, else unchanged.
double OpeningBalance(double ar, double ap, double balance);

// ---- write-off ----
// The amount proposed when a line is ticked (total due less what was written off), 0 unticked.
double WriteOffProposal(bool ticked, double totalMoney, double havePay);
// Whether a payment overpays the line (exact decimal comparison).
bool OverPaid(double totalMoney, double payMoney, double havePay);
// A save stamp that never repeats within the program: a random 100..998 plus the day count since
// 1899-12-30 times 10000, rounded, moved past the last stamp given out.
std::int64_t NextSaveStamp(double nowDays);

// ---- ledgers ----
// The general ledger's iType of a category box index ("全部" 0 .. "其他" 6): index times 10.
int CategoryType(int categoryIndex);
// The year or month argument: the box's number when its tick is set and it is not blank, else 0.
int YearMonthArgument(bool ticked, const QString& box);
// The accounting month of a voucher date: the next month after ACEnd when the period shifts
// (receipt and payment vouchers), the calendar month otherwise (accounting vouchers).
void VoucherMonth(const QDate& date, bool accountingPeriod, int acBegin, int acEnd, int& year, int& month);

}  // namespace veltrane::contracts::finance
