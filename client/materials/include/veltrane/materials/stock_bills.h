#pragma once
// The stock bills of a project on the material bill records (Oper002 / Oper0021):
// - TFrmStockInInfo "材料入库" / "零星采购": receipts into stock, bulk (itype 0) or sporadic (9),
//   checked against the requirement plan in plan mode;
// - TFrmMaterialOut "材料出库": issues to production, levelled automatically;
// - TFrmMaterialMove "材料调拨": transfers to another project or party;
// - TFrmStockInOut "直进直出" / "机械耗料费用": bought and consumed at once.
// They share MaterialBill: the two datasets, the list of the kind, the lines of the bill shown, the
// entry-mode switch between the unit-price and the amount form, the printing of prices, the
// master's posting order and the statements after a save. Values typed into the sheet reach SQL
// only through core::QuotedStr.

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/stock_levelling.h"

#include <map>

namespace veltrane::materials {

using dataset::ClientDataSet;
using dataset::Field;
using framework::ControlState;

class MaterialBill : public framework::TFrmAncestorExCellMDEx {
public:
    MaterialBill(const framework::AncestorEnvironment& env, int operType, const QString& caption, const QString& defaultForm);

    ClientDataSet MaterialOper;        // "DSP_MaterialOper" on RODSOper: the list and the bill shown
    ClientDataSet MaterialOperDetail;  // "DSP_MaterialOperDetail" on RODSOper: its lines
    // The counterparties the user may see (code, name): the lines' look-up field CGComName, which the
    // "供料单位" column shows, takes the supplier's name from here by the line's CGComID.
    ClientDataSet Suppliers;
    const int OperType;
    QString CellFileName;  // the form's name without ".cll" (the descriptor's)
    QString TheType;       // the descriptor's TheType
    // The bill tables and providers (the equipment bills use Oper003 / Oper0031), whether a save
    // updates the plan's used quantities, and the session's key of the bill to open.
    QString MasterTable = QStringLiteral("Oper002"), DetailTable = QStringLiteral("Oper0021");
    QString MasterProvider, DetailProvider;
    bool UpdatesPlan = true;
    QString core::TGVar::*PendingBill = &core::TGVar::MaterialBillID;

    // The statements of the window (what it sends).
    virtual QString ListWhere() const;
    virtual QString LinesWhere(const QString& machId, const QString& projId) const;
    QString UpdatePlanSql() const;  // "exec UpdateMaterialPlan ...,5"

    void FormCreate() override;
    void BtnInsertClick() override;
    void SaveSheet() override;
    void AfterSave() override;
    void btnPrintClick() override;
    void btnPreviewClick() override;
    // The bill shown: master cells and its lines ("dsBrowse").
    void MaterialOperAfterScroll();
    // The auditor's name in the cell after "审核:" of an audited bill.
    void ShowAuditor();
    // The counterparty list read again when one of the codes is not in it yet.
    void LoadSuppliers(const QStringList& codes);
    // The bill list read again (the session's list packet follows).
    void ReloadList();
    // Entry mode 0: "<form>.cll", 1: "<form>N.cll"; binds again and shows the bill again.
    void cbbMSChange();
    int EntryMode() const;
    // "不打印单价金额": the print flag of "N_Price", the two columns after it and "M_TotalMoney".
    void ApplyPrintFlags();
    // Runs the bill ancestor's save or whole-bill delete; the list packet to the session afterwards.
    void BtnApplyClick() override;
    void BtnDelClick() override;
    // A stored bill of this kind in the window's company and project carries the number.
    bool StoredWithNumber(const QString& number) override;
    // Plan mode: the session's control mode or its parameter IsMaterialPlan.
    bool MaterialPlanMode() const;
    // Before a bill is deleted (the transfer's guard); nothing by default.
    virtual void MaterialOperBeforeDelete(ClientDataSet&) {}

