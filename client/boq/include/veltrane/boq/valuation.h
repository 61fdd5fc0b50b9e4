#pragma once
// The valuation import window TFrmDRHYQDJJ: a unit project's priced bills of quantities in the
// five tables of the family that the record type chooses (bill items, quota lines, materials,
// measure fees, fee summary), with querying, adding, library picks, deletes, audit and revoke,
// the batched save under a long channel time-out, the cost-account script "GetCostID.pas",
// carry-over and the duplicate-material check.
//
// ValuationImportModel holds the rules (no widgets; tests drive it); TFrmDRHYQDJJ is its window.
// What it needs of the server and of other windows comes through ValuationHooks.

#include "veltrane/boq/billfamily.h"
#include "veltrane/boq/budgettree.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QFontMetrics>

#include <memory>
#include <optional>
#include <string>

namespace veltrane::script {
class Program;
}

namespace veltrane::boq {

using dataset::ClientDataSet;

// One run of the spreadsheet import wizard TFrmDRSJ as the valuation window starts it.
struct ImportWizardRun {
    framework::ModuleContext context;  // the window's the rows go into: the wizard reads its mappings through it
    int mode = 1;                      // SetImportMode: 1 bill items, 2 resources (the captions of price and amount change)
    bool ok = false;
    QByteArray rows;                                 // CdsBudgetMaterial's data packet
    bool measures = false, materialPlusAux = false;  // "措施项目", "材料价=主材+定额辅材"
    bool itemList = false, priceAnalysis = false;    // "分项清单与计价表", "综合单价分析表"
    std::vector<QStringList> sheet;                  // the preview sheet's texts, rows from 1 (index 0 = row 1)
};

struct ValuationHooks {
    // The server is reached through the window's context (batches through DRSJService).
    // The BOQ library browser: the selected rows (debh, xmmc, dw); nullopt when cancelled.
    std::function<std::optional<std::vector<QStringList>>()> pickBillItems;
    // The quota library browser: the current quota (debh, xmmc, dw, jj, rgf, clf, jxf, zhf) and its
    // materials (clbh, clmc, clxh, cldw, clyl, cldj); nullopt when cancelled.
    std::function<std::optional<std::pair<QStringList, std::vector<QStringList>>>()> pickQuota;
    // The cost-account window: the chosen CostID; nullopt when cancelled.
    std::function<std::optional<QString>()> pickCostAccount;
    // The resource catalogue: the ticked materials (MaterialID, sname, theType, theUnit).
    std::function<std::optional<std::vector<QStringList>>()> pickMaterials;
    // The text of "<program folder>GetCostID.pas" (GBK).
    std::function<std::string()> readCostScript;
    std::function<void(int ms)> pause;
    // The progress gauge and its text (lbl2); visible false hides it.
    std::function<void(bool visible, int position, int maximum, const QString& text)> gauge;
    // ---- imports ----
    // The valuation libraries (tag 1: the 2014 reader, any other: the older library); true when
    // they wrote the exchange file.
    std::function<bool(int tag, const QString& exchangeFile)> importLibrary;
    // An open-file dialog with the filter: the chosen path, empty when cancelled.
    std::function<QString(const QString& filter)> chooseFile;
    // The spreadsheet import wizard shown modally.
    std::function<void(ImportWizardRun&)> importWizard;
    // The default program for a file (the template mb.xls).
    std::function<bool(const QString& path)> shellOpen;

    // The client core's: what a new window starts with (the module's registration may hand a
    // window others).
    static ValuationHooks coreDefaults();
};

// The resource catalogue (TFrmMaterialInfo) as a multi-pick: its tree list shown instead of its
// grid; on OK every ticked node (check image 1) is located by MaterialID (its third column) in the
// catalogue's list, in node order: (MaterialID, sname, theType, theUnit) of each. nullopt when
// cancelled or when no catalogue window is available.
std::optional<std::vector<QStringList>> PickCatalogueMaterials(framework::PickWindows& windows);

class ValuationImportModel : public framework::TfrmAncestorEX {
public:
    explicit ValuationImportModel(const framework::AncestorEnvironment& env);
    ~ValuationImportModel() override;

    ClientDataSet Bills, Quotas, Materials, Measures, Fees;
    ValuationHooks Hooks;
    BillFamily Family;
    PricingMode Mode = PricingMode::Bills;
    QString TheType;
    QString ParentCode;          // "继续追加"
    QString PeriodFilter;        // the monthly window's
    bool MonthlyWindow = false;  // its datasets use the providers "DSP_Base230" ...
    int Page = PageBills;
    // The last save: applies of the material dataset (rows each) and whether all was taken.
    std::vector<int> MaterialApplies;
    QString LastSaveError;

