/*
 * Lets an administrator choose a user group, tick rights and grant them on nodes of the system
 * object tree, and edits the groups themselves in a second window. The current group drives
 * everything: scrolling the group list reopens the rights rows for that group and Company. Grants
 * and bulk changes are made in the rights dataset, and a successful save then starts the server's
 * recompute of users' rights. The group editor saves its groups, clears rows left by deleted
 * groups and asks the open group window to refresh. Both windows find their company and current
 * group through callbacks set by the two factory functions at the end.
 */
#include "sysempwr.h"
#include "common/windows.h"
#include "users/sysuser.h"
#include "veltrane/admin/tree_window.h"

#include "common/rules_common.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"

#include <QMenu>

namespace veltrane::admin {

namespace {

// Shared by both windows as their caption; the rights window also uses it as RightsObjectName, so
// changing this text affects more than the display.
const char* const kCaption = "系统用户组";

// Gives the current group's number without padding, or an empty text when the list is closed or
// has no rows. Callers can therefore build SQL or refresh the list without checking for a current
// group first.
QString role(const ClientDataSet& ds) {
    return ds.active() && !ds.isEmpty() ? ds.fieldByName(QStringLiteral("roleID")).asString().trimmed() : QString();
}

}  // namespace

// One table drives the creation of the check boxes, the grant, the bulk change and the select-all,
// so these stay in step. A further right also needs the array size here, a title in FormCreate and
// an entry in the check column list of NewSysEmpwrWindow.
const std::array<RightBox, 10>& GrantBoxes() {
    static const std::array<RightBox, 10> boxes{{{"chkSee", "可见", "CanSee"},
                                                 {"chkAdd", "增加", "canadd"},
                                                 {"chkDel", "删除", "candel"},
                                                 {"chkEdit", "编辑", "canedit"},
                                                 {"chkQuery", "查询", "canquery"},
                                                 {"chkCopy", "复制", "cancopy"},
                                                 {"chkAudit", "审核", "canaudit"},
                                                 {"chkExport", "导出", "canexport"},
                                                 {"chkPrint", "打印", "canprint"},
                                                 {"chkReAudit", "反审", "canreaudit"}}};
    return boxes;
}

TFrmSysEmpwr::TFrmSysEmpwr(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QString::fromUtf8(kCaption);
    KeyFieldName = QStringLiteral("ObjectID");
    CdsMaster.setName(QStringLiteral("Sys_Empower"));
    CdsMaster.setProviderName(QStringLiteral("sys_empower"));
    SysRole.setName(QStringLiteral("Sys_Role"));
    SysRole.setProviderName(QStringLiteral("sys_role"));
    SysObject.setName(QStringLiteral("Sys_Object"));
    SysObject.setProviderName(QStringLiteral("sys_object"));
    // Held as a replaceable callback, so the save logic in BtnApplyClick doesn't call the server
    // helper directly.
    ApplyEmpower = [](const QString& comId, const QString& userId) { core::ApplyUserEmpower(comId, userId); };
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("系统用户组授权"));
    c.add(QStringLiteral("lblHint"), ControlKind::Label, QStringLiteral("PnlBotton"),
          QStringLiteral("点击鼠标右键添加用户组！       选中对象点击授权按钮进行授权！"));
    // The query panel is shown without two of its query buttons, because here it carries the
    // template button and the company label.
    c.setVisible(QStringLiteral("pnlQuery"), true);
    c.setVisible(QStringLiteral("btnQryEx"), false);
    c.setVisible(QStringLiteral("BtnClearQryInfo"), false);
    // the groups' list (the window puts it on the left, before the objects' tree) and its pop-up menu
    ControlState& groups = c.add(QStringLiteral("DBGRole"), ControlKind::Grid, QString());
    // The grid shares SysRole's cursor, so moving to another group in it fires afterScroll, which
    // loads that group's rights.
    groups.dataSet = &SysRole;
    groups.readOnly = true;
    groups.popupMenu = QStringLiteral("PopupRole");
    c.add(QStringLiteral("PopupRole"), ControlKind::Menu, QString());
    // Adds one entry to the pop-up menu and attaches its action to the control that add returns;
    // the handlers capture this, so they must not outlive the form.
    auto item = [&](const char* name, const char* caption, std::function<void()> run) {
        c.add(QString::fromLatin1(name), ControlKind::MenuItem, QStringLiteral("PopupRole"), QString::fromUtf8(caption))
            .onClick = std::move(run);
    };
    item("mniAddEdit", "增加修改组", [this] { N1Click(); });
    item("mniLook", "查看", [this] { N1Click(); });
    item("N2", "刷新用户组", [this] { N2Click(); });
    // above the rights: the template button and the company
    c.add(QStringLiteral("btnMB"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("模版")).onClick = [this] {
        btnMBClick();
    };
    c.add(QStringLiteral("lblCom"), ControlKind::Label, QStringLiteral("pnlQuery"), QString());
    // below the rights: the grant panel
    c.add(QStringLiteral("pnlGrant"), ControlKind::Panel, QString(), QStringLiteral("(每模块参照如此授权)"));
    for (const RightBox& b : GrantBoxes())
        c.add(QString::fromLatin1(b.control), ControlKind::Check, QStringLiteral("pnlGrant"), QString::fromUtf8(b.caption));
    c.add(QStringLiteral("chkAll"), ControlKind::Check, QStringLiteral("pnlGrant"), QStringLiteral("全选")).onClick = [this] {
        chkAllClick();
    };
    c.add(QStringLiteral("btnRun"), ControlKind::Button, QStringLiteral("pnlGrant"), QStringLiteral("全部应用修改")).onClick = [this] {
        btnRunClick();
    };
    // the bottom buttons: the groups, the grant and the framework's save, cancel, preview, print and close
    for (auto [name, caption] : {std::pair{"btnAudi", "授权"}, std::pair{"BtnDel", "全删除"}, std::pair{"BtnInsert", "增加组(&A)"},
                                 std::pair{"BtnEdit", "修改组(&E)"}})
        c.setCaption(QString::fromLatin1(name), QString::fromUtf8(caption));
    // The edit button, the edit tool and the first two menu entries all lead to N1Click, so the
    // editor is opened in one place.
    c[QStringLiteral("BtnEdit")].onClick = [this] { N1Click(); };
    for (const char* name : {"btnAudi", "btnPreview", "btnPrint"}) c.setVisible(QString::fromLatin1(name), true);
    for (const char* name : {"BtnReAudi", "BtnROpen"}) c.setVisible(QString::fromLatin1(name), false);
    // the tool bar: the groups, the rights row's delete and the export
    c.setCaption(QStringLiteral("TlbtnAdd"), QStringLiteral("增加组"));
    c.setCaption(QStringLiteral("TlbtnEdit"), QStringLiteral("修改组"));
    c[QStringLiteral("TlbtnEdit")].onClick = [this] { N1Click(); };
    c[QStringLiteral("TlbtnDel")].onClick = [this] { TlbtnDelClick(); };
}

// The order matters: the lookup needs the system objects loaded, and the group query needs the
// company settled. Handlers are attached before the groups are opened, so that they cover the
// first rows too.
void TFrmSysEmpwr::FormCreate() {
    RightsObjectName = QString::fromUtf8(kCaption);
    TFrmAncestorEXSingle::FormCreate();
    GridDblClickPicks = false;
    // The two extra datasets take over CdsMaster's server unless they already have one, since they
    // are opened separately from the master.
    for (ClientDataSet* ds : {&SysRole, &SysObject})
        if (!ds->remoteServer()) ds->setRemoteServer(CdsMaster.remoteServer());
    CompanyLabel = Session().ComName;
    // the object tree and the group's rights: the names of the grant panel
    framework::KeepFieldTitles(SysObject, {{"objectname", "名称"}, {"objectid", "编号"}});
    framework::KeepFieldTitles(CdsMaster, {{"cansee", "可见"},
                                           {"canadd", "增加"},
                                           {"candel", "删除"},
                                           {"canedit", "编辑"},
                                           {"canquery", "查询"},
                                           {"cancopy", "复制"},
                                           {"canaudit", "审核"},
                                           {"canexport", "导出"},
                                           {"canprint", "打印"},
                                           {"canreaudit", "反审"},
                                           {"sother", "审核等级"},
                                           {"ObjectName", "模块名称"},
                                           {"ObjectID", "模块编号"}});
    Ctx().Server().openSql(SysObject, QStringLiteral("select * from Sys005"));
    // The lookup gets its own copy of the rows, so finding a module name doesn't depend on the
    // cursor of SysObject, which the object tree uses.
    ObjectNames.setData(SysObject.data());
    // The rights rows store just the object number; this field adds the name by matching ObjectID
    // in the copy. The test avoids adding the field a second time.
    if (!CdsMaster.findField(QStringLiteral("ObjectName")))
        CdsMaster.addLookupField(QStringLiteral("ObjectName"), dataset::DataType::String, 30, QStringLiteral("ObjectID"), &ObjectNames,
                                 QStringLiteral("ObjectID"), QStringLiteral("Objectname"));
    // The session's company is the default, and the company of the users window's current user
    // replaces it when that window supplies one. CompanyLabel changes along with it, so the label
    // names the company actually queried.
    Company = Session().ComID;
    if (UserWindowCompany)
        if (const auto com = UserWindowCompany()) {
            Company = com->first;
            CompanyLabel = com->second;
        }
    Controls[QStringLiteral("lblCom")].caption = CompanyLabel;
    CdsMaster.beforePost = [this](ClientDataSet& ds) { Sys_EmpowerBeforePost(ds); };
    SysRole.afterScroll = [this](ClientDataSet&) { Sys_RoleAfterOpen(); };
    // Kept as a member because N2Click runs the same text again; whoever changes Company must
    // rebuild it as well, as btnMBClick does.
    RoleSql = QStringLiteral("select * from sys002 where ComID=") + QuotedStr(Company) + QLatin1Char(' ');
    // the groups' grid: the name and the number, titled as the group editor names them
    framework::KeepFieldTitles(SysRole, {{"rolename", "组名"}, {"roleID", "编号"}}, true);
    Ctx().Server().openSql(SysRole, RoleSql);
    // Called directly so that the rights are loaded without relying on the opening of the groups
    // to fire afterScroll.
    Sys_RoleAfterOpen();
    // Granting follows the insert permission: the grant button is enabled exactly when the
    // add-group button is at this point.
    Controls.setEnabled(QStringLiteral("btnAudi"), Controls.enabled(QStringLiteral("BtnInsert")));
}

// Reopens the rights rows for the current group. Both conditions are needed, because the template
// company and a real one may use the same group number. Without a current group the query runs
// with an empty RoleID.
void TFrmSysEmpwr::Sys_RoleAfterOpen() {
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select *  from sys003  where RoleID = ") + QuotedStr(role(SysRole)) +
                                          QStringLiteral(" and ComID=") + QuotedStr(Company));
}