    // Posting: the master (common order) and a line.
    void MaterialOperBeforePost(ClientDataSet& ds);
    virtual void MaterialOperDetailBeforePost(ClientDataSet& ds) = 0;

protected:
    virtual void BillDefaults(ClientDataSet& ds) = 0;
    virtual QString NewBillJSType() const = 0;
    virtual void StoreListPacket();
    // An empty BillNO gets "NO." + the server's number of the kind.
    void NumberEmptyBill(ClientDataSet& ds, const QString& kind);
    void RequireText(ClientDataSet& ds, const char* field, const QString& label);
    void RequireAll(ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> fields);
    // ProjID, JSYear, JSMonth, JSDate (issues, transfers).
    void RequirePeriod(ClientDataSet& ds);
    // The project, the supplier, the period and the type of a receipt or direct purchase.
    void RequirePurchaseHeader(ClientDataSet& ds);
    // ContractNO and ContractID with "材料采购关联合同金额" on.
    void RequireContract(ClientDataSet& ds);
    void OpenLines(const QString& where);
    // Automatic levelling of an issue or transfer line (GetCKJETZ plus the bill's other lines).
    void LevelStockLine(ClientDataSet& line);
    // Manual levelling in the "N_wxje" column of a stored line; true when it handled the click.
    bool ManualLevelling();
    void LocatePendingBill();
    // The stored lines of the bill shown, by PKID: quantity and amount (before the sheet is read).
    std::map<QString, StockAnswer> StoredLines;
    std::map<QString, QString> StoredSuppliers;
    std::map<QString, double> StoredLosses;  // LossTotal of the stored lines (hire returns)
    bool StoredKey(const QString& key) const;
    bool HasRows() const;
    StockTally Tally;
    std::map<QString, double> PlanTally;  // new quantity per plan line in this save
    // Plan mode: a line posted against its plan line (PlanLineRefusal), then together with the
    // bill's other new lines of that plan line; the plan pick is asked once per line.
    void CheckAgainstPlan(ClientDataSet& line);
    void CheckPlanTogether(ClientDataSet& line, ClientDataSet* plans);
    std::function<void(ClientDataSet&)> postMaster_;
};

class TFrmStockInInfo : public MaterialBill {
public:
    explicit TFrmStockInInfo(const framework::AncestorEnvironment& env);
    bool Sporadic() const { return TheType == QStringLiteral("零星"); }
    QString ListWhere() const override;
    QString LinesWhere(const QString& machId, const QString& projId) const override;
    void FormCreate() override;
    bool PickMaterial() override;
    bool PickPlanMaterial() override;
    void AfterPickMaterial(int& row) override;
    void BtnApplyClick() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;
    bool SupplierChangeWarned = false;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("自购"); }
    void StoreListPacket() override;
};

class TFrmMaterialOut : public MaterialBill {
public:
    explicit TFrmMaterialOut(const framework::AncestorEnvironment& env);
    bool PickMaterial() override;
    // The sub-project pick of a line's sub-project column ("N_SubProjName").
    bool PickLineSubProject();
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("生产耗用"); }
};

class TFrmMaterialMove : public MaterialBill {
public:
    explicit TFrmMaterialMove(const framework::AncestorEnvironment& env);
    QString ListWhere() const override;
    bool PickMaterial() override;
    void AfterSave() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;
    // "损益单据": the profit-and-loss bill "<MachID>-DB" in the other-expense window.
    void BtnWriteZJClick();
    void MaterialOperBeforeDelete(ClientDataSet& ds) override;
    // A line deleted from a saved bill applies the master alone: the receiving project follows.
    void AfterDetailRowDelete() override;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("内部调拨"); }
};

class TFrmStockInOut : public MaterialBill {
public:
    explicit TFrmStockInOut(const framework::AncestorEnvironment& env);
    QString LinesWhere(const QString& machId, const QString& projId) const override;
    bool PickMaterial() override;
    void BtnApplyClick() override;
    void MaterialOperDetailBeforePost(ClientDataSet& ds) override;

protected:
    void BillDefaults(ClientDataSet& ds) override;
    QString NewBillJSType() const override { return QStringLiteral("自购"); }
};

// "智能调平": the manual levelling dialog. The caller sets the line's supplier and material; the
// dialog shows the group's receipt and issue amounts of the material and their difference.
class TFrmTZje {
public:
    QString cgcomid, materialid;
    QString edtrkje = QStringLiteral("0"), edtckje = QStringLiteral("0"), edtktje = QStringLiteral("0");
    double Amount = 0;
    // Reads the amounts of the session's project from the context's server.
    void FormShow(const framework::ModuleContext& context);
    // Shows the dialog modally (set by the window); 1 for OK.
    std::function<int(TFrmTZje&)> ShowModal;
    // The one instance, made at start-up.
    static TFrmTZje& Instance();
};

}  // namespace veltrane::materials
