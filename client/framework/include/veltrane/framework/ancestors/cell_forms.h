#pragma once
// The sheet ancestors: module windows whose body is a template sheet bound to client datasets.
// - TFrmAncestorExCell: the ancestor window around the sheet binder (SheetBinder): the binder does
//   the sheet side (binding, row states, reading, row operations, checks, printing, picks); this
//   class gives it the ancestor's rights, stamping, save and roles, and offers the binder's hooks
//   as its own virtual operations;
// - TFrmAncestorExCellMD: master/detail bill with the master-cell defaults and the audit cells;
// - TFrmAncestorExCellMDEx: bill numbering, the new-bill procedure with copying of the previous
//   header, the one-call save of header and lines, audit flags on the lines, deletion of a whole
//   bill, red reversal, the approval notice after a save and record navigation;
// - TFrmAncestorExCellRep: a report in the sheet with a query panel and paging;
// - TFrmAncestorExCellRow: many records as the record rows of one sheet, audited all at once;
// - TFrmAncestorExCellSingle: one record per sheet.
//
// A sheet window sets its dataset roles, its own run descriptor (SetRunVars) and its template
// (SetTemplateFile) in its constructor, before FormCreate runs; it opens its datasets in its
// FormCreate after the inherited one. Descendants reach the sheet through Sheet().

#include "veltrane/framework/ancestors/ancestor.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/services/types.h"

#include <memory>
#include <optional>

namespace veltrane::framework {

class TFrmAncestorExCell : public TFrmAncestor {
public:
    explicit TFrmAncestorExCell(const ModuleContext& context);
    explicit TFrmAncestorExCell(const AncestorEnvironment& env);
    ~TFrmAncestorExCell() override;

    // The sheet side: the control CellEx, the named-cell accessors, the row operations ...
    SheetBinder& Sheet();
    const SheetBinder& Sheet() const;

    // The window's own run descriptor (RunDescriptor(), what it was handed when it was created,
    // unless another is given) and a copy kept by the sheet side (Sheet().OwnRunVars), which the
    // template's settings go into.
    void SetRunVars(const services::TRunVarStruct& descriptor);
    // The template: program folder + "FormList/" + name ("FormListEx/" first when it exists).
    void SetTemplateFile(const QString& fileName);
    void SetKeyFieldName(const QString& name);
    // The SQL helpers of the sheet: Env.sheetServer, else the context's facade's (ServerFacade::sheet).
    SheetServer* Server = nullptr;
    // The SQL helpers the window's rules use: the sheet's, else Server, Env.sheetServer, the facade's.
    SheetServer& SheetSql();

    // ---- life cycle and the ancestor's operations ----
    void FormCreate() override;
    void FormDestroy() override;
    CloseAction FormClose() override;
    void DataSetBeforeEdit(ClientDataSet& ds) override;
    void StampRecord(ClientDataSet& ds) override;
    void CheckBeforeSave() override;
    // The bottom buttons of a sheet window: "追加一行", "插入一行", "删除一行" and the sheet's save.
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;
    void BtnApplyClick() override;
    void btnUnApplyClick() override;
    void btnPrintClick() override;
    void btnPreviewClick() override;
    // "附件" and "流程" of the sheet windows.
    virtual void TB_UndoClick();
    virtual void TB_RedoClick();
    // The window's own tool buttons of "ToolBarCell" (by name) that stand in the sheet's tool bar,
    // in this order before "预览".
    QStringList SheetToolButtons;
    // The sheet tool bar's "首笔" 0, "上一笔" 1, "下一笔" 2, "末笔" 3.
    virtual void MoveMaster(int where);
    // "删除行" of the sheet tool bar.
    virtual void TlbtnDelRowClick();
    // Loads the template again and binds it (the roles follow the binder).
    void BindTemplate();
    // The template editor's tag names of the markers (Sheet().Editor() holds the editing mode).
    void MarkersToTags();

    // ---- the sheet hooks (defaults: the binder's) ----
    virtual void AfterRowInsert();
    virtual void AfterBindTemplate();
    virtual void AfterPickCounterparty();
    virtual void AfterPickRowCounterparty(int row);
    virtual void AfterPickMaterial(int& row);
    virtual void AfterPickContract();
    virtual void SetSheetAudited(bool audited);
    virtual void AuditSheet();
    virtual void UnauditSheet();
    virtual void SaveSheet();
    virtual void AfterSave();
    virtual void AfterDetailRowDelete();
    virtual void FillMasterDefaults();
    virtual void FillFromPickedContract();
    virtual void ApplyTemplateSettings();
    virtual bool PickClerk();
    virtual bool PickTeam();
    virtual bool PickMaterial();
    virtual bool PickPlanMaterial();
    virtual bool PickStockMaterial();
    virtual bool PickSubProjItems();
    // Called after the binder's handler of a changed cell.
    virtual void CellExChangeCell(int col, int row) {}

