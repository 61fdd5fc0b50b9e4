#pragma once
// SheetBinder: the sheet side of every sheet window (TFrmAncestorExCell), without widgets.
//
// It binds a template (markers, M_ and N_ names, sys_ settings) in its sheet control CellEx to
// the window's client datasets: creation and re-binding, the sheet layout, showing the master
// record in M_ cells and records in record rows (by field order or by N_ names), reading them
// back, the row protocol (column 1 the record key, column 2 the row state), the named-cell
// accessors; the row operations with their refusals, saving with the required-field check and
// the template's check and after-save procedures, the control's events and context menu;
// printing, export and the local copies; the pick operations of the cell buttons.
//
// What belongs to the ancestor window (TFrmAncestor: rights, caption, company and project,
// stamping, the save of the master dataset) is reached through the virtual operations of the
// section "ancestor side". Their defaults let the binder stand alone (every right granted, the
// session's company and project, a plain apply of MainDataSet); the ancestor windows override
// them. The hooks descendants override are the virtual operations of the section "hooks".
//
// Conventions: columns and rows count from 1, sheets from 0; the binder works on ActiveSheet.
// Refusals show a warning box captioned "提示" and raise core::SilentAbort (core::Abort()),
// which cancels the operation in progress and is never reported.

#include "veltrane/core/session/rights.h"
#include "veltrane/services/types.h"
#include "veltrane/framework/context/module_context.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/sheet/tcellga.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace veltrane::dataset {
class ClientDataSet;
class Field;
}  // namespace veltrane::dataset

namespace veltrane::framework {

class TemplateEditor;
using dataset::ClientDataSet;
using dataset::Field;
using sheet::TCellGA;

// Row states of column 2.
inline const QString kStateInsert = QStringLiteral("dsInsert");
inline const QString kStateEdit = QStringLiteral("dsEdit");
inline const QString kStateReadOnly = QStringLiteral("dsReadOnly");
inline const QString kStateBrowse = QStringLiteral("dsBrowse");

// Colours of the row marks.
constexpr QRgb kRowDeleteColor = 0xFFFF0000;      // asked for deletion
constexpr QRgb kRowPlainColor = 0xFFFFFFFF;       // refused, or kept
constexpr QRgb kRowChangedOdd = 0xFFE2DAEC;       // RGB(226, 218, 236)
constexpr QRgb kRowChangedEven = 0xFFBBBCEC;      // RGB(187, 188, 236)
constexpr QRgb kHeaderColor = 0xFFA5E6BE;         // RGB(165, 230, 190)
constexpr QRgb kHeaderCurrentColor = 0xFFFFA800;  // RGB(255, 168, 0)

// The name of a local copy: prefix, the time stamp "yyyyMMddhhmmss", then the template's file
// name. When a copy of that name already exists in folder, "-2", "-3", ... follows the time
// stamp, so that no copy ever replaces another.
QString LocalCopyName(const QString& folder, const QString& prefix, const QDateTime& when, const QString& templateName);

// What the binder needs of its surroundings besides the server: dialogs, the shell, the printer,
// the clock and the progress window. The defaults use Qt's file dialogs, xdg-open, the system's
// default printer, the real clock and no progress window; tests replace them.
struct SheetEnvironment {
    // A save or open dialog with a filter of the form "caption|pattern|caption|pattern..."; the
    // chosen path and the 1-based number of the chosen filter entry. False when cancelled.
    std::function<bool(const QString& filter, QString* path, int* filterIndex)> saveFileName;
    std::function<bool(const QString& filter, QString* path)> openFileName;
    // Opens a file with the program the desktop associates with it.
    std::function<void(const QString& path)> openWithShell;
    // The default printer's name (empty when none).
    std::function<QString()> defaultPrinter;
    std::function<QDateTime()> now;
    // The progress window: begin with a maximum, one step, end; aborted() when its abort box
    // was ticked. Steps also let pending window messages run.
    std::function<void(int maximum)> beginProgress;
    std::function<void()> stepProgress;
    std::function<void()> endProgress;
    std::function<bool()> progressAborted;
    // The template password (deciphered); the default deciphers the program's setting.
    std::function<std::string()> templatePassword;
    // The mouse position on the screen (where the date pick opens).
    std::function<QPoint()> cursorPos;
    // Opens a window class modally (the attachment and workflow lists) and answers its modal
    // result; the default creates it through the window registry and frees it afterwards.
    std::function<int(const QString& className)> showModalForm;