void TFrmSysEmpwr::BtnInsertClick() {
    if (ShowGroupEditor) ShowGroupEditor();
}

// Opens the same editor as BtnInsertClick; the editor places itself on the current group through
// OpenerRole, so nothing is passed here.
void TFrmSysEmpwr::N1Click() {
    if (ShowGroupEditor) ShowGroupEditor();
}

// Reads the rows by index, which leaves the cursor of CdsMaster where it is. Only the stored text
// is trimmed, so callers must pass an already trimmed id, as btnAudiClick and CollectSubtree do.
bool TFrmSysEmpwr::hasRow(const QString& objectId) {
    for (int r = 0; r < CdsMaster.rowsShown(); ++r)
        if (CdsMaster.textAt(r, CdsMaster.fieldByName(QStringLiteral("ObjectID")).index()).trimmed() == objectId) return true;
    return false;
}

bool TFrmSysEmpwr::HasChildren(const QString& objectId) {
    const int parent = SysObject.fieldByName(QStringLiteral("parentid")).index();
    for (int r = 0; r < SysObject.rowsShown(); ++r)
        if (SysObject.textAt(r, parent).trimmed() == objectId) return true;
    return false;
}

// Walks depth first and adds a node after its children. With 11 and 12 below 1, and 111 below 11,
// the result for 1 is 111, 11, 12, 1. The rows are scanned once per visited node, without moving
// the tree's cursor.
QStringList TFrmSysEmpwr::CollectSubtree(const QString& objectId) {
    QStringList out;
    const int key = SysObject.fieldByName(QStringLiteral("objectid")).index();
    const int parent = SysObject.fieldByName(QStringLiteral("parentid")).index();
    std::function<void(const QString&, int)> walk = [&](const QString& id, int depth) {
        // An id enters out after its children are done, so the contains test alone can't stop a
        // loop while it is being descended; the depth limit does. Depths 0 to 64 are visited,
        // which allows 65 levels.
        if (depth > 64 || out.contains(id)) return;  // a looping parent chain ends here
        for (int r = 0; r < SysObject.rowsShown(); ++r) {
            const QString child = SysObject.textAt(r, key).trimmed();
            // A node stored as its own parent is skipped here, otherwise it would descend into
            // itself until the depth limit.
            if (SysObject.textAt(r, parent).trimmed() == id && child != id) walk(child, depth + 1);
        }
        out << id;
    };
    walk(objectId, 0);
    return out;
}