    // Pushes the roles, rights and flags into the binder (after a change of any of them).
    void SyncBinder();
    // The close query of the bill windows: with the edit or add right and changes pending (in
    // DSMaster or in rows of the sheet), message 1: yes saves (the window's save) and closes,
    // no closes, cancel keeps the window open.
    bool ChkFormCloseQuery();

protected:
    class Binder;
    friend class Binder;
    std::unique_ptr<Binder> binder_;
    // The roles as the binder left them (after binding).
    void PullRoles();
    // The text of a field of the current record ("" when absent).
    static QString FieldText(ClientDataSet* ds, const QString& name);
};

class TFrmAncestorExCellMD : public TFrmAncestorExCell {
public:
    explicit TFrmAncestorExCellMD(const ModuleContext& context);
    explicit TFrmAncestorExCellMD(const AncestorEnvironment& env);

    bool KeepsToForeground() const override { return true; }
    void FillMasterDefaults() override;
    void btnAudiClick() override;
    void NAudi6Click(int level) override;
    void NRAudi6Click(int level) override;
    void TB_UndoClick() override;
    bool FormCloseQuery() override;
    CloseAction FormClose() override { return CloseAction::Free; }
};

class TFrmAncestorExCellMDEx : public TFrmAncestorExCellMD {
public:
    explicit TFrmAncestorExCellMDEx(const ModuleContext& context);
    explicit TFrmAncestorExCellMDEx(const AncestorEnvironment& env);

    QString BillPrefix = QStringLiteral("NO.");
    QString BillNoSuffix;
    QString PrevBillNo;
    bool AllowEmptyDetail = false;

    // The lines of a bill: the detail table and its field holding the header's key. When both are
    // set, the window loads the lines of the current header itself (ShowBill on every move of the
    // header) and links new lines to their header before they are posted.
    QString DetailTableName;
    QString DetailLinkField;
    // Header fields that hold the total of the lines' field of the same name (a bill's amount kept
    // in the header without a cell of its own): never copied into a new bill, and set to the sum of
    // the bill's lines whenever it is saved. (A header cell showing such a total is the sheet's
    // LineTotalCells.)
    QStringList LineTotalFields;

    // What the last save did.
    enum class SaveResult { Nothing, Saved, Refused };
    SaveResult LastSave = SaveResult::Nothing;

    void FormCreate() override;
    void FormShow() override;
    void DataSetAfterOpen(ClientDataSet& ds) override;
    void CellExChangeCell(int col, int row) override;
    virtual void NewBillNo();
    // New bill, save, whole-bill delete, "取消(&N)".
    void BtnInsertClick() override;
    void BtnApplyClick() override;
    void BtnDelClick() override;
    void BtnROpenClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void AuditSheet() override;
    void UnauditSheet() override;
    void SaveSheet() override;
    void AfterSave() override;
    void AfterDetailRowDelete() override;
    void MoveMaster(int where) override;
    void TlbtnDelRowClick() override;
    // "取消(&R)": the bill as last saved again, lines included (a new bill: an empty new bill).
    void BtnRollClick() override;
    void AfterCancel() override;
    void N1Click();  // "删除行"
    void N2Click();  // "增加行"
    void N3Click();  // "插入行"
    // "红冲": a new bill with the current lines negated, numbered "红字" + the old number.
    virtual void btnColRowClick();
    // Whether a bill numbered `redNumber` (a reversal's number) exists already: among the window's
    // bills here, or stored on the server (StoredWithNumber).
    virtual bool ReversedBefore(const QString& redNumber);
    // Whether a bill of this window's kind stored on the server carries the number: another window
    // or user may have saved a reversal since this window read its bills. A window that can ask
    // names its bills' table and scope here; false otherwise.
    virtual bool StoredWithNumber(const QString& number);
    // A bill reversed once is not reversed again (a second reversal would take its amounts off
    // twice, under the number of the first one): "该单据已经红冲，不能重复红冲！" and the step ends.
    void RefuseRepeatedReversal(const QString& redNumber);
    // The same at the save of a new red bill (`master` about to be posted): a reversal made in two
    // windows (or by two users) at once is saved once, the one saved first stands.
    void RefuseStoredReversal(ClientDataSet& master);
    // The plan-material pick into the current row (column of "N_MaterialName" only).
    virtual void FillMaterialNames();
    // Saves the bill shown when it has pending changes (before moving or starting a new one).
    void SavePendingBill();
    // After 审核 or 反审 (and their level items): the bill is saved at once with its audit marks, so
    // an audit is never left for the close question to drop.
    void StoreAudit(bool audit);
    // What a save made by 审核 or 反审 says instead of the save's own message.
    QString SavedMessage;
    // Loads the lines of the current header (DetailTableName / DetailLinkField) and shows the bill.
    virtual void ShowBill();
    // The header's LineTotalFields := the sums of the bill's lines (those linked to the header).
    void FillLineTotalFields();
    // Posts the header just read from the sheet; one read back unchanged on an untouched bill is
    // left unposted (nothing of it is saved).
    void PostHeaderRead(ClientDataSet& master);
    // The status text and audit digit of the approval notice after a save.
    QString AuditStatusText() const;

protected:
    void ColourBillRows(QRgb color);

private:
    bool rollingNewBill_ = false;
};

class TFrmAncestorExCellRep : public TFrmAncestorExCell {
public:
    explicit TFrmAncestorExCellRep(const ModuleContext& context);
    explicit TFrmAncestorExCellRep(const AncestorEnvironment& env);

