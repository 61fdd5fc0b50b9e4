// Execution of the action list, the document and contract routers and the post-login set-up of
// the menus.
#include "veltrane/core/mainwindow/operation.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/labourbills.h"
#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/session/global_reads.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace veltrane::core {

namespace {

// Writes `sets` into the descriptor; a set taken from the caption takes `caption`.
void SetRun(RunDescriptorAccess& run, const std::vector<RunSet>& sets, const QString& caption) {
    for (const RunSet& r : sets) run.set(r.field, r.fromCaption ? caption : r.value);
}

// Plain pointer that owns nothing: SetDMC_Operation() stores it, and the object's destructor sets
// it back to null.
TDMC_Operation* g_operation = nullptr;
// Main tool actions are keyed as this prefix plus their name, so a row there can share a name with
// one in the action table without the two states colliding.
const QString kMainToolPrefix = QStringLiteral("DM.");
}  // namespace

// Null until SetDMC_Operation() has been called and again once the registered object is destroyed,
// so callers need to allow for that. Each call is counted as a global read.
TDMC_Operation* DMC_Operation() {
    CountGlobalRead();
    return g_operation;
}
void SetDMC_Operation(TDMC_Operation* op) { g_operation = op; }

QString PendingIdName(PendingId id) {
    switch (id) {
        case PendingId::LabourBillID:
            return QStringLiteral("LabourBillID");
        case PendingId::SubcontractID:
            return QStringLiteral("SubcontractID");
        case PendingId::MaterialBillID:
            return QStringLiteral("MaterialBillID");
        case PendingId::FundBillID:
            return QStringLiteral("FundBillID");
        case PendingId::ExpenseID:
            return QStringLiteral("ExpenseID");
        case PendingId::EquipmentBillID:
            return QStringLiteral("EquipmentBillID");
        case PendingId::ContractID:
            return QStringLiteral("ContractID");
    }
    // Reached when the value matches none of the enumerators above; the caller then gets an empty
    // name.
    return {};
}

// Every call is logged, including those that change nothing. MaterialCaches acts as a command
// rather than a value: it raises the clear counter and returns before anything is stored.
void SimpleSession::set(SessionField field, const QString& value) {
    log.push_back({field, value});
    if (field == SessionField::MaterialCaches) {
        ++materialCacheClears;
        return;
    }
    // The comparison has to come before the assignment below, as it needs the old value. With "2"
    // stored, setting "1", "1", "2" raises the counter twice, because the repeated "1" is no
    // change.
    if (field == SessionField::TypeCode && fields[field] != value) ++materialCacheClears;
    fields[field] = value;
}

bool SimpleSession::isAdmin() const {
    return user.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0 || user.compare(QLatin1String("001"), Qt::CaseInsensitive) == 0;
}

TDMC_Operation::TDMC_Operation(RunDescriptorAccess& run, SessionAccess& session, OperationWindows& windows, QObject* parent)
    : QObject(parent), run_(run), session_(session), windows_(windows) {}

// Adds a state for each action that has none yet. It can run many times: state() calls it again
// whenever the action list's generation has moved on, and states already made keep their current
// caption, enabled and visible values.
void TDMC_Operation::makeStates() {
    const bool first = !statesMade_;
    statesMade_ = true;
    statesGeneration_ = ActionListGeneration();
    auto add = [&](const ActionDef& d, const QString& key) {
        // A known key is skipped, so a second row with the same key is ignored and changes made to
        // the state at run time are not overwritten by the table's defaults.
        if (index_.contains(key)) return;
        // The index is taken before the push, so it equals the position the new state is about to
        // get.
        index_.insert(key, static_cast<int>(states_.size()));
        // The state keeps the address of the table row, not a copy, so the rows must stay where
        // they are for as long as the states are used. An empty hint falls back to the caption.
        states_.push_back(ActionState{&d, d.caption, d.hint.isEmpty() ? d.caption : d.hint, d.enabled, d.visible});
        if (sysObjectHidden_ && key == QLatin1String("ACreatefrmsysobject")) states_.back().visible = false;
    };
    // the rows of parts registered since the last look-up join the states already made
    for (const ActionDef& d : ActionTable()) add(d, d.name);
    // The main tool rows are added on the first pass alone; later passes pick up additions to the
    // action table.
    if (first)
        for (const ActionDef& d : MainToolActionTable()) add(d, kMainToolPrefix + d.name);
}

