#include "sysuser.h"

#include "common/rules_common.h"
#include "password.h"
#include "veltrane/admin/admin_server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"

namespace veltrane::admin {

namespace {

const char* const kCaption = "系统用户";

bool pending(const ClientDataSet& ds) { return ds.active() && (Editing(ds) || ds.changeCount() > 0); }

}  // namespace

TfrmSysUserRole::TfrmSysUserRole() {
    Caption = QString::fromUtf8(kCaption);
    KeyFieldName = QStringLiteral("AutoID");
    ApplyEmpower = [](const QString& comId, const QString& userId) { core::ApplyUserEmpower(comId, userId); };
    CdsMaster.setName(QStringLiteral("Sys_User"));
    CdsMaster.setProviderName(QStringLiteral("DSP_Sys_User"));
    SysUserRole.setName(QStringLiteral("SysUserRole"));
    SysUserRole.setProviderName(QStringLiteral("DSP_SysUserRole"));
    SysRole.setProviderName(QStringLiteral("sys_role"));
    SysUserProj.setName(QStringLiteral("SysUserProj"));
    SysUserProj.setProviderName(QStringLiteral("DSP_ProjManger"));
    SysComName.setProviderName(QStringLiteral("DSP_SysComName"));
    SysProjName.setProviderName(QStringLiteral("DSP_LookUpPwr"));
    framework::ControlSet& c = Controls;
    const char* const inputs[][3] = {{"DBEUserID", "登 陆 名", "UserID"},   {"DBEUserName", "用户名称", "UserName"},
                                     {"DBEPassword", "用户密码", "sPassword"}, {"DBEComName", "所属公司", "ComName"},
                                     {"DBEOtherCompID", "所属其它单位", "OtherCompID"}, {"DBEDataLevel", "数据等级", "DataLevel"},
                                     {"DBEAudiLevel", "审核等级", "AudiLevel"}, {"DBETel", "移动电话", "Tel"},
                                     {"DBEQQ", "接收消息QQ号", "QQ"}};
    for (const auto& in : inputs) BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    ControlState& kind = BoundControl(c, "DBCEmpowerType", ControlKind::Combo, QStringLiteral("pnlInput"), "授权类型", CdsMaster, "EmpowerType");
    kind.items = {QStringLiteral("身份锁"), QStringLiteral("机器锁定"), QStringLiteral("机器和身份锁"), QStringLiteral("仅密码验证")};
    ControlState& post = BoundControl(c, "DBCZW", ControlKind::Combo, QStringLiteral("pnlInput"), "公司职务", CdsMaster, "ZW");
    post.items = {QStringLiteral("项目经理"), QStringLiteral("商务经理"), QStringLiteral("技术负责人"), QStringLiteral("劳资负责人"),
                  QStringLiteral("材料主管"), QStringLiteral("材料员"), QStringLiteral("库管员")};
    BoundControl(c, "DBCValide", ControlKind::Check, QStringLiteral("pnlInput"), "禁用", CdsMaster, "Valide");
    ControlState& level = BoundControl(c, "DBRGUserLevel", ControlKind::Combo, QStringLiteral("pnlInput"), "用户项目数据访问权限", CdsMaster, "UserLevel");
    level.items = {QStringLiteral("99"), QStringLiteral("88"), QStringLiteral("77")};  // 全系统, 全公司, 指定项目
    auto button = [&](const char* name, const char* caption, std::function<void()> run) -> ControlState& {
        ControlState& b = c.add(QString::fromLatin1(name), ControlKind::Button, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        b.onClick = std::move(run);
        return b;
    };
    button("btnPick", "..", [this] { btnPickClick(); });
    button("btnClear", "清除密码", [this] { btnClearClick(); });
    button("BtnPickCom", "..", [this] { BtnPickComClick(); });
    button("Button4", "..", [this] { Button4Click(); });
    c.add(QStringLiteral("btnSetUserRole"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("用户组权限")).onClick = [this] {
        btnSetUserRoleClick();
    };
    ControlState& bottom = c.add(QStringLiteral("btnGetUserList"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("改机器码"));
    bottom.visible = false;
    bottom.onClick = [this] {
        if (ShowConnectionList) ShowConnectionList();
    };
    c.setVisible(QStringLiteral("pnlQuery"), true);
    c.add(QStringLiteral("edtQry"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("登陆名/用户名称"));
    c.add(QStringLiteral("edtQryCom"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("公司编号"));
    c.setVisible(QStringLiteral("btnQryEx"), true);
}

QString TfrmSysUserRole::CompaniesSql() const {
    if (core::GVar().UserProjLevel < 99)
        return QStringLiteral("select ComID,ComName,ParentID from base001 where ") + core::ComRangeFilter + QStringLiteral(" order by comiD desc");
    return QStringLiteral("select ComID,ComName,ParentID from base001  order by comiD desc");
}

QString TfrmSysUserRole::UsersSql() const {
    if (core::GVar().UserProjLevel < 99)
        return QStringLiteral(" select * from sys001 where ") + core::ComRangeFilter + QStringLiteral(" order by UserID");
    return QStringLiteral(" select * from sys001  order by UserID");
}

void TfrmSysUserRole::FormCreate() {
    RightsObjectName = QString::fromUtf8(kCaption);
    TFrmAncestorEXSingle::FormCreate();
    GridDblClickPicks = false;
    for (ClientDataSet* ds : {&SysComName, &SysUserRole, &SysRole, &SysUserProj, &SysProjName})
        if (!ds->remoteServer()) ds->setRemoteServer(CdsMaster.remoteServer());
    if (!CanAdd && !CanEdit)
        for (const char* b : {"btnSetUserRole", "btnGetUserList", "BitBtn1"}) Controls.setEnabled(QString::fromLatin1(b), false);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { Sys_UserBeforePost(ds); };
    CdsMaster.beforeEdit = [this](ClientDataSet& ds) { Sys_UserBeforeEdit(ds); };
    CdsMaster.beforeDelete = [this](ClientDataSet& ds) { Sys_UserBeforeDelete(ds); };
    CdsMaster.afterScroll = [this](ClientDataSet&) { Sys_UserAfterScroll(); };
    CdsMaster.afterEdit = [this](ClientDataSet& ds) {
        passwordAtEdit_ = ds.fieldByName(QStringLiteral("sPassword")).value();
        inEdit_ = true;
    };
    CdsMaster.afterInsert = [this](ClientDataSet&) {
        passwordAtEdit_ = QVariant();
        inEdit_ = true;
    };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"UserID", "登陆名"}, {"UserName", "用户名称"}, {"sPassword", "用户密码"}, {"UserLevel", "安全级别"},
                            {"EmpowerType", "验证方式"}, {"ComID", "所属公司"}, {"DataLevel", "数据等级"}, {"AudiLevel", "审核等级"},
                            {"ZW", "职务"}, {"Tel", "电话"}, {"Valide", "禁用"}, {"AutoID", "系统自动编号"}});
        ShowOnlyFields(ds, {QStringLiteral("Valide"), QStringLiteral("UserID"), QStringLiteral("UserName"), QStringLiteral("EmpowerType"),
                            QStringLiteral("ComID"), QStringLiteral("DataLevel"), QStringLiteral("AudiLevel"), QStringLiteral("ZW"),
                            QStringLiteral("Tel"), QStringLiteral("QQ")});
        BindLoginName(ds);
    };
    const std::vector<QByteArray> packets = Server().batch({{QStringLiteral("DSP_SysComName"), CompaniesSql()},
                                                            {QStringLiteral("DSP_Sys_User"), UsersSql()}});
    SysComName.setData(packets.at(0));
    CdsMaster.setCommandText(UsersSql());
    CdsMaster.setData(packets.at(1));
    Sys_UserAfterScroll();
}

QString TfrmSysUserRole::currentAutoId() const {
    return HasRecord(CdsMaster) ? CdsMaster.fieldByName(QStringLiteral("AutoID")).asString() : QString();
}
QString TfrmSysUserRole::currentComId() const {
    return HasRecord(CdsMaster) ? CdsMaster.fieldByName(QStringLiteral("ComID")).asString() : QString();
}

void TfrmSysUserRole::BtnInsertClick() {
    showInput(true);
    if (FocusControl) FocusControl(QStringLiteral("DBEUserID"));
    TFrmAncestorEXSingle::BtnInsertClick();
}

void TfrmSysUserRole::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEUserID"));
}

void TfrmSysUserRole::BtnDelClick() {
    if (HasRecord(CdsMaster) && IsAdminLogin(CdsMaster.fieldByName(QStringLiteral("UserID")).asString())) {
        core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("不能删除系统原始管理员账户!"), core::BoxIcon::Information,
                      core::BoxButtons::Ok);
        return;
    }
    TFrmAncestorEXSingle::BtnDelClick();
}

