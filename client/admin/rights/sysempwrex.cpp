/*
 * Shows the users with their detailed rights and projects as check trees, and saves what is
 * changed there. Selecting a user or page rebuilds the tree from the user's rows, and a click
 * changes both the tree node and the matching dataset row. Those rows stay in the client until
 * BtnApplyClick or a page change sends them. Page 0 holds the projects and pages 1 to 12 the areas
 * of RightsAreas, which all share one RightsTree. NewSysEmpwrExWindow connects these rules to the
 * window that draws the pages.
 */
#include "sysempwrex.h"
#include "users/sysuser.h"
#include "users/user_dialogs.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/session/session.h"

namespace veltrane::admin {

namespace {

const char* const kCaption = "权限查看";

// Empty or non-numeric text gives 0, so a right that was never filled in counts as not granted.
int rightValue(const ClientDataSet& ds, const char* field) {
    return ds.fieldByName(QString::fromLatin1(field)).asString().trimmed().toInt();
}

}  // namespace

// The order fixes the page numbers: page n shows entry n - 1, because page 0 is the project page.
// Page 1 is therefore P0101. Moving an entry also affects TreeTitles, which picks out pages 8 and
// 10 by number.
const std::array<RightsArea, 12>& RightsAreas() {
    static const std::array<RightsArea, 12> areas{{{"工程信息", "P0101"},
                                                   {"控制指标", "P0115"},
                                                   {"验工月报", "P0116"},
                                                   {"合同管理", "P0112"},
                                                   {"人工管理", "P0102"},
                                                   {"材料管理", "P0103"},
                                                   {"机械.临设", "P0104"},
                                                   {"分包.变更", "P0108"},
                                                   {"资金管理", "P0109"},
                                                   {"生产管理", "P0111"},
                                                   {"成本管理", "P0107"},
                                                   {"系统管理", "P0105"}}};
    return areas;
}

// The order matters, since dxTreeList1Click uses the position of the clicked child as an index
// into this array. The digit is appended to the object's code to form the child's code, so an
// object P010101 would get P0101013 for its audit group.
const std::array<RightGroup, 6>& RightGroups() {
    static const std::array<RightGroup, 6> groups{{{'1', "查看", {"CanSee", "canquery"}},
                                                   {'2', "基本操作", {"canadd", "candel", "canedit"}},
                                                   {'3', "审核", {"canaudit"}},
                                                   {'4', "反审核", {"canreaudit"}},
                                                   {'5', "打印", {"canprint"}},
                                                   {'6', "导出", {"canexport"}}}};
    return groups;
}

TFrmSysEmpwrEx::TFrmSysEmpwrEx(const framework::AncestorEnvironment& env)
    : UserListForm(env, kCaption, "系统用户详细权限查看", "用户项目数据访问等级",
                   {QStringLiteral("全系统项目"), QStringLiteral("全公司项目"), QStringLiteral("指定项目")}, "清除密码") {
    GridColumnOrder = GridColumns();
    ActivePage = 1;  // "工程信息"
    SysUserEmpower.setName(QStringLiteral("SysUserEmpower"));
    SysUserEmpower.setProviderName(QStringLiteral("Sys_UserEmpower"));
    SysUserProj.setProviderName(QStringLiteral("DSP_ProjManger"));
    SysObject.setProviderName(QStringLiteral("sys_object"));
    SysProjName.setProviderName(QStringLiteral("DSP_QryLookup"));
    // Held as a replaceable function; by default it closes the cached rights, if there is a cache.
    // RowsSent decides when it is called.
    DropRightsCache = [] {
        if (core::RightsCache* cache = core::CurrentRightsCache()) cache->DataSet().close();
    };
    BoundControl(Controls, "DBEComName", ControlKind::Edit, QStringLiteral("pnlInput"), "所属公司", CdsMaster, "ComName").readOnly = true;
    placeInputRows({QStringLiteral("DBRGUserLevel")});
    if (Controls.has(QStringLiteral("BtnDel"))) {
        Controls[QStringLiteral("BtnDel")].caption = QStringLiteral("禁用");
        Controls[QStringLiteral("BtnDel")].hint = QStringLiteral("禁用当前用户");
    }
}

// Serves both as the column order of the user list and as the list of fields left visible after
// opening, so a field missing here is not shown.
const QStringList& TFrmSysEmpwrEx::GridColumns() {
    static const QStringList columns = {QStringLiteral("xh"),        QStringLiteral("Valide"),      QStringLiteral("UserID"),
                                        QStringLiteral("UserName"),  QStringLiteral("EmpowerType"), QStringLiteral("ComName"),
                                        QStringLiteral("DataLevel"), QStringLiteral("AudiLevel")};
    return columns;
}

QStringList TFrmSysEmpwrEx::TreeTitles(int page) {
    // the projects, and the two areas whose objects are listed as projects
    if (page == 0 || page == 8 || page == 10) return {QStringLiteral("项目名称"), QStringLiteral("项目编号")};
    return {QStringLiteral("模块名称"), QStringLiteral("模块编号/审核等级")};
}

void TFrmSysEmpwrEx::FormCreate() {
    RightsObjectName = QString::fromUtf8(kCaption);
    TFrmAncestorEXSingle::FormCreate();
    bindUserList();
    // Datasets that already have a server keep it; the others take the one of the user list.
    for (ClientDataSet* ds : {&SysUserEmpower, &SysUserProj, &SysObject, &SysComName, &SysProjName})
        if (!ds->remoteServer()) ds->setRemoteServer(CdsMaster.remoteServer());
    ProgressScope progress(Env);
    const core::TGVar& g = Session();
    // From level 99 on, the companies and users are read without a company restriction.
    const bool all = g.UserProjLevel >= 99;
    Ctx().Server().openSql(SysComName, all ? QStringLiteral("select ComID,ComName,ParentID from base001  order by comiD desc")
                                           : QStringLiteral("select ComID,ComName,ParentID from base001 where ") + g.GetComFilter() +
                                                 QStringLiteral(" order by comiD desc"));
    // The user's own company is the default; a company reported by the user window takes
    // precedence.
    QString company = g.UserComID;
    if (UserWindowCompany)
        if (const auto com = UserWindowCompany()) company = *com;
    // Set before the query below so that the first opening is covered too. Labels and visible
    // fields are applied on opening, which makes them hold for the later queries of btnQryExClick
    // as well.
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"UserID", "登陆名"},
                            {"UserName", "用户名称"},
                            {"EmpowerType", "身份验证方式"},
                            {"ComName", "所属公司"},
                            {"DataLevel", "数据等级"},
                            {"AudiLevel", "审核等级"},
                            {"Valide", "禁用"},
                            {"xh", "序号"}});
        ShowOnlyFields(ds, GridColumns());
        BindLoginName(ds);
    };
    Ctx().Server().openSql(CdsMaster, all ? QStringLiteral("select * from sys001  order by UserID")
                                          : QStringLiteral("select * from sys001 where  ComID like ") +
                                                QuotedStr(company + QLatin1Char('%')) + QStringLiteral(" order by UserID"));
    Sys_UserAfterScroll();
}