    static SheetEnvironment defaults();
};

// The default template password: the enciphered setting deciphered with core::DecipherText.
std::string DefaultTemplatePassword();

class SheetBinder {
public:
    // A binder over the context of its window (the session it reads, its pick windows).
    explicit SheetBinder(const ModuleContext& context);
    virtual ~SheetBinder();
    SheetBinder(const SheetBinder&) = delete;
    SheetBinder& operator=(const SheetBinder&) = delete;

    // ================================================================= the sheet control
    TCellGA& CellEx() { return *cell_; }
    const TCellGA& CellEx() const { return *cell_; }

    // ================================================================= window fields
    // dataset roles (each defaults to DSMasterDataSet when left unset at FormCreate)
    ClientDataSet* DSMasterDataSet = nullptr;  // the dataset of DSMaster
    ClientDataSet* MasterDataSet = nullptr;    // the master record shown in M_ cells
    ClientDataSet* MainDataSet = nullptr;      // the records of the record rows
    ClientDataSet* DetailDataSet = nullptr;    // the detail records of master/detail bills

    QString SheetKeyField = QStringLiteral("AID");
    std::array<QString, 6> AuditFieldNames;  // "IsAudi", "IsAudi1", "IsAudi2", "IsAudi3", "", ""
    bool ShowByName = false;
    bool ForceRowsReadOnly = false;
    bool MasterLocked = false;
    bool ReadingMasterCells = false;
    bool KeepRowHeights = false;
    bool RefillAfterSave = true;
    bool SkipRefreshAfterSave = false;
    bool BillMode = false;

    // marker positions (after the last look-up)
    int ActiveSheet = 0;
    int FieldBeginCol = 0, FieldRow = 0, FieldEndCol = 0;
    int RecordEndCol = 0, RecordEndRow = 0, LastRecordRow = 0;

    std::array<bool, 50> HiddenColumns{};  // columns 1..50 the user hid
    TCellGA* PickTarget = nullptr;         // the control picks write into (CellEx by default)

    // template
    QString TemplateFile;  // full path of the local template (SetTemplateFile)
    int TemplateMode = 0;  // the session's rgCellType at FormCreate
    bool LoadFromServer = true;
    bool TemplateEditable = true;
    bool TemplateEditing = false;  // the editor's check box "模版修改": no state changes while ticked

    bool PrintFooterEveryPage = true;  // check box "每页打印表尾" (Client.ini [PrintHB] BW)
    QString ClipValue;                 // the text "复制" keeps for "粘贴"
    int CurrentRow = 0;                // the control's row at the start of a row operation

    // the window's own run descriptor (a copy of RunVars taken at creation), when it has one
    std::shared_ptr<services::TRunVarStruct> OwnRunVars;

    // window identity (the ancestor's)
    QString Caption;       // window caption (rights, Sys999, hidden-column key)
    QString FormName;      // component name of the window (hidden-column key)
    QString KeyFieldName;  // key field of the master dataset (workflow, attachments)
    QString AttachKey;     // key handed to the attachment list
    QString OwnComID, OwnProjID;
    QString CounterpartyID;    // the window's counterparty id (picks)
    QString TeamID;            // the window's team id (team picks)
    QWidget* Owner = nullptr;  // owner of the boxes

    // rights of the ancestor (all granted until the ancestor sets them)
    core::TUserRights Rights;
    bool CanSave = true;

    SheetServer* Server = nullptr;  // the SQL helpers; required for templates from the server,
                                    // check procedures and the server-side picks
    SheetEnvironment Env;