void TfrmSysUserRole::Sys_UserBeforeEdit(ClientDataSet& ds) { GuardUserEdit(ds); }

void TfrmSysUserRole::Sys_UserBeforeDelete(ClientDataSet& ds) { GuardUserDelete(ds); }

void TfrmSysUserRole::Sys_UserBeforePost(ClientDataSet& ds) {
    PostUserRecord(*this, ds, passwordAtEdit_, UserPostRules{true, true, MailDomain});
    inEdit_ = false;
}

void TfrmSysUserRole::btnSetUserRoleClick() {
    if (!CanAdd && !CanEdit) return;
    BtnApplyClick();
    if (!ShowGroupWindow) return;
    ShowGroupWindow();
    OpenSql(SysRole, QStringLiteral("select * from sys002  where ComID=") + QuotedStr(currentComId()));
    Sys_UserAfterScroll();
}

void TfrmSysUserRole::btnClearClick() {
    if (!HasRecord(CdsMaster)) return;
    EditRecord(CdsMaster);
    CdsMaster.fieldByName(QStringLiteral("sPassword")).setAsString(QString());
}

void TfrmSysUserRole::BtnPickComClick() {
    if (!PickCompany) return;
    if (const auto com = PickCompany()) {
        EditRecord(CdsMaster);
        CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(*com);
    }
}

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
        CdsMaster.fieldByName(QStringLiteral("ClerkID")).setAsString(clerk->first);
        CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(clerk->first);
        CdsMaster.fieldByName(QStringLiteral("ClerkName")).setAsString(clerk->second);
        CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(clerk->second);
        CdsMaster.fieldByName(QStringLiteral("UserDisplay")).setAsString(clerk->second);
    }
}

