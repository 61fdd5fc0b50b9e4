#pragma once
// The rules of the monthly measured-output sheet, without widgets: the three variants of the one
// sheet (by quota Cost001, by enterprise quota Cost020, against the owner's bill Cost010), the
// month arithmetic and checks, and every SQL text the sheet sends per variant, mode and tab.
//
// Typed values reach SQL only as whole numbers (year, month) or through core::QuotedStr.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrane::costcontrol {

// Where the project tree beside the sheet comes from.
enum class ClearingTree { Query1012, SysProjName, Query1011 };
// What runs on the server after a save.
enum class ClearingAfterSave { MonthJZSGCZ, UpdateCWYJQYDE, Nothing };
// How the generate step fills a month.
enum class ClearingGenerate { MonthClearingWork, InsertFromBase033 };

struct ClearingTab {
    const char* caption;
    const char* templatePrefix;  // "" the run descriptor's template; else prefix + TheType + ".cll"
    const char* templateFile;    // a fixed template ("" none)
};

struct ClearingVariant {
    const char* className;
    const char* caption;   // the design caption
    const char* table;     // Cost001, Cost020, Cost010
    const char* provider;  // DSP_CostFactEx, DSP_Cost020, DSP_Cost010
    std::vector<ClearingTab> tabs;
    bool spacerTab;  // tab 0 is a blank disabled spacer, the rows' JSType is the tab index
    ClearingTree tree;
    const char* sumKey;   // the key of the sums: "MachID", "SubProjID", "projid,MachID"
    bool billQuantities;  // the third batch item QDL (bill quantities of base130)
    bool namePrefix;      // the name filter matches names beginning with it (else containing it)
    bool tab5Scope;       // tab 5 lists the project and its unit works, the other tabs the project alone
    ClearingGenerate generate;
    int generateKinds[2];  // MonthClearingWork kinds of the menu entries
    ClearingAfterSave afterSave;
    bool dateRange;   // the "日期从" range, measure and material filters, the AccuTotal check
    bool billExtras;  // "校编码" and "生成月报" (edit right)
    // Pick offsets relative to the column of "N_SubProjName" (0: not written).
    int offSubProjID, offStandardNO, offUnit, offQuantity, offPrice, offFirstUnitPrice;
};

const ClearingVariant& QuotaClearingVariant();  // TFrmProjClearingWork
const ClearingVariant& QydeClearingVariant();   // TFrmProjClearingWorkQYDE
const ClearingVariant& BillClearingVariant();   // TFrmProjClearingWorkEx

// ---- months ----
// Up to the previous month: year x 100 + month - 1; January gives December of the year before.
int PreviousMonthBound(int year, int month);
// The tree key of a recorded month: the project id and the six digits of year x 100 + month.
QString MonthNodeKey(const QString& projId, int year, int month);
bool YearInRange(int year);    // 1899..2999
bool MonthInRange(int month);  // 1..12
// A record date before 1949-10-01 (or none) becomes the server's time.
QDateTime RecordDate(const QDateTime& date, const QDateTime& serverTime);
// The accumulated quantity may reach the total, not exceed it (compared at 5 decimals).
bool AccumulatedWithinTotal(double accuTotal, double allTotal);
// A year or month box: a whole number (blanks around allowed), else nothing.
std::optional<int> WholeNumber(const QString& text);

// ---- the query ----
struct ClearingQuery {
    const ClearingVariant* variant = nullptr;
    QString mode;  // TheType "0", "1", "2"
    int tab = 1;
    QString com, proj;
    QString year, month;    // as typed (whole numbers, checked by the caller)
    QString name;           // the name filter (edtCGComName)
    bool history = false;   // "已经填报数据（含往月历史填报）" / "本月填报"
    bool measures = false;  // "查询措施项目"
    QString materialName, unit;
    bool dateRange = false;
    QString begin, end;  // yyyy-MM-dd
};

// The base condition W0 (with the name filter and, for the bill variant, the tab's scope).
QString BaseWhere(const ClearingQuery& q);
// The sums (item 1), the rows (item 2), the bill quantities (item 3; empty for the other variants).
QString SumsSql(const ClearingQuery& q);
QString RowsSql(const ClearingQuery& q);
QString BillQuantitySql(const ClearingQuery& q);
// The generate statement of a menu kind (MonthClearingWork, or the enterprise-quota insert).
QString GenerateSql(const ClearingQuery& q, int kind);
// "校编码" of the bill variant.
QString AlignCodesSql(const ClearingQuery& q, int kind);
// "全删": the month's unaudited rows of the company and project.
QString DeleteMonthSql(const ClearingQuery& q);
// After a save, with the saved record's values ("" when nothing runs).
QString AfterSaveSql(const ClearingVariant& v, const QString& com, const QString& proj, int year, int month);
// The project-month tree (Query1012 / Query1011; empty for the session's project list).
QString ProjectTreeSql(const ClearingVariant& v, const QString& com, const QString& prefix);
// The template of a tab in a mode.
QString TabTemplate(const ClearingVariant& v, int tab, const QString& mode, const QString& runTemplate);

}  // namespace veltrane::costcontrol
