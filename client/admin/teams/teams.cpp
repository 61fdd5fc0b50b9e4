/*
 * Builds the rules for two windows over the labour teams in base005, one for the teams of a
 * project and one for the company's own. Both share a base class that sets up the bound input
 * panel and the grid order, then fills the team-name list when the form is created. The derived
 * FormCreate runs the base one first, then installs its own beforePost hook and opens CdsMaster
 * last, so the hooks are in place for the first rows. Each post goes through that hook, which
 * completes company, project, number and MachID, refuses a duplicate number and then checks the
 * required fields. Posted rows still count as unsaved until they are applied, and the pick is
 * refused while such changes remain.
 */
#include "teams.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/os/gbk.h"

namespace veltrane::admin {

namespace {

// Labels are set from the afterOpen hooks because the fields belong to the opened result. The same
// table serves both windows, so a label changed here changes in both grids.
void labelTeamFields(ClientDataSet& ds) {
    SetFieldLabels(ds, {{"ComID", "公司编号"},
                        {"ProjID", "项目编号"},
                        {"CGCOMID", "单位编号"},
                        {"CGcomName", "劳务单位"},
                        {"ProjGroupID", "班组编号"},
                        {"ProjGroupName", "班组名称"},
                        {"GroupMgr", "班组长"},
                        {"manCount", "班组人数"},
                        {"sType", "类型"},
                        {"sMemo", "说明"},
                        {"CredLevel", "等级"},
                        {"IsAudi", "审核"},
                        {"SFID", "身份证编号"},
                        {"Tel", "电话"},
                        {"ParentID", "上级"}});
}

}  // namespace

// ================================================================================================
// TeamListBase

TeamListBase::TeamListBase(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    KeyFieldName = QStringLiteral("ProjGroupID");
    CdsMaster.setName(QStringLiteral("ProjGroupName"));
    CdsMaster.setProviderName(QStringLiteral("DSP_ProjGroupName"));
    // Each row gives the control name, its caption and the dataset field it edits.
    const char* const inputs[][3] = {
        {"DBEProjGroupID", "班组编号", "ProjGroupID"},
        {"DBEProjGroupName", "班组名称", "ProjGroupName"},
        {"DBEGroupMgr", "班 组 长", "GroupMgr"},
        {"DBETel", "电    话", "Tel"},
        {"DBESFID", "身份证编号", "SFID"},
        {"DBEmanCount", "班组人数", "manCount"},
        {"DBECredLevel", "等    级", "CredLevel"},
        {"DBEsMemo", "说    明", "sMemo"},
    };
    for (const auto& in : inputs) {
        // The names are compared as string_view because == on two const char pointers would
        // compare addresses, not text.
        const bool combo = std::string_view(in[0]) == "DBEProjGroupName" || std::string_view(in[0]) == "DBECredLevel";
        BoundControl(Controls, in[0], combo ? ControlKind::Combo : ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    }
    // The grades are a fixed list, whereas the entries of the other combo, DBEProjGroupName, come
    // from the server in FormCreate.
    Controls[QStringLiteral("DBECredLevel")].items = {QStringLiteral("合格"), QStringLiteral("优良"), QStringLiteral("普通"),
                                                      QStringLiteral("黑名单")};
    ControlState& audit = Controls.add(QStringLiteral("DBCIsAudi"), ControlKind::Check, QStringLiteral("pnlInput"), QStringLiteral("审核"));
    audit.dataSet = &CdsMaster;
    audit.field = QStringLiteral("IsAudi");
    // This is the default for the focus on insert and edit; a derived constructor may replace it,
    // as TfrmProjGroupName does with the firm's box.
    firstInput_ = QStringLiteral("DBEProjGroupID");
    // The order is read when the dataset opens, not here, so a derived constructor can still
    // assign another list, as TfrmComGroupName does.
    GridColumnOrder = {QStringLiteral("IsAudi"),      QStringLiteral("CGCOMID"),       QStringLiteral("CGcomName"),
                       QStringLiteral("ProjGroupID"), QStringLiteral("ProjGroupName"), QStringLiteral("GroupMgr"),
                       QStringLiteral("Tel"),         QStringLiteral("SFID"),          QStringLiteral("manCount"),
                       QStringLiteral("CredLevel"),   QStringLiteral("sMemo")};
}

// This prepares the dataset without opening it: the derived FormCreate opens CdsMaster after this
// returns, with its own query. A derived class may also replace the afterOpen hook set here, but
// it must then do the labelling and column choice itself.
void TeamListBase::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        labelTeamFields(ds);
        ShowOnlyFields(ds, GridColumnOrder);
    };
    // the team names of the dictionary
    ClientDataSet names;
    // A short-lived dataset reads the names over CdsMaster's remote server, so the list is fetched
    // once per form and CdsMaster stays closed meanwhile.
    names.setProviderName(QStringLiteral("DSP_PickData"));
    names.setRemoteServer(CdsMaster.remoteServer());
    Ctx().Server().openSql(names, QStringLiteral("select sName from Sys007 where sType='劳务班组' order by sNo"));
    QStringList items;
    // Column 0 is sName, the single column selected, and the loop keeps the sNo order of the
    // query.
    for (int r = 0; r < names.rowsShown(); ++r) items << names.textAt(r, 0);
    Controls[QStringLiteral("DBEProjGroupName")].items = items;
}

