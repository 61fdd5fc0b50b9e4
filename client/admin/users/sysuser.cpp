/*
 * Maintains the users in sys001 with their groups in Sys030 and projects in sys020. FormCreate
 * loads companies and users in one batch, after which Sys_UserAfterScroll rebuilds the active
 * page's tree for the current user. Tree clicks first send pending user changes, then alter
 * SysUserRole or SysUserProj locally; BtnApplyClick sends those rows later. The current record of
 * CdsMaster is shared by nearly all methods, so moving it changes whose rights they read and
 * write. The Building flag keeps clicks out while a tree is being filled.
 */
#include "sysuser.h"
#include "common/windows.h"

#include "common/rules_common.h"
#include "password.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/session/session.h"

namespace veltrane::admin {

namespace {

const char* const kCaption = "系统用户";

}  // namespace

// The body only names datasets and sets up controls and handlers; the queries wait for FormCreate.
// Window actions such as PickCompany or ShowGroupWindow are callbacks that may be unset, so each
// handler tests its own before calling it.
TfrmSysUserRole::TfrmSysUserRole(const framework::AncestorEnvironment& env)
    : UserListForm(env, kCaption, "系统用户信息", "用户项目数据访问权限",
                   {QStringLiteral("全系统"), QStringLiteral("全公司"), QStringLiteral("指定项目")}, "..") {
    // A default that can be replaced; RowsSent calls it once group rows have been sent.
    ApplyEmpower = [](const QString& comId, const QString& userId) { core::ApplyUserEmpower(comId, userId); };
    SysUserRole.setName(QStringLiteral("SysUserRole"));
    SysUserRole.setProviderName(QStringLiteral("DSP_SysUserRole"));
    SysRole.setProviderName(QStringLiteral("sys_role"));
    SysUserProj.setName(QStringLiteral("SysUserProj"));
    SysUserProj.setProviderName(QStringLiteral("DSP_ProjManger"));
    SysProjName.setProviderName(QStringLiteral("DSP_LookUpPwr"));
    GridColumnOrder = GridColumns();
    framework::ControlSet& c = Controls;
    const char* const inputs[][3] = {{"DBEComName", "所属公司", "ComName"},
                                     {"DBEOtherCompID", "所属其它单位", "OtherCompID"},
                                     {"DBETel", "移动电话", "Tel"},
                                     {"DBEQQ", "接收消息QQ号", "QQ"}};
    for (const auto& in : inputs) BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    c[QStringLiteral("DBEComName")].readOnly = true;  // the company's name: chosen with its ".."
    ControlState& post = BoundControl(c, "DBCZW", ControlKind::Combo, QStringLiteral("pnlInput"), "公司职务", CdsMaster, "ZW");
    post.items = {QStringLiteral("项目经理"), QStringLiteral("商务经理"), QStringLiteral("技术负责人"), QStringLiteral("劳资负责人"),
                  QStringLiteral("材料主管"), QStringLiteral("材料员"),   QStringLiteral("库管员")};
    BoundControl(c, "DBCValide", ControlKind::Check, QStringLiteral("pnlInput"), "禁用", CdsMaster, "Valide");
    auto button = [&](const char* name, const char* caption, std::function<void()> run) -> ControlState& {
        ControlState& b = c.add(QString::fromLatin1(name), ControlKind::Button, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        b.onClick = std::move(run);
        return b;
    };
    button("btnPick", "..", [this] { btnPickClick(); });
    button("BtnPickCom", "..", [this] { BtnPickComClick(); });
    button("Button4", "..", [this] { Button4Click(); });
    c.add(QStringLiteral("btnSetUserRole"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("用户组权限")).onClick =
        [this] { btnSetUserRoleClick(); };
    // Starts hidden, and a click does nothing while RunAction is unset.
    ControlState& rights = c.add(QStringLiteral("BitBtn1"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("详细权限"));
    rights.visible = false;
    rights.onClick = [this] {
        if (RunAction) RunAction(QStringLiteral("actSysEmpowerEx"));
    };
    // (the access level before the tick box: Tab from it stays in the panel on the new record)
    placeInputRows({QStringLiteral("DBETel"), QStringLiteral("DBEQQ"), QStringLiteral("DBRGUserLevel"), QStringLiteral("DBCValide")});
    ControlState& bottom = c.add(QStringLiteral("btnGetUserList"), ControlKind::Button, QStringLiteral("PnlBotton"),
                                 QStringLiteral("改机器码"));
    bottom.visible = false;
    bottom.onClick = [this] {
        if (ShowConnectionList) ShowConnectionList();
    };
}

// Page 0 holds the groups and any other page the projects, the same split Sys_UserAfterScroll uses
// to choose a tree.
QStringList TfrmSysUserRole::TreeTitles(int page) {
    if (page == 0) return {QStringLiteral("用户组名称"), QStringLiteral("用户组编号")};
    return {QStringLiteral("项目名称"), QStringLiteral("项目编号")};
}

// One list serves as both GridColumnOrder and the set given to ShowOnlyFields, so the order and
// the choice of columns cannot drift apart. A field that only gets a label in FormCreate, such as
// UserLevel, is not a column.
const QStringList& TfrmSysUserRole::GridColumns() {
    static const QStringList columns = {QStringLiteral("xh"),        QStringLiteral("Valide"),      QStringLiteral("UserID"),
                                        QStringLiteral("UserName"),  QStringLiteral("EmpowerType"), QStringLiteral("ComName"),
                                        QStringLiteral("DataLevel"), QStringLiteral("AudiLevel"),   QStringLiteral("ZW"),
                                        QStringLiteral("Tel"),       QStringLiteral("QQ")};
    return columns;
}

// Level 99 reads every company; level 98 and below get the session's company filter. UsersSql
// draws the line at the same level, so both lists cover a matching range.
QString TfrmSysUserRole::CompaniesSql() const {
    if (Session().UserProjLevel < 99)
        return QStringLiteral("select ComID,ComName,ParentID from base001 where ") + Session().GetComFilter() +
               QStringLiteral(" order by comiD desc");
    return QStringLiteral("select ComID,ComName,ParentID from base001  order by comiD desc");
}

// FormCreate uses this text twice, for the batch read and as the command text of CdsMaster, so it
// must depend on session state only.
QString TfrmSysUserRole::UsersSql() const {
    if (Session().UserProjLevel < 99)
        return QStringLiteral(" select * from sys001 where ") + Session().GetComFilter() + QStringLiteral(" order by UserID");
    return QStringLiteral(" select * from sys001  order by UserID");
}

void TfrmSysUserRole::FormCreate() {
    // Set before the ancestor's FormCreate, which therefore already finds the name.
    RightsObjectName = QString::fromUtf8(kCaption);
    TFrmAncestorEXSingle::FormCreate();
    bindUserList();
    // A domain set beforehand wins; otherwise the client settings are read, with qq.com as the
    // fallback.
    if (MailDomain.isEmpty())
        MailDomain =
            core::ClientSettings().ini().readString(QStringLiteral("Mail"), QStringLiteral("QQDomain"), QStringLiteral("qq.com")).trimmed();
    // A connection assigned earlier is kept; the remaining datasets share the one of CdsMaster.
    for (ClientDataSet* ds : {&SysComName, &SysUserRole, &SysRole, &SysUserProj, &SysProjName})
        if (!ds->remoteServer()) ds->setRemoteServer(CdsMaster.remoteServer());
    // Either right is enough to keep these buttons; they are disabled only when both are missing.
    if (!CanAdd && !CanEdit)
        for (const char* b : {"btnSetUserRole", "btnGetUserList", "BitBtn1"}) Controls.setEnabled(QString::fromLatin1(b), false);
    CdsMaster.beforeDelete = [this](ClientDataSet& ds) { GuardUserDelete(Session(), ds); };
    // Assigned before CdsMaster is filled below, so the first load already finds the labels, the
    // column set and the login name binding.
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"UserID", "登陆名"},
                            {"UserName", "用户名称"},
                            {"sPassword", "用户密码"},
                            {"UserLevel", "安全级别"},
                            {"EmpowerType", "验证方式"},
                            {"ComName", "所属公司"},
                            {"DataLevel", "数据等级"},
                            {"AudiLevel", "审核等级"},
                            {"ZW", "职务"},
                            {"Tel", "电话"},
                            {"Valide", "禁用"},
                            {"AutoID", "系统自动编号"},
                            {"xh", "序号"}});
        ShowOnlyFields(ds, GridColumns());
        BindLoginName(ds);
    };
    // The packets are used in the order of the requests: 0 holds the companies, 1 the users.
    // Swapping the requests means swapping the at() calls as well.
    const std::vector<QByteArray> packets = Ctx().Server().read(
        {{QStringLiteral("DSP_SysComName"), CompaniesSql()}, {QStringLiteral("DSP_Sys_User"), UsersSql()}}, framework::BatchService::Base);
    SysComName.setData(packets.at(0));
    // setData supplies rows without running a command, so the query that belongs to them is stored
    // separately.
    CdsMaster.setCommandText(UsersSql());
    CdsMaster.setData(packets.at(1));
    // Called directly so that the first user's tree exists without waiting for a move in the list.
    Sys_UserAfterScroll();
}