    // The context the binder reads the session through, opens its pick windows through (and takes
    // the facade's SQL helpers from when it has none): the one it was made with, which its window
    // renews at creation; a context without a session refuses to be read (std::logic_error).
    ModuleContext Context;
    const core::TGVar& Session() const { return Context.Session(); }
    core::SessionStore& Store() const { return Context.Store(); }

    // The template editing mode of the window (its design panel and tools).
    TemplateEditor& Editor();

    // ================================================================= creation and binding
    // The creation steps; call after setting the roles, the template (SetTemplateFile) and the key.
    void FormCreate();
    // Loads the template again and binds it; ends with AfterBindTemplate.
    void BindTemplate();
    // The field whose value stands in the key column (column 1) of each line.
    void SetKeyFieldName(const QString& name);
    void SetRunVars(std::shared_ptr<services::TRunVarStruct> descriptor) { OwnRunVars = std::move(descriptor); }
    // The template's sys_ settings into the descriptor (each only when its cell has a text).
    void ApplyTemplateSqlSettings(services::TRunVarStruct& descriptor);
    // TemplateFile := program folder + "FormList/" + name, or "FormListEx/" + name when that exists.
    void SetTemplateFile(const QString& fileName);
    // Loads a template into CellEx by the template mode (server, cache, local file).
    void LoadTemplate(const QString& path);
    void ApplySheetLayout();
    void FormDestroy();

    // ================================================================= showing and reading
    void ShowDetailRows(ClientDataSet& ds, const QString& state);
    void ShowDetailRowsByName(ClientDataSet& ds, const QString& state);
    void ShowMasterCells(ClientDataSet& ds);
    void ReadMasterCells(ClientDataSet& ds);
    void ReadDetailRows(ClientDataSet& ds);
    // The record rows into MainDataSet by row state and field order.
    void BtnSaveClick();
    void ClearRecordArea();
    void LockAuditedRows();
    // The total row (the row of _RecordEnd_) shows the sums of the record rows' amount columns
    // (number columns whose caption or field names an amount: "金额", "税额", "...Money"), in each
    // of its cells that holds no label, formula or name of the template's; and every header cell of
    // LineTotalCells the sum of its lines' column. Kept in step whenever lines are shown, typed,
    // picked, pasted or deleted.
    void FillRecordTotals();
    // The record rows the total row sums (every row when unset): a window whose lines form a tree
    // leaves out the rows that already hold the sum of the lines below them. Rows captioned as
    // subtotals or totals (IsTotalRow) are never summed.
    std::function<bool(int row)> CountsInTotals;
    // A record row whose shown text reads "小计", "合计", "总计", "月结" or "年结" (spaces ignored).
    bool IsTotalRow(int row) const;
    // Header cells ("M_" + field) that show the total of the lines' column "N_" + field (a bill's
    // amount): read back into the master record like any header cell, never copied into a new bill.
    QStringList LineTotalCells;
    // A LineTotalCells cell keeps the amount typed into it while no line holds an amount other than 0
    // (a contract whose lines list only what is delivered, its sum typed into the header).
    bool KeepTypedTotalWithoutLineAmounts = false;
    // A window whose lines form a tree: the record row of a line's parent line, 0 for a first-level
    // line. An amount typed into a line then becomes part of the same column of its parent, and of
    // the parent's parent, up to the first level (each such row is marked changed, so that the save
    // stores it too; a parent whose cell holds a formula sums itself), and the total row sums the
    // first-level lines (unless CountsInTotals says otherwise).
    std::function<int(int row)> LineParentRow;
    // The amounts of the ancestors of a changed line in column col: each the sum of its children's.
    void RollUpLine(int col, int row);

    // ================================================================= row state and keys
    void SetRowState(int row, const QString& state);
    void MarkRowChanged(int row, const QString& state = QString());
    QString RowState(int row) const;  // column 2 of the row on ActiveSheet
    QString RowKey(int row) const;    // column 1
    bool RowKeyExists(int row);
    bool RowKeyInDataSet(ClientDataSet& ds, int row);
    bool RowKeyValueExists(ClientDataSet& ds, int row, int col, const QString& fieldName);
    int FieldColumnIndex(ClientDataSet& ds, const QString& fieldName) const;