bool TfrmSysUserRole::WriteMachine(const QString& machine, const QString& board) {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return false;
    EditRecord(CdsMaster);  // the edit guard refuses a user of higher level
    CdsMaster.fieldByName(QStringLiteral("Secret")).setAsString(machine);
    CdsMaster.fieldByName(QStringLiteral("Secret2")).setAsString(board);
    return true;
}

QString TfrmSysUserRole::QuerySql() const {
    const core::TGVar& g = core::GVar();
    QString sql = QStringLiteral(" select * from sys001 where 1=1");
    if (!g.IsAdmin()) sql += QStringLiteral(" and comid like ") + QuotedStr(g.UserComID + QLatin1Char('%'));
    const QString com = Controls.text(QStringLiteral("edtQryCom")).trimmed();
    if (!com.isEmpty()) sql += QStringLiteral(" and comid like ") + QuotedStr(com + QLatin1Char('%'));
    const QString text = Controls.text(QStringLiteral("edtQry")).trimmed();
    if (!text.isEmpty()) {
        const QString like = QuotedStr(text + QLatin1Char('%'));
        sql += QStringLiteral(" and (UserID like ") + like + QStringLiteral(" or UserName like ") + like + QLatin1Char(')');
    }
    return sql;
}

void TfrmSysUserRole::btnQryExClick() { OpenSql(CdsMaster, QuerySql()); }

void TfrmSysUserRole::applyRows(ClientDataSet& ds, const char* failure) { SendRows(ds, failure); }

void TfrmSysUserRole::BtnApplyClick() {
    if (!CanSave) return;
    ProgressScope progress(Env);
    if (Editing(CdsMaster)) CdsMaster.post();
    const bool any = CdsMaster.changeCount() > 0 || pending(SysUserProj) || pending(SysUserRole);
    applyRows(CdsMaster, "用户信息保存失败,请检查!");
    if (ActivePage == 1) applyRows(SysUserProj, "项目权限设置保存失败,请检查!");
    else {
        const bool members = pending(SysUserRole);
        applyRows(SysUserRole, "用户组设置保存失败,请检查!");
        if (members && ApplyEmpower) ApplyEmpower(currentComId(), CdsMaster.fieldByName(QStringLiteral("UserID")).asString());
    }
    if (any) {
        const QString id = currentAutoId();
        OpenSql(CdsMaster, CdsMaster.commandText());
        core::LocateFieldText(CdsMaster, QStringLiteral("AutoID"), id);
        core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
    }
    showInput(false);
}

bool TfrmSysUserRole::sendUserChanges() {
    if (!pending(CdsMaster)) return true;
    if (!CanSave) {
        core::WarnMsg(QStringLiteral("请先提交用户数据!"));
        return false;
    }
    applyRows(CdsMaster, "用户信息保存失败,请检查!");
    return true;
}