// Disabled or deleted users leave every approval step.
void TfrmSysUserRole::UserRowsSent() {
    // isnull(Valide,0) counts a user whose flag is NULL as enabled, so his steps stay. Deleted
    // users are caught because the subquery no longer returns them.
    Ctx().Server().exec(QStringLiteral("delete FlowStepPerson where userid not in (select userid from sys001 where isnull(Valide,0)=0)"));
}

// The check stands in front of the ancestor's deletion, so the built-in administrator never
// reaches it. Without a current record the call goes straight to the ancestor.
void TfrmSysUserRole::BtnDelClick() {
    if (HasRecord(CdsMaster) && IsAdminLogin(CdsMaster.fieldByName(QStringLiteral("UserID")).asString())) {
        core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("不能删除系统原始管理员账户!"), core::BoxIcon::Information,
                      core::BoxButtons::Ok);
        return;
    }
    TFrmAncestorEXSingle::BtnDelClick();
}

void TfrmSysUserRole::btnSetUserRoleClick() {
    if (!CanAdd && !CanEdit) return;
    // Pending edits are sent first, because the tree rebuild below reopens SysUserRole and would
    // drop membership changes that are still local.
    BtnApplyClick();
    if (!ShowGroupWindow) return;
    ShowGroupWindow();
    // Read again explicitly: BuildGroupTree reloads the groups only when the list is empty or the
    // company differs, so groups changed in the window just shown would otherwise not appear.
    Ctx().Server().openSql(SysRole, QStringLiteral("select * from sys002  where ComID=") + QuotedStr(userField("ComID")));
    Sys_UserAfterScroll();
}