    // ================================================================= named-cell accessors
    void SetNamedCell(const QString& name, const QVariant& value);
    void SetNamedCellAs(const QString& name, const QVariant& value, int asNumber);
    void SetColumnCell(const QString& name, const QVariant& value, int asNumber, int row);
    void SetNamedRangeCell(const QString& name, const QVariant& value);
    QString GetNamedCellText(const QString& name) const;
    QString GetColumnCellText(const QString& name, int row) const;
    void NamedCellToField(const QString& name, Field& field);
    void SetNamedCellReadOnly(const QString& name, bool readOnly);
    void SetRangeInputKind(int col1, int row1, int col2, int row2, int kind);
    void SetRangeReadOnly(int col1, int row1, int col2, int row2, bool readOnly);
    void SelectNamedCell(const QString& name, bool forDetail);
    void MarkRowsWithText(int col, const QString& text, int style);
    int GetCellEndRow() const;
    // A name's cell: the single-cell look-up, or the first cell of the range when that answers
    // column 0 or 50. False when the name is absent.
    bool LocateName(const QString& name, int* col, int* row, int* sheet = nullptr) const;
    // Column of a name (0 when absent).
    int NameColumn(const QString& name) const;

    // ================================================================= row operations
    void AddRecordRow();
    void InsertCurrentRow();
    void InsertRecordRow(int row);
    void DeleteCurrentRow();
    void DeleteRowRange(int firstRow, int lastRow);
    void DeleteDetailRow(const QString& tableName = QString());
    // "删除一行": a local copy "del..." then DeleteCurrentRow.
    void BtnDelClick();
    // "删除行" of the bill windows: a local copy "del..." then DeleteDetailRow.
    void BtnDelDetailRowClick(const QString& tableName = QString());

    // ================================================================= saving and closing
    // Reads the sheet into MainDataSet and saves it. A refused or failed save leaves the sheet
    // and MainDataSet as they were before it (the failure is reported); true when saved.
    bool BtnApplyClick();
    void btnUnApplyClick();
    void ToolBtnClearQryClick() { ClearRecordArea(); }
    // Some row of the sheet (rows FieldRow..LastRecordRow, or every row) is "dsEdit" or "dsInsert".
    bool HasChangedRows(bool wholeSheet) const;
    enum class CloseAction { Close, Keep };
    // FormClose: asks message number 1 when rows are changed (edit or add right only).
    CloseAction FormClose();
    void ChkFormCloseQuery(bool& canClose);

    // ================================================================= checks
    void CheckRequiredFields(ClientDataSet& ds);
    void RequireCellField(Field& field, const QString& label);
    void RunCheckProcs();
    void RunRowCheckProc(int row);
    void RunAfterSaveProc();
    // The SQL texts the three procedures send (empty when the template has no such setting).
    QStringList CheckProcSql() const;
    QString RowCheckProcSql(int row) const;
    QString AfterSaveProcSql() const;

    // ================================================================= ancestor side
    // TFrmAncestor's part. The ancestor windows override these.
    virtual QString GetComID() const;   // OwnComID, else the session's company
    virtual QString GetProjID() const;  // OwnProjID, else the session's project
    // The inherited stamping of a record before it is posted (nothing here).
    virtual void AncestorStampRecord(ClientDataSet& ds) {}
    // The per-dataset check (nothing here).
    virtual void CheckDataSet(ClientDataSet& ds) {}
    // The inherited save (TFrmAncestor.BtnApplyClick): posts MainDataSet, applies its pending
    // changes (no error tolerated), then "保存成功！" when the server took them all, else
    // "-----保存失败-------！". Answers whether the save succeeded (true when nothing was pending).
    virtual bool AncestorApply();
    // The inherited "清空缓存": cancels the pending changes of the master dataset.
    virtual void AncestorUnApply();
    // The inherited check before a save: CheckDataSet of DSMasterDataSet.
    virtual void AncestorCheckBeforeSave();
    // The bill number of MainDataSet's record: ContractNO, billNO, CredenceNO, the last present.
    virtual QString GetBillNo() const;
    // The run descriptor the window was opened with, which the attachment and flow lists it opens
    // start from: OwnRunVars when set, else an empty one (a window's binder: the window's).
    virtual services::TRunVarStruct WindowDescriptor() const;