void TFrmSysEmpwrEx::Sys_UserAfterScroll() {
    // With no user there is nothing to build, and while the user's record is being edited the
    // trees are left as they are.
    if (!CdsMaster.active() || CdsMaster.isEmpty() || Editing(CdsMaster)) return;
    // The project page is offered only for user levels below 78; the visible callback of the
    // window reads this flag.
    ProjectPageVisible = CdsMaster.fieldByName(QStringLiteral("UserLevel")).asInteger() < 78;
    if (ActivePage == 0) BuildProjectTree();
    else BuildRightsTree(QString::fromLatin1(RightsAreas()[static_cast<size_t>(ActivePage - 1)].prefix));
}

void TFrmSysEmpwrEx::BuildRightsTree(const QString& prefix) {
    // While this is set the click handlers return at once, so changes to the tree during the build
    // cannot be taken for clicks and written to the rights.
    Building = true;
    if (!SysObject.active()) Ctx().Server().openSql(SysObject, QStringLiteral("select * from Sys005"));
    const QString com = userField("Comid");
    // Rights are loaded for a whole company and then filtered to one user, so moving between users
    // of the same company needs no new query. rightsCompany_ remembers which company is loaded.
    if (!SysUserEmpower.active() || rightsCompany_ != com) {
        SysUserEmpower.setFiltered(false);
        Ctx().Server().openSql(SysUserEmpower, QStringLiteral("select * from sys004 where Comid=") + QuotedStr(com));
        rightsCompany_ = com;
    }
    // Rights rows refer to the user by AutoID, not by the login name in UserID.
    SysUserEmpower.setFilter(QStringLiteral("userid=") + QuotedStr(userField("Autoid")));
    SysUserEmpower.setFiltered(true);
    RightsTree.clear();
    // Positions are looked up once because textAt takes a field index and the loop runs over all
    // objects.
    const int parent = SysObject.fieldByName(QStringLiteral("ParentID")).index();
    const int key = SysObject.fieldByName(QStringLiteral("ObjectID")).index();
    const int name = SysObject.fieldByName(QStringLiteral("Objectname")).index();
    for (int r = 0; r < SysObject.rowsShown(); ++r) {
        if (!SysObject.textAt(r, parent).startsWith(prefix, Qt::CaseInsensitive)) continue;
        CheckNode n{SysObject.textAt(r, name), SysObject.textAt(r, key).trimmed()};
        // Besides telling whether the user has a row for this object, this moves SysUserEmpower to
        // it. The flags below are read from that current record, so nothing in between may move
        // it.
        const bool row = core::LocateFieldText(SysUserEmpower, QStringLiteral("ObjectID"), n.code);
        if (row) {
            int sum = 0;
            for (const char* f : {"CanSee", "canedit", "canaudit", "canreaudit", "canexport", "canprint"})
                sum += rightValue(SysUserEmpower, f);
            n.value = sum > 0 ? QStringLiteral("1") : QStringLiteral("0");
            // Images: 0 is unticked, 1 ticked, 2 partly. Six flags of 1 give a sum of 6 and image
            // 1, two of them give image 2, and none gives 0.
            n.image = sum >= 6 ? 1 : sum > 0 ? 2 : 0;
        }
        for (const RightGroup& g : RightGroups()) {
            CheckNode child{QString::fromUtf8(g.caption), n.code + QLatin1Char(g.digit)};
            if (row) {
                // A group is ticked only when all its fields are exactly 1; canadd and canedit
                // without candel leave the second group unticked.
                bool all = true;
                for (const char* f : g.fields)
                    all = all && SysUserEmpower.fieldByName(QString::fromLatin1(f)).asString() == QLatin1String("1");
                // For the viewing group CanSee alone decides, whatever canquery holds.
                if (g.digit == '1') all = SysUserEmpower.fieldByName(QStringLiteral("CanSee")).asString() == QLatin1String("1");
                child.tick(all);
            }
            n.children.push_back(child);
        }
        RightsTree.push_back(n);
    }
    Building = false;
}