void TfrmSysUserRole::BtnPickComClick() {
    if (!PickCompany) return;
    // The record enters edit mode only after a choice was made, so a cancelled pick leaves it
    // untouched. Button4Click and btnPickClick follow the same order.
    if (const auto com = PickCompany()) {
        EditRecord(CdsMaster);
        CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(*com);
    }
}

// Works like BtnPickComClick but fills OtherCompID, leaving the user's own company as it is.
void TfrmSysUserRole::Button4Click() {
    if (!PickCompany) return;
    if (const auto com = PickCompany()) {
        EditRecord(CdsMaster);
        CdsMaster.fieldByName(QStringLiteral("OtherCompID")).setAsString(*com);
    }
}

void TfrmSysUserRole::btnPickClick() {
    if (!PickClerk) return;
    if (const auto clerk = PickClerk()) {
        EditRecord(CdsMaster);
        // The first value of the pair becomes both clerk number and login name, the second all
        // three name fields. A login name typed before is overwritten.
        CdsMaster.fieldByName(QStringLiteral("ClerkID")).setAsString(clerk->first);
        CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(clerk->first);
        CdsMaster.fieldByName(QStringLiteral("ClerkName")).setAsString(clerk->second);
        CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(clerk->second);
        CdsMaster.fieldByName(QStringLiteral("UserDisplay")).setAsString(clerk->second);
    }
}

// The result tells the caller whether there was a user to write to; false makes btnWriteClick of
// the connection window stop without a success message. The values are only placed in the edited
// record here and still have to be applied.
bool TfrmSysUserRole::WriteMachine(const QString& machine, const QString& board) {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return false;
    EditRecord(CdsMaster);  // the edit guard refuses a user of higher level
    CdsMaster.fieldByName(QStringLiteral("Secret")).setAsString(machine);
    CdsMaster.fieldByName(QStringLiteral("Secret2")).setAsString(board);
    return true;
}

QString TfrmSysUserRole::QuerySql() const {
    const core::TGVar& g = Session();
    // The constant condition lets the company restriction begin with "and" whether or not anything
    // else follows.
    QString sql = QStringLiteral(" select * from sys001 where 1=1");
    // This is a prefix match: a user of company 01 also finds users of 0102. The test is IsAdmin
    // here, not the level 99 of UsersSql.
    if (!g.IsAdmin()) sql += QStringLiteral(" and comid like ") + QuotedStr(g.UserComID + QLatin1Char('%'));
    return sql + queryConditions();
}

void TfrmSysUserRole::btnQryExClick() { Ctx().Server().openSql(CdsMaster, QuerySql()); }

