/*
 * Edits the approval steps of one flow for a company or project and ticks the users who may act on
 * them. CdsMaster holds the steps of FlowOwner and FlowID; a move to another step runs
 * FlowStepAfterScroll, which saves pending person changes, loads that step's persons and rebuilds
 * the user tree. A tick passes through applyNode into FlowStepPerson, and rebuildStates derives
 * the tree's marks from those records again. The beforePost handlers stamp owner, flow and step
 * number, so FlowOwner, FlowID and the current step have to be right before a post. BtnApplyClick
 * stores the steps first, removes persons whose step is gone and then stores the persons.
 */
#include "flowset.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"

#include <algorithm>
#include <set>

namespace veltrane::admin {

namespace {

// A field missing from the dataset is skipped without an error.
void setText(ClientDataSet& ds, const char* name, const QString& value) {
    if (Field* f = ds.findField(QString::fromLatin1(name))) f->setAsString(value);
}
// A record being inserted counts too, even when the dataset is otherwise empty.
bool hasRecord(const ClientDataSet& ds) { return ds.active() && (!ds.isEmpty() || ds.state() == DataSetState::Insert); }

}  // namespace

// Names the datasets and providers and rearranges the ancestor's query panel. Handlers are
// attached to the added controls here, while connections and dataset events wait for FormCreate.
TFrmFlowSet::TFrmFlowSet(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("流程设置");
    RightsObjectName = QStringLiteral("流程设置");
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.setName(QStringLiteral("FlowStep"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FlowStep"));
    FlowStepPerson.setName(QStringLiteral("FlowStepPerson"));
    FlowStepPerson.setProviderName(QStringLiteral("DSP_FlowStepPerson"));
    Users.setProviderName(QStringLiteral("DSP_PickData"));
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("审批流程设置"));
    GridColumnOrder = {QStringLiteral("comid"),   QStringLiteral("FlowID"), QStringLiteral("FlowName"),  QStringLiteral("StepID"),
                       QStringLiteral("ActName"), QStringLiteral("ishq"),   QStringLiteral("shComLevel")};
    c.setVisible(QStringLiteral("pnlQuery"), true);
    // Read-only, because the name is display text for the id kept in EdtComID; the pick buttons
    // and the project box change the two together.
    ControlState& name = c[QStringLiteral("EdtComName")];
    name.caption = QStringLiteral("公司(项目)名称");
    name.visible = true;
    name.readOnly = true;
    c.setCaption(QStringLiteral("BtnCom"), QStringLiteral("公司"));
    c.setVisible(QStringLiteral("BtnCom"), true);
    ControlState& proj = c.add(QStringLiteral("btnProj"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("项目"));
    proj.onClick = [this] { btnProjClick(); };
    ControlState& current = c.add(QStringLiteral("ChkCurrProj"), ControlKind::Check, QStringLiteral("pnlQuery"),
                                  QStringLiteral("当前项目"));
    current.onClick = [this] { ChkCurrentProjectClick(); };
    ControlState& copy = c.add(QStringLiteral("btnCopy"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("复制流程到"));
    copy.onClick = [this] { btnCopyClick(); };
    c.setCaption(QStringLiteral("BtnClearQryInfo"), QStringLiteral("清除人员"));
    c.setVisible(QStringLiteral("BtnClearQryInfo"), true);
    c.add(QStringLiteral("lblNote"), ControlKind::Label, QStringLiteral("pnlQuery"),
          QStringLiteral("*步骤编号必须是1-6的连续数字;勾选用户后需保存。"));
    // the owner with its picks, the copy and the clearing on one line, the note below
    c[QStringLiteral("pnlQuery")].rows = {{QStringLiteral("EdtComName"), QStringLiteral("BtnCom"), QStringLiteral("btnProj"),
                                           QStringLiteral("ChkCurrProj"), QStringLiteral("btnCopy"), QStringLiteral("BtnClearQryInfo")},
                                          {QStringLiteral("lblNote")}};
    for (const char* n : {"btnAudi", "BtnReAudi", "btnOK"}) c.setVisible(QString::fromLatin1(n), false);
    Controls[QStringLiteral("DBGEHMaster")].readOnly = false;
}

// FlowStepBeforePost copies the step number into ActionID, so this order is the order of the
// steps.
QString TFrmFlowSet::StepsSql() const {
    return QStringLiteral("select * from flowStep where comid=") + QuotedStr(FlowOwner) + QStringLiteral(" and flowid=") +
           QuotedStr(FlowID) + QStringLiteral(" order by flowid, actionid");
}

// Joins companies and users in one list, with users given the type 5. The prefix takes in the
// user's own company and those below it: "01" matches "01" and "0102". Sorting by comid and then
// type puts a company's row of type 1 before its users, which the tree building needs. Users with
// Valide 1 are left out, while an empty Valide counts as 0.
QString TFrmFlowSet::UsersSql() const {
    const QString like = QuotedStr(Session().UserComID + QLatin1Char('%'));
    return QStringLiteral("select comid,parentid, comid as userid,comname as username ,  Type from base001 where ComID like ") + like +
           QStringLiteral(" union all select comid,comid as parentid, userid,username,5 as type from sys001 where ComID like ") + like +
           QStringLiteral(" and isnull(Valide,0)<>1 order by comid,type");
}

namespace {
// Asks the environment's picker for an id and a name. No picker, a cancelled pick and an answer
// with fewer than two values all give nullopt, so callers have one case to test.
std::optional<std::pair<QString, QString>> pickPair(framework::AncestorEnvironment& env, const char* cls, const char* id,
                                                    const char* name) {
    if (!env.pick) return std::nullopt;
    const auto picked = env.pick(QString::fromLatin1(cls), {QString::fromLatin1(id), QString::fromLatin1(name)});
    if (!picked || picked->size() < 2) return std::nullopt;
    return std::make_pair(picked->value(0), picked->value(1));
}
}  // namespace

// The pickers are filled in when they are still unset, so a caller can supply its own beforehand.
// Event handlers are assigned after the ancestor's FormCreate and before the steps are first
// opened in FormShow.
void TFrmFlowSet::FormCreate() {
    if (!PickCompany) PickCompany = [this] { return pickPair(Env, "TFrmSysComName", "ComID", "ComName"); };
    if (!PickProject) PickProject = [this] { return pickPair(Env, "TfrmPickProj", "ProjID", "ProjName"); };
    for (ClientDataSet* ds : {&CdsMaster, &FlowStepPerson, &Users}) UseConnection(*ds, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    DataSources.push_back(&FlowStepPerson);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { FlowStepBeforePost(ds); };
    CdsMaster.afterScroll = [this](ClientDataSet&) { FlowStepAfterScroll(); };
    // Done at each opening, since the steps are read again whenever the owner changes.
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"comid", "组织机构"},
                            {"FlowID", "模块编号"},
                            {"FlowName", "模块名称"},
                            {"StepID", "步骤"},
                            {"ActName", "流程步骤名称"},
                            {"ishq", "会签"},
                            {"shComLevel", "审批范围"}});
        ShowOnlyFields(ds, GridColumnOrder);
    };
    FlowStepPerson.beforePost = [this](ClientDataSet& ds) { FlowStepPersonBeforePost(ds); };
    // Read once; the tree is rebuilt from this list on later scrolls without asking the server
    // again.
    Ctx().Server().openSql(Users, UsersSql());
}

// Starts with the session's company as owner. The id and name go into the query fields as well,
// because btnQryExClick and btnCopyClick read the owner from there.
void TFrmFlowSet::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    FlowOwner = Session().ComID;
    Controls.setText(QStringLiteral("EdtComID"), FlowOwner);
    Controls.setText(QStringLiteral("EdtComName"), Session().ComName);
    Ctx().Server().openSql(CdsMaster, StepsSql());
    // Called directly, so persons and tree fit the opened steps without depending on a scroll
    // event, for instance when the flow has no steps yet.
    FlowStepAfterScroll();
}