// Adds one rights row for the current group. Ticked rights are written as "1" and unticked ones
// are not set at all. ComID is missing here on purpose of order: post runs Sys_EmpowerBeforePost,
// which fills it.
void TFrmSysEmpwr::grant(const QString& objectId) {
    if (hasRow(objectId)) return;  // an existing row is left as it is
    CdsMaster.append();
    CdsMaster.fieldByName(QStringLiteral("RoleID")).setAsString(role(SysRole));
    CdsMaster.fieldByName(QStringLiteral("ObjectID")).setAsString(objectId);
    for (const RightBox& b : GrantBoxes())
        if (Controls[QString::fromLatin1(b.control)].checked)
            CdsMaster.fieldByName(QString::fromLatin1(b.field)).setAsString(QStringLiteral("1"));
    CdsMaster.post();
}

// Grants the focused node first, so answering no to the question still leaves that one grant. A
// node without children ends here with no question.
void TFrmSysEmpwr::btnAudiClick() {
    if (FocusedObject.isEmpty() || !CdsMaster.active()) return;
    grant(FocusedObject);
    if (!HasChildren(FocusedObject)) return;
    if (core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("是否加入所有下级？"), core::BoxIcon::Information,
                      core::BoxButtons::YesNo) != core::IDYES)
        return;
    // The list ends with the focused object itself; grant finds its row from the first call and
    // skips it, so no duplicate arises.
    for (const QString& id : CollectSubtree(FocusedObject)) grant(id);
}