void TFrmSysEmpwrEx::BuildProjectTree() {
    Building = true;
    ProgressScope progress(Env);
    // Read again on each build because the rows belong to one user, while the project list below
    // is the same for all users and is loaded once.
    Ctx().Server().openSql(SysUserProj, QStringLiteral("select * from sys020 where UserID=") + QuotedStr(userField("Autoid")));
    if (!SysProjName.active())
        Ctx().Server().openSql(
            SysProjName, QStringLiteral("select * from base002 where  issingleproj=0 and isnull(isdelete,0)=0 order by comid, projid"));
    QStringList granted;
    // Collects the IDs of the granted projects, from which ProjectNodes builds the tree together
    // with the companies and projects.
    for (SysUserProj.first(); !SysUserProj.eof(); SysUserProj.next())
        granted << SysUserProj.fieldByName(QStringLiteral("ProjID")).asString();
    ProjectTree = ProjectNodes(SysComName, SysProjName, granted);
    Building = false;
}

// A negative child means the object node itself was clicked, otherwise child is the index of the
// group. The click is dropped when sendUserChanges returns false, before node or row is touched.
void TFrmSysEmpwrEx::dxTreeList1Click(int top, int child) {
    if (Building || !sendUserChanges()) return;
    if (top < 0 || top >= static_cast<int>(RightsTree.size())) return;
    CheckNode& object = RightsTree[top];
    CheckNode* node = &object;
    if (child >= 0) {
        if (child >= static_cast<int>(object.children.size())) return;
        node = &object.children[child];
    }
    // Only a fully ticked node is cleared. A partly ticked one, image 2, becomes fully ticked, so
    // clearing it takes two clicks.
    node->tick(node->image != 1);
    const QString value = node->value;
    // A row is created at the first click on an object the user has no rights row for. Its three
    // key fields are posted first; the flags follow in the edit below, which is the same for new
    // and existing rows.
    if (!core::LocateFieldText(SysUserEmpower, QStringLiteral("ObjectID"), object.code)) {
        SysUserEmpower.append();
        SysUserEmpower.fieldByName(QStringLiteral("ComID")).setAsString(userField("ComID"));
        SysUserEmpower.fieldByName(QStringLiteral("UserID")).setAsString(userField("AutoID"));
        SysUserEmpower.fieldByName(QStringLiteral("ObjectID")).setAsString(object.code);
        SysUserEmpower.post();
    }
    SysUserEmpower.edit();
    auto set = [&](const char* f, const QString& v) { SysUserEmpower.fieldByName(QString::fromLatin1(f)).setAsString(v); };
    if (child < 0) {
        for (const char* f :
             {"cansee", "canadd", "candel", "canedit", "canquery", "cancopy", "canaudit", "canreaudit", "canexport", "canprint"})
            set(f, value);
        // The groups take over the object's new state, matching the ten flags just written.
        for (CheckNode& c : object.children) c.tick(object.image == 1);
    } else {
        // Granting a group also grants viewing, since the other rights are of no use on an object
        // that cannot be seen. Taking a group away leaves CanSee and canquery alone, unless it is
        // the viewing group itself.
        if (value == QLatin1String("1")) {
            set("CanSee", value);
            set("canquery", value);
        }
        for (const char* f : RightGroups()[static_cast<size_t>(child)].fields) set(f, value);
        // the object node follows; it shows "partly" when any group differs (empty counts as "0")
        bool differs = false;
        // Ticking one group while the other five are empty compares 0 with 1, so the object shows
        // image 2. Ticking the last open group finds no difference, and the object takes the image
        // of the clicked node.
        for (const CheckNode& c : object.children) differs = differs || (c.value.isEmpty() ? QStringLiteral("0") : c.value) != value;
        object.value = value;
        object.image = differs ? 2 : node->image;
    }
    // This only posts to the client's dataset; the server gets the row when the rows are sent.
    SysUserEmpower.post();
}

