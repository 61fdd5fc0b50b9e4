/*
 * Polls the server for the user's messages and opens the screen that deals with a chosen one.
 * Timer1Timer fills MsgInfo, and the click handlers read its current row through field. The table
 * in MessageKinds translates the business type into a session value, an action and a menu. What
 * happens outside goes through Hooks, and an unset hook is skipped. DBGrid1DblClick opens a
 * message of the session's project; for one of another project BitBtn4Click has to enter that
 * project first.
 */
#include "selproj.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/session/session.h"

namespace veltrane::admin {

namespace {

// Builds one row of the table. An empty pending field, action or menu makes DBGrid1DblClick leave
// out that step. The types are read as UTF-8 because they are Chinese; the other names are plain
// ASCII.
MessageKind kind(std::initializer_list<const char*> kinds, const char* pending, const char* action, const char* menu = "",
                 bool labour = false) {
    MessageKind k;
    for (const char* s : kinds) k.kinds << QString::fromUtf8(s);
    k.pendingField = QString::fromLatin1(pending);
    k.action = QString::fromLatin1(action);
    k.menu = QString::fromLatin1(menu);
    k.labourWork = labour;
    return k;
}

// Cuts an id after its first G, which ends the project's part: C01G02P gives C01G. An id without a
// G comes back whole.
QString constructionProject(const QString& id) {
    const int g = id.indexOf(QLatin1Char('G'));
    return g < 0 ? id : id.left(g + 1);
}

}  // namespace

const std::vector<MessageKind>& MessageKinds() {
    // Built once and kept until the program ends, so the pointers FindMessageKind gives out stay
    // valid.
    static const std::vector<MessageKind> kinds = {
        kind({"清包收方暂结", "班组工程收方"}, "PendingLabourBillID", "actManWorkPayEx", "", true),
        kind({"人工费暂结单"}, "PendingLabourBillID", "ActRGFD"),
        kind({"人工费补结单"}, "PendingLabourBillID", "ActGCJSD"),
        kind({"辅材费暂结单"}, "PendingLabourBillID", "Actifcfzjd"),
        kind({"机械费暂结单"}, "PendingLabourBillID", "Actijxfzjd"),
        kind({"周材费暂结单"}, "PendingLabourBillID", "ActZZCZJ"),
        kind({"周材租赁"}, "PendingMaterialBillID", "actMaterialten"),
        kind({"周材还租"}, "PendingMaterialBillID", "actMaterialReturnTenancy"),
        kind({"周材月结"}, "PendingMaterialBillID", "ActiZCYJ"),
        kind({"周材摊销"}, "PendingMaterialBillID", "ActZZCTX"),
        kind({"材料入库"}, "PendingMaterialBillID", "actMaterialIn"),
        kind({"材料出库"}, "PendingMaterialBillID", "actMaterialOut"),
        kind({"直进直出"}, "PendingMaterialBillID", "actStockInout"),
        kind({"机械临设租赁"}, "PendingEquipmentBillID", "actFacilityTenancy"),
        kind({"机械临设还租"}, "PendingEquipmentBillID", "actFacilityReturnTenancy"),
        kind({"机械临设月结"}, "PendingEquipmentBillID", "Actijxyj"),
        kind({"机械工具登记"}, "PendingEquipmentBillID", "actFacilityStock"),
        kind({"其它发生费用"}, "PendingExpenseBillID", "CostringPaymentInfo"),
        kind({"财务收付凭证"}, "PendingFundBillID", "actARAPInvoice"),
        kind({"分包暂结算单"}, "PendingSubcontractBillID", "actFBJSD"),
        kind({"分包补结算单"}, "PendingSubcontractBillID", "Actfbjs"),
        kind({"材料费指标", "人工费指标", "分包费指标", "财务费指标", "间接费指标", "其它直接费", "措施费指标", "辅材费指标", "周转材指标",
              "机械费指标"},
             "", "", "NTJ"),
        kind({"材料需用计划"}, "", "", "NCLJHA"),
        kind({"二次预算清单"}, "", "ActDRQYDE"),
        kind({"变更工程量", "增加变更项目", "材料变更", "其他变更"}, "PendingVariationBillID", "", "NCbbg"),
        kind({"劳务分包合同", "材料采购合同", "工程分包合同"}, "PendingContractID", "", "NHT"),
        kind({"项目考勤"}, "", "", "Nbase"),
    };
    return kinds;
}

// Compares the whole text exactly, and the first matching row wins. An unknown type gives null,
// which callers have to expect.
const MessageKind* FindMessageKind(const QString& sType) {
    for (const MessageKind& k : MessageKinds())
        if (k.kinds.contains(sType)) return &k;
    return nullptr;
}

TFrmSelProj::TFrmSelProj(framework::ModuleContext context) : Context(std::move(context)) {
    MsgInfo.setProviderName(QStringLiteral("DSP_MsgInfo"));
    // the base service's connection of the client (none yet before the data module exists)
    try {
        const framework::ServerFacade& server = Context.Server();
        // A failure here is ignored so that the object can be created early; MsgInfo then simply
        // has no connection set at this point.
        if (server.connection) MsgInfo.setRemoteServer(server.connection(QStringLiteral("RODSBase")));
    } catch (const std::exception&) {
    }
}

QString TFrmSelProj::field(const char* name) const {
    if (!MsgInfo.active() || MsgInfo.isEmpty()) return QString();
    // The cast is there because findField isn't const; the field is just read. A closed or empty
    // list and a missing field all give an empty text, which the handlers take as "no message".
    const Field* f = const_cast<ClientDataSet&>(MsgInfo).findField(QString::fromLatin1(name));
    return f ? f->asString() : QString();
}

// Empty when there is no user or no project, and then no poll is made. A count that is no number,
// zero or negative becomes 25. With CurrentProject off, an empty project is passed.
QString TFrmSelProj::PollSql() const {
    const core::TGVar& g = Context.Session();
    if (g.UserID.isEmpty() || g.ProjID.isEmpty()) return QString();
    bool ok = false;
    const int count = CountText.trimmed().toInt(&ok);
    return QStringLiteral("exec GetMsgInfo ") + QuotedStr(g.UserComID) + QLatin1Char(',') +
           QuotedStr(CurrentProject ? g.ProjID : QString()) + QLatin1Char(',') + QuotedStr(g.UserID) + QStringLiteral(",'',") +
           QString::number(ok && count > 0 ? count : 25) + QStringLiteral(",1 ");
}

// True means that a poll was tried, even if it failed; false means that there was nothing to ask
// for.
bool TFrmSelProj::Timer1Timer() {
    const QString sql = PollSql();
    if (sql.isEmpty()) return false;
    try {
        Context.Server().openSql(MsgInfo, sql);
    } catch (const std::exception& e) {
        // the poll runs on: one warning until a poll succeeds again
        if (!failed_ && Hooks.warn) Hooks.warn(QString::fromUtf8(e.what()));
        failed_ = true;
        return true;
    }
    failed_ = false;
    SetFieldLabels(MsgInfo, {{"AID", "消息号"},
                             {"ProjName", "项目名称"},
                             {"sType", "业务类型"},
                             {"BillNO", "单据号"},
                             {"MsgTitle", "消息标题"},
                             {"UpdateTime", "日期"},
                             {"ProjID", "项目编号"}});
    ShowOnlyFields(MsgInfo, {QStringLiteral("AID"), QStringLiteral("ProjName"), QStringLiteral("sType"), QStringLiteral("BillNO"),
                             QStringLiteral("MsgTitle"), QStringLiteral("UpdateTime"), QStringLiteral("ProjID")});
    // The window grows when there are messages. An empty result leaves the size alone, so a window
    // folded to 60 by 60 stays folded.
    if (!MsgInfo.isEmpty()) Size = QSize(420, 450);
    return true;
}

void TFrmSelProj::Edit2Change(const QString& text) {
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    MinutesText = text;
    // The typed text is kept in any case, but the interval changes just for 1 to 10 minutes: 3
    // gives 180000 ms, while 0 or 15 leaves the previous interval running.
    if (ok && minutes >= 1 && minutes <= 10) TimerInterval = minutes * 60000;
}

void TFrmSelProj::CheckBox2Click(bool stop) {
    StopRefresh = stop;
    TimerEnabled = !stop;
}

void TFrmSelProj::BitBtn3Click() {
    // Stops the polling without touching StopRefresh; CheckBox2Click(false) starts it again.
    TimerEnabled = false;
    Size = QSize(60, 60);
}

// Goes by the height alone: the 420 by 450 window of a poll folds to 60 by 60, and the next double
// click opens it at 210 by 360.
void TFrmSelProj::FormDblClick() { Size = Size.height() <= 60 ? QSize(210, 360) : QSize(60, 60); }

// Just the message's id is cut to its project: with C01G as the current project, a message of
// C01G02P belongs to it. An empty current project matches nothing.
bool TFrmSelProj::InCurrentProject(const QString& currentProject, const QString& messageProject) {
    return !currentProject.isEmpty() && currentProject == constructionProject(messageProject);
}

bool TFrmSelProj::BitBtn4Click() {
    const core::TGVar& g = Context.Session();
    const QString proj = field("ProjID"), com = field("ComID");
    if (proj.isEmpty() || proj == g.ProjID) return false;
    // Without an ask hook the answer counts as yes. The rights are checked after the question.
    if (Hooks.ask && !Hooks.ask(QStringLiteral("确定要进入项目-") + field("ProjName") + QStringLiteral("-吗？"))) return false;
    // the project right, as at login: administrators and users of project level above 87 enter any
    if (!g.IsAdmin() && g.UserProjLevel <= 87 && Context.Server().lookupCount(core::TDMLogin::MembershipSql(proj, g.UserID)) < 1) {
        if (Hooks.warn) Hooks.warn(QStringLiteral("您没有该项目的权限！"));
        return false;
    }
    if (Hooks.enterProject) Hooks.enterProject(com, proj);
    return true;
}

bool TFrmSelProj::DBGrid1DblClick() {
    const QString proj = field("ProjID");
    if (proj.isEmpty() || !InCurrentProject(Context.Session().ProjID, proj)) return false;
    const QString sType = field("sType"), key = field("BillMachID");
    bool opened = false;
    if (const MessageKind* k = FindMessageKind(sType)) {
        // The session values are set before the action or menu runs, because the screen it opens
        // may read them at its start.
        if (!k->pendingField.isEmpty() && Hooks.setSession) Hooks.setSession(k->pendingField, key);
        if (k->labourWork && Hooks.setSession) {
            Hooks.setSession(QStringLiteral("CostKind"), QStringLiteral("人工"));
            Hooks.setSession(QStringLiteral("TypeCode"), QStringLiteral("1"));
        }
        if (!k->action.isEmpty() && Hooks.actionEnabled && Hooks.actionEnabled(k->action)) {
            if (Hooks.runAction) Hooks.runAction(k->action);
            opened = true;
        }
        // The call stands to the left of the || on purpose: the other way round, an action already
        // opened would keep the menu from being clicked.
        if (!k->menu.isEmpty() && Hooks.clickMenuItems) opened = Hooks.clickMenuItems(k->menu, sType) > 0 || opened;
    }
    // Tried for types missing from the table as well, so an unknown type can still open something
    // through this menu.
    if (Hooks.clickMenuItems) opened = Hooks.clickMenuItems(QStringLiteral("NProjSet"), sType) > 0 || opened;
    return opened;
}

}  // namespace veltrane::admin