// Settles the owner in rising priority: the session's company, then the picked id if a name is
// shown, then the current project if its box is ticked. With company C2 picked and the box ticked,
// the project's steps are shown.
void TFrmFlowSet::btnQryExClick() {
    FlowOwner = Session().ComID;
    if (!Controls.text(QStringLiteral("EdtComName")).isEmpty()) FlowOwner = Controls.text(QStringLiteral("EdtComID"));
    if (Controls[QStringLiteral("ChkCurrProj")].checked) FlowOwner = Session().ProjID;
    Ctx().Server().openSql(CdsMaster, StepsSql());
    FlowStepAfterScroll();
}

// A cancelled pick leaves the owner and the shown steps as they were; otherwise the id and name
// are set before the query reads them.
void TFrmFlowSet::BtnComClick() {
    const auto picked = PickCompany ? PickCompany() : std::nullopt;
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtComID"), picked->first);
    Controls.setText(QStringLiteral("EdtComName"), picked->second);
    btnQryExClick();
}

void TFrmFlowSet::btnProjClick() {
    const auto picked = PickProject ? PickProject() : std::nullopt;
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtComID"), picked->first);
    Controls.setText(QStringLiteral("EdtComName"), picked->second);
    btnQryExClick();
}

// Ticking also puts the project into the query fields, so that a later copy takes the project as
// its source.
void TFrmFlowSet::ChkCurrentProjectClick() {
    if (Controls[QStringLiteral("ChkCurrProj")].checked) {
        Controls.setText(QStringLiteral("EdtComID"), Session().ProjID);
        Controls.setText(QStringLiteral("EdtComName"), Session().ProjName);
    }
    btnQryExClick();
}