void TFrmSysEmpwrEx::dxTreeListProjClick(int top, int child) {
    if (Building || !sendUserChanges()) return;
    // ClickProjectNode handles the tree and reports company, project and new state; the callback
    // carries that over to the user's project rows.
    ClickProjectNode(ProjectTree, top, child, [this](const QString& com, const QString& proj, bool on) {
        SetProjectRow(SysUserProj, com, userField("AutoID"), proj, on);
    });
}

void TFrmSysEmpwrEx::RowsSent(ClientDataSet& rows) {
    // The cache matters only for the rights of the person logged in, so changes to other users
    // leave it alone. Login names are compared without regard to case.
    if (&rows == &SysUserEmpower && userField("UserID").compare(Session().UserID, Qt::CaseInsensitive) == 0 && DropRightsCache)
        DropRightsCache();
}

bool TFrmSysEmpwrEx::PageControl2Changing() {
    // Each dataset is paired with the message for a failed save.
    return leavePage({{&SysUserEmpower, "用户详细权限设置保存失败,请检查!"}, {&SysUserProj, "项目权限设置保存失败,请检查!"}});
}

void TFrmSysEmpwrEx::BtnDelClick() {
    if (!HasRecord(CdsMaster)) return;
    // Checked before the record goes into edit mode, so a refusal leaves nothing to post.
    if (IsAdminLogin(userField("UserID"))) {
        core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("不能禁用系统原始管理员账户!"), core::BoxIcon::Information,
                      core::BoxButtons::Ok);
        return;
    }
    EditRecord(CdsMaster);
    Field& valide = CdsMaster.fieldByName(QStringLiteral("Valide"));
    // The button works as a switch: a second click turns the flag back. The record stays in edit
    // mode and is posted by BtnApplyClick.
    valide.setAsBoolean(!valide.asBoolean());
}