// The order matters: the open edit is posted so that it counts as a change, user rows go before
// the rows that refer to them, and the list is reopened last. Only the active page's rows are sent
// here; PageControl2Changing deals with both sets when the page changes.
void TfrmSysUserRole::BtnApplyClick() {
    if (!CanSave) return;
    ProgressScope progress(Env);
    if (Editing(CdsMaster)) CdsMaster.post();
    // Taken before sending, since rows that have been sent no longer count as pending and the
    // reopening would be skipped.
    const bool any = CdsMaster.changeCount() > 0 || PendingRows(SysUserProj) || PendingRows(SysUserRole);
    sendUserRows();
    if (ActivePage == 1) SendRows(SysUserProj, "项目权限设置保存失败,请检查!");
    else if (SendRows(SysUserRole, "用户组设置保存失败,请检查!")) RowsSent(SysUserRole);
    // The list is found again by AutoID, so the same user stays current after the reload.
    if (any) reopenAtSameUser(userField("AutoID"));
    showInput(false);
}

void TfrmSysUserRole::RowsSent(ClientDataSet& rows) {
    // The dataset is recognised by its address, so project rows pass through without effect.
    // ApplyEmpower receives the login name, whereas the group rows themselves carry AutoID.
    if (&rows == &SysUserRole && ApplyEmpower) ApplyEmpower(userField("ComID"), userField("UserID"));
}

bool TfrmSysUserRole::PageControl2Changing() {
    // Both row sets are handed over whichever page is being left, each with its own failure
    // message.
    return leavePage({{&SysUserRole, "用户组设置保存失败,请检查!"}, {&SysUserProj, "项目权限设置保存失败,请检查!"}});
}

void TfrmSysUserRole::Sys_UserAfterScroll() {
    // a user being added has no groups and projects yet: the pages show his, not the previous user's
    if (!CdsMaster.active() || (CdsMaster.isEmpty() && !Editing(CdsMaster))) return;
    if (ActivePage == 0) BuildGroupTree();
    else BuildProjectTree();
}

void TfrmSysUserRole::BuildGroupTree() {
    Building = true;
    const QString com = userField("ComID");
    // the groups are those of the user's company; an empty list (a user being added has no company
    // yet) is read again once the user has one
    if (!SysRole.active() || SysRole.isEmpty() || SysRole.fieldByName(QStringLiteral("comID")).asString() != com)
        Ctx().Server().openSql(SysRole, QStringLiteral("select * from sys002  where ComID=") + QuotedStr(com));
    // Memberships are read anew for each user, unlike the project rows, so unsent changes must
    // have gone out before this runs.
    Ctx().Server().openSql(SysUserRole, QStringLiteral("select * from Sys030 where  UserID=") + QuotedStr(userField("AutoID")) +
                                            QStringLiteral(" and ComID=") + QuotedStr(com));
    QStringList member;
    for (SysUserRole.first(); !SysUserRole.eof(); SysUserRole.next())
        member << SysUserRole.fieldByName(QStringLiteral("RoleID")).asString();
    CheckNode root{QStringLiteral("全部用户组"), QStringLiteral("00")};
    for (SysRole.first(); !SysRole.eof(); SysRole.next()) {
        CheckNode n{SysRole.fieldByName(QStringLiteral("rolename")).asString(), SysRole.fieldByName(QStringLiteral("roleID")).asString()};
        n.tick(member.contains(n.code));
        root.children.push_back(n);
    }
    // Runs after the last child is in place, because the root's state follows from its groups.
    root.follow();
    // The tree always has exactly one root, which is why dxTreeListRoleClick ignores any top other
    // than 0.
    GroupTree = {root};
    Building = false;
    // Announced only after Building is cleared, so a listener that reacts with a click is not
    // turned away.
    if (TreeBuilt) TreeBuilt();
}

// Rights are read once for all users and then narrowed by a local filter, so moving between users
// needs no further query. The project list is likewise read only once; closed or deleted state
// changes on the server stay unseen until the dataset is reopened.
void TfrmSysUserRole::BuildProjectTree() {
    Building = true;
    if (!SysUserProj.active()) Ctx().Server().openSql(SysUserProj, QStringLiteral("select * from sys020 "));
    SysUserProj.setFilter(QStringLiteral("UserID=") + QuotedStr(userField("AutoID")));
    SysUserProj.setFiltered(true);
    if (!SysProjName.active())
        Ctx().Server().openSql(
            SysProjName, QStringLiteral("select * from base002 where  issingleproj=0 and isnull(isdelete,0)=0 order by comid, projname"));
    QStringList granted;
    for (SysUserProj.first(); !SysUserProj.eof(); SysUserProj.next())
        granted << SysUserProj.fieldByName(QStringLiteral("ProjID")).asString();
    // The granted numbers come from the filtered rows, so the filter must be set before the loop
    // above; otherwise projects of other users would appear ticked.
    ProjectTree = ProjectNodes(SysComName, SysProjName, granted);
    Building = false;
    if (TreeBuilt) TreeBuilt();
}