// Gives the highest step number plus one and does not fill gaps: steps 1, 2 and 4 lead to 5, no
// steps to 1. textAt reads the rows without moving the cursor, so the scroll handler with its
// saving and reloading is not set off.
int TFrmFlowSet::NextStepNumber() {
    int highest = 0;
    if (!CdsMaster.active()) return 1;
    const int column = CdsMaster.fieldByName(QStringLiteral("StepID")).index();
    for (int r = 0; r < CdsMaster.rowsShown(); ++r) highest = std::max(highest, CdsMaster.textAt(r, column).toInt());
    return highest + 1;
}

// The number is worked out from the existing steps before the ancestor adds the new row, then
// owner, flow, number and a default name are filled in. For number 3 the name begins "第3步".
void TFrmFlowSet::BtnInsertClick() {
    const int next = NextStepNumber();
    TFrmAncestorEXSingle::BtnInsertClick();
    setText(CdsMaster, "comid", FlowOwner);
    setText(CdsMaster, "ProjID", FlowOwner);
    setText(CdsMaster, "FlowID", FlowID);
    setText(CdsMaster, "FlowName", FlowName);
    CdsMaster.fieldByName(QStringLiteral("StepID")).setAsInteger(next);
    setText(CdsMaster, "ActName", QStringLiteral("第%1步 ").arg(next));
}

void TFrmFlowSet::BtnEditClick() { TFrmAncestorEXSingle::BtnEditClick(); }

// Returns 0 when there is no record or its step has no valid number; callers treat 0 and below as
// no step to work on.
int TFrmFlowSet::stepOfCurrent() const {
    if (!hasRecord(CdsMaster)) return 0;
    return core::FieldText(CdsMaster, "StepID").toInt();
}