// Asking has a side effect: an open edit is posted first, which runs the beforePost checks. A
// posted row that has not been applied still counts as a change, so the answer is then false. A
// closed dataset also answers false.
bool TeamListBase::IsSaved() {
    if (!CdsMaster.active()) return false;
    if (Editing(CdsMaster)) CdsMaster.post();
    return CdsMaster.changeCount() == 0;
}

// The base class inserts the row first, then the focus moves to the first box. FocusControl is an
// optional callback, so the form also works when none is set.
void TeamListBase::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    if (FocusControl) FocusControl(firstInput_);
}

void TeamListBase::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(firstInput_);
}

// The input panel is hidden after the base apply has returned; if that leaves by an exception, the
// panel keeps its state.
void TeamListBase::BtnApplyClick() {
    TFrmAncestorEXSingle::BtnApplyClick();
    showInput(false);
}

// Closes the window with a result if the current team may be picked. With no rows or a closed
// dataset the click does nothing.
void TeamListBase::btnOKClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    if (Editing(CdsMaster)) CdsMaster.post();
    // The change count covers the whole dataset, not just the current row: an audited team is
    // refused while another row has one unapplied change. Because the open edit was posted above,
    // fresh typing is counted too.
    if (!CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean() || CdsMaster.changeCount() > 0) {
        WarnMessageBox(QStringLiteral("系统提示: 未保存或未审核，不能选用！"));
        return;
    }
    // The result is set before the window closes, so it is already there for whoever reads it on
    // closing.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

// A MachID that is present is kept, so the row's identity survives later edits. Call this before
// CheckDuplicate, whose queries use MachID to leave out the row being posted.
void TeamListBase::FillMachID(ClientDataSet& ds) {
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
}

// The caller's query must count other rows only, excluding the posted row by its MachID; otherwise
// saving an existing team again would find itself. A count of 0 passes, and 1 or more warns and
// aborts the post.
void TeamListBase::CheckDuplicate(const QString& countSql) {
    if (Ctx().Server().lookupCount(countSql) > 0) {
        WarnMessageBox(QStringLiteral("班组编号重复，请检查！"));
        core::Abort();
    }
}

// The fields are checked in the order given, and the stamp follows once the checks have passed, so
// callers should fill in defaults and numbers beforehand.
void TeamListBase::RequireTeamFields(ClientDataSet& ds, std::initializer_list<const char*> fields) {
    for (const char* f : fields) RequireField(ds.fieldByName(QString::fromLatin1(f)));
    StampRecord(ds);
}

// ================================================================================================
// TfrmProjGroupName

