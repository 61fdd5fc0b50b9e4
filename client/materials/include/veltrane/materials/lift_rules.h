#pragma once
// The rules of the lift maintenance and installation windows that need no window: the plan
// month's checks, the 60-day rule of the maintenance records, the workers' shares, the late-row
// test of the plan sheet, the worker lists of the record sheet, and the statements the windows
// send (every typed text through core::QuotedStr, whole numbers checked before they reach SQL).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrane::materials::lifts {

// "年份错误!请检查!" for a year outside 1899..2999, "月份错误!请检查!" for a month outside 1..12,
// empty when both are fine (the year is checked first).
QString YearMonthError(int year, int month);

// A box's text is empty or a whole number (what may reach the SQL unquoted).
bool EmptyOrWholeNumber(const QString& text);

// A record entered more than 60 days after its work no longer counts for performance.
bool PostedTooLate(const QDateTime& posted, const QDateTime& workDate);

// The workers' shares with every empty one set to 1/n (n = the number of workers).
std::vector<double> FillShares(const std::vector<std::optional<double>>& shares);
// The shares add up to 1 within 0.01.
bool SharesAddUp(double sum);
inline const QString kSharesNotOne = QStringLiteral("绩效比例总和不为1！");

// A plan row whose flag cell (right of "N_endTime") holds a number of at least 1 is late.
bool RowIsLate(const QString& flagText);

// Items each followed by ";" ("周维保;吴维保;").
QString SemicolonList(const QStringList& items);

// ---- the plan and execution windows ----
struct PlanFilter {
    QString comId;         // the session's company
    QString year, month;   // the year and month boxes
    QString counterparty;  // "往来单位"
    QString projId;        // the project box ("公司编号")
    QString worker;        // "维保人员" (plan window)
    QString deptId;        // "部门" (plan window)
    QString team;          // "维保班组" (the maintenance plan only)
    bool dateRange = false;
    QString begin, end;  // "日期从" .. (checked dates)
    bool dateOrder = false;
};
// The condition of the plan window (plan month and date) or of the execution window (posting
// month and date).
QString PlanCondition(const PlanFilter& f, bool planWindow, bool withTeam);
QString MonthTreeSql(const QString& table, const QString& comId, bool planWindow);
QString PlanRowsSql(const QString& table, const QString& condition, const QString& order);
QString PlanOrder(bool planWindow, bool dateOrder);
QString CreateWBPlanSql(const QString& comId, const QString& projId, const QString& year, const QString& month);

// ---- the records ----
QString RecordListSql(const QString& table, const QString& userComId, const QString& theType);
QString RecordLinesWhere(const QString& machId);
QString ContractLinesSql(const QString& comId, const QString& contractId);
QString WorkersSql(const QString& comId, const QString& billMachId);
QString StaffSql(const QString& comId);

// ---- the installation settlement ----
// W: the contract's rows of the company, not deleted.
QString ContractWhere(const QString& comId, const QString& contractId);
// The four reads of the contract fill: lines, header, amount settled by the other bills and their
// number (the bill with `machId` left out when it has one).
QStringList SettlementReads(const QString& comId, const QString& contractId, const QString& machId);
QString SoftDeleteSql(const QString& masterTable, const QString& detailTable, const QString& machId);

}  // namespace veltrane::materials::lifts