// Checks and completes a step before it is stored. Owner and flow are overwritten whatever the
// grid holds, so a step cannot land in another flow; a refused step is stopped by Abort, which
// leaves the post.
void TFrmFlowSet::FlowStepBeforePost(ClientDataSet& ds) {
    setText(ds, "comid", FlowOwner);
    setText(ds, "ProjID", FlowOwner);
    setText(ds, "FlowID", FlowID);
    setText(ds, "FlowName", FlowName);
    Field& step = ds.fieldByName(QStringLiteral("StepID"));
    // An empty number or 0 means "give me the next one". The row itself is skipped in the search:
    // with other steps 1 and 2 it becomes 3.
    const QString typed = step.asString().trimmed();
    if (typed.isEmpty() || typed == QLatin1String("0")) {
        // the highest number of the other steps plus one
        int highest = 0;
        for (int r = 0; r < ds.rowsShown(); ++r)
            if (r != ds.currentRow()) highest = std::max(highest, ds.textAt(r, step.index()).toInt());
        step.setAsInteger(highest + 1);
    }
    RequireField(ds.fieldByName(QStringLiteral("ActName")));
    RequireField(step);
    const int number = step.asInteger();
    // 0 has been replaced above, so this catches negative numbers.
    if (number < 1) {
        WarnMessageBox(QStringLiteral("提示：步骤不能小于0或大于预定义审批级次！"));
        core::Abort();
    }
    // Step numbers must be unique within the flow, as persons are tied to a step by its number.
    // The current row is passed over, or it would clash with itself.
    for (int r = 0; r < ds.rowsShown(); ++r) {
        if (r == ds.currentRow()) continue;
        if (ds.textAt(r, step.index()).toInt() == number) {
            WarnMessageBox(QStringLiteral("提示：步骤%1已经存在，步骤不能重复！").arg(number));
            core::Abort();
        }
    }
    // Kept equal to the step number because StepsSql sorts by it.
    if (Field* action = ds.findField(QStringLiteral("ActionID"))) action->setAsInteger(number);
    // A key is given just once; an edited step keeps the one it has.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    StampRecord(ds);
}

// Brings persons and tree in line with the current step. While the controls are disabled it does
// nothing, so passing moves of the cursor cause no saving or reading.
void TFrmFlowSet::FlowStepAfterScroll() {
    if (CdsMaster.controlsDisabled()) return;
    // The query below replaces the person records, so posted changes of the step being left are
    // sent to the server first. Ticks are therefore saved by moving to another step, even without
    // a click on save.
    if (FlowStepPerson.active() && FlowStepPerson.changeCount() > 0) FlowStepPerson.applyUpdates(0);
    const int step = stepOfCurrent();
    // Without a usable step the condition 1=2 opens an empty person set, which clears the ticks
    // and still leaves the dataset open for rebuildStates.
    const QString where = step > 0 && hasRecord(CdsMaster)
                              ? QStringLiteral("comid=") + QuotedStr(FlowOwner) + QStringLiteral(" and flowid=") +
                                    QuotedStr(core::FieldText(CdsMaster, "FlowID")) + QStringLiteral(" and stepid=") +
                                    QuotedStr(QString::number(step))
                              : QStringLiteral("1=2");
    Ctx().Server().openSql(FlowStepPerson, QStringLiteral("select * from FlowStepPerson where ") + where);
    // the tree: companies at the top, their users below
    Nodes.clear();
    // The position of the latest company in Nodes, -1 before the first. Positions are used instead
    // of pointers because the vector may move its elements as it grows.
    int company = -1;
    for (int r = 0; r < Users.rowsShown(); ++r) {
        FlowUserNode n;
        n.userId = Users.textAt(r, Users.fieldByName(QStringLiteral("userid")).index());
        n.userName = Users.textAt(r, Users.fieldByName(QStringLiteral("username")).index());
        n.type = Users.textAt(r, Users.fieldByName(QStringLiteral("Type")).index()).toInt();
        // Rows of other types are not shown, and their users go to the latest company of type 1.
        // With A (type 1), u1, B (type 2), u2, both users stand under A. Users before the first
        // company are left out.
        if (n.type == 1) {
            Nodes.push_back(n);
            company = static_cast<int>(Nodes.size()) - 1;
        } else if (n.type == 5 && company >= 0) {
            n.parent = company;
            Nodes.push_back(n);
            Nodes[static_cast<size_t>(company)].children.push_back(static_cast<int>(Nodes.size()) - 1);
        }
    }
    rebuildStates();
}