// Writes "1" or "0" into one column of all rows, overwriting what was there, unlike grant. It
// needs an open dataset and leaves the cursor at the end. Each post passes through
// Sys_EmpowerBeforePost.
void TFrmSysEmpwr::ApplyRightToAll(const QString& field, bool on) {
    for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) {
        CdsMaster.edit();
        CdsMaster.fieldByName(field).setAsString(on ? QStringLiteral("1") : QStringLiteral("0"));
        CdsMaster.post();
    }
}

// Makes one full pass over the rows per right, so 30 rows with ten rights mean 300 edits and
// posts. Unticked boxes count too: they clear their right throughout the group.
void TFrmSysEmpwr::btnRunClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // CanSee, CanAdd, CanDel, CanEdit, CanQuery, CanCopy, canaudit, canexport, CanPrint, canreaudit
    for (const RightBox& b : GrantBoxes()) ApplyRightToAll(QString::fromLatin1(b.field), Controls[QString::fromLatin1(b.control)].checked);
}

// Changes the boxes alone; the rights rows stay as they are until a grant or btnRunClick reads the
// boxes.
void TFrmSysEmpwr::chkAllClick() {
    const bool on = Controls[QStringLiteral("chkAll")].checked;
    for (const RightBox& b : GrantBoxes()) Controls[QString::fromLatin1(b.control)].checked = on;
}

