#pragma once
// TFrmMaterialCtlTargetEx ("材料控制指标"): the material targets of a control-mode company by
// material class, one tab each (the tab table is data: targets/target_rules.h ClassTabs), with a
// staged review of up to three audit levels, the price ladder, the unique-code check before a
// save, the duplicate finders, the spreadsheet import that merges by model (规格), name and
// unit, "设置目录", "全删除" (tab 6), merging and renumbering materials on the server.

#include "veltrane/framework/server/server.h"
#include "targets/target_rules.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>
#include <memory>

namespace veltrane::costcontrol {

class TFrmMaterialCtlTargetEx : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmMaterialCtlTargetEx(const framework::AncestorEnvironment& env);
    ~TFrmMaterialCtlTargetEx() override;

    dataset::ClientDataSet CdsMaster;  // "DSP_CostPlanDetail" on RODSOper, always Ctl0011
    dataset::ClientDataSet CDSlj;      // the rows of query 9011011 after a save

    int ActiveTab = 0;
    AuditFields Levels;       // the audit fields of the active tab
    QString CurrentTemplate;  // the template bound now
    bool Deleting = false;    // "删除" / "全删除" under way: no duplicate check
    bool ChkKzj = false;      // the parameter "chkkzj" (prices may float)

    QString TheType() const;
    QString Val1() const;
    QString SqlVar() const;

    void FormCreate() override;
    // The tab bar's change (the opener of "限价辅材指标" selects tab 6 this way).
    void TabChange(int tab);
    QString QueryWhere() const;
    void btnQryExClick() override;
    void BeforePost(dataset::ClientDataSet& ds);
    // The unique-code check of the loaded rows (before the changes are sent).
    void CheckUniqueCodes();
    void BtnApplyClick() override;
    void AfterSave() override;
    // "二级审核" / "三级审核" and their re-audits; re-audit of the current row.
    void NAudi6Click(int level) override;
    void NRAudi6Click(int level) override;
    void BtnReAudiClick() override;
    void BtnDelClick() override;
    // "导入数据": the wizard's rows (mode 2), merged by model (规格), name and unit.
    void BtnImportClick();
    void ImportRows(dataset::ClientDataSet& rows, const QString& stage, const QString& place);
    // "设置目录", "合并材料", "同步检查".
    void N4Click();
    void MergeMaterialClick();
    void RenumberClick();
    // The tool bar's "导入数据" (the spreadsheet import).
    void TB_RedoClick() override { BtnImportClick(); }
    // The actions of the query button's menu ("材料总表", "成本预算清单").
    std::function<void(const QString& action)> RunAction;
    void CellExChangeCell(int col, int row) override;
    bool PickMaterial() override;

    // A double click on a stored row: the valuation import window on its materials page (2) with
    // the row's material code as search text.
    void RowDblClick(int row);
    std::function<void(const QString& text, int page)> ShowValuation;

    std::function<dataset::ClientDataSet*(int mode, QString* stage, QString* place)> RunImportWizard;
    // The window shows the tab bar's state (set by the window).
    std::function<void()> TabsChanged;

private:
    class CheckedServer;
    std::unique_ptr<CheckedServer> checked_;
    void levelAudit(int level, bool audit);
    void colourRows();
    void applyNow();
};

}  // namespace veltrane::costcontrol