TDMC_Operation::~TDMC_Operation() {
    // The comparison matters when another object has been registered meanwhile: destroying the
    // older one must not clear the newer one's pointer.
    if (g_operation == this) g_operation = nullptr;
}

QString TDMC_Operation::MaintenanceSerial() {
    return ClientSettings().ini().readString(QStringLiteral("Maintenance"), QStringLiteral("DiskSerial"), QString()).trimmed();
}

// Hides the system object action unless the disk serial matches the one in the settings. An empty
// setting is tested separately, because otherwise an empty disk serial would count as a match.
void TDMC_Operation::DataModuleCreate(const QString& diskSerial) {
    const QString maintenance = MaintenanceSerial();
    if (maintenance.isEmpty() || diskSerial.trimmed() != maintenance) {
        sysObjectHidden_ = true;  // applied when the action's state is made
        // Looking the state up before the states exist would build them here, so in that case the
        // flag set above is left to do the work when makeStates() runs.
        if (statesMade_)
            if (ActionState* s = state(QStringLiteral("ACreatefrmsysobject"))) s->visible = false;
    }
    QDir().mkpath(AppPath() + QStringLiteral("sys"));
    notifyStatesChanged();
}

// States are built on the first look-up and extended when the list's generation has changed. An
// unknown name gives null, which callers must check.
ActionState* TDMC_Operation::state(const QString& name) {
    if (!statesMade_ || statesGeneration_ != ActionListGeneration()) makeStates();
    auto it = index_.constFind(name);
    return it == index_.constEnd() ? nullptr : &states_[static_cast<size_t>(*it)];
}

// Although const, this may build or extend the states, as it goes through the same look-up as the
// overload above.
const ActionState* TDMC_Operation::state(const QString& name) const { return const_cast<TDMC_Operation*>(this)->state(name); }

// Lists the action table's names; the "DM." keys of the main tool actions are not among them.
QStringList TDMC_Operation::actionNames() const {
    QStringList out;
    for (const ActionDef& d : ActionTable()) out << d.name;
    return out;
}

// Makes the QAction on first request and hands out the same one afterwards. It is a child of this
// object, which therefore deletes it. An unknown name gives null and nothing is cached.
QAction* TDMC_Operation::qaction(const QString& name) {
    if (QAction* a = qactions_.value(name)) return a;
    ActionState* s = state(name);
    if (!s) return nullptr;
    auto* a = new QAction(s->caption, this);
    a->setObjectName(name);
    a->setToolTip(s->hint);
    a->setEnabled(s->enabled);
    a->setVisible(s->visible);
    // The name is captured, not the state, so each trigger looks the state up afresh and execute()
    // decides by the enabled flag of that moment.
    connect(a, &QAction::triggered, this, Guarded([this, name] { execute(name); }));
    qactions_.insert(name, a);
    return a;
}

// Copies the states into the QActions already handed out, then tells the listeners. Code that
// changes a state's caption, enabled or visible value must call this, or the menus keep showing
// the old one.
void TDMC_Operation::notifyStatesChanged() {
    for (auto it = qactions_.begin(); it != qactions_.end(); ++it) {
        // No null check is needed: qaction() stores a name only after finding its state, and
        // makeStates() only adds states.
        const ActionState* s = state(it.key());
        it.value()->setText(s->caption);
        it.value()->setEnabled(s->enabled);
        it.value()->setVisible(s->visible);
    }
    emit statesChanged();
}

bool TDMC_Operation::execute(const QString& name) { return execute(name, {}); }

// Throws for an unknown name and returns false for a disabled action. True means that the handler
// was called, which includes handlers that do nothing or find no matching branch.
bool TDMC_Operation::execute(const QString& name, const std::vector<RunSet>& handed) {
    ActionState* s = state(name);
    if (!s) throw Error(QStringLiteral("未知的操作: ") + name);
    if (!s->enabled) return false;
    const QString caption = s->caption;
    // A main tool action renews the caption alone and keeps the rest of the run descriptor from
    // earlier; other actions start from an empty one. The handed sets come afterwards, since the
    // reset would wipe them.
    if (name.startsWith(kMainToolPrefix)) {
        run_.set(RunField::CaptionName, caption);
    } else {
        run_.reset();
        run_.set(RunField::CaptionName, caption);
    }
    SetRun(run_, handed, caption);
    runHandler(*s->def, caption, handed);
    return true;
}