void TFrmSysEmpwr::BtnDelClick() {
    if (!CanDel || !CdsMaster.active()) return;
    // Moving to the last row before each delete gives deleteRecord a definite current row, and the
    // loop ends once the group has none left.
    while (!CdsMaster.isEmpty()) {
        CdsMaster.last();
        CdsMaster.deleteRecord();
    }
}

void TFrmSysEmpwr::TlbtnDelClick() {
    if (!CanDel || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    CdsMaster.deleteRecord();
}

// Switches the window to the template company. Company, label and RoleSql must change together:
// later grants are stamped with "def", a refresh keeps listing the template's groups, and a save
// recomputes for "def". This class has no switch back apart from FormCreate.
void TFrmSysEmpwr::btnMBClick() {
    Company = QStringLiteral("def");
    CompanyLabel = QStringLiteral("模版公司");
    Controls[QStringLiteral("lblCom")].caption = CompanyLabel;
    RoleSql = QStringLiteral("select * from sys002 where ComID='def' ");
    Ctx().Server().openSql(SysRole, RoleSql);
    Sys_RoleAfterOpen();
}

void TFrmSysEmpwr::N2Click() {
    // Remembered before the reopening, which replaces the rows and with them the current position.
    const QString current = role(SysRole);
    Ctx().Server().openSql(SysRole, RoleSql);
    core::LocateFieldText(SysRole, QStringLiteral("roleID"), current);
    Sys_RoleAfterOpen();
}

// Stamps the shown company on a row at each post, edits included, so the row matches the filter of
// Sys_RoleAfterOpen. The required-field checks follow for the group and the module number.
void TFrmSysEmpwr::Sys_EmpowerBeforePost(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("ComID")).setAsString(Company);
    RequireFieldAs(ds.fieldByName(QStringLiteral("RoleID")), QStringLiteral("用户组编号"), QStringLiteral("dxDBTreeListEmpower"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ObjectID")), QStringLiteral("模块编号"), QStringLiteral("dxDBTreeListEmpower"));
}

void TFrmSysEmpwr::BtnApplyClick() {
    // Must be read before the inherited save, since a successful save leaves no changes to detect.
    // An open edit counts as pending even when changeCount is still 0.
    const bool pending = CdsMaster.active() && (Editing(CdsMaster) || CdsMaster.changeCount() > 0);
    TFrmAncestorEXSingle::BtnApplyClick();
    // The recompute needs the new rows on the server, so it waits for SaveSucceeded; a save with
    // nothing pending doesn't trigger it.
    if (pending && SaveSucceeded && ApplyEmpower) ApplyEmpower(Company, QStringLiteral("AllUser"));
}

// ------------------------------------------------------------------------------------------------

TFrmSysRole::TFrmSysRole(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QString::fromUtf8(kCaption);
    KeyFieldName = QStringLiteral("RoleID");
    CdsMaster.setName(QStringLiteral("Sys_Role"));
    CdsMaster.setProviderName(QStringLiteral("sys_role"));
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("系统用户组信息"));
    // The control names are used again as text in BtnInsertClick and Sys_RoleBeforePost, so
    // renaming one here means changing it there too.
    BoundControl(c, "DBEroleid", ControlKind::Edit, QStringLiteral("pnlInput"), "用户组编号", CdsMaster, "roleid");
    BoundControl(c, "DBErolename", ControlKind::Edit, QStringLiteral("pnlInput"), "组名", CdsMaster, "rolename");
    BoundControl(c, "DBEsmemo", ControlKind::Edit, QStringLiteral("pnlInput"), "说明", CdsMaster, "smemo");
    BoundControl(c, "DBCRegDefalt", ControlKind::Check, QStringLiteral("pnlInput"), "注册默认拥有该组权限", CdsMaster, "RegDefalt");
    c.setVisible(QStringLiteral("pnlInput"), true);
}

// Settles the company before the query is built: the session's company, unless the opener names
// another. The labels hang on afterOpen and are therefore attached before openSql.
void TFrmSysRole::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    Company = Session().ComID;
    if (OpenerCompany)
        if (const auto com = OpenerCompany()) Company = *com;
    CdsMaster.beforePost = [this](ClientDataSet& ds) { Sys_RoleBeforePost(ds); };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"comID", "公司"},
                            {"roleID", "编号"},
                            {"rolename", "组名"},
                            {"roletype", "角色类型"},
                            {"smemo", "说明"},
                            {"RegDefalt", "注册授予"}});
    };
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from sys002 where ComID=") + QuotedStr(Company) + QLatin1Char(' '));
    // Starts on the group that was current in the opening window, so a modify request shows the
    // intended record.
    if (OpenerRole) core::LocateFieldText(CdsMaster, QStringLiteral("roleID"), OpenerRole());
}