// Repeating a call changes nothing: adding an existing membership or removing a missing one falls
// through both branches, so callers need not check first.
void TfrmSysUserRole::SetGroupMembership(const QString& roleId, bool on) {
    bool found = false;
    for (SysUserRole.first(); !SysUserRole.eof(); SysUserRole.next())
        if (SysUserRole.fieldByName(QStringLiteral("RoleID")).asString() == roleId) {
            found = true;
            // Stopping here leaves the cursor on the row found, and deleteRecord below removes
            // whichever row is current.
            break;
        }
    if (on && !found) {
        SysUserRole.append();
        SysUserRole.fieldByName(QStringLiteral("ComID")).setAsString(userField("ComID"));
        SysUserRole.fieldByName(QStringLiteral("UserID")).setAsString(userField("AutoID"));
        SysUserRole.fieldByName(QStringLiteral("RoleID")).setAsString(roleId);
        SysUserRole.post();
    } else if (!on && found) {
        SysUserRole.deleteRecord();
    }
}

void TfrmSysUserRole::SetProjectRight(const QString& comId, const QString& projId, bool on) {
    // The user key is computed from the login name here, while BuildProjectTree filters by AutoID;
    // both must yield the same value for a new row to show up under its user.
    SetProjectRow(SysUserProj, comId, core::HexOfUpperText(CdsMaster.fieldByName(QStringLiteral("UserID")).asString()), projId, on);
}

void TfrmSysUserRole::dxTreeListRoleClick(int top, int child) {
    // sendUserChanges stands last, so an ignored click sends nothing. If it fails, neither ticks
    // nor rows change.
    if (Building || GroupTree.empty() || top != 0 || !sendUserChanges()) return;
    CheckNode& root = GroupTree[0];
    if (child < 0) {
        // Image 1 means ticked, and every other state switches to on. With one of three groups
        // granted and the root not at 1, a click appends the two missing rows; the next click
        // removes all three.
        const bool on = root.image != 1;
        root.tick(on);
        for (CheckNode& g : root.children) {
            g.tick(on);
            SetGroupMembership(g.code, on);
        }
        return;
    }
    if (child >= static_cast<int>(root.children.size())) return;
    CheckNode& g = root.children[child];
    g.tick(g.image != 1);
    // Read after the tick, so the row follows the new state shown in the tree.
    SetGroupMembership(g.code, g.image == 1);
    root.follow();
}

void TfrmSysUserRole::dxTreeListProjClick(int top, int child) {
    if (Building || !sendUserChanges()) return;
    // The callback stores each project the click affects, so ClickProjectNode needs no knowledge
    // of the datasets.
    ClickProjectNode(ProjectTree, top, child, [this](const QString& com, const QString& proj, bool on) { SetProjectRight(com, proj, on); });
}

// Gives other windows the company of the user currently selected here; nothing is returned when
// the window is not open or has no user.
std::optional<std::pair<QString, QString>> UserWindowCompany() {
    TfrmSysUserRole* u = OpenRules<TfrmSysUserRole>("TfrmSysUserRole");
    if (!u || !u->CdsMaster.active() || u->CdsMaster.isEmpty()) return std::nullopt;
    const QString com = u->CdsMaster.fieldByName(QStringLiteral("ComID")).asString();
    // The number stands in for the name when the company is not in the loaded list.
    QString name = com;
    // An index of -1 for a closed list keeps the loop from running. Reading by row with textAt
    // leaves the current record of SysComName where it is.
    const int id = u->SysComName.active() ? u->SysComName.fieldByName(QStringLiteral("ComID")).index() : -1;
    for (int r = 0; id >= 0 && r < u->SysComName.rowsShown(); ++r)
        if (u->SysComName.textAt(r, id) == com)
            name = u->SysComName.textAt(r, u->SysComName.fieldByName(QStringLiteral("ComName")).index());
    return std::pair{com, name};
}

}  // namespace veltrane::admin
