#pragma once
// TFrmAncestor: the non-visual part of every module window. It holds the rights of the window's
// object, the dataset roles and their events, the standard buttons and menus (as ControlState
// entries), the save, cancel, refresh and delete commands, one-level and multi-level audit and
// re-audit, the unsaved-changes question on close, the record stamping done before every post, and
// the helpers module windows call (required fields, field labels, company and project defaults,
// accounting month and period, the approval notice).
//
// A module window derives from it (usually through the grid or sheet ancestors), sets its dataset
// roles and key field in its constructor, overrides the hooks it needs and lets AncestorWindow (or
// a window of the family) show it:
//
//   class TFrmMyList : public TFrmAncestorEXSingle {
//   public:
//       TFrmMyList() { KeyFieldName = "PKID"; }
//       void FormCreate() override { TFrmAncestorEXSingle::FormCreate(); OpenTableWhere(...); }
//       void CheckBeforeSave() override { RequireField(CdsMaster.fieldByName("SName"), nullptr); }
//   };
//
// Refusals show a warning box captioned "提示" and raise core::SilentAbort (core::Abort()), which
// cancels the post, insert, edit, delete or button action in progress; the window never reports it.
// Everything runs on the main thread.

#include "veltrane/framework/ancestors/controls.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/services/types.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::Field;

// A stored record being edited whose every field still holds its stored value: nothing to save,
// so nothing to stamp either. The fields named in `besides` are not looked at.
bool EditedUnchanged(const ClientDataSet& ds, const QStringList& besides = {});

// Captions of the audit and re-audit menus by level (1..6), and of the final item.
QString AuditLevelCaption(int level);    // "一级审核" .. "六级审核"
QString ReAuditLevelCaption(int level);  // "一级反审核" .. "六级反审核"
inline const QString kAuditEndCaption = QStringLiteral("结束");
// The refusal of a command the user has no right for.
inline const QString kNoRightText = QStringLiteral("系统提示:没有操作权限！");

class TFrmAncestor {
public:
    // A window over a context of its own: AncestorEnvironment::Of(context).
    explicit TFrmAncestor(const ModuleContext& context);
    // A window over an environment of its own (a test's, with single entries replaced).
    explicit TFrmAncestor(const AncestorEnvironment& env);
    virtual ~TFrmAncestor();
    TFrmAncestor(const TFrmAncestor&) = delete;
    TFrmAncestor& operator=(const TFrmAncestor&) = delete;

    // ================================================================= identity
    QString Caption;           // window caption (from the run descriptor's CaptionName at FormCreate)
    QString FormName;          // component name of the window ("FrmStockIn")
    QWidget* Owner = nullptr;  // the window on screen (owner of the boxes); set by the window
    bool MdiChild = false;     // opened as a tab of the main window
    int Tag = 9999;

    // ================================================================= controls ("the layout")
    ControlSet Controls;

    // ================================================================= rights
    bool CanSee = true, CanEdit = true, CanDel = true, CanAdd = true, CanQuery = true, CanCopy = true;
    bool CanAudit = true, CanReAudit = true, CanExport = true, CanPrint = true;
    bool CanSave = true;       // false when none of add, edit, delete, audit, re-audit is granted
    int MulAudi = 0;           // audit levels of the object (0: single-level audit)
    QString RightsObjectName;  // key of the rights look-up; the caption unless set before FormCreate

    // ================================================================= state
    bool SavedFlag = true;
    bool BillMode = false;
    QString OwnComID, OwnProjID;  // company and project chosen inside the window
    QString KeyFieldName;         // key field of the master dataset ("MachID", "PKID" ...)
    QString AttachKey;
    bool SaveSucceeded = false;  // result of the last BtnApplyClick

    // ================================================================= dataset roles
    ClientDataSet* DSMaster = nullptr;       // the dataset of the data source DSMaster
    ClientDataSet* NavDataSet = nullptr;     // moved by the record navigation
    ClientDataSet* MasterDataSet = nullptr;  // bill headers
    ClientDataSet* DetailDataSet = nullptr;  // lines of the current bill
    ClientDataSet* MainDataSet = nullptr;    // what audit, re-audit and GetBillNo work on
    // Further data sources of the window (IsSaved looks at every one of them).
    std::vector<ClientDataSet*> DataSources;