// Asks on showing whether to add a group. Yes runs the same insert as the button, while any other
// answer leaves the located group for viewing or editing.
void TFrmSysRole::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    if (core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("是否开始增加数据?"), core::BoxIcon::Question,
                      core::BoxButtons::YesNo) == core::IDYES)
        BtnInsertClick();
}

void TFrmSysRole::BtnInsertClick() {
    if (FocusControl) FocusControl(QStringLiteral("DBEroleid"));
    TFrmAncestorEXSingle::BtnInsertClick();
}

// A company already in the record is kept, and a blank one becomes Company. A number that is blank
// after trimming is drawn from the server before the required check, so leaving it empty is
// allowed; a typed number stays. The series name uses the session's company, even when Company is
// another one.
void TFrmSysRole::Sys_RoleBeforePost(ClientDataSet& ds) {
    if (Field& com = ds.fieldByName(QStringLiteral("comID")); com.asString().isEmpty()) com.setAsString(Company);
    Field& id = ds.fieldByName(QStringLiteral("roleID"));
    if (id.asString().trimmed().isEmpty()) id.setAsString(Ctx().Server().nextNumber(Session().ComID + QStringLiteral("用户组编号"), 3));
    RequireFieldAs(id, QStringLiteral("用户组编号"), QStringLiteral("DBEroleid"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("rolename")), QStringLiteral("组名"), QStringLiteral("DBErolename"));
}

QString TFrmSysRole::OrphanDeleteSql() const {
    const QString com = QuotedStr(Company);
    // The text stops before the closing bracket of the subquery, which the return statement adds
    // together with the line break. For company 001 the first delete covers sys003 rows of '001'
    // whose RoleID isn't among the groups of '001'; other companies' rows are untouched.
    auto line = [&](const char* table) {
        return QStringLiteral("Delete  from ") + QString::fromLatin1(table) + QStringLiteral(" where  ComID=") + com +
               QStringLiteral(" and RoleID not in (select RoleID from  sys002 where ComID=") + com;
    };
    return line("sys003") + QStringLiteral(")\r\n") + line("sys004") + QStringLiteral(")\r\n") + line("Sys030") + QStringLiteral(" )");
}

// The cleanup compares against sys002 on the server, so it must run after the save has removed the
// deleted groups there. The group window is refreshed last, when both steps are done.
void TFrmSysRole::BtnApplyClick() {
    const bool pending = CdsMaster.active() && (Editing(CdsMaster) || CdsMaster.changeCount() > 0);
    TFrmAncestorEXSingle::BtnApplyClick();
    if (!pending || !SaveSucceeded) return;
    Ctx().Server().exec(OrphanDeleteSql());
    if (RefreshGroups) RefreshGroups();
}

