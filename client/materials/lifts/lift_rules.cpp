/*
 * Holds the checks, share arithmetic and SQL texts behind the lift windows, as free functions that
 * keep no state and touch neither window nor database. The callers run the returned texts
 * themselves, so a change in column names or result order here must be matched in the forms. Text
 * values are put through QuotedStr or QuotedLike, and values used as numbers are converted first.
 * Company filters are prefix matches, so the company "01" also selects rows of "0101".
 */
#include "veltrane/materials/lift_rules.h"

#include "veltrane/core/helpers/sqltext.h"

#include <cmath>

namespace veltrane::materials::lifts {

using core::QuotedLike;
using core::QuotedStr;

// Returns the message to show, or an empty string when both values pass. Years 1899 to 2999 and
// months 1 to 12 are accepted; the year is tested first, so two wrong values report the year.
QString YearMonthError(int year, int month) {
    if (year <= 1898 || year >= 3000) return QStringLiteral("年份错误!请检查!");
    if (month <= 0 || month >= 13) return QStringLiteral("月份错误!请检查!");
    return QString();
}

// Blank text passes, as does " 12 " after trimming. "1.5" fails, and so does a number too large
// for an int.
bool EmptyOrWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = t.isEmpty();
    if (!ok) t.toInt(&ok);
    return ok;
}

// Compares elapsed time, not calendar days: exactly 60 days is still in time, 60 days and one hour
// (about 60.04) is late. An invalid date on either side, or work dated after the posting, gives
// false.
bool PostedTooLate(const QDateTime& posted, const QDateTime& workDate) {
    if (!posted.isValid() || !workDate.isValid()) return false;
    const double days = static_cast<double>(workDate.msecsTo(posted)) / 86400000.0;
    return days > 60.0;
}

// A blank share becomes 1/n, where n counts all workers, including those with a share of their
// own. So {0.5, blank} gives {0.5, 0.5}, while {0.6, blank} gives {0.6, 0.5}, a sum of 1.1 that
// SharesAddUp refuses. An empty list skips the division and gives an empty result.
std::vector<double> FillShares(const std::vector<std::optional<double>>& shares) {
    std::vector<double> out;
    const double each = shares.empty() ? 0 : 1.0 / static_cast<double>(shares.size());
    for (const auto& s : shares) out.push_back(s ? *s : each);
    return out;
}

// The hundredth of slack lets three shares of 0.33 pass with their sum of 0.99. The tiny extra
// term absorbs floating point noise, which could otherwise refuse a sum lying right on that limit.
bool SharesAddUp(double sum) { return std::abs(sum - 1.0) <= 0.01 + 1e-9; }

// Blank or non-numeric text counts as not late, as does "0.5"; "1" and above count as late.
bool RowIsLate(const QString& flagText) {
    bool ok = false;
    const double v = flagText.trimmed().toDouble(&ok);
    return ok && v >= 1;
}

// The last item gets a semicolon too, so {"A", "B"} gives "A;B;" and an empty list gives an empty
// string.
QString SemicolonList(const QStringList& items) {
    QString out;
    for (const QString& i : items) out += i + QLatin1Char(';');
    return out;
}

// ---- plans ----

QString PlanCondition(const PlanFilter& f, bool planWindow, bool withTeam) {
    // The condition starts with its own "where" and a company test that is always present, so
    // every later filter can simply be appended with "and". Blank filters add nothing.
    QString c = QStringLiteral(" where a.Comid like  ") + QuotedStr(f.comId + QLatin1Char('%')) + QLatin1Char(' ');
    const QString year = f.year.trimmed(), month = f.month.trimmed();
    // the year and month reach the SQL as whole numbers only
    if (!year.isEmpty())
        c += (planWindow ? QStringLiteral(" and a.PlanYear= ") : QStringLiteral(" and a.JSYear= ")) + QString::number(year.toInt());
    // Text that is not a number converts to 0 and so filters on month 0 rather than dropping the
    // filter.
    if (!month.isEmpty())
        c += (planWindow ? QStringLiteral(" and a.PlanMonth=") : QStringLiteral(" and a.JSMonth=")) + QString::number(month.toInt());
    if (const QString t = f.counterparty.trimmed(); !t.isEmpty()) c += QStringLiteral(" and a.CGComName like ") + QuotedLike(t);
    if (const QString t = f.projId.trimmed(); !t.isEmpty()) c += QStringLiteral(" and a.ProjID Like ") + QuotedStr(t + QLatin1Char('%'));
    // Worker and department are tested for the plan window alone; for the other window they are
    // ignored even when filled.
    if (planWindow) {
        if (const QString t = f.worker.trimmed(); !t.isEmpty()) c += QStringLiteral(" and a.zxUserName Like ") + QuotedLike(t);
        if (const QString t = f.deptId.trimmed(); !t.isEmpty())
            c += QStringLiteral(" and a.deptid Like ") + QuotedStr(t + QLatin1Char('%'));
    }
    const QString dateField = planWindow ? QStringLiteral("a.PlanDate") : QStringLiteral("a.JSDate");
    // The dates count only while the range is switched on, and each bound may be left blank by
    // itself. Both comparisons are strict, so a value equal to a bound is left out.
    if (f.dateRange) {
        if (const QString t = f.begin.trimmed(); !t.isEmpty())
            c += QStringLiteral(" and ") + dateField + QLatin1Char('>') + QuotedStr(t) + QStringLiteral("  ");
        if (const QString t = f.end.trimmed(); !t.isEmpty())
            c += QStringLiteral(" and ") + dateField + QLatin1Char('<') + QuotedStr(t) + QLatin1Char(' ');
    }
    if (planWindow && withTeam)
        if (const QString t = f.team.trimmed(); !t.isEmpty())
            c += QStringLiteral(" and a.ProjGroupName like ") + QuotedLike(t) + QLatin1Char(' ');
    return c;
}