QString TFrmSysEmpwrEx::QuerySql() const {
    // Limited to companies whose ID starts with that of the logged-in user; the entered conditions
    // are appended to this where clause, so the text must end inside it.
    return QStringLiteral(" select * from sys001 where comid like ") + QuotedStr(Session().UserComID + QLatin1Char('%')) +
           queryConditions();
}

void TFrmSysEmpwrEx::btnQryExClick() { Ctx().Server().openSql(CdsMaster, QuerySql()); }

void TFrmSysEmpwrEx::BtnApplyClick() {
    if (!CanAdd && !CanEdit) return;
    ProgressScope progress(Env);
    // An open edit is posted first, otherwise the last change to the user would not be among the
    // rows sent.
    if (Editing(CdsMaster)) CdsMaster.post();
    bool any = sendUserRows();
    // The call stands before the || on purpose: with any first, a successful send of the user rows
    // would skip sending the projects. The same goes for the rights below, whose result is kept
    // apart because RowsSent may run only after they were sent.
    any = SendRows(SysUserProj, "项目权限设置保存失败,请检查!") || any;
    const bool rights = SendRows(SysUserEmpower, "用户详细权限设置保存失败,请检查!");
    if (rights) RowsSent(SysUserEmpower);
    any = rights || any;
    // Reloads only when something was sent, and returns to the same user by AutoID.
    if (any) reopenAtSameUser(userField("AutoID"));
    showInput(false);
}

QWidget* NewSysEmpwrExWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysEmpwrEx>(env);
    // The callbacks below keep this plain pointer while ownership moves into the window at the
    // end, so they are valid only as long as the window keeps the rules.
    TFrmSysEmpwrEx* r = rules.get();
    r->UserWindowCompany = []() -> std::optional<QString> {
        if (const auto u = UserWindowCompany()) return u->first;
        return std::nullopt;
    };
    CheckPages pages;
    pages.captions << QStringLiteral("项目权限");
    for (const RightsArea& a : RightsAreas()) pages.captions << QString::fromUtf8(a.caption);
    pages.titles = [](int page) { return TFrmSysEmpwrEx::TreeTitles(page); };
    pages.active = [r] { return r->ActivePage; };
    // Returns a reference to the tree inside the rules, not a copy. All area pages get the same
    // RightsTree, so its content fits only the page it was last built for.
    pages.nodes = [r](int page) -> const std::vector<CheckNode>& { return page == 0 ? r->ProjectTree : r->RightsTree; };
    pages.click = [r](int page, int top, int child) { page == 0 ? r->dxTreeListProjClick(top, child) : r->dxTreeList1Click(top, child); };
    pages.changing = [r] { return r->PageControl2Changing(); };
    pages.change = [r](int page) { r->PageControl2Change(page); };
    pages.visible = [r](int page) { return page != 0 || r->ProjectPageVisible; };
    return new CheckPagesWindow(std::move(rules), r->CdsMaster, std::move(pages), parent);
}

}  // namespace veltrane::admin