    // Overrides of the ancestor's operations.
    virtual void DataSetBeforeEdit(ClientDataSet& ds);
    virtual void StampRecord(ClientDataSet& ds);  // AncestorStampRecord, then CheckRequiredFields
    virtual void CheckBeforeSave();               // AncestorCheckBeforeSave, then RunCheckProcs

    // ================================================================= hooks
    virtual void AfterRowInsert() {}
    virtual void AfterBindTemplate() {}
    virtual void AfterPickCounterparty() {}
    virtual void AfterPickRowCounterparty(int row) {}
    virtual void AfterPickMaterial(int& row) {}
    // N_CGComID / N_CGComName of a picked material's row := the bill's supplier (M_CGComID / M_CGComName)
    void WriteBillSupplier(int row);
    virtual void AfterPickContract() {}
    virtual void SetSheetAudited(bool audited);
    virtual void AuditSheet() {}
    virtual void UnauditSheet() {}
    virtual void SaveSheet() {}
    virtual void AfterSave();  // RunAfterSaveProc
    virtual void AfterDetailRowDelete() {}
    virtual void FillMasterDefaults() {}
    virtual void FillFromPickedContract() {}
    virtual void ApplyTemplateSettings();  // ApplyTemplateSqlSettings(OwnRunVars) when set
    // The template button "模板" (Ctrl+Shift+A): shows or hides the template editor's panel.
    virtual void TemplateButtonClick();
    // Pick operations descendants replace.
    virtual bool PickClerk();
    virtual bool PickTeam();
    virtual bool PickMaterial();
    virtual bool PickPlanMaterial();
    virtual bool PickStockMaterial();
    virtual bool PickSubProjItems();

    // ================================================================= control events
    void CellExChangeCell(int col, int row);
    void CellExKeyDown(sheet::KeyDownArgs* args);
    void CellExSelChanged(int col, int row, int oldCol, int oldRow);
    void CellExAllowSizeCol(int col, bool* allow);
    void CellExAllowSizeRow(int row, bool* allow);
    void CellExButtonCellClicked(int col, int row);
    // For descendants: in a cell of input kind 2, a digit key breaks the line of the open editor
    // and sets the cell's number to 0.
    void CellDigitKeyDown(int& key);
    // Key presses get CellDigitKeyDown after the framework's handling (set by the windows whose
    // sheet takes digit entry).
    bool DigitKeyEntry = false;
    // Connects the control's signals to the handlers above.
    void ConnectControlEvents();

    // ================================================================= context menu and tools
    void btnCopyClick();
    void btnPasteClick();
    void WidenColumns(int delta);           // "加大列宽" (+15) / "减小列宽" (-15)
    void HeightenRows(int delta);           // "加大行高" / "减小行高"
    void BestRowHeights();                  // "最佳行高"
    void HideSelectedRows();                // "隐藏行"
    void HideSelectedColumns();             // "隐藏列"
    void UnhideSelection();                 // "取消隐藏"
    void CancelRowChanges();                // "取消修改"
    void LockColumns(bool lock);            // "锁定列" / "取消锁定"
    void btnViewFullClick(int sheetWidth);  // "充满" with the view's width in pixels
    void btnColRowClick();                  // "行列标"
    void btnMultiLineClick();               // "折行"
    void AlignSelection(int align);         // 1, 4, 2 horizontal; 8, 32, 16 vertical
    void SetSelectionFont(const QString& font);
    void SetSelectionFontSize(int size);
    void MoveMaster(int where);  // "首笔" 0, "上一笔" 1, "下一笔" 2, "末笔" 3
    // "附件": the attachment list TFrmFileList of the current record; "流程": its workflow
    // TFrmFlowList, whose result 1 audits and 5 un-audits the sheet.
    void TB_UndoClick();
    void TB_RedoClick();
    // "上传原始文件数据" (add right) and "下载原始文件" (query right): the record's file on the
    // server, through TDM_Update, keyed by the caption and the record's KeyFieldName value.
    void BtnUploadClick();
    void BtnDownLoadClick();
    // The 50 flags as Client.ini keeps them, and writing them there.
    QString HiddenColumnDigits() const;
    void SaveHiddenColumns();

