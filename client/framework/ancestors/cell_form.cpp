// TFrmAncestorExCell: the ancestor window around the sheet binder, and the SQL helpers of the sheet
// side from its context.
#include "cell_binder.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/sheetforms/template_editor.h"
#include "veltrane/os/gbk.h"

#include <algorithm>
#include <stdexcept>

namespace veltrane::framework {

// ================================================================================================
// TFrmAncestorExCell

TFrmAncestorExCell::TFrmAncestorExCell(const ModuleContext& context) : TFrmAncestorExCell(AncestorEnvironment::Of(context)) {}

// Env belongs to the TFrmAncestor base, which C++ constructs before members, so Binder's
// constructor can already read form.Env.context here. The binder keeps a reference back to this
// window and must not outlive it.
TFrmAncestorExCell::TFrmAncestorExCell(const AncestorEnvironment& env) : TFrmAncestor(env), binder_(std::make_unique<Binder>(*this)) {
    // The bottom buttons of a sheet window work on record rows.
    Controls.setCaption(QStringLiteral("BtnInsert"), QStringLiteral("追加一行"));
    // The caption follows what BtnEditClick does in a sheet window, which is to insert a row at
    // the current one rather than edit a record.
    Controls.setCaption(QStringLiteral("BtnEdit"), QStringLiteral("插入一行"));
    Controls.setCaption(QStringLiteral("BtnDel"), QStringLiteral("删除一行"));
    Controls.setVisible(QStringLiteral("PnlBotton"), true);
    ControlState& find = Controls.add(QStringLiteral("TlbtnDelRow"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                      QStringLiteral("删除行"));
    find.onClick = [this] { TlbtnDelRowClick(); };
    // Go by the caption, not the control name: TB_Undo opens the attachments and TB_Redo below the
    // workflow; neither undoes or redoes anything.
    ControlState& upload = Controls.add(QStringLiteral("TB_Undo"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                        QStringLiteral("附件"));
    upload.onClick = [this] { TB_UndoClick(); };
    ControlState& flow = Controls.add(QStringLiteral("TB_Redo"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                      QStringLiteral("流程"));
    flow.onClick = [this] { TB_RedoClick(); };
}

// Defined here, where Binder is a complete type, because a unique_ptr needs that to delete its
// object.
TFrmAncestorExCell::~TFrmAncestorExCell() = default;

// Callers see only the SheetBinder base, but virtual calls made through it still land in Binder
// and so come back to this window's hooks.
SheetBinder& TFrmAncestorExCell::Sheet() { return *binder_; }
const SheetBinder& TFrmAncestorExCell::Sheet() const { return *binder_; }

void TFrmAncestorExCell::SetRunVars(const services::TRunVarStruct& descriptor) {
    // A caller may pass the window's own descriptor, in which case there is nothing to assign and
    // only the binder is refreshed.
    if (&descriptor != &RunDescriptor()) RunDescriptor().assign(descriptor);
    // The binder receives a separate descriptor object filled through assign, so it holds no
    // pointer to the window's own one.
    auto copy = std::make_shared<services::TRunVarStruct>();
    copy->assign(descriptor);
    binder_->SetRunVars(std::move(copy));
}

void TFrmAncestorExCell::SetTemplateFile(const QString& fileName) { binder_->SetTemplateFile(fileName); }
void TFrmAncestorExCell::SetKeyFieldName(const QString& name) { binder_->SetKeyFieldName(name); }

// Copies the window's state to the binder, one way. The binder keeps its own copies, so a right,
// mode or dataset changed on the window reaches it only at the next call; run this before handing
// the binder work that depends on them.
void TFrmAncestorExCell::SyncBinder() {
    Binder& b = *binder_;
    b.DSMasterDataSet = DSMaster;
    b.MasterDataSet = MasterDataSet;
    b.MainDataSet = MainDataSet;
    b.DetailDataSet = DetailDataSet;
    b.BillMode = BillMode;
    b.Caption = Caption;
    b.FormName = FormName;
    b.OwnComID = OwnComID;
    b.OwnProjID = OwnProjID;
    // A null Owner does not clear the one the binder already has; the same holds for Server below.
    if (Owner) b.Owner = Owner;
    core::TUserRights& r = b.Rights;
    r.CanSee = CanSee;
    r.CanAdd = CanAdd;
    r.CanDel = CanDel;
    r.CanEdit = CanEdit;
    r.CanQuery = CanQuery;
    r.CanCopy = CanCopy;
    r.CanAudit = CanAudit;
    r.CanReAudit = CanReAudit;
    r.CanExport = CanExport;
    r.CanPrint = CanPrint;
    r.MulAudi = MulAudi;
    b.CanSave = CanSave;
    if (Server) b.Server = Server;
    b.Context = Env.context;
    b.KeyFieldName = KeyFieldName;
    b.AttachKey = AttachKey;
    // Env.showModalForm is looked up when the binder calls this, not now, so a function set later
    // is still used; without one the result is 0.
    b.Env.showModalForm = [this](const QString& cls) { return Env.showModalForm ? Env.showModalForm(cls) : 0; };
    // the template editor's table list: every client dataset of the window
    b.Editor().DataSets = [this] {
        // Built afresh on each call, so datasets assigned later are included. Duplicates are
        // dropped and the first position kept: if all roles default to DSMaster, it appears once,
        // at the front.
        std::vector<ClientDataSet*> out;
        auto add = [&out](ClientDataSet* ds) {
            if (ds && std::find(out.begin(), out.end(), ds) == out.end()) out.push_back(ds);
        };
        for (ClientDataSet* ds : {DSMaster, MasterDataSet, DetailDataSet, MainDataSet, NavDataSet}) add(ds);
        for (ClientDataSet* ds : DataSources) add(ds);
        return out;
    };
}

void TFrmAncestorExCell::MarkersToTags() { binder_->Editor().MarkersToTags(); }

// The way back from SyncBinder, for the four dataset roles alone. It must follow binder calls that
// may reassign them, or the next SyncBinder would overwrite the binder's choice with the window's
// old pointers.
void TFrmAncestorExCell::PullRoles() {
    DSMaster = binder_->DSMasterDataSet;
    MasterDataSet = binder_->MasterDataSet;
    MainDataSet = binder_->MainDataSet;
    DetailDataSet = binder_->DetailDataSet;
}

// The first server found wins: the binder's, the window's, the environment's, then the one the
// context's facade supplies.
SheetServer& TFrmAncestorExCell::SheetSql() {
    if (binder_ && binder_->Server) return *binder_->Server;
    if (Server) return *Server;
    if (Env.sheetServer) return *Env.sheetServer;
    const ServerFacade& server = Env.context.Server();
    // Both the facade's function and its result may be empty; either case falls through to the
    // exception.
    if (SheetServer* own = server.sheet ? server.sheet() : nullptr) return *own;
    throw std::logic_error("the window's server has no SQL helpers for its sheet");
}

void TFrmAncestorExCell::FormCreate() {
    // The roles default to the dataset of DSMaster.
    if (!MasterDataSet) MasterDataSet = DSMaster;
    if (!MainDataSet) MainDataSet = DSMaster;
    if (!DetailDataSet) DetailDataSet = DSMaster;
    if (!Server && Env.sheetServer) Server = Env.sheetServer;  // else the binder takes the facade's
    TFrmAncestor::FormCreate();
    // Runs after the ancestor's FormCreate so that the binder starts from whatever that has set on
    // the window.
    SyncBinder();
    binder_->FormCreate();
    PullRoles();
    // The descendant's handler of a changed cell follows the binder's.
    QObject::connect(&binder_->CellEx(), &sheet::TCellGA::OnChangeCell, &binder_->CellEx(), [this](int c, int r) {
        // No exception may leave a slot called by Qt. SilentAbort ends the handler without a
        // message; everything else goes to the common handler.
        try {
            CellExChangeCell(c, r);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
}

// Tears down in the reverse order of FormCreate, the binder before the ancestor it was built upon.
void TFrmAncestorExCell::FormDestroy() {
    binder_->FormDestroy();
    TFrmAncestor::FormDestroy();
}

void TFrmAncestorExCell::BindTemplate() {
    SyncBinder();
    binder_->BindTemplate();
    PullRoles();
}

TFrmAncestor::CloseAction TFrmAncestorExCell::FormClose() {
    SyncBinder();
    // Only Keep holds the window open; every other answer of the binder frees it.
    return binder_->FormClose() == SheetBinder::CloseAction::Keep ? CloseAction::None : CloseAction::Free;
}

bool TFrmAncestorExCell::ChkFormCloseQuery() {
    // Without the right to edit or add, the window closes with no question asked.
    if (!CanEdit && !CanAdd) return true;
    // What the user changed: rows of the sheet he edited, an edited master record (an audit undone),
    // or changes of the master dataset not sent yet. Opening the window and its filling the sheet (a
    // new bill started at once with the header's defaults) is no change, though it leaves the
    // master dataset inserting.
    auto unsaved = [this] {
        ClientDataSet* ds = DSMaster;
        // A dataset merely in Insert state with no counted changes is not pending, and one in Edit
        // state counts only once a value was modified.
        const bool pending = ds && ds->active() &&
                             (ds->changeCount() > 0 || (ds->state() == dataset::DataSetState::Edit && ds->modified()));
        return pending || binder_->HasChangedRows(true);
    };
    if (!unsaved()) return true;
    switch (core::DllMyMsgBoxEx(Owner, 1, 1)) {
        case core::IDYES:
            // a save that was refused (its message has been shown) keeps the window and what was typed
            BtnApplyClick();
            // BtnApplyClick returns no result, so asking again whether anything is unsaved is how
            // success is recognised.
            return !unsaved();
        case core::IDNO:
            return true;
        default:
            return false;
    }
}

// The call must be qualified. Binder overrides this method to call the window's, so a plain
// binder_->DataSetBeforeEdit(ds) would come straight back here and recurse without end.
void TFrmAncestorExCell::DataSetBeforeEdit(ClientDataSet& ds) { binder_->SheetBinder::DataSetBeforeEdit(ds); }

void TFrmAncestorExCell::StampRecord(ClientDataSet& ds) {
    TFrmAncestor::StampRecord(ds);
    // Checked after the ancestor has stamped the record, so values filled in by stamping are seen.
    binder_->CheckRequiredFields(ds);
}

void TFrmAncestorExCell::CheckBeforeSave() {
    TFrmAncestor::CheckBeforeSave();
    binder_->RunCheckProcs();
}

void TFrmAncestorExCell::BtnInsertClick() { binder_->AddRecordRow(); }
void TFrmAncestorExCell::BtnEditClick() {
    // InsertCurrentRow takes no row argument, so the grid's current row is handed over through
    // CurrentRow first.
    binder_->CurrentRow = binder_->CellEx().currentRow();
    binder_->InsertCurrentRow();
}
void TFrmAncestorExCell::BtnDelClick() { binder_->BtnDelClick(); }
void TFrmAncestorExCell::TlbtnDelRowClick() { binder_->BtnDelClick(); }

void TFrmAncestorExCell::BtnApplyClick() {
    SyncBinder();
    binder_->BtnApplyClick();
}

// This and the three calls below do not sync, so the binder works with the state from the last
// SyncBinder.
void TFrmAncestorExCell::btnUnApplyClick() { binder_->btnUnApplyClick(); }
void TFrmAncestorExCell::btnPrintClick() { binder_->TbtnPrintClick(); }
void TFrmAncestorExCell::btnPreviewClick() { binder_->TbtnPreviewClick(); }
void TFrmAncestorExCell::MoveMaster(int where) { binder_->MoveMaster(where); }

QString TFrmAncestorExCell::FieldText(ClientDataSet* ds, const QString& name) {
    // An empty dataset still has a readable record while inserting: the new one not yet posted.
    if (!ds || !ds->active() || (ds->isEmpty() && ds->state() != dataset::DataSetState::Insert)) return QString();
    Field* f = ds->findField(name);
    if (!f) return QString();
    // Booleans get fixed English words, whatever text asString would give.
    if (f->dataType() == dataset::DataType::Boolean) return f->asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    return f->asString();
}

// The attachments and workflow windows are handed the window's own descriptor with the record's
// values (the binder's WindowDescriptor).
void TFrmAncestorExCell::TB_UndoClick() {
    SyncBinder();
    binder_->TB_UndoClick();
}

void TFrmAncestorExCell::TB_RedoClick() {
    SyncBinder();
    binder_->TB_RedoClick();
}

// ---- the hooks: the binder's behaviour unless a descendant replaces it ----
void TFrmAncestorExCell::AfterRowInsert() { binder_->SheetBinder::AfterRowInsert(); }
// The path of a hook: the binder calls its virtual method, Binder passes it to the window, and
// either a descendant's override runs or this default returns to SheetBinder's own code.
void TFrmAncestorExCell::AfterBindTemplate() { binder_->SheetBinder::AfterBindTemplate(); }
void TFrmAncestorExCell::AfterPickCounterparty() { binder_->SheetBinder::AfterPickCounterparty(); }
void TFrmAncestorExCell::AfterPickRowCounterparty(int row) { binder_->SheetBinder::AfterPickRowCounterparty(row); }
// The row is passed by reference all the way, so a change made by the hook reaches the binder's
// caller.
void TFrmAncestorExCell::AfterPickMaterial(int& row) { binder_->SheetBinder::AfterPickMaterial(row); }
void TFrmAncestorExCell::AfterPickContract() { binder_->SheetBinder::AfterPickContract(); }
void TFrmAncestorExCell::SetSheetAudited(bool audited) { binder_->SheetBinder::SetSheetAudited(audited); }
void TFrmAncestorExCell::AuditSheet() { binder_->SheetBinder::AuditSheet(); }
void TFrmAncestorExCell::UnauditSheet() { binder_->SheetBinder::UnauditSheet(); }
// A descendant that extends the save should call TFrmAncestorExCell::SaveSheet. Going through
// Sheet().SaveSheet() would lead back into its own override.
void TFrmAncestorExCell::SaveSheet() { binder_->SheetBinder::SaveSheet(); }
void TFrmAncestorExCell::AfterSave() { binder_->SheetBinder::AfterSave(); }
void TFrmAncestorExCell::AfterDetailRowDelete() { binder_->SheetBinder::AfterDetailRowDelete(); }
void TFrmAncestorExCell::FillMasterDefaults() { binder_->SheetBinder::FillMasterDefaults(); }
void TFrmAncestorExCell::FillFromPickedContract() { binder_->SheetBinder::FillFromPickedContract(); }
void TFrmAncestorExCell::ApplyTemplateSettings() { binder_->SheetBinder::ApplyTemplateSettings(); }
// The result of a Pick hook goes back to the binder unchanged, so an override must return a
// meaningful one.
bool TFrmAncestorExCell::PickClerk() { return binder_->SheetBinder::PickClerk(); }
bool TFrmAncestorExCell::PickTeam() { return binder_->SheetBinder::PickTeam(); }
bool TFrmAncestorExCell::PickMaterial() { return binder_->SheetBinder::PickMaterial(); }
bool TFrmAncestorExCell::PickPlanMaterial() { return binder_->SheetBinder::PickPlanMaterial(); }
bool TFrmAncestorExCell::PickStockMaterial() { return binder_->SheetBinder::PickStockMaterial(); }
bool TFrmAncestorExCell::PickSubProjItems() { return binder_->SheetBinder::PickSubProjItems(); }

}  // namespace veltrane::framework
