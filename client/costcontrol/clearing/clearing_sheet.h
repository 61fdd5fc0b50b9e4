#pragma once
// The monthly measured-output sheet: one row sheet (TFrmAncestorExCellRow) built from a variant
// record (clearing_rules.h):
// - TFrmProjClearingWork: measured output by quota (Cost001), by the owner or by the works;
// - TFrmProjClearingWorkQYDE: measured quantities of the enterprise-quota items (Cost020);
// - TFrmProjClearingWorkEx: the owner's bill measurement (Cost010), with "校编码" and "生成月报".
// The user picks a unit and month in the tree, queries, generates the month, picks bill items
// into rows, edits, saves (the server's month procedure follows) and deletes the month's
// unaudited rows. Mode "2" (TheType) shows no control that changes data.

#include "clearing/clearing_rules.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

class TProjClearingSheet : public framework::TFrmAncestorExCellRow {
public:
    TProjClearingSheet(const framework::AncestorEnvironment& env, const ClearingVariant& variant);

    const ClearingVariant& Variant;
    ClientDataSet CdsMaster;      // the month's rows (Cost001 / Cost020 / Cost010)
    ClientDataSet CostFactExSum;  // the sums up to the previous month
    ClientDataSet QDL;            // the bill quantities (quota variant)
    ClientDataSet dsProjList;     // the project-month tree (query 1012 / 1011)
    int ActiveTab = 1;

    // The mode: the run descriptor's TheType (a template's sys_TheType may replace it).
    QString Mode() const;
    bool ViewOnly() const { return Mode() == QLatin1String("2"); }
    // The controls that change data (hidden in mode "2").
    static QStringList EditingControls();

    void FormCreate() override;
    ClearingQuery Query() const;
    void btnQryExClick() override;
    // The generate menu's entry of a kind (the face of the button runs the first entry).
    void Generate(int kind);
    void BtnDelClick() override;  // "全删"
    void AlignCodes(int kind);    // "按中标校编码" / "按图算校编码"
    void MonthlyReport();         // "生成月报"
    void TabChange(int tab);
    // The project-month tree: the clicked node (the current row of dsProjList).
    void TreeClicked();
    // The session's project list (enterprise quota).
    void ProjectClicked(const QString& comId, const QString& projId, const QString& projName);
    void BeforePost(ClientDataSet& ds);
    void BtnApplyClick() override;
    void AfterSave() override;
    void CellExChangeCell(int col, int row) override;
    void RefreshData() override {}
    // A cell button: the bill-item pick into the name column.
    void ButtonCellClicked(int col, int row);
    // The bill items ticked in TFrmSubProjQD into the row and rows inserted below it.
    bool PickBillItems(int row);
    // The tree is reloaded from the server (after a generated month the tree lacks).
    void OpenProjectTree();

    // The statements sent, for the report of a test.
    QStringList Sent;

private:
    QString runTemplate_;
    void requireMonth(bool checkRange);
    void exec(const QString& sql);
    void showRows();
};

class TFrmProjClearingWork : public TProjClearingSheet {
public:
    explicit TFrmProjClearingWork(const framework::AncestorEnvironment& env) : TProjClearingSheet(env, QuotaClearingVariant()) {}
};
class TFrmProjClearingWorkQYDE : public TProjClearingSheet {
public:
    explicit TFrmProjClearingWorkQYDE(const framework::AncestorEnvironment& env) : TProjClearingSheet(env, QydeClearingVariant()) {}
};
class TFrmProjClearingWorkEx : public TProjClearingSheet {
public:
    explicit TFrmProjClearingWorkEx(const framework::AncestorEnvironment& env) : TProjClearingSheet(env, BillClearingVariant()) {}
};

}  // namespace veltrane::costcontrol