QString MonthTreeSql(const QString& table, const QString& comId, bool planWindow) {
    // The plan columns are renamed to jsyear and jsmonth, so the tree reads the same names for
    // either table. Year 2024 and month 3 give sID 202403, and sorting by it puts the months in
    // calendar order.
    const QString cols = planWindow ? QStringLiteral(
                                          "select distinct  Planyear as jsyear, Planmonth as jsmonth, Planyear*100+ Planmonth as sID from ")
                                    : QStringLiteral("select distinct  jsyear, jsmonth, jsyear*100+ jsmonth as sID from ");
    return cols + table + QStringLiteral("    where  Comid like ") + QuotedStr(comId + QLatin1Char('%')) + QStringLiteral(" order by sid");
}

QString PlanOrder(bool planWindow, bool dateOrder) {
    if (!dateOrder) return QStringLiteral(" order by a.ComID,a.ProjID");
    return planWindow ? QStringLiteral(" order by a.ComID,a.ProjID,a.PlanDate") : QStringLiteral(" order by a.ComID,a.ProjID,a.jsDate");
}

QString PlanRowsSql(const QString& table, const QString& condition, const QString& order) {
    return QStringLiteral("select * from ") + table + QStringLiteral(" as a ") + condition + order;
}

QString CreateWBPlanSql(const QString& comId, const QString& projId, const QString& year, const QString& month) {
    return QStringLiteral("Exec CreateWBPlan ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QLatin1Char(',') +
           QuotedStr(year) + QLatin1Char(',') + QuotedStr(month) + QStringLiteral(",6");
}

// ---- records ----

QString RecordListSql(const QString& table, const QString& userComId, const QString& theType) {
    return QStringLiteral("select * from ") + table + QStringLiteral(" where  comid like ") + QuotedStr(userComId + QLatin1Char('%')) +
           QStringLiteral(" and  OperType=") + QString::number(theType.trimmed().toInt());
}

QString RecordLinesWhere(const QString& machId) {
    return QStringLiteral(" where  MachID=") + QuotedStr(machId) + QStringLiteral(" order by pxno");
}

QString ContractLinesSql(const QString& comId, const QString& contractId) {
    return QStringLiteral("select * from VIEW_HTDetail where comid like ") + QuotedStr(comId + QLatin1Char('%')) +
           QStringLiteral(" and contractid=") + QuotedStr(contractId) + QStringLiteral(" order by pxno");
}

QString WorkersSql(const QString& comId, const QString& billMachId) {
    return QStringLiteral("select * from WbPerson where comid like ") + QuotedStr(comId + QLatin1Char('%')) +
           QStringLiteral(" and BillMachID=") + QuotedStr(billMachId);
}

QString StaffSql(const QString& comId) {
    return QStringLiteral("select clerkID,clerkname from Base006 where ComID like ") + QuotedStr(comId + QLatin1Char('%')) +
           QStringLiteral(" order by clerkid");
}

// ---- settlement ----

QString ContractWhere(const QString& comId, const QString& contractId) {
    // A null isdelete is read as 0, so rows that never had the flag set still count as present.
    return QStringLiteral(" where comid like ") + QuotedStr(comId + QLatin1Char('%')) + QStringLiteral("  and  ContractID=") +
           QuotedStr(contractId) + QStringLiteral(" and isnull(isdelete,0)<>1 ");
}

// The order of the four texts is a contract with AfterPickContract, which takes the results by
// index: contract lines, contract header, sum paid, number of bills.
QStringList SettlementReads(const QString& comId, const QString& contractId, const QString& machId) {
    const QString w = ContractWhere(comId, contractId);
    // A bill that already has a key is kept out of its own sum and count. A new one has no key,
    // and the extra condition falls away.
    const QString other = machId.isEmpty() ? QString() : QStringLiteral(" and machid<>") + QuotedStr(machId);
    return {QStringLiteral("select pxno,sID as SubProjID,sName as SName,TheUnit,price,Total,TotalMoney from doc0011  ") + w +
                QStringLiteral(" order by pxno"),
            QStringLiteral("select *  from doc001  ") + w + QLatin1Char(' '),
            QStringLiteral("select sum(RealyPay) from oper1081  ") + w + QLatin1Char(' ') + other,
            QStringLiteral("select  count(*)  from oper108  ") + w + QLatin1Char(' ') + other};
}

QString SoftDeleteSql(const QString& masterTable, const QString& detailTable, const QString& machId) {
    // Master and detail rows are flagged, not removed, by two updates in a single text.
    // ContractWhere then leaves flagged rows out of the sums and counts of later bills.
    return QStringLiteral("update ") + masterTable + QStringLiteral(" set isdelete=1 where  MachID=") + QuotedStr(machId) +
           QStringLiteral("  \r\n") + QStringLiteral(" update ") + detailTable + QStringLiteral(" set isdelete=1 where  MachID=") +
           QuotedStr(machId) + QLatin1Char(' ');
}

}  // namespace veltrane::materials::lifts