    ClientDataSet CdsMaster;  // "DSP_CostFact" on RODSOper
    int BlinkCount = 0;
    // A report that queries as soon as it is made: FormCreate binds CdsMaster, puts the session's
    // project name into "M_ProjName" and runs btnQryExClick.
    bool QueryOnCreate = false;

    void FormCreate() override;
    void FormShow() override;
    // a refresh runs the query of the panel again (the report's rows are no provider's)
    bool RequeryData() override;
    CloseAction FormClose() override { return CloseAction::Free; }
    QString YearMonthParams() const;
    QString DateRangeParams() const;
    virtual void btnProjClick();
    virtual void btnCGComClick();
    virtual void btnCLPickClick();
    virtual void BtnComClick();
    virtual void BtnPickSubClick();
    virtual void BtnClearQryInfoClick();
    virtual void BtnNextPageClick();
    virtual void BtnPirPageClick();
    virtual void btnHideClick();
    void TlbtnDelRowClick() override;  // "查找"
    virtual void tmrQryTimer();
    virtual void btnQryExClick() {}
    // One page of a SELECT text into CdsMaster (SPService.GetRecordFromPage); the total.
    int QueryPage(const QString& sql);
    int PageSize() const;
    int Page() const;
    // Asks the window to open the sheet's find (set by the window).
    std::function<void()> OpenFind;
    // The MachID of a sheet row when CdsMaster holds that record ("" otherwise).
    QString RowBill(int row) const;

protected:
    // Shows a box of the query panel, with a caption of its own unless `caption` is empty.
    void ShowBox(const char* name, const char* caption = "");
};

class TFrmAncestorExCellRow : public TFrmAncestorExCell {
public:
    explicit TFrmAncestorExCellRow(const ModuleContext& context);
    explicit TFrmAncestorExCellRow(const AncestorEnvironment& env);

    void FormCreate() override;
    void FormShow() override;
    virtual void btnProjClick();
    virtual void btnCGComClick();
    virtual void btnCLPickClick();
    virtual void BtnClearQryInfoClick();
    virtual void btnHideClick();
    void TlbtnDelRowClick() override;  // "查找"
    void BtnInsertClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void AfterSave() override;
    virtual void btnQryExClick() {}
    std::function<void()> OpenFind;
};

class TFrmAncestorExCellSingle : public TFrmAncestorExCell {
public:
    explicit TFrmAncestorExCellSingle(const ModuleContext& context);
    explicit TFrmAncestorExCellSingle(const AncestorEnvironment& env);

    void FormShow() override;
    void BtnInsertClick() override;
    void BtnApplyClick() override;
    void BtnDelClick() override;
    void BtnROpenClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void BtnEditClick() override {}
    bool FormCloseQuery() override;
    CloseAction FormClose() override { return CloseAction::Free; }
    void TB_UndoClick() override;
    void PostPendingMasterCells();

private:
    // The sheet's cells into the record, its audit flag set, the template shown again with it.
    void ShowAuditFlag(bool audited);
};

}  // namespace veltrane::framework