// Runs a handler on behalf of another action, whose caption feeds the sets taken from the caption.
// Unlike execute(), it neither resets the descriptor nor writes CaptionName nor looks at the
// enabled flag.
void TDMC_Operation::callHandler(const QString& handler, const QString& sender) {
    const ActionDef* def = FindHandlerDef(handler);
    const ActionState* s = state(sender);
    if (!def || !s) throw Error(QStringLiteral("未知的操作: ") + handler);
    runHandler(*def, s->caption);
}

void TDMC_Operation::callHandler(const QString& handler, const QString& sender, const std::vector<RunSet>& handed) {
    const ActionDef* def = FindHandlerDef(handler);
    const ActionState* s = state(sender);
    if (!def || !s) throw Error(QStringLiteral("未知的操作: ") + handler);
    SetRun(run_, handed, s->caption);
    runHandler(*def, s->caption, handed);
}

void TDMC_Operation::callHandler(const QString& handler) {
    // The sender is the handler's name without its 7-letter ending: "actMaterialInExecute" gives
    // "actMaterialIn". A name without that ending serves as both handler and sender.
    const QString sender = handler.endsWith(QLatin1String("Execute")) ? handler.chopped(7) : handler;
    callHandler(handler, sender);
}

void TDMC_Operation::runHandler(const ActionDef& def, const QString& senderCaption, const std::vector<RunSet>& handed) {
    switch (def.kind) {
        case HandlerKind::None:
        case HandlerKind::Empty:
            return;
        case HandlerKind::Own:
            runOwn(def);
            return;
        case HandlerKind::Table:
            break;
    }
    const ActionDef* body = &def;
    // An action's own handler is named after it plus "Execute". Any other name points to a body
    // held by a different definition, whose branches are then used with this sender's caption; if
    // none is found, nothing runs.
    if (def.handler != def.name + QLatin1String("Execute")) {
        // A handler that another action owns.
        body = FindHandlerDef(def.handler);
        if (!body) return;
    }
    // The branch depends on the installation mode and the sub-project flag. When none fits, the
    // call ends without opening anything.
    if (const HandlerBranch* b = SelectBranch(*body, session_.installMode(), session_.chkSubProj())) runBranch(*b, senderCaption, handed);
}

// The order is fixed: descriptor first, then session values, then the window, so that the window
// finds both in place when it opens.
void TDMC_Operation::runBranch(const HandlerBranch& b, const QString& senderCaption, const std::vector<RunSet>& handed) {
    if (b.resetFirst) {
        // a branch that starts from an empty descriptor keeps what the opener hands its window
        run_.reset();
        SetRun(run_, handed, senderCaption);
    }
    // Written after the handed sets, so where both name the same field the branch's own value
    // stays.
    SetRun(run_, b.run, senderCaption);
    for (const SessionSet& s : b.session) session_.set(s.field, s.value);
    switch (b.open) {
        case OpenMode::None:
            return;
        case OpenMode::Modal:
            windows_.showModal(b.windowClass);
            // Cleared after showModal() has returned, so the window itself still sees the type it
            // was opened with.
            if (b.clearTheTypeAfter) run_.set(RunField::TheType, QString());
            if (b.endProgress) windows_.endProgress();
            return;
        case OpenMode::Child: {
            // Closing comes before opening, so that the branch gets a new window rather than the
            // one already there.
            if (b.reopen) windows_.closeChild(b.windowClass);
            const bool wasOpen = windows_.openChild(b.windowClass);
            if (b.endProgress) windows_.endProgress();
            // With IfAlreadyOpen the tab is selected only when openChild() reports that the window
            // was there before; a newly opened one stays on its initial tab. The button click
            // below follows the tab selection.
            if (b.tabWhen == TabWhen::Always || (b.tabWhen == TabWhen::IfAlreadyOpen && wasOpen)) windows_.selectTab(b.windowClass, b.tab);
            if (!b.clickButton.isEmpty()) windows_.clickButton(b.windowClass, b.clickButton);
            return;
        }
        case OpenMode::PlainTabbed:
            windows_.showPlainTabbed(b.windowClass, b.hiddenTabs, b.tab);
            return;
    }
}