TfrmProjGroupName::TfrmProjGroupName(const framework::AncestorEnvironment& env) : TeamListBase(env) {
    Caption = QStringLiteral("项目班组信息");
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), Caption);
    ControlState& name = c.add(QStringLiteral("DBECGcomName"), ControlKind::Edit, QStringLiteral("pnlInput"), QStringLiteral("劳务单位"));
    name.dataSet = &CdsMaster;
    name.field = QStringLiteral("CGcomName");
    // Firm name and id must change together, so the name cannot be typed; BtnPickComClick writes
    // both.
    name.readOnly = true;
    ControlState& pick = c.add(QStringLiteral("BtnPickCom"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral("查询单位"));
    pick.onClick = [this] { BtnPickComClick(); };
    ControlState& parent = c.add(QStringLiteral("DBEParentID"), ControlKind::Edit, QStringLiteral("pnlInput"), QStringLiteral("上级"));
    parent.dataSet = &CdsMaster;
    parent.field = QStringLiteral("ParentID");
    // The parent number is filled by btnAddexClick, and the tree beside the list is built from it.
    parent.readOnly = true;
    firstInput_ = QStringLiteral("DBECGcomName");
    c.setVisible(QStringLiteral("pnlQuery"), true);
    ControlState& view = c.add(QStringLiteral("RGDWk"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("范围"));
    view.items = {QStringLiteral("项目"), QStringLiteral("公共")};
    // The project range is preselected, so the first query, run at the end of FormCreate, is
    // already narrowed to the current project.
    view.text = view.items.first();
    view.tag = 99;
    view.onClick = [this] { RGDWkClick(); };
    c.add(QStringLiteral("EdtBH"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("编号或名称"));
    c.setVisible(QStringLiteral("btnQryEx"), true);
    // This takes a button the form already has and gives it a new caption; its click arrives in
    // the overridden BtnClearQryInfoClick, which opens the workers' window instead.
    ControlState& clerks = c[QStringLiteral("BtnClearQryInfo")];
    clerks.caption = QStringLiteral("添加人员");
    clerks.visible = true;
    ControlState& addEx = c.add(QStringLiteral("btnAddex"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级"));
    addEx.onClick = [this] { btnAddexClick(); };
    ControlState& sync = c.add(QStringLiteral("btn1"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("同步编号"));
    sync.onClick = [this] { btn1Click(); };
    ControlState& move = c.add(QStringLiteral("btnMove"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("归入项目"));
    move.onClick = [this] { btnMoveClick(); };
    c.add(QStringLiteral("lblNote"), ControlKind::Label, QStringLiteral("pnlQuery"), QStringLiteral("反审核后调整编号应同步编号"));

    // The picker is a replaceable function, so BtnPickComClick depends just on its result. That
    // result stays empty unless the last callback runs and reads id and name from the picker
    // window.
    PickLabourCompany = [this]() -> std::optional<std::pair<QString, QString>> {
        // This named object has to stay alive across the modal call below, since the picker is to
        // start with these run variables; a temporary would be gone before the window opens.
        const core::HandOverRunVars handed(core::RunVarsOfType(RunDescriptor(), QByteArray()));
        std::optional<std::pair<QString, QString>> picked;
        ShowAdminModal(
            QStringLiteral("TfrmCGComName"), [](framework::AncestorWindow& w) { w.Form().Caption = QStringLiteral("劳务单位"); },
            [&](framework::AncestorWindow& w) {
                picked = std::make_pair(w.pickedValue(QStringLiteral("CGComID")).toString(),
                                        w.pickedValue(QStringLiteral("CGComName")).toString());
            });
        return picked;
    };
    RunAction = [this](const QString& action) { Ctx().Opener().run(action); };
}

// Joins company filter, range and search text into one query. GetComFilter must yield a complete
// condition, because what follows is attached with "and". For the range "项目" and a prefix P1, a
// team matches if its projid starts with P1 or if base005R links it to orgid P1. The range "公共"
// drops that condition, and any other text counts as the project range.
QString TfrmProjGroupName::QuerySql() const {
    const QString prefix = Session().GetProjPrefix();
    QString cond;
    if (Controls.text(QStringLiteral("RGDWk")) != QStringLiteral("公共"))
        cond = QStringLiteral(" and (projid like ") + QuotedStr(prefix + QLatin1Char('%')) +
               QStringLiteral(" or cgcomid+projGroupID in (select cgcomid+projGroupID from base005R where orgid=") + QuotedStr(prefix) +
               QStringLiteral("))");
    // The text matches the start of number or name: "BZ" becomes 'BZ%', and an empty box becomes
    // '%', which lets any non-null number or name through.
    const QString text = Controls.text(QStringLiteral("EdtBH")).trimmed();
    return QStringLiteral("select top 500 * from Base005  where ") + Session().GetComFilter() + cond +
           QStringLiteral("  and (projGroupID like ") + QuotedStr(text + QLatin1Char('%')) + QStringLiteral(" or projGroupName like ") +
           QuotedStr(text + QLatin1Char('%')) + QLatin1Char(')');
}

// Copies team names from base005 into three tables for the current project prefix. Rows are
// matched by project and team number, in oper001 also by firm, and are touched where the name
// differs; the leader in oper001 and gz001 is written along with it. The line breaks separate the
// statements within the one text sent.
QString TfrmProjGroupName::SyncSql() const {
    const QString like = QuotedStr(Session().GetProjPrefix() + QLatin1Char('%'));
    return QStringLiteral(
               "update oper001 set projGroupName=b.projGroupName,GroupMgr=b.GroupMgr from oper001 a,base005 b where "
               "a.projid=b.projid and a.cgcomid=b.cgcomid and a.projGroupid=b.projGroupid and a.projGroupName<>b.projGroupName "
               "and a.projid like ") +
           like +
           QStringLiteral(
               "\r\nupdate gz001 set projGroupName=b.projGroupName,GroupMgr=b.GroupMgr from gz001 a,base005 b where "
               "a.projid=b.projid and  a.projGroupid=b.projGroupid and a.projGroupName<>b.projGroupName and a.projid like ") +
           like +
           QStringLiteral(
               "\r\nupdate base006 set deptName=b.projGroupName from base006 a,base005 b where a.projid=b.projid and   "
               "a.projGroupid=b.projGroupid and a.deptName<>b.projGroupName and a.projid like ") +
           like;
}

void TfrmProjGroupName::FormCreate() {
    TeamListBase::FormCreate();
    // the one instance the staff windows read
    if (QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TfrmProjGroupName")); !ref) ref = Owner;
    // The hook is set before the query below opens the rows, so no row can be posted without it.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { ProjGroupNameBeforePost(ds); };
    btnQryExClick();
}

// The query text is built anew from the controls on each click, and a change of the range combo
// comes through here as well.
void TfrmProjGroupName::btnQryExClick() { Ctx().Server().openSql(CdsMaster, QuerySql()); }

void TfrmProjGroupName::btnAddexClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // Number and firm are read before the insert, because afterwards the current row is the new,
    // empty one.
    const QString number = core::FieldText(CdsMaster, "ProjGroupID");
    const QString firm = core::FieldText(CdsMaster, "CGCOMID");
    const QString firmName = core::FieldText(CdsMaster, "CGcomName");
    BtnInsertClick();
    // The child's number starts with its parent's: under BZ003 the box shows "BZ003-" for the user
    // to complete, while ParentID holds "BZ003", the key of the parent's tree node.
    CdsMaster.fieldByName(QStringLiteral("ProjGroupID")).setAsString(number + QLatin1Char('-'));
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(number);
    CdsMaster.fieldByName(QStringLiteral("CGCOMID")).setAsString(firm);
    CdsMaster.fieldByName(QStringLiteral("CGcomName")).setAsString(firmName);
}

// The order matters: number and MachID must be filled before the duplicate query uses them, and
// the required fields are checked last, when the derived values are in place.
void TfrmProjGroupName::ProjGroupNameBeforePost(ClientDataSet& ds) {
    CdsBeforePost(ds);
    FillComProjFields(ds);
    // This is a reference to the field, so the duplicate check below reads the number just
    // assigned, not the text typed.
    Field& number = ds.fieldByName(QStringLiteral("ProjGroupID"));
    const QString typed = number.asString().trimmed();
    if (typed.isEmpty() || typed == QLatin1String("0"))
        number.setAsString(QStringLiteral("BZ") + Ctx().Server().nextNumber(Session().ComID + QStringLiteral("项目班组"), 3));
    FillMachID(ds);
    // The number is compared with the whole of base005, across companies and projects, whereas the
    // company window limits its check to a company prefix.
    CheckDuplicate(QStringLiteral("select count(*) from base005 where ProjGroupID=") + QuotedStr(number.asString()) +
                   QStringLiteral(" and machid<>") + QuotedStr(core::FieldText(ds, "MachID")));
    RequireTeamFields(ds, {"ProjID", "CGcomName", "CGCOMID", "ProjGroupID", "ProjGroupName", "GroupMgr"});
}

void TfrmProjGroupName::btn1Click() { Ctx().Server().exec(SyncSql()); }

// Links the current team to the current project without changing the team's own ProjID. The new
// base005R row is what the subquery in QuerySql looks for, so the team appears under the project
// range from the next query on.
void TfrmProjGroupName::btnMoveClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    Ctx().Server().exec(QStringLiteral("insert into base005R(cgcomid,ProjGroupid,orgid) values(") +
                        QuotedStr(core::FieldText(CdsMaster, "CGCOMID")) + QLatin1Char(',') +
                        QuotedStr(core::FieldText(CdsMaster, "ProjGroupID")) + QLatin1Char(',') + QuotedStr(Session().GetProjPrefix()) +
                        QStringLiteral(") "));
}

void TfrmProjGroupName::BtnClearQryInfoClick() { RunAction(QStringLiteral("actGroupClerk")); }

void TfrmProjGroupName::BtnPickComClick() {
    if (!CdsMaster.active()) return;
    // The picker runs before the dataset enters edit mode, so a cancelled pick leaves the row
    // untouched.
    const auto picked = PickLabourCompany();
    if (!picked) return;
    // A row already being inserted or edited is kept as it is; otherwise an empty list gets a new
    // row and a filled one has its current row opened for editing.
    if (!Editing(CdsMaster)) {
        if (CdsMaster.isEmpty()) CdsMaster.append();
        else CdsMaster.edit();
    }
    CdsMaster.fieldByName(QStringLiteral("CGCOMID")).setAsString(picked->first);
    CdsMaster.fieldByName(QStringLiteral("CGcomName")).setAsString(picked->second);
    if (FocusControl) FocusControl(QStringLiteral("DBEProjGroupName"));
}

// ================================================================================================
// TfrmComGroupName

TfrmComGroupName::TfrmComGroupName(const framework::AncestorEnvironment& env) : TeamListBase(env) {
    Caption = QStringLiteral("公司班组信息");
    ControlState& com = Controls.add(QStringLiteral("DBEComName"), ControlKind::Edit, QStringLiteral("pnlInput"),
                                     QStringLiteral("公司名称"));
    com.text = Session().ComName;
    com.readOnly = true;
    // "公司/机构": the team's company by name, from the session's company list
    if (core::SessionBackend* backend = Store().Backend())
        CdsMaster.addLookupField(QStringLiteral("ComName"), dataset::DataType::String, 50, QStringLiteral("ComID"), &backend->SysComName(),
                                 QStringLiteral("ComID"), QStringLiteral("ComName"));
    // ComName is listed even when there was no session backend to add the lookup field; the
    // afterOpen hook in FormCreate drops it in that case.
    GridColumnOrder = {QStringLiteral("IsAudi"),        QStringLiteral("ComName"),  QStringLiteral("ProjGroupID"),
                       QStringLiteral("ProjGroupName"), QStringLiteral("GroupMgr"), QStringLiteral("Tel"),
                       QStringLiteral("SFID"),          QStringLiteral("manCount"), QStringLiteral("CredLevel"),
                       QStringLiteral("sMemo")};
}

void TfrmComGroupName::FormCreate() {
    // rights of the window that asked for the pick
    RightsObjectName = os::fromGbk(RunDescriptor().CaptionName);
    TeamListBase::FormCreate();
    // The caption is set again after the base FormCreate, so the window keeps its own title
    // although its rights go by the caller's caption.
    Caption = QStringLiteral("公司班组信息");
    bbmc = QStringLiteral("项目班组一览表");
    Controls.setText(QStringLiteral("DBEComName"), Session().ComName);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { ProjGroupNameBeforePost(ds); };
    // This replaces the hook of the base class, so it repeats the labelling and then handles the
    // extra company column.
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        labelTeamFields(ds);
        if (dataset::Field* name = ds.findField(QStringLiteral("ComName"))) name->setDisplayLabel(QStringLiteral("公司/机构"));
        // A copy is trimmed, so GridColumnOrder itself stays complete for the next opening.
        QStringList shown = GridColumnOrder;
        if (!ds.findField(QStringLiteral("ComName"))) shown.removeOne(QStringLiteral("ComName"));
        ShowOnlyFields(ds, shown);
    };
    // Company and firm must both be the session's company: for company 01 a team with comid 01 and
    // another cgcomid is left out.
    const QString com = QuotedStr(Session().ComID);
    Ctx().Server().openSql(
        CdsMaster, QStringLiteral("select * from Base005 where comid=") + com + QStringLiteral(" and cgcomid=") + com + QLatin1Char(' '));
}

// Fills a company team before it is stored. ProjID is set to the session's project prefix after
// FillComProjFields, so this value is the one that remains.
void TfrmComGroupName::ProjGroupNameBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    CdsBeforePost(ds);
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(g.GetProjPrefix());
    Field& number = ds.fieldByName(QStringLiteral("ProjGroupID"));
    // Unlike in the project window, a typed "0" is kept here, and a number drawn from the server
    // gets no "BZ" in front. The counter is also separate for each company and project prefix.
    if (number.asString().trimmed().isEmpty())
        number.setAsString(Ctx().Server().nextNumber(g.ComID + g.GetProjPrefix() + QStringLiteral("项目班组"), 3));
    FillMachID(ds);
    // The check spans the ids that begin with the company's: for company 01 it also covers a team
    // of 0102.
    CheckDuplicate(QStringLiteral("select count(*) from base005 where comid like ") + QuotedStr(g.ComID + QLatin1Char('%')) +
                   QStringLiteral(" and ProjGroupID=") + QuotedStr(number.asString()) + QStringLiteral(" and machid<>") +
                   QuotedStr(core::FieldText(ds, "MachID")));
    RequireField(ds.fieldByName(QStringLiteral("ProjID")));
    // An empty firm name or id defaults to the company itself, which is also what the query in
    // FormCreate selects on; values already present are kept.
    if (Field& f = ds.fieldByName(QStringLiteral("CGcomName")); f.asString().isEmpty()) f.setAsString(g.ComName);
    if (Field& f = ds.fieldByName(QStringLiteral("CGCOMID")); f.asString().isEmpty()) f.setAsString(g.ComID);
    RequireTeamFields(ds, {"ProjGroupID", "ProjGroupName", "GroupMgr"});
}

QWidget* NewProjGroupWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    // The raw pointer is taken before the rules are moved into the window, because the tree needs
    // the address of their CdsMaster. The window receives ownership, and the moved unique_ptr must
    // not be used afterwards.
    auto rules = std::make_unique<TfrmProjGroupName>(env);
    TfrmProjGroupName* r = rules.get();
    return new SideTreeWindow(
        std::move(rules), parent,
        DataTree{&r->CdsMaster, QStringLiteral("ProjGroupID"), QStringLiteral("ParentID"), {QStringLiteral("ProjGroupName")}, {}});
}

}  // namespace veltrane::admin