// Derives the marks from the person records: 0 not ticked, 1 ticked, 2 partly ticked. The ids are
// compared in upper case, which fits the case-insensitive search in applyNode.
void TFrmFlowSet::rebuildStates() {
    std::set<QString> persons;
    if (FlowStepPerson.active())
        for (int r = 0; r < FlowStepPerson.rowsShown(); ++r)
            persons.insert(FlowStepPerson.textAt(r, FlowStepPerson.fieldByName(QStringLiteral("UserID")).index()).toUpper());
    for (FlowUserNode& n : Nodes)
        if (n.type == 5) n.state = persons.count(n.userId.toUpper()) ? 1 : 0;
    // A second pass, because a company's mark depends on its users' marks from the first.
    for (FlowUserNode& n : Nodes) {
        if (n.children.empty()) continue;
        int ticked = 0;
        for (int c : n.children) ticked += Nodes[static_cast<size_t>(c)].state == 1;
        // Of three users, none ticked gives 0, three give 1, and one or two give 2.
        n.state = ticked == 0 ? 0 : ticked == static_cast<int>(n.children.size()) ? 1 : 2;
    }
    if (TreeChanged) TreeChanged();
}

// Toggles a user, or a whole company with its users. Clicks outside the list or without a numbered
// step are ignored.
void TFrmFlowSet::dxTreeListRoleClick(int node) {
    if (node < 0 || node >= static_cast<int>(Nodes.size())) return;
    if (!hasRecord(CdsMaster) || stepOfCurrent() <= 0) return;
    // A step being edited is posted first, so its number is checked and final before persons copy
    // it. The node is looked up afterwards, as a scroll event during the post would rebuild Nodes
    // and make an earlier reference invalid.
    if (Editing(CdsMaster)) CdsMaster.post();
    FlowUserNode& n = Nodes[static_cast<size_t>(node)];
    // A partly ticked company (2) becomes fully ticked, as does an unticked one; just a full tick
    // is taken away.
    const int state = n.state == 1 ? 0 : 1;
    n.state = state;
    if (!n.children.empty()) {
        for (int c : n.children) {
            // Set before applyNode, which reads the wanted state from the node.
            Nodes[static_cast<size_t>(c)].state = state;
            applyNode(c);
        }
    } else {
        applyNode(node);
    }
    // Reads the marks back from the records, so the tree shows what the dataset holds and the
    // companies' marks follow.
    rebuildStates();
}

// Makes the person record match the node's state. It acts only on a difference, so ticking a
// person who already has a record adds no duplicate. The changes stay local until a save or a move
// to another step.
void TFrmFlowSet::applyNode(int node) {
    const FlowUserNode& n = Nodes[static_cast<size_t>(node)];
    const bool found = FlowStepPerson.locate(QStringLiteral("UserID"), n.userId, dataset::LocateCaseInsensitive);
    if (n.state == 1 && !found) {
        // Just the user's data is set here; owner, flow, step and key come from
        // FlowStepPersonBeforePost during the post.
        FlowStepPerson.append();
        setText(FlowStepPerson, "UserID", n.userId);
        setText(FlowStepPerson, "UserName", n.userName);
        FlowStepPerson.fieldByName(QStringLiteral("Type")).setAsInteger(n.type);
        FlowStepPerson.post();
    } else if (n.state != 1 && found) {
        FlowStepPerson.deleteRecord();
    }
}

// Ties the person to the step CdsMaster stands on at this moment, so the cursor must not move
// between a tick and its post.
void TFrmFlowSet::FlowStepPersonBeforePost(ClientDataSet& ds) {
    setText(ds, "comid", FlowOwner);
    setText(ds, "ProjID", FlowOwner);
    setText(ds, "Flowid", core::FieldText(CdsMaster, "FlowID"));
    ds.fieldByName(QStringLiteral("stepid")).setAsInteger(stepOfCurrent());
    setText(ds, "FlowName", core::FieldText(CdsMaster, "FlowName"));
    ds.fieldByName(QStringLiteral("ActionID")).setAsInteger(stepOfCurrent());
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    // Checks that both id and name are present, and otherwise refuses the record.
    if (core::FieldText(ds, "UserID").isEmpty() || core::FieldText(ds, "UserName").isEmpty()) {
        WarnMessageBox(QStringLiteral("请选择用户"));
        core::Abort();
    }
}