void TDMC_Operation::runOwn(const ActionDef& def) {
    switch (def.own) {
        case OwnLogic::None:
            return;
        case OwnLogic::ChangePassword:
            windows_.showChangePassword();
            return;
        case OwnLogic::ProjectSelect:
            windows_.showProjectSelect();
            return;
        case OwnLogic::SwitchUserAsk:
            if (ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("您确定要切换用户吗？        "), BoxIcon::Warning,
                        BoxButtons::YesNo) == IDYES)
                SwitchUser();
            return;
        case OwnLogic::DataTransfer:
            windows_.showModal(QStringLiteral("TFrmUpData"));
            return;
        case OwnLogic::ClearTempFiles:
            DeleteFolder(AppPath() + QStringLiteral("tempFile"));
            return;
        case OwnLogic::FaceAttendance: {
            // The attendance program lies in the program folder; its three arguments are the company,
            // the project (possibly empty) and the user's name.
            const QString program = AppPath() + QStringLiteral("Faldrin");
            // Without the program in place the action ends quietly, with no message.
            if (!QFileInfo::exists(program)) return;
            windows_.startProgram(program, {session_.comId(), session_.projId(), session_.userName()});
            return;
        }
        case OwnLogic::Directory: {
            const ActionState* s = state(def.name);
            // The caption comes from the live state where there is one, so a caption changed at
            // run time is used in preference to the table's.
            run_.set(RunField::ModuleName, s ? s->caption : def.caption);
            const QString type = def.dirType;
            // The type is copied into the callback, which therefore does not depend on this
            // function's locals. TheType is written when showDirectory() runs the callback, not
            // here.
            windows_.showDirectory(def.dirClass, [this, type] { run_.set(RunField::TheType, type); });
            return;
        }
        case OwnLogic::TemplateControl:
            // Both limits are exclusive: levels 88 and 11 open the window, while 87 with 11, or 88
            // with 10, does nothing.
            if (session_.userProjLevel() > 87 && session_.userDataLevel() > 10) windows_.showModal(QStringLiteral("TFrmUpdateCell"));
            return;
        case OwnLogic::Quit:
            windows_.closeMainWindow();
            return;
        // The main tool action is disabled while its window is open, so execute() refuses a second
        // start. The definition must have at least one branch, as its window class is read from
        // the first.
        case OwnLogic::SelfDisabling: {
            ActionState* s = state(kMainToolPrefix + def.name);
            if (s) s->enabled = false;
            notifyStatesChanged();
            auto restore = [&] {
                if (s) s->enabled = true;
                notifyStatesChanged();
            };
            try {
                windows_.showModal(def.branches.front().windowClass);
            } catch (...) {
                // The action is enabled again before the error travels on; otherwise a window that
                // failed to open would leave it disabled.
                restore();
                throw;
            }
            restore();
            return;
        }
        case OwnLogic::UpdateControl:
            if (session_.userProjLevel() > 87 && session_.userDataLevel() > 10) windows_.showModal(def.branches.front().windowClass);
            return;
    }
}

// Opens a document's window through its action. An empty handler means the one named in the
// action's definition. As it goes through callHandler(), fields set earlier in the descriptor
// survive, which execute() would reset for an ordinary action.
void TDMC_Operation::routeTo(const QString& action, const QString& handler) {
    const ActionState* s = state(action);
    if (!s) throw Error(QStringLiteral("未知的操作: ") + action);  // as an unknown handler: no part registered it
    // The document's window is titled, and takes its rights, by its own action's caption, not by
    // the list's it was opened from; the rest of the run descriptor is not renewed.
    run_.set(RunField::CaptionName, s->caption);
    callHandler(handler.isEmpty() ? s->def->handler : handler, action);
}