QWidget* NewSysEmpwrWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysEmpwr>(env);
    // The plain pointer is taken before the form is moved into the window, because the callbacks
    // below still need it. They may run only while the window keeps the form alive.
    TFrmSysEmpwr* r = rules.get();
    // The value on the right is the free function of the same name, not the member being set.
    r->UserWindowCompany = UserWindowCompany;
    r->ShowGroupEditor = [] { ShowAdminModal(QStringLiteral("TFrmSysRole"), {}); };
    auto* w = new SideTreeWindow(
        std::move(rules), parent,
        DataTree{&r->SysObject,
                 QStringLiteral("objectid"),
                 QStringLiteral("parentid"),
                 {QStringLiteral("objectname"), QStringLiteral("ObjectID")},
                 [r] { r->FocusedObject = r->SysObject.fieldByName(QStringLiteral("objectid")).asString().trimmed(); }});
    // the groups by name, then number, on the left of the objects' tree with their pop-up menu;
    // preview, print and the export's column set-up act on them
    auto* groups = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGRole")));
    framework::KeepGridColumnOrder(groups, {QStringLiteral("rolename"), QStringLiteral("roleID")});
    w->PlaceBeforeTree(groups);
    if (groups) {
        groups->setMinimumWidth(220);
        groups->setPopupMenu(w->findChild<QMenu*>(QStringLiteral("PopupRole")));
        // Sends the print, preview and column set-up commands to the group grid instead of the
        // rights grid.
        r->GridCommand = [groups](framework::GridAction a) {
            switch (a) {
                case framework::GridAction::Print:
                    groups->PrintGrid();
                    break;
                case framework::GridAction::Preview:
                    groups->PreviewGrid();
                    break;
                case framework::GridAction::ColumnSetup:
                    groups->ShowColumnSetup();
                    break;
            }
        };
    }
    // the rights of the group: the object by name, then a check box per right ("1" ticked, "0" not)
    if (auto* rights = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")))) {
        // "sother" must stay last: mid(0, 10) below takes the first ten names as visible columns.
        // The order differs from GrantBoxes, with canreaudit placed directly after canaudit.
        const QStringList checks{QStringLiteral("cansee"),   QStringLiteral("canadd"),     QStringLiteral("candel"),
                                 QStringLiteral("canedit"),  QStringLiteral("canquery"),   QStringLiteral("cancopy"),
                                 QStringLiteral("canaudit"), QStringLiteral("canreaudit"), QStringLiteral("canexport"),
                                 QStringLiteral("canprint"), QStringLiteral("sother")};
        for (const QString& field : checks) rights->setColumnCheckBox(field, QStringLiteral("1"), QStringLiteral("0"));
        // "sother" (the audit level) stays hidden
        framework::KeepGridColumnOrder(rights, QStringList{QStringLiteral("ObjectName"), QStringLiteral("ObjectID")} + checks.mid(0, 10),
                                       true);
    }
    return w;
}

QWidget* NewSysRoleWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysRole>(env);
    TFrmSysRole* r = rules.get();
    // Tries the sources in turn: the company of the current group in the group window, that
    // window's Company when it has no group, then the users window's user. With none of them,
    // nullopt leaves the session's company in force.
    r->OpenerCompany = []() -> std::optional<QString> {
        if (TFrmSysEmpwr* g = OpenRules<TFrmSysEmpwr>("TFrmSysEmpwr")) {
            if (g->SysRole.active() && !g->SysRole.isEmpty()) return g->SysRole.fieldByName(QStringLiteral("comID")).asString();
            return g->Company;
        }
        if (const auto u = UserWindowCompany()) return u->first;
        return std::nullopt;
    };
    r->OpenerRole = []() -> QString {
        // The group window is looked up at each call instead of being captured, so a window closed
        // in the meantime yields an empty text and not a stale pointer.
        TFrmSysEmpwr* g = OpenRules<TFrmSysEmpwr>("TFrmSysEmpwr");
        return g && g->SysRole.active() && !g->SysRole.isEmpty() ? g->SysRole.fieldByName(QStringLiteral("roleID")).asString() : QString();
    };
    r->RefreshGroups = [] {
        // N2Click keeps the current group by number, so saved changes appear without moving the
        // user's selection.
        if (TFrmSysEmpwr* g = OpenRules<TFrmSysEmpwr>("TFrmSysEmpwr")) g->N2Click();
    };
    return new framework::AncestorWindow(std::move(rules), parent);
}

}  // namespace veltrane::admin
