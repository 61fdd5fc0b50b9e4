#pragma once
// TFrmMaterialPlan ("材料计划"): the latest plan version of one material category as the record
// rows of a sheet, in control mode. Five tabs, one per category, each with its template and the
// condition the control-material pick offers its materials by. The query first has the server
// bring the category's plan up to the audited control targets (GetMaterialPlanEx), then shows the
// lines of the highest PlanID; lines are checked when posted (year and month, required fields,
// planned price within the purchase limit, requirement within the remaining control quantity) and
// before the save (one line per material; on the classified tab, while ChkFLCL is on, the running
// requirement of each class within the class's control quantity less what it took into stock).
// "更新计划" asks the server for a new version; "反审" clears one line's audit at once.

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/server/server.h"

#include <QStringList>

namespace veltrane::materials {

using dataset::ClientDataSet;

struct PlanTab {
    QString caption;    // "招标及大宗控价材料计划"
    QString category;   // cllb of the plan lines ("合同材料")
    QString form;       // "Cl合同材料计划.cll"
    QString condition;  // what the control-material pick offers (on Ctl0011)
};

// The five tabs in order.
const std::vector<PlanTab>& PlanTabs();
// The pick condition of a tab; the contract tab adds the audited contract lines of the company
// and project when the plan takes its materials from the contracts (chk_xyjh).
QString PlanPickCondition(int tab, bool fromContracts, const QString& comProjFilter);

// A number as the messages write it: general format, up to 15 significant digits.
QString GeneralNumber(double value);

class TFrmMaterialPlan : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmMaterialPlan(const framework::AncestorEnvironment& env);
    ~TFrmMaterialPlan() override;

    ClientDataSet CdsMaster;  // plan lines: "DSP_MaterialPlan" on RODSMaterial
    ClientDataSet ClassList;  // classes of the classified materials: "DSP_PickData" on RODSBase
    int TabIndex = 1;
    // Answer of the message library's box 7 at creation (1: query at once).
    std::function<int()> StartQuestion;
    // Opens the valuation window on its third page with a search text (ShowValuationImport).
    std::function<void(const QString& materialId)> OpenValuation;

    void FormCreate() override;
    void FormDestroy() override;
    void TabChange(int tab);
    const PlanTab& Tab() const { return PlanTabs()[static_cast<size_t>(TabIndex)]; }

    // ---- query ----
    // Refuses what would not make a valid condition: the plan number box must be a whole number.
    void CheckQueryInputs() const;
    QString PlanCondition() const;   // company, data level, category, project
    QString QueryCondition() const;  // the plan condition and the boxes
    QString PrepareSql() const;      // " Exec GetMaterialPlanEx ..."
    QString RowsSql() const;         // the lines of the highest version
    QString ClassListSql() const;
    QString MaxPlanSql() const;
    void btnQryExClick() override;
    // "刷新": the query again, keeping the current line; refused while changes are unsaved.
    void BtnROpenClick() override;
    void BtnApplyClick() override;
    void NewPlanClick();  // "更新计划(&A)"

    // ---- rows ----
    void PlanLineBeforePost(ClientDataSet& ds);
    void CheckBeforeSave() override;
    void CheckDuplicates(ClientDataSet& ds) const;
    void CheckClassTotals(ClientDataSet& ds) const;
    void AfterPickMaterial(int& row) override;
    void AfterBindTemplate() override;
    void AfterSave() override;
    void BtnReAudiClick() override;  // "反审" of the current line
    void CellExChangeCell(int col, int row) override;
    void SheetDblClick(int row);
    void ShadeAuditedRows();
    // Moving into a cell of a record row writes the row's number (row less the field row) into the
    // row's fourth column.
    static constexpr int kRowNumberCol = 4;
    void NumberRow(int row);

private:
    void prepareButtonPick(bool on);
    void hideAuditColumn();
    bool saving_ = false;
    void showRows();
};

}  // namespace veltrane::materials