bool TfrmSysUserRole::PageControl2Changing() {
    if (CanSave) {
        applyRows(SysUserRole, "用户组设置保存失败,请检查!");
        applyRows(SysUserProj, "项目权限设置保存失败,请检查!");
        return true;
    }
    if (pending(SysUserRole) || pending(SysUserProj)) {
        core::WarnMsg(QStringLiteral("请先提交数据!"));
        return false;
    }
    return true;
}

void TfrmSysUserRole::PageControl2Change(int page) {
    ActivePage = page;
    Sys_UserAfterScroll();
}

void TfrmSysUserRole::Sys_UserAfterScroll() {
    if (!CdsMaster.active() || CdsMaster.isEmpty() || Editing(CdsMaster)) return;
    if (ActivePage == 0) BuildGroupTree();
    else BuildProjectTree();
}

void TfrmSysUserRole::BuildGroupTree() {
    Building = true;
    const QString com = currentComId();
    if (!SysRole.active() || (!SysRole.isEmpty() && SysRole.fieldByName(QStringLiteral("comID")).asString() != com))
        OpenSql(SysRole, QStringLiteral("select * from sys002  where ComID=") + QuotedStr(com));
    OpenSql(SysUserRole, QStringLiteral("select * from Sys030 where  UserID=") + QuotedStr(currentAutoId()) +
                             QStringLiteral(" and ComID=") + QuotedStr(com));
    QStringList member;
    for (SysUserRole.first(); !SysUserRole.eof(); SysUserRole.next()) member << SysUserRole.fieldByName(QStringLiteral("RoleID")).asString();
    CheckNode root{QStringLiteral("全部用户组"), QStringLiteral("00")};
    for (SysRole.first(); !SysRole.eof(); SysRole.next()) {
        CheckNode n{SysRole.fieldByName(QStringLiteral("rolename")).asString(), SysRole.fieldByName(QStringLiteral("roleID")).asString()};
        n.tick(member.contains(n.code));
        root.children.push_back(n);
    }
    root.follow();
    GroupTree = {root};
    Building = false;
}

void TfrmSysUserRole::BuildProjectTree() {
    Building = true;
    if (!SysUserProj.active()) OpenSql(SysUserProj, QStringLiteral("select * from sys020 "));
    SysUserProj.setFilter(QStringLiteral("UserID=") + QuotedStr(currentAutoId()));
    SysUserProj.setFiltered(true);
    if (!SysProjName.active())
        OpenSql(SysProjName, QStringLiteral("select * from base002 where  issingleproj=0 and isnull(isdelete,0)=0 order by comid, projname"));
    QStringList granted;
    for (SysUserProj.first(); !SysUserProj.eof(); SysUserProj.next()) granted << SysUserProj.fieldByName(QStringLiteral("ProjID")).asString();
    ProjectTree = ProjectNodes(SysComName, SysProjName, granted);
    Building = false;
}

void TfrmSysUserRole::SetGroupMembership(const QString& roleId, bool on) {
    bool found = false;
    for (SysUserRole.first(); !SysUserRole.eof(); SysUserRole.next())
        if (SysUserRole.fieldByName(QStringLiteral("RoleID")).asString() == roleId) {
            found = true;
            break;
        }
    if (on && !found) {
        SysUserRole.append();
        SysUserRole.fieldByName(QStringLiteral("ComID")).setAsString(currentComId());
        SysUserRole.fieldByName(QStringLiteral("UserID")).setAsString(currentAutoId());
        SysUserRole.fieldByName(QStringLiteral("RoleID")).setAsString(roleId);
        SysUserRole.post();
    } else if (!on && found) {
        SysUserRole.deleteRecord();
    }
}

void TfrmSysUserRole::SetProjectRight(const QString& comId, const QString& projId, bool on) {
    SetProjectRow(SysUserProj, comId, core::HexOfUpperText(CdsMaster.fieldByName(QStringLiteral("UserID")).asString()), projId, on);
}

void TfrmSysUserRole::dxTreeListRoleClick(int top, int child) {
    if (Building || GroupTree.empty() || top != 0 || !sendUserChanges()) return;
    CheckNode& root = GroupTree[0];
    if (child < 0) {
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
    SetGroupMembership(g.code, g.image == 1);
    root.follow();
}

void TfrmSysUserRole::dxTreeListProjClick(int top, int child) {
    if (Building || !sendUserChanges()) return;
    ClickProjectNode(ProjectTree, top, child, [this](const QString& com, const QString& proj, bool on) { SetProjectRight(com, proj, on); });
}

}  // namespace veltrane::admin