// Picks the action from the row's type text, and for some types from its operation number too. The
// type texts tested below are all different, so at most one matches; an unknown type or a null row
// does nothing.
void TDMC_Operation::OpenBillByType(const BillRow* row) {
    if (!row) return;
    // The type, id and operation number are copied first, and the row is not read again once a
    // window has been opened.
    const QString t = row->sType;
    const QString id = row->machId;
    const int op = row->operType;
    auto pending = [&](PendingId p) { session_.setPendingId(p, id); };

    // Both kinds of labour bill open by the one table of their types.
    if (t == QStringLiteral("劳务费用") || t == QStringLiteral("清包费用")) {
        // The pending id is set before routing, because routeTo() opens the window straight away.
        pending(PendingId::LabourBillID);
        session_.set(SessionField::CostKind, QStringLiteral("人工"));
        session_.set(SessionField::TypeCode, QStringLiteral("1"));
        const QString action = LabourBillAction(op, session_.installMode());
        // This one action is routed with an explicit handler instead of the one in its definition.
        // An empty action name opens nothing, though the pending id and the two session values are
        // already set by then.
        if (action == ManWorkPayHandler().name) routeTo(action, ManWorkPayHandler().handler);
        else if (!action.isEmpty()) routeTo(action);
    }
    struct Simple {
        const char* type;
        PendingId pending;
        const char* action;
    };
    static const Simple simple[] = {
        {"周材租赁", PendingId::MaterialBillID, "actMaterialten"}, {"周材还租", PendingId::MaterialBillID, "actMaterialReturnTenancy"},
        {"周材月结", PendingId::MaterialBillID, "ActiZCYJ"},       {"周材摊销", PendingId::MaterialBillID, "ActZZCTX"},
        {"收料", PendingId::MaterialBillID, "actMaterialIn"},
    };
    for (const Simple& s : simple)
        if (t == QString::fromUtf8(s.type)) {
            pending(s.pending);
            routeTo(QString::fromLatin1(s.action));
        }
    if (t == QStringLiteral("材料耗用")) {
        pending(PendingId::MaterialBillID);
        // Operation 1 and operation 2 lead to different windows. With any other number the pending
        // id is set but nothing opens.
        if (op == 1) routeTo(QStringLiteral("actMaterialOut"));
        else if (op == 2) routeTo(QStringLiteral("actStockInout"));
    }
    // Several types may share an action: both equipment purchase types open actFacilityStock, and
    // both fund types open actARAPInvoice.
    static const Simple simple2[] = {
        {"设备租赁", PendingId::EquipmentBillID, "actFacilityTenancy"},
        {"设备还租", PendingId::EquipmentBillID, "actFacilityReturnTenancy"},
        {"设备月结", PendingId::EquipmentBillID, "Actijxyj"},
        {"设备采购", PendingId::EquipmentBillID, "actFacilityStock"},
        {"设备采购摊销", PendingId::EquipmentBillID, "actFacilityStock"},
        {"收料(直)", PendingId::MaterialBillID, "actStockInout"},
        {"调拨/代购", PendingId::MaterialBillID, "actMaterialMove"},
        {"直接耗费", PendingId::MaterialBillID, "actJXclfy"},
        {"其它费用", PendingId::ExpenseID, "CostringPaymentInfo"},
        {"发票信息", PendingId::ExpenseID, "actInvoiceInfo"},
        {"资金支付", PendingId::FundBillID, "actARAPInvoice"},
        {"资金收支", PendingId::FundBillID, "actARAPInvoice"},
        {"合同收入", PendingId::ContractID, "actContractConstructInfo"},
        {"建设施工合同", PendingId::ContractID, "actContractConstructInfo"},
        {"施工合同收入", PendingId::ContractID, "actSGHTSR"},
    };
    for (const Simple& s : simple2)
        if (t == QString::fromUtf8(s.type)) {
            pending(s.pending);
            routeTo(QString::fromLatin1(s.action));
        }
    if (t == QStringLiteral("分包支出")) {
        pending(PendingId::SubcontractID);
        if (op == 1) routeTo(QStringLiteral("actFBJSD"));
        else if (op == 5) routeTo(QStringLiteral("Actfbjs"));
    }
}