    AncestorEnvironment Env;
    // The run descriptor the window was opened with: its own copy of what the opener handed it when
    // it was created (core::HandedRunVars), read by the window and its descendants instead of the
    // program's descriptor, which the next action renews.
    services::TRunVarStruct& RunDescriptor() { return runDescriptor_; }
    const services::TRunVarStruct& RunDescriptor() const { return runDescriptor_; }
    // The context of the window's rules and its session record.
    ModuleContext& Ctx() { return Env.context; }
    const ModuleContext& Ctx() const { return Env.context; }
    const core::TGVar& Session() const { return Env.context.Session(); }
    core::SessionStore& Store() const { return Env.context.Store(); }
    // Puts the dataset on the context's data connection of that name, unless it has a server already.
    void UseConnection(ClientDataSet& ds, const QString& connection) const;
    // What the window on screen does for the rules (set by the window): close it (BtnExitClick),
    // focus a control by name, select a grid column and focus the grid.
    std::function<void()> CloseWindow;
    std::function<void(const QString& control)> FocusControl;
    std::function<void(const QString& grid, int column)> FocusGridColumn;
    // The modal result the window ends with (a pick window sets 1 in btnOKClick before closing).
    int ModalResult = 0;

    // ================================================================= life cycle
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    // After activation: an MDI child that asks for it is shown maximised.
    virtual bool MaximiseOnActivate() const { return false; }
    // While not the foreground window, the window brings itself to the front at each tick.
    virtual bool KeepsToForeground() const { return false; }
    virtual void FormDestroy();
    // The close query (true: may close) and the close with its question.
    enum class CloseAction { Free, None };
    virtual bool FormCloseQuery() { return true; }
    virtual CloseAction FormClose();

    // ================================================================= the ancestor contract
    virtual void DataSetAfterOpen(ClientDataSet& ds) {}
    virtual void DataSetBeforeEdit(ClientDataSet& ds);
    virtual void AfterCancel() {}
    virtual void RefreshData();
    // Runs the window's query again for a refresh of rows that came from it rather than from the
    // provider; false when the window has no query of its own (the refresh then leaves the rows).
    virtual bool RequeryData() { return false; }
    virtual bool IsSaved();
    void DisableEditing();
    // Stamps the record being posted (modification time, operator, assessor, keys); a stored record
    // posted with every field as it was stored is left as it is.
    virtual void StampRecord(ClientDataSet& ds);
    virtual void CheckBeforeSave();
    virtual void CheckDetailRecord(ClientDataSet& ds) {}
    virtual void CheckDataSet(ClientDataSet& ds) {}

    // ================================================================= dataset events
    virtual void DataSetBeforeInsert(ClientDataSet& ds);
    virtual void DataSetBeforeDelete(ClientDataSet& ds);
    // The refused row of a save: the reconcile dialog; abort clears SaveSucceeded.
    virtual dataset::ReconcileAction ReconcileError(ClientDataSet& ds, const dataset::ReconcileError& e);
    // Makes StampRecord the dataset's BeforePost handler (what the module windows' handlers do),
    // followed by `more` when given.
    void StampOnPost(ClientDataSet& ds, std::function<void(ClientDataSet&)> more = {});

    // ================================================================= buttons
    virtual void BtnInsertClick();
    virtual void BtnEditClick();
    virtual void BtnDelClick();
    virtual void BtnSaveClick();
    virtual void BtnRollClick();
    virtual void BtnROpenClick();
    virtual void BtnExitClick();
    virtual void btnUnApplyClick();
    virtual void BtnApplyClick();
    virtual void btnPrintClick() {}
    virtual void btnPreviewClick() {}
    virtual void btnOKClick() {}
    virtual void btnAudiClick();
    virtual void BtnReAudiClick();
    // The audit items "二级审核" .. "六级审核" and re-audit items "二级反审核" .. (level = Tag).
    virtual void NAudi6Click(int level);
    virtual void NRAudi6Click(int level);
    virtual void btnHelpClick();
    void GetNextPacketData();