    // ================================================================= printing and local copies
    void TbtnPreviewClick();
    void TbtnPrintClick();
    // What both do first: the footer rows of every page and the default printer.
    void PreparePrint();
    void btnPrintClick();
    void btnPreviewClick();  // the workbook as a spreadsheet file
    void btnExportToExcelClick();
    void chkBWPrintClick(bool checked);
    // Copy of the sheet in "tempFile" under the name; returns the path written.
    QString SaveTempSheet(const QString& fileName);
    bool SaveSheetAs(const QString& path);
    void ToolBtnSaveClick();
    void ToolBtnOpenSaveClick();
    // The name of a copy taken now (LocalCopyName in the "tempFile" folder).
    QString TempCopyName(const QString& prefix) const;
    QString TempFolder() const;

    // ================================================================= picks
    bool PickDate(QPoint mouse);
    bool PickProject();
    bool PickProjectAsCounterparty();
    bool PickRowFacility();
    bool PickContract();
    bool PickRowContract();
    bool PickStoreRoom();
    bool PickCounterparty();
    bool PickFacility();
    bool PickRowCounterparty();
    bool PickPerson();
    bool PickCostID();
    bool PickRowCostItem();
    bool PickSubProject();
    bool PickDictionaryText();
    bool PickOrganization();
    bool PickStage();
    bool PickRowStage();
    bool PickTaxPrice();
    bool PickResourceIntoRow();
    bool PickCtlMaterialRows();
    bool PickDirectoryMaterials();
    bool PickResourcesAsSubProj();
    // The ticked resources of the resource window (tree shown) into the clicked "N_SubProjName" cell
    // and the two to its right: name, code and unit, one record row each (rows inserted as needed,
    // an empty last one removed).
    bool PickResourcesIntoColumns();
    // One sub-project bill item into the clicked "N_SubProjName" cell and the three to its right:
    // name, code, unit and the item's quantity.
    bool PickSubProjIntoColumns();
    bool PickSubProjResources() { return PickResourcesAsSubProj(); }
    bool PickSubProjRows(int exceptRow);
    void LoadContractLines();
    // The contract filter a non-main contract pick starts with.
    QString ContractFilterPreset() const;
    // The whole chain of a cell button, in its order.
    void RunPickChain(QPoint mouse = QPoint());

    // Marker look-ups into the fields above: _RecordEnd_ (LastRecordRow := RecordEndRow - 1), or
    // all three markers on the current sheet.
    void LocateRecordEnd();
    void LocateAllMarkers();

protected:
    bool InRecordArea(int row) const { return row > FieldRow && row <= LastRecordRow && FieldRow > 0; }
    void ColourRow(int row, QRgb color);
    void ConfirmRowDelete(int row);
    void RemoveSheetRow(int row);
    bool RecordLockedForDelete(ClientDataSet& ds) const;
    // The bill whose lines `lines` holds (MainDataSet, when it is another dataset) is audited.
    bool BillAudited(const ClientDataSet& lines) const;
    void WriteFieldToCell(Field& f, int col, int row, bool integerAsText);
    bool ShownField(const Field& f) const;
    QString TemplateFileName() const;
    void NewGuidKey(int row);
    // Pick helpers
    bool InNamedColumn(const QString& name) const;
    QString CurrentNote() const;
    void WriteRowCell(const QString& name, int row, const QVariant& value, bool asNumber = false);
    PickWindow* OpenPick(const QString& className);
    // The resource window's ticked resources, each written into a record row from the current one on
    // by `write` (the window on the resource, the clicked column, the row).
    bool PickTickedResources(const std::function<void(PickWindow& w, int col, int row)>& write);

private:
    std::unique_ptr<TCellGA> cell_;
    std::unique_ptr<TemplateEditor> editor_;
    bool bound_ = false;
};

}  // namespace veltrane::framework