// Goes through execute(), unlike the bills: a disabled action stays shut, and the descriptor is
// reset except for the "DM." entry, which keeps it. No pending id is set here, and a type missing
// from the table does nothing.
void TDMC_Operation::OpenContractByType(const QString& type) {
    static const std::pair<const char*, const char*> table[] = {
        {"项目管理合同", "actContractProjMgrInfo"},
        {"工程分包合同", "actContractsubcontractInfo"},
        {"建设施工合同", "actContractConstructInfo"},
        {"专业分包合同", "actContractsubcontractInfo"},
        {"劳务分包合同", "actcontractworkInfo"},
        {"材料租赁合同", "actContractMaterialTencInfo"},
        {"材料采购合同", "actContractStockInfo"},
        {"设备安装合同", "actContractEnquipmentInstall"},
        {"设备租赁合同", "actContractEnquipmentInfo"},
        {"电梯安装合同", "actHTSBHT1"},
        {"电梯维保合同", "actHTSBHT2"},
        {"电梯改造合同", "actHTSBHT3"},
        {"安装分包合同", "actAZFB"},
        {"成本计划书", "actCBJHS"},
        {"成本计划变更", "actCbjhbg"},
        {"服务合同", "DM.actContractInfo"},
        {"施工合同收入", "actSGHTSR"},
        {"设备采购合同", "Action8"},
        {"施工组织方案", "actSGZZFA"},
    };
    for (const auto& [t, action] : table)
        if (type == QString::fromUtf8(t)) execute(QString::fromLatin1(action));
}

// Opens the window without passing through an action, so the two descriptor fields are written
// here by hand, before it is shown; other fields keep what they held.
void TDMC_Operation::ShowValuationImport(const QString& easyId, int pageIndex) {
    run_.set(RunField::TheType, QStringLiteral("2"));
    // The window opens on the cost budget: it takes the rights (and caption) of that action, not
    // those of whatever action ran last.
    run_.set(RunField::CaptionName, QStringLiteral("成本预算清单"));
    windows_.showValuationImport(easyId, pageIndex);
}

// Switches without asking; the confirmation belongs to the SwitchUserAsk action, which calls this
// after a yes.
void TDMC_Operation::SwitchUser() { windows_.switchUser(); }

void TDMC_Operation::ApplyMenuRights() {
    // Administrators keep the menus as they are. For others both the menu and the rights look-up
    // must have been supplied, otherwise nothing is changed.
    if (session_.isAdmin() || !menu_ || !rowRights_) return;
    ApplyMenuRightsTo(*menu_, rowRights_);
    notifyStatesChanged();
}

void TDMC_Operation::ApplyInstallationMenus() {
    const bool az = session_.installMode();
    if (menu_) {
        static const std::pair<const char*, bool> entries[] = {
            {"mniNbg", true}, {"NBZYG", true}, {"Nxyjh", false}, {"NCLJHA", true}, {"Nfczj", true}, {"Njxzj", true}, {"NQYDE", true},
        };
        // The flag tells in which mode an entry shows. In installation mode "NCLJHA" (true) is
        // visible and "Nxyjh" (false) hidden, and outside it the reverse. Visibility is written
        // either way, so the method can be run again after the mode changes.
        for (const auto& [name, whenAz] : entries)
            if (MenuEntry* e = menu_->findByName(QString::fromLatin1(name))) e->visible = whenAz ? az : !az;
        if (MenuEntry* e = menu_->findByName(QStringLiteral("N2qbsf")))
            e->action = az ? QStringLiteral("actManWorkPayEx") : QStringLiteral("ActQBSF");
    }
    // Disabled only when neither the installation mode nor the sub-project flag is on. The
    // notification below carries this to the QActions.
    if (ActionState* s = state(QStringLiteral("ActDRQYDE"))) s->enabled = az || session_.chkSubProj();
    notifyStatesChanged();
}

// Returns false when loading failed and the program is to end; the caller must then not carry on
// with the login. The hooks are optional and skipped when empty.
bool TDMC_Operation::AfterLogin() {
    if (afterLogin_.processMessages) {
        afterLogin_.processMessages();
        try {
            afterLogin_.processMessages();
        } catch (...) {
            ShowBox(nullptr, QStringLiteral("警告"), QStringLiteral("网络忙,数据无法加载,程序将退出,请重试!"), BoxIcon::Warning,
                    BoxButtons::OkCancel);
            afterLogin_.processMessages();
            if (afterLogin_.terminate) afterLogin_.terminate();
            // Leaves before the user panel and the menus are touched.
            return false;
        }
    }
    if (afterLogin_.setUserPanel)
        afterLogin_.setUserPanel(QStringLiteral(" 用户：") + session_.userName() + QStringLiteral("(") + session_.userId() +
                                 QStringLiteral(")"));
    if (!session_.isAdmin()) ApplyMenuRights();
    // Follows the rights on purpose of order: both steps work on the same menu, and the
    // installation entries get their final visibility here, for administrators too.
    ApplyInstallationMenus();
    return true;
}

}  // namespace veltrane::core
