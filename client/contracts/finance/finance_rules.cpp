/*
 * Plain calculations behind the finance windows, working on values alone, with no dataset, sheet
 * or server call. Amounts that are summed or compared go through ToUnits first, so the balance,
 * line and overpayment checks work on integers, and UnitsText turns a sum back into text for the
 * message. The one piece of state is the last stamp held inside NextSaveStamp.
 */
#include "finance/finance_rules.h"

#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"

#include <QLocale>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>

namespace veltrane::contracts::finance {

// The text is read from its right end, so a short amount leaves the left cells empty: 1234.56 has
// seven characters, giving 6 and 5 in cells 10 and 9, 4 in cell 8, then 3, 2, 1 in cells 7 to 5.
// The sign is not shown in any cell.
std::array<QString, 11> AmountDigits(double amount) {
    std::array<QString, 11> out;
    const double a = std::fabs(amount);
    // Written as a negation so that NaN also returns empty cells.
    if (!(a > 0)) return out;
    const QString text = core::FloatToStr2Dec(a);
    const int n = text.size();
    // Places from the end of the text: 1 cents, 2 tenths, 4 units, 5.. upwards (3 is the point).
    out[10] = text.mid(n - 1, 1);
    out[9] = text.mid(n - 2, 1);
    if (n >= 4) out[8] = text.mid(n - 4, 1);
    for (int place = 5, cell = 7; cell >= 0; ++place, --cell)
        if (n >= place) out[static_cast<std::size_t>(cell)] = text.mid(n - place, 1);
    return out;
}

QString DigitColumnName(bool payment, int place) { return QString(QChar(char16_t((payment ? u'l' : u'a') + place))); }

bool IsDigitColumn(const QString& name) { return name.size() == 1 && name.at(0).toLower() >= u'a' && name.at(0).toLower() <= u'v'; }

// Going through the shortest decimal text avoids binary residue: 99.99 gives whole 99 and fraction
// 99, padded to 9999000 units. Infinities and NaN count as 0.
Units ToUnits(double amount) {
    if (!std::isfinite(amount)) return 0;
    QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) text.remove(0, 1);
    const int dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    Units u = 0;
    for (QChar c : whole) u = u * 10 + (c.unicode() - u'0');
    // Five places, the sixth rounds half up.
    int round = 0;
    for (int i = 0; i < 5; ++i) u = u * 10 + (i < frac.size() ? frac.at(i).unicode() - u'0' : 0);
    if (frac.size() > 5 && frac.at(5).unicode() >= u'5') round = 1;
    u += round;
    // The sign goes on after rounding, so halves move away from zero: 0.000015 gives 2 units and
    // -0.000015 gives -2.
    return negative ? -u : u;
}

// Padding to six digits guarantees one digit before the point: -30000 units become 030000, split
// into 0 and 30000, and come out as -0.3.
QString UnitsText(Units u) {
    const bool negative = u < 0;
    if (negative) u = -u;
    QString digits;
    do {
        digits.prepend(QChar(char16_t(u'0' + static_cast<int>(u % 10))));
        u /= 10;
    } while (u > 0);
    while (digits.size() < 6) digits.prepend(QLatin1Char('0'));
    QString whole = digits.left(digits.size() - 5);
    QString frac = digits.right(5);
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    QString text = frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac;
    if (negative && text != QLatin1String("0")) text.prepend(QLatin1Char('-'));
    return text;
}

QString BalanceMessage(const QVector<VoucherLine>& lines) {
    Units debit = 0, credit = 0;
    for (const VoucherLine& l : lines) {
        debit += ToUnits(l.debit);
        credit += ToUnits(l.credit);
    }
    if (debit == credit) return QString();
    return QStringLiteral("借") + UnitsText(debit) + QStringLiteral("贷") + UnitsText(credit) + QStringLiteral("不平衡，请检查！");
}

QString LineRefusal(const VoucherLine& line) {
    const bool d = ToUnits(line.debit) != 0, c = ToUnits(line.credit) != 0;
    if (!d && !c) return QStringLiteral("系统提示:请填写正确的借贷金额!");
    if (d && c) return QStringLiteral("不能同时填借贷！");
    return QString();
}

// Relies on LineRefusal having passed: a line with no amount would read as a credit.
QString Direction(const VoucherLine& line) { return ToUnits(line.debit) != 0 ? QStringLiteral("借") : QStringLiteral("贷"); }

double RedAmount(double amount, bool isRed) { return isRed && amount > 0 ? -amount : amount; }

QString NextVoucherNumber(const QString& shown) {
    bool ok = false;
    const qlonglong n = shown.trimmed().toLongLong(&ok);
    if (!ok || n < 0) return QStringLiteral("001");
    return QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
}

QString RedBillNumber(const QString& reversed) { return QStringLiteral("红字") + reversed; }

AccountColumns PickAccountColumns(const Account& picked, const QVector<Account>& accounts) {
    AccountColumns c;
    c.code = picked.costId;
    c.text = picked.costId + picked.costName;
    c.parentCode = c.code;
    c.parentText = c.text;
    if (!picked.parentId.trimmed().isEmpty())
        for (const Account& a : accounts)
            if (a.costId.compare(picked.parentId, Qt::CaseInsensitive) == 0) {
                c.parentCode = a.costId;
                c.parentText = a.costId + a.costName;
                break;
            }
    return c;
}

double OpeningBalance(double ar, double ap, double balance) { return ar > 0 && ap > 0 ? ar - ap : balance; }

double WriteOffProposal(bool ticked, double totalMoney, double havePay) { return ticked ? totalMoney - havePay : 0; }

// In doubles 0.1 + 0.2 exceeds 0.3; in units 30000 is not below 10000 + 20000, so an exact payment
// passes.
bool OverPaid(double totalMoney, double payMoney, double havePay) { return ToUnits(totalMoney) < ToUnits(payMoney) + ToUnits(havePay); }

std::int64_t NextSaveStamp(double nowDays) {
    static std::atomic<std::int64_t> last{0};
    std::int64_t stamp = std::llround(QRandomGenerator::global()->bounded(100, 999) + nowDays * 10000.0);
    std::int64_t prev = last.load();
    for (;;) {
        // The random part can put a later save below an earlier one: after 450000500 a stamp of
        // 450000200 becomes 450000501. A failed exchange reloads prev, so threads saving at once
        // get different stamps.
        const std::int64_t next = stamp > prev ? stamp : prev + 1;
        if (last.compare_exchange_weak(prev, next)) return next;
    }
}

// An index of -1, nothing selected, is queried like index 0.
int CategoryType(int categoryIndex) { return categoryIndex < 0 ? 0 : categoryIndex * 10; }

int YearMonthArgument(bool ticked, const QString& box) {
    if (!ticked || box.trimmed().isEmpty()) return 0;
    bool ok = false;
    const int v = box.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void VoucherMonth(const QDate& date, bool accountingPeriod, int acBegin, int acEnd, int& year, int& month) {
    if (accountingPeriod) {
        core::AccountingMonth(date, acBegin, acEnd, year, month);
        return;
    }
    year = date.year();
    month = date.month();
}

}  // namespace veltrane::contracts::finance
