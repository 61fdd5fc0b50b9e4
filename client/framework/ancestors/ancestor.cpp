/*
 * Gives data windows their common behaviour: buttons and menus, rights, guarded editing, saving,
 * refreshing and auditing. The constructor declares the controls by name, then FormCreate works
 * out the rights, applies them to those controls and hooks the guards onto DSMaster. Editing,
 * saving and refreshing work on DSMaster, while auditing works on MainDataSet, which falls back to
 * DSMaster. Changes are first posted locally and reach the server only through ApplyMasterUpdates,
 * which then refreshes. A failed check shows its warning and calls Abort to stop the running step.
 * SavedFlag and SaveSucceeded carry the outcome between closing, saving and error handling.
 */
#include "veltrane/framework/ancestors/ancestor.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/value.h"
#include "veltrane/os/gbk.h"

#include <QDir>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <map>

namespace veltrane::framework {

using core::Abort;
using dataset::DataSetState;

namespace {

// The window last shown or activated, not owned. FormDestroy and the destructor clear it if it is
// still theirs, so it does not point to a window that is gone.
TFrmAncestor* g_current = nullptr;

// Indexed by level - 1; both caption functions check the range 1 to 6 before they read it.
const char* const kLevelDigits[] = {"一", "二", "三", "四", "五", "六"};

bool editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// True for an open edit as well as for posted changes the server has not taken yet. A null or
// closed dataset has nothing pending, so callers may pass unset pointers.
bool pending(const ClientDataSet* ds) { return ds && ds->active() && (editing(*ds) || ds->changeCount() > 0); }

// False also when the dataset is closed or empty or lacks the field, so "not audited" and "cannot
// be audited" look the same to the guards.
bool fieldTrue(const ClientDataSet& ds, const char* name) {
    Field* f = ds.active() ? ds.findField(QString::fromLatin1(name)) : nullptr;
    return f && !ds.isEmpty() && f->asBoolean();
}

// Event bits of the wiring.
enum : int { kAfterOpen = 1, kBeforeInsert = 2, kBeforeEdit = 4, kBeforeDelete = 8 };

// Anything that is neither an insert nor a delete is reported as a modification.
core::UpdateKind coreKind(dataset::UpdateKind k) {
    switch (k) {
        case dataset::UpdateKind::Insert:
            return core::UpdateKind::Insert;
        case dataset::UpdateKind::Delete:
            return core::UpdateKind::Delete;
        default:
            return core::UpdateKind::Modify;
    }
}

}  // namespace

// Level 1 gives "一级审核". Outside 1 to 6 the end caption comes back, which AuditProgressText relies
// on: it asks for the level after the last one done, so 7 after level 6.
QString AuditLevelCaption(int level) {
    if (level < 1 || level > 6) return kAuditEndCaption;
    return QString::fromUtf8(kLevelDigits[level - 1]) + QStringLiteral("级审核");
}

QString ReAuditLevelCaption(int level) {
    if (level < 1 || level > 6) return kAuditEndCaption;
    return QString::fromUtf8(kLevelDigits[level - 1]) + QStringLiteral("级反审核");
}

TFrmAncestor* CurrentAncestorForm() { return g_current; }
void SetCurrentAncestorForm(TFrmAncestor* form) { g_current = form; }

// ------------------------------------------------------------------------------------------------
// creation

TFrmAncestor::TFrmAncestor(const ModuleContext& context) : TFrmAncestor(AncestorEnvironment::Of(context)) {}

// The layout is declared in the constructor so that the constructors of derived windows already
// find the controls and can change their captions, visibility or handlers.
TFrmAncestor::TFrmAncestor(const AncestorEnvironment& env) : Env(env) { declareLayout(); }

services::TRunVarStruct TFrmAncestor::HandedCopy() {
    services::TRunVarStruct copy;
    copy.assign(core::HandedRunVars());
    return copy;
}

// A dataset that already has a server keeps it. Without a connection function in the environment
// the dataset stays unconnected.
void TFrmAncestor::UseConnection(ClientDataSet& ds, const QString& connection) const {
    if (ds.remoteServer()) return;
    const ServerFacade& server = Env.context.Server();
    if (server.connection) ds.setRemoteServer(server.connection(connection));
}

TFrmAncestor::~TFrmAncestor() {
    if (g_current == this) g_current = nullptr;
}

// The names given here are the keys by which the other methods and derived windows look controls
// up, so renaming one means changing each lookup. The handlers call the window's methods through
// this, so an override in a derived window also answers the button and its menu item.
void TFrmAncestor::declareLayout() {
    using K = ControlKind;
    ControlSet& c = Controls;
    c.add(QStringLiteral("PnlBotton"), K::Panel, QString()).visible = false;
    auto button = [&](const char* name, const char* caption, bool visible, int tag, std::function<void()> fn) {
        ControlState& b = c.add(QString::fromLatin1(name), K::Button, QStringLiteral("PnlBotton"), QString::fromUtf8(caption));
        b.visible = visible;
        b.tag = tag;
        b.onClick = std::move(fn);
        return &b;
    };
    button("BtnInsert", "增加(&A)", true, 88, [this] { BtnInsertClick(); });
    button("BtnEdit", "修改(&E)", true, 88, [this] { BtnEditClick(); });
    button("BtnDel", "删除(&D)", true, 88, [this] { BtnDelClick(); });
    // Starts hidden and disabled; BtnInsertClick and BtnEditClick enable it once there is an edit
    // to post.
    button("BtnSave", "暂存(&C)", false, 88, [this] { BtnSaveClick(); })->enabled = false;
    button("BtnRoll", "取消(&R)", true, 0, [this] { BtnRollClick(); });
    button("BtnExit", "关闭(&Q)", true, 0, [this] { BtnExitClick(); });
    button("BtnROpen", "刷新(&N)", true, 0, [this] { BtnROpenClick(); });
    button("BtnQry", "查询(&L)", false, 55, {});
    button("btnPrint", "打印(&P)", false, 0, [this] { btnPrintClick(); });
    button("btnPreview", "预览(&V)", false, 0, [this] { btnPreviewClick(); });
    button("btnUnApply", "反提交", false, 0, [this] { btnUnApplyClick(); });
    button("BtnApply", "保存(&S)", true, 0, [this] { BtnApplyClick(); });
    button("btnAudi", "审核", false, 0, [this] { btnAudiClick(); });
    button("BtnReAudi", "反审", false, 0, [this] { BtnReAudiClick(); });
    button("btnOK", "选择(&W)", false, 0, [this] { btnOKClick(); });

    c.add(QStringLiteral("AdvPopupMenuOper"), K::Menu, QString());
    auto item = [&](const char* name, const char* caption, const char* menu, std::function<void()> fn) {
        ControlState& m = c.add(QString::fromLatin1(name), K::MenuItem, QString::fromLatin1(menu), QString::fromUtf8(caption));
        m.onClick = std::move(fn);
        return &m;
    };
    item("mnuInsert", "增加", "AdvPopupMenuOper", [this] { BtnInsertClick(); });
    item("mnuAddChild", "增加下级", "AdvPopupMenuOper", {})->visible = false;
    item("mnuEdit", "修改", "AdvPopupMenuOper", [this] { BtnEditClick(); });
    item("mnuDel", "删除", "AdvPopupMenuOper", [this] { BtnDelClick(); });
    item("mnuApply", "保存", "AdvPopupMenuOper", [this] { BtnApplyClick(); });
    item("mniNxCopy", "复制", "AdvPopupMenuOper", {});
    item("mniNxPaste", "粘贴", "AdvPopupMenuOper", {});
    item("mnuRefresh", "刷新", "AdvPopupMenuOper", [this] { BtnROpenClick(); });

    c.add(QStringLiteral("AdvPMAudi"), K::Menu, QString());
    c.add(QStringLiteral("AdvPMRAudi"), K::Menu, QString());
    // Level 1 is the same step as the plain audit button, so it shares that handler; levels 2 to 6
    // pass their number to one common method. The items start hidden.
    for (int level = 1; level <= 6; ++level) {
        // The name is a temporary that lives until the end of this call, long enough for item to
        // make its own string of it.
        ControlState* a = item(
            QStringLiteral("NAudi%1").arg(level).toLatin1().constData(), "", "AdvPMAudi",
            level == 1 ? std::function<void()>([this] { btnAudiClick(); }) : std::function<void()>([this, level] { NAudi6Click(level); }));
        a->caption = AuditLevelCaption(level);
        a->tag = level;
        a->visible = false;
        ControlState* r = item(QStringLiteral("NRAudi%1").arg(level).toLatin1().constData(), "", "AdvPMRAudi",
                               level == 1 ? std::function<void()>([this] { BtnReAudiClick(); })
                                          : std::function<void()>([this, level] { NRAudi6Click(level); }));
        r->caption = ReAuditLevelCaption(level);
        r->tag = level;
        r->visible = false;
    }
    // Added after the six levels on purpose: NAudi6Click and NRAudi6Click find a level's caption
    // by its position in the menu, so the level items must come first and in order.
    ControlState* end = item("NAudi9", "结束", "AdvPMAudi", {});
    end->tag = 9;
    end->visible = false;
    end = item("NRAudi9", "结束", "AdvPMRAudi", {});
    end->tag = 9;
    end->visible = false;

    c.add(QStringLiteral("grpFlow"), K::Panel, QString(), QStringLiteral("审核流程")).visible = false;
    c.add(QStringLiteral("lblFlowSet"), K::Label, QStringLiteral("grpFlow"));
    c.add(QStringLiteral("lblFS"), K::Label, QStringLiteral("grpFlow"), QStringLiteral("流程步骤："));
}

// The order of the steps matters: the caption is settled first because it serves as the rights key
// when none was set, and the rights must be known before they are applied to the controls.
void TFrmAncestor::FormCreate() {
    const core::TGVar& g = Session();
    // 1. caption and rights key
    const QString runCaption = os::fromGbk(runDescriptor_.CaptionName);
    // An empty caption in the run descriptor leaves the one that the window's constructor set.
    if (!runCaption.isEmpty()) Caption = runCaption;
    if (RightsObjectName.isEmpty()) RightsObjectName = Caption;
    // 2. a closed project withholds every right, except in the window "建设项目"
    const bool locked = g.IsLock && Caption != QStringLiteral("建设项目");
    // The starting point for everyone. Administrators keep these values, since the lookup below is
    // skipped for them, so a closed project takes their rights too.
    CanSee = CanEdit = CanDel = CanAdd = CanQuery = CanCopy = !locked;
    CanAudit = CanReAudit = CanExport = CanPrint = CanSave = !locked;
    // 3. the pending counterparty filter
    g.CGComID.clear();
    // 4. the rights of the object
    if (!g.IsAdmin()) {
        // In a closed project the stored rights are not read, as they would grant again what the
        // lock has just withheld. The controls are still updated below.
        if (!locked) {
            const core::TUserRights r = Env.userRights(RightsObjectName);
            CanSee = r.CanSee;
            CanEdit = r.CanEdit;
            CanDel = r.CanDel;
            CanAdd = r.CanAdd;
            CanQuery = r.CanQuery;
            CanCopy = r.CanCopy;
            CanAudit = r.CanAudit;
            CanReAudit = r.CanReAudit;
            CanExport = r.CanExport;
            CanPrint = r.CanPrint;
            // Says whether auditing runs in several levels; like the rights above it is left alone
            // for administrators and in closed projects.
            MulAudi = r.MulAudi;
        }
        ApplyRightsToControls();
    }
    // 5, 6, 7
    SavedFlag = true;
    // A window that audits or navigates another dataset sets these beforehand; only unset ones
    // fall back to the master.
    if (!MainDataSet) MainDataSet = DSMaster;
    if (!NavDataSet) NavDataSet = DSMaster;
    // 8. the master dataset's events
    wireEvents();
}

// Copies the rights to buttons and menu items. It also works the other way round for the two audit
// rights, which are withdrawn when their button has been disabled or, for re-audit, hidden.
void TFrmAncestor::ApplyRightsToControls() {
    ControlSet& c = Controls;
    c.setEnabled(QStringLiteral("BtnInsert"), CanAdd);
    c.setEnabled(QStringLiteral("BtnEdit"), CanEdit);
    c.setEnabled(QStringLiteral("BtnDel"), CanDel);
    ControlState& audi = c[QStringLiteral("btnAudi")];
    // A button that the window has already disabled stays so, and the right is dropped with it, so
    // that the code paths that test CanAudit agree with what the user sees.
    if (audi.enabled) audi.enabled = CanAudit;
    else CanAudit = false;
    ControlState& reAudi = c[QStringLiteral("BtnReAudi")];
    if (reAudi.enabled) reAudi.enabled = CanReAudit;
    else CanReAudit = false;
    // Must come before the loop below, which hands the result to the level items.
    CanReAudit = CanReAudit && reAudi.visible;
    // the level items of the audit and re-audit menus follow the buttons' rights
    for (int level = 1; level <= 6; ++level) {
        c.setEnabled(QStringLiteral("NAudi%1").arg(level), CanAudit);
        c.setEnabled(QStringLiteral("NRAudi%1").arg(level), CanReAudit);
    }
    c.setEnabled(QStringLiteral("mnuInsert"), CanAdd);
    c.setEnabled(QStringLiteral("mnuAddChild"), CanAdd);
    c.setEnabled(QStringLiteral("mnuDel"), CanDel);
    c.setEnabled(QStringLiteral("mnuEdit"), CanEdit);
    // Saving is withheld only when none of the five changing rights is left, so an auditor who may
    // not edit can still save an audit mark. The test has to follow the corrections to the audit
    // rights above.
    if (!CanAdd && !CanEdit && !CanDel && !CanAudit && !CanReAudit) CanSave = false;
    c.setEnabled(QStringLiteral("BtnApply"), CanSave);
    c.setEnabled(QStringLiteral("mnuApply"), CanSave);
}

// Fills only those event slots that are still free, so handlers set by the window itself win. The
// bits remember which ones were filled: if the window brought its own beforeEdit, they are 1 + 2 +
// 8 = 11, and FormDestroy later leaves beforeEdit alone.
void TFrmAncestor::wireEvents() {
    ClientDataSet* ds = DSMaster;
    if (!ds) return;
    int bits = 0;
    if (!ds->afterOpen) {
        ds->afterOpen = [this](ClientDataSet& d) { DataSetAfterOpen(d); };
        bits |= kAfterOpen;
    }
    if (!ds->beforeInsert) {
        ds->beforeInsert = [this](ClientDataSet& d) { DataSetBeforeInsert(d); };
        bits |= kBeforeInsert;
    }
    if (!ds->beforeEdit) {
        ds->beforeEdit = [this](ClientDataSet& d) { DataSetBeforeEdit(d); };
        bits |= kBeforeEdit;
    }
    if (!ds->beforeDelete) {
        ds->beforeDelete = [this](ClientDataSet& d) { DataSetBeforeDelete(d); };
        bits |= kBeforeDelete;
    }
    if (bits) wired_.emplace_back(ds, bits);
}

void TFrmAncestor::FormShow() {
    SetCurrentAncestorForm(this);
    core::FormActivatedHook(Caption);
}

void TFrmAncestor::FormActivate() {
    SetCurrentAncestorForm(this);
    // Only MDI children report being activated; for other windows the report from FormShow has to
    // do.
    if (MdiChild) core::FormActivatedHook(Caption);
}

void TFrmAncestor::FormDestroy() {
    // The events wired at creation go with the window (shared datasets outlive it).
    for (auto& [ds, bits] : wired_) {
        if (bits & kAfterOpen) ds->afterOpen = nullptr;
        if (bits & kBeforeInsert) ds->beforeInsert = nullptr;
        if (bits & kBeforeEdit) ds->beforeEdit = nullptr;
        if (bits & kBeforeDelete) ds->beforeDelete = nullptr;
    }
    // With the list empty a second call removes nothing, so handlers that another window has wired
    // in the meantime stay.
    wired_.clear();
    if (g_current == this) g_current = nullptr;
}

// ------------------------------------------------------------------------------------------------
// closing and pending changes

bool TFrmAncestor::IsSaved() {
    // The list may hold null or the same dataset twice; pending copes with both. SavedFlag is only
    // ever lowered here, so a caller wanting a fresh answer sets it to true first, as FormClose
    // does.
    std::vector<ClientDataSet*> all = {DSMaster, MasterDataSet, DetailDataSet, MainDataSet, NavDataSet};
    all.insert(all.end(), DataSources.begin(), DataSources.end());
    for (ClientDataSet* ds : all)
        if (pending(ds)) SavedFlag = false;
    return SavedFlag;
}

// Asks only when something is pending. Cancel keeps the window, No drops the open edit and frees
// it, and Yes saves but keeps it open.
TFrmAncestor::CloseAction TFrmAncestor::FormClose() {
    if (!AsksBeforeClose() || !DSMaster) return CloseAction::Free;
    SavedFlag = true;
    if (IsSaved()) return CloseAction::Free;
    const int answer = core::DllMyMsgBoxEx(Owner, 1, 1);
    if (answer == core::IDCANCEL) {
        SavedFlag = true;
        return CloseAction::None;
    }
    if (answer == core::IDYES) {
        // Posts the open edit, then sends the changes. The window stays open whatever the outcome,
        // so after a failed save the changes are still there to correct.
        BtnSaveClick();
        BtnApplyClick();
        return CloseAction::None;
    }
    SavedFlag = true;
    if (DSMaster->active()) DSMaster->cancel();
    return CloseAction::Free;
}

// ------------------------------------------------------------------------------------------------
// dataset events

void TFrmAncestor::DataSetBeforeInsert(ClientDataSet&) {
    // Returning normally lets the insert go ahead; Abort is what keeps the dataset from starting
    // it.
    if (CanAdd) return;
    WarnMessageBox(QStringLiteral("警告：您没有增加数据的权限！"));
    Abort();
}

// The edit right comes first, then the cases in which an audited record may be touched, and last
// the lock on audited records. The two early returns have to stand before the lock.
void TFrmAncestor::DataSetBeforeEdit(ClientDataSet& ds) {
    if (!CanEdit) {
        WarnMessageBox(QStringLiteral("警告：您没有编辑数据的权限！"));
        Abort();
    }
    // In flow mode the next audit level writes its number into a record that is already marked
    // audited, so people with audit rights must get past the lock.
    if (Session().IsFlow && (CanAudit || CanReAudit)) return;
    // Taking back an audit begins with an edit of the audited record; without this return
    // BtnReAudiClick would be refused by the lock below.
    if (CanReAudit && Controls.visible(QStringLiteral("BtnReAudi"))) return;
    if (!ds.findField(QStringLiteral("IsAudi"))) return;
    if (fieldTrue(ds, "IsAudi")) {
        WarnMessageBox(QStringLiteral("错误：数据已经审核,不允许修改!"));
        Abort();
    }
}

void TFrmAncestor::DataSetBeforeDelete(ClientDataSet& ds) {
    if (!CanDel) {
        WarnMessageBox(QStringLiteral("警告：您没有删除数据的权限！"));
        Abort();
    }
    // Deleting knows none of the exceptions of editing: an audited record has to be re-audited
    // before it can go, whoever asks.
    if (fieldTrue(ds, "IsAudi")) {
        WarnMessageBox(QStringLiteral("错误：数据已经审核,不允许删除!"));
        Abort();
    }
}

// Turns a change the server refused into a neutral report and lets the environment decide what to
// do. Without a decision function the answer is Abort.
dataset::ReconcileAction TFrmAncestor::ReconcileError(ClientDataSet& ds, const dataset::ReconcileError& e) {
    core::ReconcileErrorInfo info;
    info.dataSetName = ds.name();
    info.kind = coreKind(e.kind);
    info.message = e.message;
    // Fields and row may be missing; the report then carries only the message.
    if (e.fields && e.row) {
        for (size_t i = 0; i < e.fields->size(); ++i) {
            core::ReconcileField f;
            f.name = dataset::decodeGbk((*e.fields)[i].name);
            // An unchanged field keeps an empty new value, and an inserted row has no old values,
            // so each is filled only where it means something.
            if (e.row->changed(i)) f.newValue = e.row->newValue(i).toString();
            if (e.kind != dataset::UpdateKind::Insert) f.oldValue = e.row->oldValue(i).toString();
            info.fields.push_back(std::move(f));
        }
    }
    const dataset::ReconcileAction a = Env.reconcile ? Env.reconcile(info, Owner) : dataset::ReconcileAction::Abort;
    if (a == dataset::ReconcileAction::Abort) SaveSucceeded = false;
    return a;
}

// Takes over the beforePost event, replacing a handler set earlier; extra work therefore goes into
// more. It runs after the stamping, so it sees the stamped fields and may change them.
void TFrmAncestor::StampOnPost(ClientDataSet& ds, std::function<void(ClientDataSet&)> more) {
    ds.beforePost = [this, more = std::move(more)](ClientDataSet& d) {
        StampRecord(d);
        if (more) more(d);
    };
}

// ------------------------------------------------------------------------------------------------
// buttons

void TFrmAncestor::enable(const QString& name, bool on) {
    // Windows may lack a control, so an unknown name is ignored.
    if (ControlState* c = Controls.find(name)) c->enabled = on;
}

// Posts an open edit first so that it is kept before the new record starts. If the right to add is
// missing, the beforeInsert guard aborts the append and the two buttons are not enabled.
void TFrmAncestor::BtnInsertClick() {
    BtnSaveClick();
    if (!DSMaster) return;
    DSMaster->append();
    enable(QStringLiteral("BtnSave"), true);
    enable(QStringLiteral("BtnRoll"), true);
}

void TFrmAncestor::BtnEditClick() {
    if (!DSMaster) return;
    DSMaster->edit();
    enable(QStringLiteral("BtnSave"), true);
    enable(QStringLiteral("BtnRoll"), true);
}

// Guards actions whose right must be checked before anything happens. Callers put it first and
// need no test of their own.
void TFrmAncestor::RequireRight(bool right) const {
    if (right) return;
    WarnMessageBox(kNoRightText);
    Abort();
}

// Checks the right before asking, so nobody confirms a deletion that is then refused. The record
// goes from the local data only; BtnSaveClick then enables BtnApply, through which the server
// learns of it.
void TFrmAncestor::BtnDelClick() {
    RequireRight(CanDel);
    if (!DSMaster || !DSMaster->active() || DSMaster->isEmpty()) return;
    if (core::DllMyMsgBoxEx(Owner, 3, 1) != core::IDOK) return;
    DSMaster->deleteRecord();
    BtnSaveClick();
}

// Posts the open record to the local change log without contacting the server. Several methods
// call it to close an edit, so it has to work with no edit open and without a dataset.
void TFrmAncestor::BtnSaveClick() {
    if (DSMaster && DSMaster->active() && editing(*DSMaster)) DSMaster->post();
    enable(QStringLiteral("BtnApply"), true);
}

void TFrmAncestor::BtnRollClick() {
    if (core::DllMyMsgBoxEx(Owner, 9, 1) != core::IDOK) return;
    if (DSMaster && DSMaster->active()) {
        // The open record is dropped first, then the posted changes that have not been sent;
        // cancel alone would leave the latter in place.
        DSMaster->cancel();
        DSMaster->cancelUpdates();
    }
    AfterCancel();
}

void TFrmAncestor::BtnROpenClick() { RefreshData(); }

void TFrmAncestor::BtnExitClick() {
    if (CloseWindow) CloseWindow();
}

// Drops the posted, unsent changes without asking, unlike BtnRollClick.
void TFrmAncestor::btnUnApplyClick() {
    if (DSMaster && DSMaster->active()) DSMaster->cancelUpdates();
}

void TFrmAncestor::BtnApplyClick() { ApplyMasterUpdates(); }

// Sends the pending changes and reports the result. It returns false without a message when saving
// is not allowed or the dataset is closed, and true when there was nothing to send.
bool TFrmAncestor::ApplyMasterUpdates() {
    if (!CanSave || !DSMaster || !DSMaster->active()) return false;
    ClientDataSet& ds = *DSMaster;
    SaveSucceeded = true;
    // Ends an open edit so that its values count as a change in the next test; otherwise a record
    // still being typed could look like nothing to save.
    ds.checkBrowseMode();
    if (ds.changeCount() == 0) return true;
    // The window's own handler, or else ReconcileError, is wrapped for this one call so that an
    // Abort answer marks the save as failed whichever of them gave it. It is captured by value
    // because the slot it came from now holds the wrapper.
    auto previous = ds.onReconcileError;
    ds.onReconcileError = [this, previous](ClientDataSet& d, const dataset::ReconcileError& e) {
        const dataset::ReconcileAction a = previous ? previous(d, e) : ReconcileError(d, e);
        if (a == dataset::ReconcileAction::Abort) SaveSucceeded = false;
        return a;
    };
    try {
        // With 0 errors allowed the server gives up at the first refused change.
        ds.applyUpdates(0);
    } catch (...) {
        // The old handler goes back on the failing path as well; a wrapper left behind would be
        // wrapped again by the next save.
        ds.onReconcileError = previous;
        SaveSucceeded = false;
        throw;
    }
    ds.onReconcileError = previous;
    // A change the server did not take is never reported as saved.
    if (ds.changeCount() > 0) SaveSucceeded = false;
    // Refreshes before telling the user. After a failed save the refused changes are still
    // pending, and RefreshData then returns without reloading, so they are not lost.
    BtnROpenClick();
    if (SaveSucceeded) WarnMsgTo(QStringLiteral("保存成功！"));
    else WarnMsgTo(QStringLiteral("-----保存失败-------！"));
    return SaveSucceeded;
}

// Reloads the master and returns to the row the user was on. It has several early exits, so
// progress display, controls and button are restored by the destructors of two local objects,
// which also run when an exception leaves the method.
void TFrmAncestor::RefreshData() {
    if (Env.beginProgress) Env.beginProgress();
    struct End {
        AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{Env};
    // While the channel is in use no second request is started; the refresh is simply left out.
    if (Env.channelBusy && Env.channelBusy()) return;
    if (!DSMaster) return;
    ClientDataSet& ds = *DSMaster;
    // Disabled during the reload so that a second click cannot start another one; Restore enables
    // it again.
    enable(QStringLiteral("BtnROpen"), false);
    QVariant key;
    // The key is read before the dataset is closed, because the current row is gone afterwards.
    if (ds.active() && !ds.isEmpty() && !KeyFieldName.isEmpty())
        if (Field* f = ds.findField(KeyFieldName)) key = f->value();
    ds.disableControls();
    // Declared after End and so destroyed before it: the controls come back first, then the
    // progress display ends.
    struct Restore {
        ClientDataSet& ds;
        TFrmAncestor& form;
        ~Restore() {
            ds.enableControls();
            form.enable(QStringLiteral("BtnROpen"), true);
        }
    } restore{ds, *this};
    // Pending edits are never lost by a refresh.
    if (pending(&ds)) return;
    // With a provider or a command text the dataset can fetch its rows itself, so closing and
    // opening it is enough.
    if (ds.fromProvider() || !ds.commandText().trimmed().isEmpty()) {
        ds.close();
        ds.open();
    } else {
        // the rows (or none yet) are those of the window's own query, which the provider cannot
        // fetch again: the query runs again, where the window has one
        ds.enableControls();
        // The requery runs with the controls switched on, as it would from the window's own
        // button. Switching them off again afterwards pairs with the enableControls in Restore.
        const bool ran = RequeryData();
        ds.disableControls();
        if (!ran) return;
    }
    // Without a key field, or with no row before the reload, there is nothing to look for and the
    // cursor stays where the reload put it.
    if (key.isValid() && !key.isNull() && ds.active()) ds.locate(KeyFieldName, key);
}

void TFrmAncestor::GetNextPacketData() {
    if (DSMaster && DSMaster->active()) DSMaster->getNextPacket();
}

// Clears the flags as well as the buttons: the dataset guards and ApplyMasterUpdates test the
// flags, so edits started from the grid or from code are refused too.
void TFrmAncestor::DisableEditing() {
    CanSave = CanAdd = CanEdit = CanDel = false;
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnSave", "BtnDel"}) enable(QString::fromLatin1(name), false);
}

void TFrmAncestor::EnableEditing() {
    CanSave = CanAdd = CanEdit = CanDel = true;
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnSave", "BtnDel"}) enable(QString::fromLatin1(name), true);
}

void TFrmAncestor::CheckBeforeSave() {
    if (DSMaster) CheckDataSet(*DSMaster);
}

// ------------------------------------------------------------------------------------------------
// stamping

bool EditedUnchanged(const ClientDataSet& ds, const QStringList& besides) {
    // True only for an open edit in which no data field outside besides differs from its old
    // value. New records give false, so they do get stamped. The filling methods below leave early
    // on true; otherwise their own writes would turn an edit without input into a change to be
    // saved.
    if (!ds.active() || ds.state() != DataSetState::Edit) return false;
    for (const QString& name : ds.dataFieldNames()) {
        if (besides.contains(name, Qt::CaseInsensitive)) continue;
        const Field& f = ds.fieldByName(name);
        if (f.value() != f.oldValue()) return false;
    }
    return true;
}

// Fills the bookkeeping fields just before a record is posted. UpdateTime is expected in the
// table, while the others are looked up and passed over when absent.
void TFrmAncestor::StampRecord(ClientDataSet& ds) {
    if (EditedUnchanged(ds)) return;
    const core::TGVar& g = Session();
    const QString user = g.UserName;
    const QDateTime now = Env.now();
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(now);
    Field* audit = ds.findField(QStringLiteral("IsAudi"));
    const bool audited = audit && audit->asBoolean();
    // Collects the names of those who worked on the record: "A" edited by user B becomes "A/B",
    // and a name already in the text is not added again. Once the record is audited the list stays
    // as it is.
    if (Field* op = ds.findField(QStringLiteral("OperaterID"))) {
        const QString text = op->asString();
        if (text.isEmpty()) op->setAsString(user);
        else if (!audited && !text.contains(user)) op->setAsString(text + QLatin1Char('/') + user);
    }
    // Auditor names are collected here only for single-level auditing. The audit time is set with
    // the first auditor and not moved by later ones.
    if (MulAudi == 0 && audited) {
        if (Field* assessor = ds.findField(QStringLiteral("AssessorID"))) {
            const QString text = assessor->asString();
            if (text.isEmpty()) {
                assessor->setAsString(user);
                if (Field* t = ds.findField(QStringLiteral("AuditingTime"))) t->setAsDateTime(now);
            } else if (!text.contains(user)) {
                assessor->setAsString(text + QLatin1Char('/') + user);
            }
        }
    }
    // Only an empty key is filled, so an existing record keeps its own. With 4 records the new key
    // is "5$@" followed by a new GUID; the GUID makes it unique, as the number alone could come up
    // again.
    if (Field* mach = ds.findField(QStringLiteral("MachID")); mach && mach->asString().isEmpty())
        mach->setAsString(QString::number(std::abs(ds.recordCount() + 1)) + QStringLiteral("$@") + Env.newGuid());
    // Works like MachID but counts from the record number; abs keeps a negative number from
    // putting a minus sign into the key.
    if (Field* pk = ds.findField(QStringLiteral("PKID")); pk && pk->asString().isEmpty())
        pk->setAsString(QString::number(std::abs(ds.recNo())) + QStringLiteral("$@") + Env.newGuid());
    Field* contractNo = ds.findField(QStringLiteral("ContractNO"));
    Field* contractId = ds.findField(QStringLiteral("ContractID"));
    // Someone who empties the contract number means no contract, so the hidden link to it is
    // cleared as well.
    if (contractNo && contractId && contractNo->asString().isEmpty() && !contractId->asString().isEmpty()) contractId->clear();
}

// ------------------------------------------------------------------------------------------------
// audit

int TFrmAncestor::GetAuditFlag() const {
    // An empty dataset still counts when a first record is just being entered. In the other cases
    // without a record the flag is 0, the same as not audited.
    if (!MainDataSet || !MainDataSet->active() || (MainDataSet->isEmpty() && !editing(*MainDataSet))) return 0;
    Field* f = MainDataSet->findField(QStringLiteral("AudiFlag"));
    return f ? f->asInteger() : 0;
}

QString TFrmAncestor::GetBillNo() const {
    QString no;
    if (!MainDataSet || !MainDataSet->active()) return no;
    // The loop does not stop at a hit, so the last of these fields that the dataset has decides:
    // CredenceNO before billNO before ContractNO.
    for (const char* name : {"ContractNO", "billNO", "CredenceNO"})
        if (Field* f = MainDataSet->findField(QString::fromLatin1(name))) no = f->asString();
    return no;
}

// The flag is the number of the last level done, so the text names the next one: flag 2 gives
// "三级审核", and flag 6 gives the end caption.
QString TFrmAncestor::AuditProgressText(int audiFlag) {
    return QStringLiteral(" 审核进行到 ") + AuditLevelCaption(audiFlag + 1) + QLatin1Char(' ');
}

// Does the first or only level of the audit. With single-level auditing the mark is set whatever
// the flag says; with several levels only while the flag is still 0. The record stays in edit, so
// the mark has yet to be posted and saved.
void TFrmAncestor::btnAudiClick() {
    RequireRight(CanAudit);
    if (!MainDataSet) return;
    if (MulAudi <= 0 || GetAuditFlag() <= 0) {
        ClientDataSet& ds = *MainDataSet;
        ds.edit();
        if (Field* f = ds.findField(QStringLiteral("IsAudi"))) f->setAsBoolean(true);
        if (Field* f = ds.findField(QStringLiteral("AudiFlag"))) f->setAsInteger(1);
    } else {
        WarnMsgTo(QStringLiteral("本级已经审核，无需重审！"));
    }
}

// Levels must be done one after another, so the flag has to be exactly level - 1. With flag 1 and
// a click on level 3, 3 - 1 = 2 is not 1, and the warning names level 2 as missing. A table
// without AudiFlag is left unchanged.
void TFrmAncestor::NAudi6Click(int level) {
    RequireRight(CanAudit);
    if (!MainDataSet) return;
    ClientDataSet& ds = *MainDataSet;
    if (Field* flagField = ds.findField(QStringLiteral("AudiFlag"))) {
        const int flag = flagField->asInteger();
        if (flag >= level) {
            WarnMsgTo(QStringLiteral("本级审核完成，无需再审核！"));
            Abort();
        }
        if (level - flag != 1) {
            // Position flag holds the item of level flag + 1, the step that is due next: flag 1
            // reads items[1], "二级审核".
            const std::vector<ControlState*> items = Controls.childrenOf(QStringLiteral("AdvPMAudi"));
            const QString next = flag >= 0 && flag < static_cast<int>(items.size()) ? items[static_cast<size_t>(flag)]->caption : QString();
            WarnMsgTo(QStringLiteral("前置审核[") + next + QStringLiteral("]未完成，不能执行跳级审核！"));
            Abort();
        }
        ds.edit();
        if (Field* f = ds.findField(QStringLiteral("IsAudi"))) f->setAsBoolean(true);
        ds.fieldByName(QStringLiteral("AudiFlag")).setAsInteger(level);
    }
    // Read again after the change, so the label shows the step that follows the level just set.
    if (GetAuditFlag() > 0) Controls.setCaption(QStringLiteral("lblFS"), AuditProgressText(GetAuditFlag()));
}

// Takes back the first or only level and with it the audit mark. Where several levels are in use,
// the higher ones have to be undone first through NRAudi6Click, so a flag above 1 is refused.
void TFrmAncestor::BtnReAudiClick() {
    RequireRight(CanReAudit);
    if (!MainDataSet) return;
    ClientDataSet& ds = *MainDataSet;
    // a table that carries no audit mark has nothing to re-audit
    if (!ds.findField(QStringLiteral("IsAudi"))) return;
    if (MulAudi > 0 && GetAuditFlag() > 1) {
        WarnMsgTo(QStringLiteral("前置反审未完成，不能执行跳级反审核！"));
        Abort();
    }
    if (Ask(QStringLiteral("确定要反审该记录吗？该操作会被记录到操作日志中！"), core::BoxButtons::YesNo) != core::IDYES) Abort();
    ds.edit();
    ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
    if (Field* f = ds.findField(QStringLiteral("AudiFlag"))) f->setAsInteger(0);
    // Posts the change locally at once, unlike the audit methods, which leave the record in edit.
    // It still has to be saved to the server.
    ds.checkBrowseMode();
}

// Only the highest level done can be taken back. With flag 3 a click on level 3 sets the flag to
// 2, while a click on level 2 is refused and the warning names items[2], "三级反审核". IsAudi stays
// set, because the lower levels still stand; BtnReAudiClick clears it with level 1.
void TFrmAncestor::NRAudi6Click(int level) {
    RequireRight(CanReAudit);
    if (!MainDataSet) return;
    ClientDataSet& ds = *MainDataSet;
    if (Field* flagField = ds.findField(QStringLiteral("AudiFlag"))) {
        const int flag = flagField->asInteger();
        if (flag == 0) {
            WarnMsgTo(QStringLiteral("已完成反审，无需反审核！"));
            Abort();
        }
        if (flag != level) {
            const std::vector<ControlState*> items = Controls.childrenOf(QStringLiteral("AdvPMRAudi"));
            const int at = flag - 1;
            const QString due = at >= 0 && at < static_cast<int>(items.size()) ? items[static_cast<size_t>(at)]->caption : QString();
            WarnMsgTo(QStringLiteral("前置反审[") + due + QStringLiteral("]未完成，不能执行跳级反审核！"));
            Abort();
        }
        ds.edit();
        ds.fieldByName(QStringLiteral("AudiFlag")).setAsInteger(level - 1);
    }
    if (GetAuditFlag() > 0) Controls.setCaption(QStringLiteral("lblFS"), AuditProgressText(GetAuditFlag()));
}

void TFrmAncestor::SetAllAudited(ClientDataSet& ds, bool flag) {
    if (!ds.active() || ds.isEmpty()) return;
    // Hidden rows are to be marked too, so the filter is switched off; it is not switched on again
    // here.
    ds.setFiltered(false);
    ds.first();
    while (!ds.eof()) {
        // The last record is still in edit when the loop ends, so the caller has to post it or
        // save through a method that does.
        ds.edit();
        ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(flag);
        ds.next();  // posts the record (the last one stays in edit)
    }
}

// Tries the demonstration for this window, then its help file, then the general one, and opens the
// first that exists. If none does, the service web page is opened instead.
void TFrmAncestor::btnHelpClick() {
    const QString help = QDir(core::AppPath()).filePath(QStringLiteral("help"));
    for (const QString& name : {Caption + QStringLiteral("演示.exe"), Caption + QStringLiteral(".chm"), QStringLiteral("MorvexHelp.chm")}) {
        const QString path = QDir(help).filePath(name);
        if (Env.fileExists(path)) {
            Env.shellOpen(path);
            return;
        }
    }
    Env.shellOpen(ServiceWebPage());
}

// ------------------------------------------------------------------------------------------------
// the approval notice

QString TFrmAncestor::MsgTipSql(const QString& key, const QString& billNo, const QString& statusText, const QString& auditDigit) const {
    using core::QuotedStr;
    // The last argument is 1 followed by the audit digit (10 or 11).
    QString digit = auditDigit.trimmed();
    // This argument goes into the statement without quotes, so only plain digits are let through.
    // "1" ends the call with 11 and "0" with 10, while any other text leaves just 1.
    bool numeric = !digit.isEmpty();
    for (QChar ch : digit) numeric = numeric && ch.isDigit();
    if (!numeric) digit.clear();
    return QStringLiteral("exec SendMsgTip ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(Caption) + QLatin1Char(',') + QuotedStr(key) + QLatin1Char(',') + QuotedStr(billNo) + QLatin1Char(',') +
           QuotedStr(statusText) + QStringLiteral(",1") + digit;
}

void TFrmAncestor::SendMsgTip(const QString& key, const QString& billNo, const QString& statusText, const QString& auditDigit) {
    // Notices belong to the approval flow; without it nothing is sent.
    if (!Session().IsFlow) return;
    Env.execSql(MsgTipSql(key, billNo, statusText, auditDigit));
}

// ------------------------------------------------------------------------------------------------
// helpers

int TFrmAncestor::Ask(const QString& text, core::BoxButtons buttons, core::BoxIcon icon) const {
    return core::ShowBox(Owner, QStringLiteral("提示"), text, icon, buttons);
}

void TFrmAncestor::WarnMessageBox(const QString& text) const {
    core::ShowBox(Owner, QStringLiteral("提示"), text, core::BoxIcon::Warning, core::BoxButtons::Ok);
}

void TFrmAncestor::WarnMsgTo(const QString& text) const { core::WarnMsgTo(Owner, text); }
void TFrmAncestor::WarnMsg(const QString& text) const { core::WarnMsg(text); }

namespace {
QString emptyText(const QString& label) { return QStringLiteral("系统提示：[") + label + QStringLiteral("] 不能为空，请检查并且输入！"); }
}  // namespace

// A control that does not exist counts as empty, so a mistyped name shows up as a warning rather
// than passing. The cursor is set before Abort, which ends the caller's step.
void TFrmAncestor::RequireControlText(const QString& label, const QString& controlName) {
    const ControlState* c = Controls.find(controlName);
    if (c && !c->text.trimmed().isEmpty()) return;
    WarnMessageBox(emptyText(label));
    if (FocusControl && !controlName.isEmpty()) FocusControl(controlName);
    Abort();
}

void TFrmAncestor::RequireField(Field& field, const QString& controlName) { RequireFieldAs(field, FieldLabel(field), controlName); }

void TFrmAncestor::RequireFieldAs(Field& field, const QString& label, const QString& controlName) {
    // Text made only of blanks counts as empty.
    if (!field.asString().trimmed().isEmpty()) return;
    WarnMessageBox(emptyText(label));
    if (FocusControl && !controlName.isEmpty()) FocusControl(controlName);
    Abort();
}

// As RequireFieldAs, but the cursor goes to a grid column, as the field has no control of its own.
void TFrmAncestor::RequireGridField(Field& field, const QString& gridName, int column) {
    if (!field.asString().trimmed().isEmpty()) return;
    WarnMessageBox(emptyText(FieldLabel(field)));
    if (FocusGridColumn) FocusGridColumn(gridName, column);
    Abort();
}

void TFrmAncestor::CheckCodePrefix(Field& child, Field& parent, const QString& controlName) {
    const QString prefix = parent.asString();
    // Under parent "001" the code "001002" passes and "002001" is refused. A parent without a
    // code, as at the top level, sets no condition.
    if (prefix.isEmpty() || child.asString().startsWith(prefix)) return;
    WarnMessageBox(QStringLiteral("系统提示：[") + FieldLabel(child) + QStringLiteral("] 的数据不符合规范，\r\n") +
                   QStringLiteral("必须以上级编号为前缀开始编码，\r\n") + QStringLiteral("示例如上级'001',本级'001001'，请检查并且输入！"));
    if (FocusControl && !controlName.isEmpty()) FocusControl(controlName);
    Abort();
}

QString TFrmAncestor::FieldLabel(const Field& field) const {
    static const std::map<QString, QString> labels = {
        {QStringLiteral("cgcomid"), QStringLiteral("往来单位")},     {QStringLiteral("comid"), QStringLiteral("单位")},
        {QStringLiteral("projid"), QStringLiteral("项目")},          {QStringLiteral("materialid"), QStringLiteral("材料")},
        {QStringLiteral("costid"), QStringLiteral("成本科目")},      {QStringLiteral("clerkid"), QStringLiteral("员工")},
        {QStringLiteral("price"), QStringLiteral("单价")},           {QStringLiteral("total"), QStringLiteral("数量")},
        {QStringLiteral("totalmoney"), QStringLiteral("金额")},      {QStringLiteral("returntime"), QStringLiteral("归还（核算）日期")},
        {QStringLiteral("contractno"), QStringLiteral("合同编号")},  {QStringLiteral("contractname"), QStringLiteral("合同名称")},
        {QStringLiteral("jsdate"), QStringLiteral("核算日期")},      {QStringLiteral("jsyear"), QStringLiteral("结算年")},
        {QStringLiteral("jsmonth"), QStringLiteral("结算月")},       {QStringLiteral("subprojid"), QStringLiteral("分部分项")},
        {QStringLiteral("subprojname"), QStringLiteral("分部分项")}, {QStringLiteral("costname"), QStringLiteral("成本科目")},
        {QStringLiteral("facilityid"), QStringLiteral("设备")},      {QStringLiteral("facilityname"), QStringLiteral("设备名称")},
        {QStringLiteral("thetype"), QStringLiteral("规格型号")},     {QStringLiteral("theunit"), QStringLiteral("单位")},
        {QStringLiteral("sname"), QStringLiteral("名称")},
    };
    // The lookup goes by the display label in lower case. A label that is not among the known
    // column names, such as a title already given in Chinese, is returned as it is.
    const QString name = field.displayLabel();
    auto it = labels.find(name.toLower());
    return it == labels.end() ? name : it->second;
}

// A window opened for a certain company or project sets its own value, which then goes before that
// of the session.
QString TFrmAncestor::GetComID() const { return OwnComID.isEmpty() ? Session().ComID : OwnComID; }
QString TFrmAncestor::GetProjID() const { return OwnProjID.isEmpty() ? Session().GetProjID() : OwnProjID; }

// Fills company, project and store room of a record. The order counts: the test on ProjID must
// come before it is filled, and StoreRoomID takes its default from the ProjID that results.
void TFrmAncestor::FillComProjFields(ClientDataSet& ds) {
    if (EditedUnchanged(ds)) return;
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    Field& proj = ds.fieldByName(QStringLiteral("ProjID"));
    // The company is also written again when the project was changed, since the old company need
    // not fit the new project.
    if (com.asString().isEmpty() || !core::IsFieldUnchanged(proj)) com.setAsString(GetComID());
    if (Field* g = ds.findField(QStringLiteral("GProjID"))) g->setAsString(Session().GetProjPrefix());
    if (proj.asString().isEmpty()) proj.setAsString(GetProjID());
    if (Field* store = ds.findField(QStringLiteral("StoreRoomID")); store && store->asString().isEmpty())
        store->setAsString(proj.asString());
}

// Derives the accounting year and month from JSDate and the session's first and last day of a
// period. For a period from the 26th to the 25th, 28 December 2026 belongs to January 2027 and 10
// December 2026 to December 2026. Without a valid date the fields stay as they are.
void TFrmAncestor::SetAccountingMonth(ClientDataSet& ds) {
    if (EditedUnchanged(ds)) return;
    const QDate date = ds.fieldByName(QStringLiteral("JSDate")).asDate();
    if (!date.isValid()) return;
    const core::TGVar& g = Session();
    const int day = date.day();
    Field& year = ds.fieldByName(QStringLiteral("JSYear"));
    Field& month = ds.fieldByName(QStringLiteral("JSMonth"));
    // The period lies within one calendar month here, so the month of the date is taken. A day
    // before ACBegin leaves year and month unchanged.
    if (g.ACBegin < g.ACEnd) {
        if (day >= g.ACBegin && day <= 31) {
            year.setAsInteger(date.year());
            month.setAsInteger(date.month());
        }
        return;
    }
    if (day >= g.ACBegin && day <= 31) {
        int y = date.year();
        int m = date.month() + 1;
        // From the first day of the period on, a date counts for the next month, so December has
        // to roll over into January of the following year.
        if (m == 13) {
            m = 1;
            ++y;
        }
        year.setAsInteger(y);
        month.setAsInteger(m);
    }
    // The days up to ACEnd close the period begun in the month before, which carries the name of
    // this month. If both limits are the same day, that day passes both tests and this later one
    // decides.
    if (day >= 1 && day <= g.ACEnd) {
        year.setAsInteger(date.year());
        month.setAsInteger(date.month());
    }
}

// Compares the date with the period named by the record's own JSYear and JSMonth, so these must be
// filled first, for example by SetAccountingMonth. The first and last day both count as inside.
// GetPeriodDates returns the end before the beginning.
void TFrmAncestor::CheckAccountingPeriod(ClientDataSet& ds, const QDate& date) {
    const core::TGVar& g = Session();
    QDate end, begin;
    g.GetPeriodDates(ds.fieldByName(QStringLiteral("JSYear")).asInteger(), ds.fieldByName(QStringLiteral("JSMonth")).asInteger(), end,
                     begin);
    if (date > end || date < begin) {
        WarnMessageBox(QStringLiteral("系统提示：业务时间和会计期间[每月") + QString::number(g.ACBegin) + QStringLiteral("到") +
                       QString::number(g.ACEnd) + QStringLiteral("]不匹配，请检查并且输入！"));
        Abort();
    }
}

// ---- combo histories ----

namespace {
// A combo with a tag other than 0 is left out, which lets a window keep a fixed list free of typed
// texts.
bool keepsHistory(const ControlState& c) { return c.kind == ControlKind::Combo && c.tag == 0; }
// Decides where a combo's text is read from and is passed on with its history, so loading and
// saving must use the same test.
bool boundToField(const ControlState& c) { return c.dataSet && !c.field.isEmpty(); }
}  // namespace

// Names the section under which the histories are kept. Without a FormName it comes from the
// class: "veltrane::costcontrol::TFrmBGDList" is cut behind its last namespace and loses the
// leading T, giving "FrmBGDList". Renaming a class therefore loses its stored histories. During
// construction typeid would still give the base class, so it must be called later.
QString TFrmAncestor::HistoryName() const {
    if (!FormName.isEmpty()) return FormName;
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // The demangled text was allocated with malloc and belongs to the caller; it is null on
    // failure, which free accepts.
    std::free(plain);
    name = name.mid(name.lastIndexOf(QLatin1String("::")) + 1).remove(QLatin1Char(':'));
    if (name.startsWith(QLatin1Char('T'))) name.remove(0, 1);
    return name;
}

void TFrmAncestor::LoadComboHistory() {
    core::ClientSettings ini;
    const QString form = HistoryName();
    for (ControlState& c : Controls.all())
        if (keepsHistory(c)) {
            // The stored list replaces the items the combo had before.
            c.items = ini.comboHistory(form, c.name, boundToField(c));
            c.history = true;
        }
}

// Adds the current text of each combo to its list and stores the lists. Texts that differ only in
// upper and lower case are kept as separate entries.
void TFrmAncestor::SaveComboHistory() {
    core::ClientSettings ini;
    const QString form = HistoryName();
    for (ControlState& c : Controls.all()) {
        if (!keepsHistory(c)) continue;
        // A combo bound to a field gives the value of the current record, the others what stands
        // in the box.
        const QString text = (boundToField(c) ? core::CurrentFieldText(c.dataSet, c.field) : c.text).trimmed();
        if (!text.isEmpty() && !c.items.contains(text, Qt::CaseSensitive)) c.items << text;
        // An empty list is not written, so it cannot wipe out a stored history.
        if (!c.items.isEmpty()) ini.setComboHistory(form, c.name, boundToField(c), c.items);
    }
}

}  // namespace veltrane::framework
