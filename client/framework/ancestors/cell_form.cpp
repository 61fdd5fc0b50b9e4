// TFrmAncestorExCell: the ancestor window around the sheet binder, and the SQL helpers of the sheet
// side over the client core.
#include "cell_binder.h"

#include "veltrane/core/dm.h"
#include "veltrane/core/dm_client.h"
#include "veltrane/core/errors.h"
#include "veltrane/core/msgbox.h"
#include "veltrane/core/runvars.h"
#include "veltrane/core/session.h"
#include "veltrane/core/sqltext.h"
#include "veltrane/os/gbk.h"

namespace veltrane::framework {

namespace {
QByteArray gbk(const QString& s) { return os::toGbk(s); }
}  // namespace

// ================================================================================================
// ClientSheetServer

void ClientSheetServer::OpenQuery(dataset::ClientDataSet& target, const QString& sql, QueryMode mode) {
    if (!target.remoteServer()) target.setRemoteServer(&core::DM().RODSC.server());
    if (target.providerName().isEmpty()) target.setProviderName(QStringLiteral("DSP_PickData"));
    switch (mode) {
    case QueryMode::Quick: core::OpenDataSetQuick(target, sql); break;
    case QueryMode::Load: core::LoadDataBySql(target, sql); break;
    case QueryMode::Retry: core::OpenDataSetRetry(target, sql); break;
    }
}

void ClientSheetServer::ExecSql(const QString& sql) { core::RemoteExecSql(sql); }

ClientSheetServer& DefaultSheetServer() {
    static ClientSheetServer server;
    return server;
}

// ================================================================================================
// TFrmAncestorExCell

TFrmAncestorExCell::TFrmAncestorExCell() : binder_(std::make_unique<Binder>(*this)) {
    // The bottom buttons of a sheet window work on record rows.
    Controls.setCaption(QStringLiteral("BtnInsert"), QStringLiteral("追加一行"));
    Controls.setCaption(QStringLiteral("BtnEdit"), QStringLiteral("插入一行"));
    Controls.setCaption(QStringLiteral("BtnDel"), QStringLiteral("删除一行"));
    Controls.setVisible(QStringLiteral("PnlBotton"), true);
    ControlState& find = Controls.add(QStringLiteral("TlbtnDelRow"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                      QStringLiteral("删除行"));
    find.onClick = [this] { TlbtnDelRowClick(); };
    ControlState& upload = Controls.add(QStringLiteral("TB_Undo"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                        QStringLiteral("附件"));
    upload.onClick = [this] { TB_UndoClick(); };
    upload.visible = false;
    ControlState& flow = Controls.add(QStringLiteral("TB_Redo"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                      QStringLiteral("流程"));
    flow.onClick = [this] { TB_RedoClick(); };
    flow.visible = false;
}

TFrmAncestorExCell::~TFrmAncestorExCell() = default;

SheetBinder& TFrmAncestorExCell::Sheet() { return *binder_; }
const SheetBinder& TFrmAncestorExCell::Sheet() const { return *binder_; }

void TFrmAncestorExCell::SetRunVars(const services::TRunVarStruct& descriptor) {
    OwnRunVars.emplace();
    OwnRunVars->assign(descriptor);
}

void TFrmAncestorExCell::SetTemplateFile(const QString& fileName) { binder_->SetTemplateFile(fileName); }
void TFrmAncestorExCell::SetKeyFieldName(const QString& name) { binder_->SetKeyFieldName(name); }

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
    b.Server = Server;
}

void TFrmAncestorExCell::PullRoles() {
    DSMaster = binder_->DSMasterDataSet;
    MasterDataSet = binder_->MasterDataSet;
    MainDataSet = binder_->MainDataSet;
    DetailDataSet = binder_->DetailDataSet;
}

void TFrmAncestorExCell::FormCreate() {
    // The roles default to the dataset of DSMaster.
    if (!MasterDataSet) MasterDataSet = DSMaster;
    if (!MainDataSet) MainDataSet = DSMaster;
    if (!DetailDataSet) DetailDataSet = DSMaster;
    if (!Server) Server = Env.sheetServer ? Env.sheetServer : &DefaultSheetServer();
    TFrmAncestor::FormCreate();
    SyncBinder();
    binder_->FormCreate();
    PullRoles();
    // The descendant's handler of a changed cell follows the binder's.
    QObject::connect(&binder_->CellEx(), &sheet::TCellGA::OnChangeCell, &binder_->CellEx(), [this](int c, int r) {
        try {
            CellExChangeCell(c, r);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
}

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
    return binder_->FormClose() == SheetBinder::CloseAction::Keep ? CloseAction::None : CloseAction::Free;
}

bool TFrmAncestorExCell::ChkFormCloseQuery() {
    if (!CanEdit && !CanAdd) return true;
    ClientDataSet* ds = DSMaster;
    const bool pending = ds && ds->active() &&
                         (ds->state() == dataset::DataSetState::Edit || ds->state() == dataset::DataSetState::Insert ||
                          ds->changeCount() > 0);
    if (!pending && !binder_->HasChangedRows(true)) return true;
    switch (core::DllMyMsgBoxEx(Owner, 1, 1)) {
    case core::IDYES:
        BtnApplyClick();
        return true;
    case core::IDNO: return true;
    default: return false;
    }
}

void TFrmAncestorExCell::DataSetBeforeEdit(ClientDataSet& ds) { binder_->SheetBinder::DataSetBeforeEdit(ds); }

void TFrmAncestorExCell::StampRecord(ClientDataSet& ds) {
    TFrmAncestor::StampRecord(ds);
    binder_->CheckRequiredFields(ds);
}

void TFrmAncestorExCell::CheckBeforeSave() {
    TFrmAncestor::CheckBeforeSave();
    binder_->RunCheckProcs();
}

void TFrmAncestorExCell::BtnInsertClick() { binder_->AddRecordRow(); }
void TFrmAncestorExCell::BtnEditClick() {
    binder_->CurrentRow = binder_->CellEx().currentRow();
    binder_->InsertCurrentRow();
}
void TFrmAncestorExCell::BtnDelClick() { binder_->BtnDelClick(); }
void TFrmAncestorExCell::TlbtnDelRowClick() { binder_->BtnDelClick(); }

void TFrmAncestorExCell::BtnApplyClick() {
    SyncBinder();
    binder_->BtnApplyClick();
}

void TFrmAncestorExCell::btnUnApplyClick() { binder_->btnUnApplyClick(); }
void TFrmAncestorExCell::btnPrintClick() { binder_->TbtnPrintClick(); }
void TFrmAncestorExCell::btnPreviewClick() { binder_->TbtnPreviewClick(); }
void TFrmAncestorExCell::MoveMaster(int where) { binder_->MoveMaster(where); }

QString TFrmAncestorExCell::FieldText(ClientDataSet* ds, const QString& name) {
    if (!ds || !ds->active() || (ds->isEmpty() && ds->state() != dataset::DataSetState::Insert)) return QString();
    Field* f = ds->findField(name);
    if (!f) return QString();
    if (f->dataType() == dataset::DataType::Boolean) return f->asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    return f->asString();
}

void TFrmAncestorExCell::TB_UndoClick() {
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = gbk(Caption);
    rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("附件"));
    rv.MasterTableName = "TransLog";
    rv.Val1 = gbk(AttachKey);
    rv.Val2 = gbk(AttachKey);
    rv.Val3 = gbk(FieldText(DSMaster, QStringLiteral("IsAudi")));
    rv.SqlVar = gbk(QStringLiteral("  BillID = ") + core::QuotedStr(Caption + AttachKey) + QStringLiteral("   "));
    if (DSMaster && DSMaster->active() && !DSMaster->isEmpty()) Env.showModalForm(QStringLiteral("TFrmFileList"));
}

void TFrmAncestorExCell::TB_RedoClick() {
    services::TRunVarStruct& rv = core::RunVars();
    const QString key = FieldText(DSMaster, KeyFieldName);
    rv.CaptionName = gbk(Caption);
    rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = gbk(key);
    rv.Val2 = gbk(key);
    rv.Val3 = gbk(FieldText(DSMaster, QStringLiteral("IsAudi")));
    rv.BillNO = gbk(GetBillNo());
    rv.SqlVar = gbk(QStringLiteral("  MachID = ") + core::QuotedStr(key) + QStringLiteral("   "));
    if (!DSMaster || !DSMaster->active() || DSMaster->isEmpty()) return;
    const int result = Env.showModalForm(QStringLiteral("TFrmFlowList"));
    if (result == 1) SetSheetAudited(true);
    else if (result == 5) SetSheetAudited(false);
}

void TFrmAncestorExCell::ApplyTemplateSqlSettings(services::TRunVarStruct& d) {
    const SheetBinder& b = *binder_;
    auto cell = [&b](const char* name) { return b.GetNamedCellText(QString::fromLatin1(name)); };
    const QString sqlVar = cell("sys_sqlvar");
    if (!sqlVar.isEmpty()) d.SqlVar = gbk(QStringLiteral(" and (") + sqlVar + QLatin1Char(')'));
    const QString order = cell("sys_sqlvarord");
    if (!order.isEmpty()) {
        QString text = os::fromGbk(d.SqlVar);
        text += order.toUpper().contains(QStringLiteral("ORDER")) ? order : QStringLiteral(" order by  ") + order;
        d.SqlVar = gbk(text);
    }
    const std::pair<const char*, QByteArray services::TRunVarStruct::*> texts[] = {
        {"sys_MasterTableName", &services::TRunVarStruct::MasterTableName},
        {"sys_DetailTableName", &services::TRunVarStruct::DetailTableName},
        {"sys_Val1", &services::TRunVarStruct::Val1},
        {"sys_Val2", &services::TRunVarStruct::Val2},
        {"sys_Val3", &services::TRunVarStruct::Val3},
        {"sys_TheType", &services::TRunVarStruct::TheType},
        {"sys_ModuleName", &services::TRunVarStruct::ModuleName},
        {"sys_CaptionName", &services::TRunVarStruct::CaptionName},
        {"sys_UserDataLevel", &services::TRunVarStruct::UserDataLevel},
    };
    for (const auto& [name, member] : texts) {
        const QString v = cell(name);
        if (!v.isEmpty()) d.*member = gbk(v);
    }
    const QString mode = cell("sys_SaveMode");
    if (!mode.isEmpty()) d.SaveMode = mode.trimmed().toInt();
}

// ---- the hooks: the binder's behaviour unless a descendant replaces it ----
void TFrmAncestorExCell::AfterRowInsert() { binder_->SheetBinder::AfterRowInsert(); }
void TFrmAncestorExCell::AfterBindTemplate() { binder_->SheetBinder::AfterBindTemplate(); }
void TFrmAncestorExCell::AfterPickCounterparty() { binder_->SheetBinder::AfterPickCounterparty(); }
void TFrmAncestorExCell::AfterPickRowCounterparty(int row) { binder_->SheetBinder::AfterPickRowCounterparty(row); }
void TFrmAncestorExCell::AfterPickMaterial(int& row) { binder_->SheetBinder::AfterPickMaterial(row); }
void TFrmAncestorExCell::AfterPickContract() { binder_->SheetBinder::AfterPickContract(); }
void TFrmAncestorExCell::SetSheetAudited(bool audited) { binder_->SheetBinder::SetSheetAudited(audited); }
void TFrmAncestorExCell::AuditSheet() { binder_->SheetBinder::AuditSheet(); }
void TFrmAncestorExCell::UnauditSheet() { binder_->SheetBinder::UnauditSheet(); }
void TFrmAncestorExCell::SaveSheet() { binder_->SheetBinder::SaveSheet(); }
void TFrmAncestorExCell::AfterSave() { binder_->SheetBinder::AfterSave(); }
void TFrmAncestorExCell::AfterDetailRowDelete() { binder_->SheetBinder::AfterDetailRowDelete(); }
void TFrmAncestorExCell::FillMasterDefaults() { binder_->SheetBinder::FillMasterDefaults(); }
void TFrmAncestorExCell::FillFromPickedContract() { binder_->SheetBinder::FillFromPickedContract(); }
void TFrmAncestorExCell::ApplyTemplateSettings() {
    if (OwnRunVars) ApplyTemplateSqlSettings(*OwnRunVars);
}
bool TFrmAncestorExCell::PickClerk() { return binder_->SheetBinder::PickClerk(); }
bool TFrmAncestorExCell::PickTeam() { return binder_->SheetBinder::PickTeam(); }
bool TFrmAncestorExCell::PickMaterial() { return binder_->SheetBinder::PickMaterial(); }
bool TFrmAncestorExCell::PickPlanMaterial() { return binder_->SheetBinder::PickPlanMaterial(); }
bool TFrmAncestorExCell::PickStockMaterial() { return binder_->SheetBinder::PickStockMaterial(); }
bool TFrmAncestorExCell::PickSubProjItems() { return binder_->SheetBinder::PickSubProjItems(); }

}  // namespace veltrane::framework