    ClientDataSet& DataSetOfPage(int page);
    QString GridOfPage(int page) const;
    QString PageCaption(int page) const;

    void FormCreate() override;
    void FormShow() override;
    CloseAction FormClose() override;
    void RefreshData() override {}
    bool IsSaved() override;

    // Chooses the family, the visible pages and the mode, and loads the five datasets.
    void SelectTables();
    // The page shown (AdvOfficePager1Change).
    void PageChanged(int page);
    // Switching the unit project (left tree); asks first when changes are pending.
    void SwitchProject(const QString& comId, const QString& projId);

    virtual void Btnbtn1Click();  // "查询(&F)"
    void BtnClearQryInfoClick();  // "清空(&G)"
    void BtnInsertClick() override;
    void ToolBtnAddChildClick();
    void ToolBtnAddChildExClick();
    void btnAddChildClick();          // "删除" / "删除行"
    void BtnDelClick() override;      // "全删"
    void btnUnApplyClick() override;  // "删除材料"
    void BtnRollClick() override;
    void BtnROpenClick() override;
    void CheckBox3Click(int tag);  // "全自营" 0, "全双包" 2, "全专包" 1
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void btnExportToExcelClick() override;
    void btnPreviewClick() override;
    void BtnUploadClick() override;

    // Picks on the grids' buttons.
    void PickStandardNo();   // bill-item grid, left of ysl
    void PickCostAccount();  // bill-item grid right of ysl and the fee grids
    void PickMaterial();     // material grid, SName

    // Saving and the operation menu.
    void BtnApplyClick() override;
    void BtnReSetCostClick();  // "预设科目"
    QString RunGetCostID(const QString& name);
    // Loads and compiles "GetCostID.pas" ("程序错误，请检查！" when it does not compile).
    void CompileCostScript();
    void BitBtn1Click();   // "结转清单"
    void BitBtn2Click();   // "结转材料"
    void BtnclbClick();    // "结转到各科目"
    void btnCheckClick();  // "材料检查"
    void btnhbclClick();   // "合并材料"

    // The grid title of export and preview.
    QString ExportTitle;

    // The budget tree ("预算树"): shown instead of the pages; TreeChanged tells the window to show
    // the nodes again.
    std::unique_ptr<BudgetTreeModel> Tree;
    bool TreeShown = false;
    BudgetTreeNode* TreeFocus = nullptr;
    std::function<void()> TreeChanged;
    void BtnyssClick();
    void TreeListEdited(BudgetTreeNode* node, int column, const QString& text);
    void TreeListClick(BudgetTreeNode* node);
    void NqdClick();   // "增加清单"
    void NdeClick();   // "增加定额"
    void NDelClick();  // "删除项次"

protected:
    // Yes: save (and stay); No: discard; Cancel: stay. True when the caller may go on.
    bool AskToSave(bool* saved = nullptr);
    PostContext postContext() const;
    QString comId() const;
    QString projId() const;
    void loadAll();
    void refreshAll();
    bool anyPending();
    // Cancels the edits and pending changes of all five datasets.
    void cancelAll();
    void runCarry(CarryKind kind);
    bool applyDataSet(ClientDataSet& ds, const QString& doneText);
    void saveMaterials();
    virtual void wireDataSet(ClientDataSet& ds, int page);

private:
    std::unique_ptr<script::Program> script_;
};

// The window: the pages of AdvOfficePager1 with their grids, the query bar and the menus.
// The height of a row of the bill-item grid: two lines of text.
int BillRowHeight(const QFontMetrics& font);

class TFrmDRHYQDJJ : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit TFrmDRHYQDJJ(const framework::AncestorEnvironment& env, QWidget* parent = nullptr, ValuationHooks hooks = {});
    explicit TFrmDRHYQDJJ(std::unique_ptr<ValuationImportModel> model, QWidget* parent = nullptr);
    ValuationImportModel& Model() { return FormAs<ValuationImportModel>(); }

protected:
    void BuildBody(QVBoxLayout* body) override;
    // The search boxes' histories come back with the first show.
    void showEvent(QShowEvent* e) override;

private:
    bool historyLoaded_ = false;
};

}  // namespace veltrane::boq
