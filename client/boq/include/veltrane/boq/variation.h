#pragma once
// Works variations priced by enterprise quota (TFrmProjBGQZQYDE, "工程变更签证"): a variation
// bill (BG001, rows of bg002 with OperType 3) and its priced tree (BG003) of bill items (iType 1),
// the quotas that price them (2) and the quotas' materials (3). Prices come from the quota and
// bill libraries and the catalogue, scaled by the coefficients ERG/ECL/EJX and rolled up from
// materials to quotas, to items and to the bill's TotalMoney. The bill is saved in one
// DRSJService.ApplyUpdatesEx call (BG003, then BG001) and audited by a server procedure or through
// the approval flow. Every decimal assignment is kept to the nearest 0.0001.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <optional>

namespace veltrane::boq {

using dataset::ClientDataSet;

struct VariationHooks {
    // The server is reached through the window's context (reads and saves through DRSJService).
    // The bill library browser: the selected rows (debh, xmmc, dw).
    std::function<std::optional<std::vector<QStringList>>()> pickBillItems;
    // The quota library browser: (debh, xmmc, dw, ZHDJ, rgf, clf, jxf, zhf) and its materials
    // (clbh, clmc, clxh, cldw, clyl, cldj).
    std::function<std::optional<std::pair<QStringList, std::vector<QStringList>>>()> pickQuota;
    // The resource catalogue: (MaterialID, SName, theType, theUnit, Price).
    std::function<std::optional<QStringList>()> pickMaterial;
    // The core's ShowValuationImport (code, page).
    std::function<void(const QString&, int)> showValuationImport;
    std::function<bool()> installMode;  // IsAZ
    // The material totals (TFrmMaterialTotal): ProjID, MaterialID, SName, TheType, TheUnit, ysl,
    // ysj, yse, rkl of the picked row.
    std::function<std::optional<QStringList>()> pickMaterialTotal;
    // Runs one of the core's actions by its name.
    std::function<void(const QString&)> runAction;
    // The project staff (TfrmComClerkInfo): the picked person's name.
    std::function<std::optional<QString>()> pickClerk;
    // The name of a project in the session's project list.
    std::function<QString(const QString&)> projectName;

    // The client core's, over the session and the shared datasets of the context (what a new
    // window starts with; the module's registration may hand a window others).
    static VariationHooks coreDefaults(const framework::AncestorEnvironment& env);
};

class VariationPricingModel : public framework::TfrmAncestorEX {
public:
    explicit VariationPricingModel(const framework::AncestorEnvironment& env);
    ClientDataSet BG001;  // headers
    ClientDataSet BG003;  // detail of all loaded bills, filtered to the current header
    VariationHooks Hooks;
    bool saving = false, quotaEdit = false, materialEdit = false;
    int MaterialCounter = 1;
    QString LastParent;
    int ZeroPriceWarnings = 0;  // of the last save

    void FormCreate() override;
    void RefreshData() override {}
    // Both datasets in one batched read (BG003 first).
    void Load();
    QString DetailSql() const;
    QString HeaderSql() const;
    void HeaderChanged();  // BG001AfterScroll

    // ---- the tree
    void AddQuotaRow();       // "增加明细" / "增加分部分项"
    void AddMaterialRow();    // "增加材料"
    void PickForCurrent();    // the name column's button
    void DeleteCurrentRow();  // "删除"
    void CoefficientRun();    // "执行"
    void DrillDown();         // double click / "分部分项清单"
    void CellEdited();        // dxDBTreeList1EditChange

    // ---- second-cursor operations
    double ParentQuantity(const QString& code);
    double SumChildAmounts(const QString& code);
    double RescaleMaterialsQuiet(const QString& code, double qty);
    struct ChildSums {
        double yse = 0, rgf = 0, clf = 0, jxf = 0, zhf = 0, quotaTotal = 0;
    };
    ChildSums SumChildren(const QString& code);
    void RescaleMaterials(const QString& code, double qty);
    // Σ yse of the items and of the quotas under no existing item (the total the save writes).
    double BillTotal();
    // The detail's columns (field, title), in the tree's order.
    static std::vector<std::pair<QString, QString>> DetailColumns();
    QString UnifyMaterialID();