    // ================================================================= helpers
    // The plain warning box (caption "提示", warning icon) on the window.
    void WarnMessageBox(const QString& text) const;
    void WarnMsgTo(const QString& text) const;
    void WarnMsg(const QString& text) const;
    // Refuse an empty text: "系统提示：[" + label + "] 不能为空，请检查并且输入！", focus the named
    // control (FocusControl), Abort. The control's text is taken from Controls.
    void RequireControlText(const QString& label, const QString& controlName);
    void RequireField(Field& field, const QString& controlName = QString());
    void RequireFieldAs(Field& field, const QString& label, const QString& controlName = QString());
    // The grid variant: the grid's current column becomes `column` before the refusal.
    void RequireGridField(Field& field, const QString& gridName, int column);
    void CheckCodePrefix(Field& child, Field& parent, const QString& controlName = QString());
    QString FieldLabel(const Field& field) const;
    virtual QString GetComID() const;
    virtual QString GetProjID() const;
    // The company/project defaults and the accounting month of the record being posted; like the
    // stamping, neither touches a stored record posted unchanged.
    void FillComProjFields(ClientDataSet& ds);
    void SetAccountingMonth(ClientDataSet& ds);
    void CheckAccountingPeriod(ClientDataSet& ds, const QDate& date);
    // The approval notice; the SQL text it sends (empty when workflow is off).
    void SendMsgTip(const QString& key, const QString& billNo, const QString& statusText, const QString& auditDigit);
    QString MsgTipSql(const QString& key, const QString& billNo, const QString& statusText, const QString& auditDigit) const;
    void SetAllAudited(ClientDataSet& ds, bool flag);
    QString GetBillNo() const;
    int GetAuditFlag() const;
    void EnableEditing();
    // The audit progress text of lblFS for a level reached (" 审核进行到 " + next step + " ").
    static QString AuditProgressText(int audiFlag);

    // A command without its right: the box kNoRightText, then Abort (a button the rights left
    // enabled, a menu item or a handler called by another never does nothing without a word).
    void RequireRight(bool right) const;

    // Whether the window may ask before closing (a user with edit or add right).
    bool AsksBeforeClose() const { return CanEdit || CanAdd; }

    // ================================================================= combo histories
    // The item lists of the window's combo boxes of tag 0, kept in "Client.ini" across runs
    // ([myTComboBox]; a box bound to a field: [myTDBComboBox]; key: HistoryName() + the box's
    // name). Loading makes the stored list the box's items (nothing stored: an empty list, the
    // designed one goes; a box with a fixed list of choices has a tag); saving first adds the box's
    // trimmed text to its list when it is not there yet, then writes every list that is not empty.
    void LoadComboHistory();
    void SaveComboHistory();
    // The name the histories are kept under: FormName, else the class name without its "T"
    // ("TFrmFactCost" -> "FrmFactCost").
    QString HistoryName() const;

protected:
    // The save of the master dataset: posts it, applies its pending changes and refreshes; true when
    // the server took every change (also when nothing was pending). Shows the result box.
    bool ApplyMasterUpdates();
    // Sets a button and the menu item of the same command enabled.
    void enable(const QString& name, bool on);
    // Rights applied to the buttons of the base layout (step 4 of FormCreate).
    virtual void ApplyRightsToControls();
    // Boxes
    int Ask(const QString& text, core::BoxButtons buttons, core::BoxIcon icon = core::BoxIcon::Warning) const;

private:
    void declareLayout();
    void wireEvents();
    std::vector<std::pair<ClientDataSet*, int>> wired_;  // dataset and the events wired (bits)
    static services::TRunVarStruct HandedCopy();
    // taken before any constructor body of the window runs, so descendants read it there already
    services::TRunVarStruct runDescriptor_ = HandedCopy();
};

// The module window shown or activated last (nullptr when none or when it was destroyed).
TFrmAncestor* CurrentAncestorForm();
void SetCurrentAncestorForm(TFrmAncestor* form);

}  // namespace veltrane::framework
