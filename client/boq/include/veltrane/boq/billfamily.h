#pragma once
// The project bill tables of a kind of budget and the rules every row obeys when the valuation
// windows post it, as plain functions the windows and the imports share:
// - BillFamily: the five tables (bill items, quota lines, materials, measure fees, fee summary)
//   chosen by the record type RunVars.TheType, and the one batched fetch of all five;
// - the posting rules of bill items and quota lines, materials and fee lines;
// - the query conditions of the window's pages, the save batches, the carry-over statements,
//   the row colours of the quota and material grids and the chapter parent of the library trees.
// Every user text reaches SQL through core::QuotedStr.

#include "veltrane/dataset/clientdataset.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::boq {

enum BillPage { PageBills = 0, PageQuotas = 1, PageMaterials = 2, PageMeasures = 3, PageFees = 4 };

struct BillFamily {
    QString type;  // the record type it was chosen for
    QString bills, quotas, materials, measures, fees;
    bool costBudget = false;  // "2", "12"
    bool variations = false;  // "10", "11", "12": only rows with IsAdd
    bool monthly = false;     // "5", "6"

    // The table of a page (BillPage).
    QString table(int page) const;
};

// The family of a record type; an unknown type gets the bid budget's tables.
BillFamily FamilyOfType(const QString& theType);

// The provider of a page's dataset ("DSP_Base130" ... whatever the family; the monthly window's
// "DSP_Base230" ...).
QString ProviderOf(int page, bool monthlyWindow = false);

// The fetch condition W: company and unit project, the period filter, IsAdd for variations.
QString FetchCondition(const BillFamily& f, const QString& comId, const QString& projId, const QString& periodFilter = QString());

// The five (provider, SQL) items of the one batched fetch, in the order bill items, quota lines
// (top 1), materials (top 1), fee summary, measure fees.
std::vector<std::pair<QString, QString>> FetchRequest(const BillFamily& f, const QString& where, bool monthlyWindow = false);

// The statement that loads a page's table whole for the unit project and its sub-projects.
QString WholePageSql(const QString& table, const QString& comId, const QString& projId);

// ---- posting ----
struct PostContext {
    QString comId, projId;  // the window's company and unit project
    QString userName;       // OperaterID
    QDateTime now;
    std::function<QString()> newGuid;
    bool autoCalc = true;  // "自动计算人材机综"
    bool costBudget = false;
};

// "<last three of the project>-qd-<n>" / "cl-<n>": n starts at the count + 1001 and skips numbers
// already used in `taken`.
QString CountCode(const QString& prefix, int count, const QStringList& taken);
// The texts of a field over every row of the dataset (not moving it).
QStringList ColumnTexts(const dataset::ClientDataSet& ds, const QString& field);

// BeforePost of bill items and quota lines. Refuses an empty SubProjName through `refuse` (label).
void PostBillRow(dataset::ClientDataSet& ds, const PostContext& c, const std::function<void(dataset::Field&)>& requireName);
// BeforePost of materials.
void PostMaterialRow(dataset::ClientDataSet& ds, const PostContext& c);
// BeforePost of both fee datasets.
void PostFeeRow(dataset::ClientDataSet& ds, const PostContext& c);
// Field validation while editing: yse := ysl * ysj when autoCalc; names fill the pinyin field.
void WireEditRules(dataset::ClientDataSet& ds, const std::function<bool()>& autoCalc);

// ---- query ----
// The condition C of a page's query ("查询(&F)"): the page, the unit project and the search boxes.
struct QueryConditionBuilder {
    int page = 0;
    QString comId, projId;
    bool includeSub = true;                                    // "包含下级"
    QString text, spec, unit;                                  // "编号名称", "规格型号", "单位"
    bool measures = false, items = false, variations = false;  // "查询措施项目", "查询分部分项项目", "查询变更项目"
    bool nonMix = false;                                       // "非配合比"

    // C (with " order by Projid,AID" on pages 3 and 4).
    QString build() const;
};

// ---- saving ----
// The material applies of a save: pending rows split by the batch size text ("分段保存记录数");
// a text that is no whole number counts as -1; a size of zero or below sends all in one apply.
std::vector<int> SaveBatches(int pending, const QString& sizeText);
int BatchSizeOf(const QString& sizeText);

// ---- carry-over ----
enum class CarryKind { Bills, Materials, Accounts };
enum class PricingMode { Bills, EnterpriseQuota };  // "清单计价模式", "二次（企业定额）预算模式"
struct CarryStep {
    QString sql;         // a statement through RemoteExecSql, or empty
    int remoteCall = 0;  // 1: DRSJService.MoveDataToSub, 2: MoveDataToSubTS
    int pauseMs = 0;     // a pause before this step
};
std::vector<CarryStep> CarryOverSteps(CarryKind kind, const QString& theType, PricingMode mode, const QString& comId,
                                      const QString& projId);
// The message after a carry-over.
QString CarryOverDoneText(CarryKind kind);

// ---- grids ----
inline constexpr int kLightBlue = 15780518;  // RGB(166,202,240)
inline constexpr int kAqua = 16776960;
inline constexpr int kRed = 255;
QColor ColourOfValue(int delphiColour);  // 0x00BBGGRR
// Background of a quota row; invalid colour: the grid's default (white). infoTip: the system's.
QColor QuotaRowColour(int iType, double ysl, double yse, double ysj, double rgdj, const QColor& infoTip);
QColor MaterialRowColour(double ysl, double yse);
// The columns a page's grid shows, in order, with their titles; the other fields are hidden.
std::vector<std::pair<QString, QString>> PageColumns(int page);
// The captions a page's grid draws over groups of its columns (a second title level), each with
// its fields: the bill items show their unit-price parts under "单价组成明细" and their fees under
// "费用组成明细".
std::vector<std::pair<QString, QStringList>> PageColumnGroups(int page);
// The item and material lists of the library browsers.
std::vector<std::pair<QString, QString>> QuotaColumns();
std::vector<std::pair<QString, QString>> BillItemColumns();
std::vector<std::pair<QString, QString>> QuotaMaterialColumns();
using Columns = std::vector<std::pair<QString, QString>>;
// Shows only the listed fields of the dataset, titled by the list.
void ShowColumns(dataset::ClientDataSet& ds, const Columns& columns);
// Labels and visibility of a page's dataset by PageColumns.
void ApplyPageColumns(dataset::ClientDataSet& ds, int page);

// ---- libraries ----
// The chapter parent of a library tree row: zjbh without its last two characters when longer
// than `rootLength` (2 in the quota browser, 4 in the bill browser), else empty.
QString ChapterParent(const QString& zjbh, int rootLength);
// The table prefix of a library table (its first 10 characters); refuses (throws core::Error)
// a prefix with characters other than letters, digits and "_".
QString LibraryPrefix(const QString& table);

}  // namespace veltrane::boq