    // ---- header, save, audit
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void BtnRollClick() override;
    void BtnROpenClick() override;
    void BtnDelClick() override;
    void ToolBtnDelAllClick() override { BtnDelClick(); }
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void BtnDownLoadClick() override;
    void BtnUploadClick() override;
    void AuditVariation();
    double Coefficient(const QString& box) const;
    // "..": the picked person's name into a header field ("ProjMgr", "AudiClerk").
    void PickClerkInto(const QString& field);

private:
    bool rescaling_ = false;
    bool pendingRefused();                                         // "请先保存数据！" while either dataset has pending changes
    std::vector<std::pair<QString, QByteArray>> pendingPackets();  // BG003, then BG001
    void wire();
    void detailBeforePost(ClientDataSet& ds);
    void detailAfterPost(ClientDataSet& ds);
    void rollUp(ClientDataSet& ds);
    void headerBeforePost(ClientDataSet& ds);
    void requireHeader();
    void auditLock(ClientDataSet& ds);
    bool headerAudited() const;
    QString machId() const;
    void cursor(ClientDataSet& c, bool allBills = false);
    double divide(double a, double b) const;
    void appendRow(const QString& parent, int kind, const QString& name, const QString& standardNo, const QString& comId);
    QString nextCode(const QString& parent);
};

class TFrmProjBGQZQYDE : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit TFrmProjBGQZQYDE(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    explicit TFrmProjBGQZQYDE(std::unique_ptr<VariationPricingModel> model, QWidget* parent = nullptr);
    VariationPricingModel& Model() { return FormAs<VariationPricingModel>(); }
};

// Material variations (TFrmProjBGQZCL, "材料变更"): one bill per row of BG005 holding a budget
// material's budgeted and changed name, model, unit, quantity, price and amount. A changed quantity
// never goes below what was already received (rkl), and a received material keeps its name, model
// and unit. After every applied save the server procedure puts the audited rows into effect.
class MaterialVariationModel : public framework::TFrmAncestorEXSingle {
public:
    explicit MaterialVariationModel(const framework::AncestorEnvironment& env);
    VariationHooks Hooks;

    void FormCreate() override;
    void btnQryExClick() override;  // "查询(&F)"
    QString QueryWhere() const;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void CdsBeforePost(ClientDataSet& ds) override;
    void PickMaterial();  // ".."
    void btnAudiClick() override;
    void BtnApplyClick() override;
    void BtnROpenClick() override;
    void DBGEHMasterDblClick() override;
    void BtnUploadClick() override;
    // After an applied save: the statement that puts audited rows into effect, and the notice flag.
    QString AfterApplySql() const;
    QString NoticeFlag() const;
};

class TFrmProjBGQZCL : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit TFrmProjBGQZCL(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);
    explicit TFrmProjBGQZCL(std::unique_ptr<MaterialVariationModel> model, QWidget* parent = nullptr);
    MaterialVariationModel& Model() { return FormAs<MaterialVariationModel>(); }
};

// Variation sheets (TFrmProjBGQZ): one window class for seven actions; the action's run
// descriptor gives the record type (stored as OperType), the template and the master and detail
// tables (bg002/bg0021 or BG001/BG0011/BG0012). The framework binds, numbers ("BGL."), saves in
// one SaveMasterDetail call, audits and prints; the window adds the posting rules per type, the
// installation company's check list, the statement after saving an audited bill and the picks.
class VariationSheetModel : public framework::TFrmAncestorExCellMDEx {
public:
    explicit VariationSheetModel(const framework::AncestorEnvironment& env);
    ClientDataSet BG001;   // headers ("DSP_BG001" on RODSOper) of the descriptor's master table
    ClientDataSet BG0011;  // lines ("DSP_BG0011" on RODSOper) of its detail table
    ClientDataSet CDSlj;   // the check list
    VariationHooks Hooks;
    QString TheType, MasterTable, DetailTable;

    void FormCreate() override;
    void BtnInsertClick() override;
    void CheckBeforeSave() override;
    void AfterSave() override;
    void DataSetBeforeEdit(ClientDataSet& ds) override;
    void DataSetBeforeDelete(ClientDataSet& ds) override;
    void TB_RedoClick() override;
    // The statement after saving an audited bill (empty: none).
    QString AfterSaveSql() const;
    // The check list's statement (empty: no check).
    QString CheckListSql() const;
    void ButtonCellClicked(int col, int row);
    void CellExMouseDClick(int row);
    void MasterBeforePost(ClientDataSet& ds);
    void DetailBeforePost(ClientDataSet& ds);

private:
    bool installMode() const { return Hooks.installMode && Hooks.installMode(); }
    void auditLock(ClientDataSet& ds);
    bool pickItems();
};

// The "序号" of a detail row: "目", "定" or "材" by its kind (1 item, 2 quota, 3 material) and
// its record number.
QString DetailRecNo(int kind, int recNo);
// The text of the explanation box: the variation classes and the row types.
QString VariationExplanation();

// Rounds to the nearest 0.0001, as the window's decimal fields keep values.
double RoundDecimal(double v);

}  // namespace veltrane::boq
