#pragma once
// The material ledger (every bill line with running stock and balance) and the stock balance
// reports (opening, receipts, issues and closing stock per material, computed by the server's
// GetClTotal). The pure parts (query text, formulas, mode numbers, statements) are free functions
// so they are tested without a window.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/server/server.h"

#include <functional>
#include <optional>
#include <vector>

class QTabBar;

namespace veltrane::materials {

// ---- the ledger's query -----------------------------------------------------------------------------

struct LedgerFilter {
    int tab = 0;
    QString company, projId, projName;
    bool byMonth = false;
    QString year, month;
    QString counterparty, businessType, price, quantity, material, spec, issuerCode;
    bool byDate = false;
    QString begin, end;
    bool dateOrder = true;
};

// The condition (checked first: numbers, year and month, dates; core::Abort after the warning
// through `warn`), and the whole statement.
QString LedgerCondition(const LedgerFilter& f, const std::function<void(const QString&)>& warn);
QString LedgerSql(const LedgerFilter& f, const std::function<void(const QString&)>& warn);

// A year (1949..9999) and an optional month (1..12) as typed; `warn`, then core::Abort otherwise.
void CheckYearMonth(const QString& year, const QString& month, const std::function<void(const QString&)>& warn);

// The ledger's nine tabs: caption and template (ledger mode; settlement mode uses one for all).
struct LedgerTab {
    QString caption;
    QString form;
};
const std::vector<LedgerTab>& LedgerTabs();
inline const QString kSettlementForm = QStringLiteral("CL材料收发结算表.cll");

// One formula of a sheet cell.
struct CellFormula {
    int col, row;
    QString formula;
};
// The running stock and balance of rows first..last: stock column K, balance Y, money M, signed
// quantity T (tab 8: stock only, K<r> = K<r−1> + S<r>). With `materials` (the material of each
// row, first..last) every material runs on its own: a row adds to the last row above of its
// material, and the first row of a material starts from its own quantity and amount.
std::vector<CellFormula> RunningFormulas(int tab, int stockCol, int balanceCol, int moneyCol, int quantityCol, int first, int last,
                                         const QStringList& materials = {});

// The action that opens a bill of the kind (0 with itype 9 "零星采购" ...); empty for none.
QString LedgerBillAction(int operType, int itype);

// ---- the stock balance reports -------------------------------------------------------------------

// The GetClTotal mode: 0 with details, else 2; +10 by year and month; tab 1 +1, tab 2 +6. The
// variant's tab 0 ("单位统计") asks 7, or 9 with details, whatever the period boxes say.
int StockModeNumber(bool details, bool byMonth, int tab, bool variant);

// The correction statement of "自动调余额" (tab 0 autoTZYE, tab 2 autoTZYE2) for a row whose
// closing quantity is 0 while money is left; nothing otherwise.
std::optional<QString> BalanceCorrectionSql(int tab, const QString& comId, const QString& projId, const QString& parentId,
                                            const QString& materialId, double jcTotal, double jcTotalMoney);

// "审核本月": one procedure call auditing the bills of the range (both ends included) and their lines.
QString MonthAuditSql(const QString& comId, const QString& projId, const QString& begin, const QString& end, const QString& user);

// "修改目录": the update of one catalogue row's directory.
QString ChangeDirectorySql(const QString& dirId, const QString& comId, const QString& projId, const QString& materialId,
                           const QString& name);

// The rows of a report whose caption is a total; the colour of each row (0 none, 1 total red,
// 2 money without quantity); the runs between consecutive totals.
struct StockRowMarks {
    std::vector<int> totalRows;
    std::vector<std::pair<int, int>> runs;  // first and last row between two totals
};
StockRowMarks MarkStockRows(const std::vector<QString>& captions, int firstRow);

// ---- the consumption reports -------------------------------------------------------------------------

// The boxes of a consumption query.
struct ConsumptionFilter {
    bool analysis = false;  // the analysis report (every project of the user's company, issues only)
    QString company, projId;
    bool byMonth = true;
    QString year, month;
    QString material, spec, businessType;
    bool byDate = false;
    QString begin, end;
    bool nameOrder = false;
};
// The three texts sent together: control quantities, cumulative issues, the rows (checked first).
struct ConsumptionSql {
    QString control, cumulative, rows;
};
ConsumptionSql ConsumptionQueries(const ConsumptionFilter& f, const std::function<void(const QString&)>& warn);
// The average price of a row: money / quantity for a quantity above 0, else the server's price.
double AveragePrice(double total, double money, double serverPrice);

// ---- the windows' rules ------------------------------------------------------------------------------

// A sheet report with a tab bar under its sheet and double-clicks on its rows.
class TabbedSheetReport : public framework::TFrmAncestorExCellRep {
public:
    explicit TabbedSheetReport(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {}
    virtual QStringList TabCaptions() const = 0;
    virtual void TabChange(int tab) = 0;
    virtual void SheetDblClick(int row) { (void)row; }
    // The month box changed to `text` (the reports of the measured items query again).
    virtual void MonthChanged(const QString& text) { (void)text; }
    int TabIndex = 0;
    std::function<bool(int number)> confirmNumbered;  // the numbered confirmation boxes (true: query)
};

class TFrmRepMaterialInOutDetail : public TabbedSheetReport {
public:
    explicit TFrmRepMaterialInOutDetail(const framework::AncestorEnvironment& env, bool settlement = false);
    bool Settlement = false;
    // Executes a bill's action, handing its window the bill (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> ExecuteAction;
    QStringList TabCaptions() const override;
    void FormCreate() override;
    LedgerFilter Filter() const;
    void btnQryExClick() override;
    void TabChange(int tab) override;
    void SheetDblClick(int row) override;
    // "更改单位": the row's supplier := the picked one (edit right; audited lines refused).
    void ChangeSupplier(int row, const QString& cgcomId);
    void ShowPriceTrend();
    void WriteRunningBalances();
};

class TFrmRepMaterialSFC : public TabbedSheetReport {
public:
    explicit TFrmRepMaterialSFC(const framework::AncestorEnvironment& env, bool variant = false);
    bool Variant = false;
    std::function<std::optional<QString>()> pickDirectory;  // the resource directory window's pick
    QStringList TabCaptions() const override;
    void FormCreate() override;
    void btnQryExClick() override;
    void TabChange(int tab) override;
    void AuditMonth();
    void ChangeDirectory(int firstRow, int lastRow);
    void AdjustBalance(int row);
    void MoveMonth(int step);
    dataset::ClientDataSet CdsTurnover;
    StockRowMarks Marks;  // the total rows of the last query and the runs between them
};

// The equipment hire ledger (GetQryData 31) with a tab per bill kind.
class TFrmRepFacilityTenancyDetail : public TabbedSheetReport {
public:
    explicit TFrmRepFacilityTenancyDetail(const framework::AncestorEnvironment& env);
    // Executes a bill's action, handing its window the bill (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> ExecuteAction;
    QStringList TabCaptions() const override;
    void FormCreate() override;
    QString QuerySql() const;  // checks the boxes first
    void btnQryExClick() override;
    void TabChange(int tab) override;
    void SheetDblClick(int row) override;
};

// The cost of one machine (GetFacDetail); a row opens its bill through the bill router.
class TFrmRepFacilitySingle : public TabbedSheetReport {
public:
    explicit TFrmRepFacilitySingle(const framework::AncestorEnvironment& env);
    std::function<void(const QString& sType, const QString& machId, int operType)> OpenBill;
    QStringList TabCaptions() const override { return {}; }
    void FormCreate() override;
    QString QuerySql() const;
    void btnQryExClick() override;
    void TabChange(int) override {}
    void SheetDblClick(int row) override;
    // ".." of the machine: the equipment register's pick into the boxes and the header.
    void PickFacility();
};

// "材料耗用月报" and (analysis) "材料分析报表": issues against the cumulative and control quantities.
class TFrmRepMaterialMonth : public TabbedSheetReport {
public:
    explicit TFrmRepMaterialMonth(const framework::AncestorEnvironment& env, bool analysis = false);
    bool Analysis = false;
    dataset::ClientDataSet cdsCtl, CDSTEmp;
    QStringList TabCaptions() const override { return {}; }
    void FormCreate() override;
    ConsumptionFilter Filter() const;
    void btnQryExClick() override;
    void TabChange(int) override {}
    void BtnClearQryInfoClick() override;
};

// The texts of the monthly material totals (control targets, cumulative measured consumption,
// the month's rows, the month's issues), checked first.
struct MonthTotalsFilter {
    QString company, projId;
    bool byMonth = true;
    QString year, month;
    QString name = QStringLiteral("%"), type = QStringLiteral("%"), unit = QStringLiteral("%");  // the user's own wildcards
    QString measured = QStringLiteral("cost133"), targets = QStringLiteral("Ctl0011");
};
struct MonthTotalsSql {
    QString cumulative, rows, targets, issues;
};
MonthTotalsSql MonthTotalsQueries(const MonthTotalsFilter& f, const std::function<void(const QString&)>& warn);

// "月材料总表": the measured consumption per material against targets and issues (in control mode
// the server's GetCLYB).
class TFrmRepMonthclbEx : public TabbedSheetReport {
public:
    explicit TFrmRepMonthclbEx(const framework::AncestorEnvironment& env);
    bool ControlMode = false;
    dataset::ClientDataSet Cost133, Ctl0011, Oper0021, ClientDataSet1;
    QStringList TabCaptions() const override { return {}; }
    void FormCreate() override;
    MonthTotalsFilter Filter() const;
    void btnQryExClick() override;
    void TabChange(int) override {}
    void MonthChanged(const QString& text) override;
};

// The texts of the monthly material analysis (measured totals per sub-project, the items with
// their material lines, the issues per sub-project and month), checked first.
struct MonthAnalysisFilter {
    QString company, projId;
    bool byMonth = true;
    QString year, month;
    QString name;
    bool byDate = false;
    QString begin, end;
    bool quotaMode = true;      // TheType "0"
    bool thisMonthOnly = true;  // "本月填报"
    bool quotaOrder = false;    // "定额排序"
    QString measured = QStringLiteral("Cost001"), lines = QStringLiteral("cost133");
};
struct MonthAnalysisSql {
    QString totals, items, issues;
};
MonthAnalysisSql MonthAnalysisQueries(const MonthAnalysisFilter& f, const std::function<void(const QString&)>& warn);
// The runs of consecutive rows with equal keys (columns 5 and 6), as first and last row; an empty
// first key ends the walk.
std::vector<std::pair<int, int>> MergeRuns(const std::vector<std::pair<QString, QString>>& keys, int firstRow);

// "月材料分析表": the measured items with their material lines against the issues.
class TFrmRepMonthclb : public TabbedSheetReport {
public:
    explicit TFrmRepMonthclb(const framework::AncestorEnvironment& env);
    dataset::ClientDataSet CostFactExSum, CDSclhy;
    QStringList TabCaptions() const override { return {}; }
    void FormCreate() override;
    MonthAnalysisFilter Filter() const;
    void btnQryExClick() override;
    void TabChange(int) override {}
    void MonthChanged(const QString& text) override;
    std::vector<std::pair<int, int>> Merged;  // the runs merged by the last query
};

// The Qt window of these reports: the sheet window with the tab bar below the sheet.
class TabbedReportWindow : public framework::SheetFormWindow {
    Q_OBJECT
public:
    TabbedReportWindow(std::unique_ptr<TabbedSheetReport> form, QWidget* parent = nullptr);
    TabbedSheetReport& Rules() { return dynamic_cast<TabbedSheetReport&>(Form()); }
    QTabBar* Tabs() const { return tabs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTabBar* tabs_ = nullptr;
};

void RegisterLedgerWindows();

}  // namespace veltrane::materials