// Saves in a fixed order: steps, removal of orphaned persons, persons. The removal compares with
// the steps stored on the server, so it has to wait until the step changes are there.
void TFrmFlowSet::BtnApplyClick() {
    if (!CanSave) return;
    if (Editing(CdsMaster)) CdsMaster.post();
    try {
        // Rows that could not be stored are turned into an exception, so both kinds of failure end
        // in the one message below. Its text is empty because it is not shown.
        if (CdsMaster.changeCount() > 0 && CdsMaster.applyUpdates(0) > 0) throw core::Error(QString());
    } catch (const core::SilentAbort&) {
        throw;
    } catch (const std::exception&) {
        WarnMessageBox(QStringLiteral("流程信息保存失败,请检查!"));
        core::Abort();
    }
    // the persons of deleted steps go with them
    Ctx().Server().exec(QStringLiteral("delete FlowStepPerson where comid=") + QuotedStr(FlowOwner) + QStringLiteral(" and flowid=") +
                        QuotedStr(FlowID) + QStringLiteral(" and StepID not in (select StepID from FlowStep where comid=") +
                        QuotedStr(FlowOwner) + QStringLiteral(" and flowid=") + QuotedStr(FlowID) + QStringLiteral(")"));
    if (Editing(FlowStepPerson)) FlowStepPerson.post();
    if (FlowStepPerson.changeCount() > 0) FlowStepPerson.applyUpdates(0);
    core::ShowBox(TFrmAncestor::Owner, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information,
                  core::BoxButtons::Ok);
}

// Removes the persons of the current step directly on the server, so the effect is immediate and
// does not wait for the save button. It needs the right to delete and a numbered step.
void TFrmFlowSet::BtnClearQryInfoClick() {
    if (!CanDel || !hasRecord(CdsMaster) || stepOfCurrent() <= 0) return;
    Ctx().Server().exec(QStringLiteral("delete FlowStepPerson where comid=") + QuotedStr(core::FieldText(CdsMaster, "comid")) +
                        QStringLiteral(" and flowid=") + QuotedStr(core::FieldText(CdsMaster, "FlowID")) + QStringLiteral(" and stepid=") +
                        QString::number(stepOfCurrent()));
    // Pending ticks must be dropped before the reload, because FlowStepAfterScroll would first
    // save them and so bring back persons just cleared.
    FlowStepPerson.cancelUpdates();
    FlowStepAfterScroll();
}

// Copies the flow of the shown owner to a picked company by a server procedure. It works on stored
// data, so unsaved steps or ticks in this window are not part of the copy. Picking the source
// itself, or having no step record, ends without an action.
void TFrmFlowSet::btnCopyClick() {
    const QString source = Controls.text(QStringLiteral("EdtComID")).isEmpty() ? FlowOwner : Controls.text(QStringLiteral("EdtComID"));
    const auto picked = PickCompany ? PickCompany() : std::nullopt;
    if (!picked || picked->first == source || !hasRecord(CdsMaster)) return;
    Ctx().Server().exec(QStringLiteral("Exec sp_copyFlow ") + QuotedStr(source) + QLatin1Char(',') + QuotedStr(picked->first) +
                        QLatin1Char(',') + QuotedStr(core::FieldText(CdsMaster, "FlowID")));
    core::ShowBox(TFrmAncestor::Owner, QStringLiteral("提示"), QStringLiteral("已复制流程！"), core::BoxIcon::Information,
                  core::BoxButtons::Ok);
}

}  // namespace veltrane::admin
