/*
 * Shows the approval flow of one bill in a cell sheet and writes the next, returning or deleted
 * action to FlowDocAudi. The decisions are made by the workflow engine: LoadFlowSteps builds the
 * Definition from the step and person tables, Rows turns the dataset into plain flow rows, and the
 * button handlers pass both to the engine with the user. Before deciding, a handler reads the rows
 * again from the server, then writes the engine's answer through CdsMaster and calls applyRows to
 * save and redraw. Row indexes from the engine are positions in Rows, so the dataset must keep
 * that order until they have been used. Caption serves as window title, flow name and the filter
 * on the rows.
 */
#include "flowlist.h"

#include "common/rules_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/msgbox.h"

#include <QUuid>
#include "veltrane/os/gbk.h"

namespace veltrane::admin {

namespace wf = veltrane::workflow;
using framework::kStateBrowse;

namespace {

// A field missing from the dataset reads as false instead of raising an error; the setters below
// skip a missing field in the same way.
bool flag(ClientDataSet& ds, const char* name) {
    Field* f = ds.findField(QString::fromLatin1(name));
    return f && f->asBoolean();
}
void setText(ClientDataSet& ds, const char* name, const QString& value) {
    if (Field* f = ds.findField(QString::fromLatin1(name))) f->setAsString(value);
}
void setFlag(ClientDataSet& ds, const char* name, bool value) {
    if (Field* f = ds.findField(QString::fromLatin1(name))) f->setAsBoolean(value);
}
// Gives a default: a value that is already there stays.
void setIfEmpty(ClientDataSet& ds, const char* name, const QString& value) {
    if (Field* f = ds.findField(QString::fromLatin1(name)); f && f->asString().isEmpty()) f->setAsString(value);
}

}  // namespace

// Sets up the window from the run descriptor of the bill window. The caption is settled first
// because FlowName, RowsSql and the stored jstype are all taken from it; a different caption means
// a different flow.
TFrmFlowList::TFrmFlowList(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRow(env) {
    SetRunVars(RunDescriptor());
    Caption = os::fromGbk(RunDescriptor().CaptionName);
    if (Caption.isEmpty()) Caption = QStringLiteral("流程设置");
    SetTemplateFile(QStringLiteral("OA流程.cll"));
    SetKeyFieldName(QStringLiteral("PKID"));
    KeyFieldName = QStringLiteral("PKID");
    Sheet().ShowByName = true;
    DSMaster = &CdsMaster;
    framework::ControlSet& c = Controls;
    ControlState& memo = c.add(QStringLiteral("mmoyj"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("意见"));
    memo.visible = true;
    // A query control of the ancestor is reused for the choice between approving and refusing.
    // btnQryExClick compares its text with "通过", so the items and that comparison must change
    // together.
    ControlState& pass = c[QStringLiteral("EdtMaterialName")];
    pass.caption = QStringLiteral("是否通过");
    pass.items = {QStringLiteral("不通过"), QStringLiteral("通过")};
    pass.text = QStringLiteral("通过");
    pass.visible = true;
    // Relabels a button, shows it and replaces its click handler. It goes through operator[], so
    // for "BtnROpen" the presence is checked before the call.
    auto button = [&c](const char* name, const char* caption, const char* hint, std::function<void()> fn) {
        ControlState& b = c[QString::fromLatin1(name)];
        b.caption = QString::fromUtf8(caption);
        b.hint = QString::fromUtf8(hint);
        b.visible = true;
        b.onClick = std::move(fn);
    };
    button("btnQryEx", "发送", "保存并发送", [this] { btnQryExClick(); });
    button("BtnLookDetail", "退回", "退回流程", [this] { BtnLookDetailClick(); });
    button("BtnClearQryInfo", "删除", "删除当前流程记录", [this] { BtnClearQryInfoClick(); });
    if (c.has(QStringLiteral("BtnROpen"))) button("BtnROpen", "刷新", "", [this] { BtnROpenClick(); });
    c.setCaption(QStringLiteral("TB_Redo"), QStringLiteral("流程设置"));
    c.setVisible(QStringLiteral("TB_Undo"), false);
    c.setVisible(QStringLiteral("btnAudi"), false);
    c.setVisible(QStringLiteral("BtnReAudi"), false);
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnDel"}) c.setVisible(QString::fromLatin1(name), false);
}

// The pointer to member picks the field, so one function reads them all and converts from GBK.
// Without run variables the result is an empty string, and callers see that as an unset value.
QString TFrmFlowList::val(const QByteArray services::TRunVarStruct::*field) const {
    const auto& rv = Sheet().OwnRunVars;
    return rv ? os::fromGbk((*rv).*field) : QString();
}

// SqlVar is inserted as it stands after "and", so it has to hold a complete condition that picks
// the bill's rows. The order by aid fixes the sequence that Rows hands to the engine and that
// setRecNo relies on.
QString TFrmFlowList::RowsSql() const {
    return QStringLiteral("select * from FlowDocAudi where jstype=") + QuotedStr(Caption) + QStringLiteral(" and  ") +
           val(&services::TRunVarStruct::SqlVar) + QStringLiteral(" order by aid");
}

// Connections and providers are set before the ancestor's FormCreate, and the beforePost handler
// after it, so that this handler is the one in place when rows are written. The buttons are
// enabled from the run variables, not from the rows just read.
void TFrmFlowList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    for (ClientDataSet* ds : {&FlowStep, &FlowStepPerson}) UseConnection(*ds, QStringLiteral("RODSBase"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FileCtl"));
    FlowStep.setProviderName(QStringLiteral("DSP_FlowStep"));
    FlowStepPerson.setProviderName(QStringLiteral("DSP_FlowStepPerson"));
    TFrmAncestorExCellRow::FormCreate();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    Ctx().Server().openSql(CdsMaster, RowsSql());
    showRows();
    // Val3 carries a boolean as text and counts as set when it is exactly "True"; other spellings
    // such as "true" or "1" count as not set.
    const wf::ButtonStates b = wf::Buttons(val(&services::TRunVarStruct::Val3) == QLatin1String("True"), CanReAudit,
                                           val(&services::TRunVarStruct::val5));
    Controls.setEnabled(QStringLiteral("btnQryEx"), b.send);
    Controls.setEnabled(QStringLiteral("BtnClearQryInfo"), b.del);
    Controls.setEnabled(QStringLiteral("BtnLookDetail"), b.back);
    if (Controls.has(QStringLiteral("chkFooter"))) Controls.setVisible(QStringLiteral("chkFooter"), false);
    Sheet().SetNamedCell(QStringLiteral("M_BillNO"), val(&services::TRunVarStruct::BillNO));
    Sheet().SetNamedCell(QStringLiteral("M_Title"), Caption + QStringLiteral("流程审批"));
    LoadFlowSteps();
}

// Lets the server function work out the persons of a step for the session's project. LoadFlowSteps
// and the send pass this method to the engine as a callback with FlowOwner, so FlowOwner must be
// settled before either runs.
QString TFrmFlowList::ProjectPersons(const QString& owner, int step) const {
    const QString flow = QuotedStr(FlowName());
    const QString sql = QStringLiteral("Select distinct UserName=dbo.getStepPerson(") + QuotedStr(owner) + QLatin1Char(',') +
                        QuotedStr(Session().ProjID) + QLatin1Char(',') + flow + QLatin1Char(',') + QString::number(step) +
                        QStringLiteral(",2) from FlowStepPerson  where  comid=") + QuotedStr(owner) + QStringLiteral(" and  FlowName=") +
                        flow + QStringLiteral(" and StepID=") + QString::number(step);
    return Ctx().Server().lookup(sql).toString();
}

// Finds whose flow applies, loads its steps and persons into Definition and writes the description
// to the sheet. It runs when the window is created and again after the set-up window, since the
// definition may have changed there.
void TFrmFlowList::LoadFlowSteps() {
    const core::TGVar& g = Session();
    auto stepsSql = [this](const QString& owner) {
        return QStringLiteral("select * from flowStep where comid=") + QuotedStr(owner) + QStringLiteral(" and flowName=") +
               QuotedStr(FlowName()) + QStringLiteral(" order by StepID");
    };
    // The callback opens the steps of a candidate owner and reports whether there are any, so the
    // search itself leaves FlowStep filled for the last owner tried.
    FlowOwner = wf::FlowOwner(g.ProjID, g.ComID, [&](const QString& owner) {
        Ctx().Server().openSql(FlowStep, stepsSql(owner));
        return !FlowStep.isEmpty();
    });
    // FlowStep may still hold the steps of an owner that was tried and not chosen. If project P1
    // has no steps and the answer is company C1, the owner differs from the project and the steps
    // are read again for C1. When the project is the answer and its query is still open, the
    // second read is saved.
    if (FlowOwner != g.ProjID || FlowStep.commandText() != stepsSql(FlowOwner)) Ctx().Server().openSql(FlowStep, stepsSql(FlowOwner));
    Ctx().Server().openSql(FlowStepPerson, QStringLiteral("select * from FlowStepPerson where  comid=") + QuotedStr(FlowOwner) +
                                               QStringLiteral(" and flowName=") + QuotedStr(FlowName()) +
                                               QStringLiteral("  order by StepID"));
    // Emptied first, because a reload would otherwise add the steps and persons a second time.
    Definition = {};
    for (FlowStep.first(); !FlowStep.eof(); FlowStep.next())
        Definition.steps.push_back({FlowStep.fieldByName(QStringLiteral("StepID")).asInteger(), core::FieldText(FlowStep, "ActName"),
                                    flag(FlowStep, "ishq"), core::FieldText(FlowStep, "shComLevel"), core::FieldText(FlowStep, "FlowID")});
    for (FlowStepPerson.first(); !FlowStepPerson.eof(); FlowStepPerson.next())
        Definition.persons.push_back({FlowStepPerson.fieldByName(QStringLiteral("stepid")).asInteger(),
                                      core::FieldText(FlowStepPerson, "UserID"), core::FieldText(FlowStepPerson, "UserName")});
    // The loop above leaves the cursor behind the last step.
    FlowStep.first();
    Sheet().SetNamedCell(QStringLiteral("M_lcdy"),
                         wf::Description(Definition, [this](int step) { return ProjectPersons(FlowOwner, step); }));
}

// Copies the dataset into engine rows in cursor order, so element i is record i + 1. The walk
// moves the cursor to the end; callers that go on to edit set the position themselves. A closed
// dataset gives an empty list.
std::vector<wf::FlowRow> TFrmFlowList::Rows() {
    std::vector<wf::FlowRow> rows;
    if (!CdsMaster.active()) return rows;
    for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) {
        wf::FlowRow r;
        r.stepId = CdsMaster.fieldByName(QStringLiteral("StepID")).asInteger();
        r.stepName = core::FieldText(CdsMaster, "stepName");
        r.flowId = core::FieldText(CdsMaster, "flowID");
        r.isAudi = flag(CdsMaster, "isAudi");
        r.isHQ = flag(CdsMaster, "isHQ");
        r.isBack = flag(CdsMaster, "isBack");
        r.isComplete = flag(CdsMaster, "isComplete");
        r.receiveUser = core::FieldText(CdsMaster, "receiveUser");
        r.sMemo = core::FieldText(CdsMaster, "sMemo");
        r.sendUser = core::FieldText(CdsMaster, "senduser");
        r.operaterId = core::FieldText(CdsMaster, "OperaterID");
        rows.push_back(r);
    }
    return rows;
}

void TFrmFlowList::showRows() { Sheet().ShowDetailRows(CdsMaster, kStateBrowse); }

// Saves pending changes, if there are some, and reads the rows again, so the sheet shows what the
// server holds and not the local copy.
void TFrmFlowList::applyRows() {
    if (CdsMaster.changeCount() > 0) CdsMaster.applyUpdates(0);
    Ctx().Server().openSql(CdsMaster, RowsSql());
    showRows();
}

// Expects a dataset in insert state and fills it from the engine's row. MachID gets the bill's key
// from Val1. Fields not set here, such as the sender and the times, are left to
// CdsMasterBeforePost, which fills what is still empty.
void TFrmFlowList::setRowFields(ClientDataSet& ds, const wf::FlowRow& row) {
    const QString key = val(&services::TRunVarStruct::Val1);
    ds.fieldByName(QStringLiteral("StepID")).setAsInteger(row.stepId);
    setText(ds, "stepName", row.stepName);
    setText(ds, "MachID", key);
    setText(ds, "flowID", row.flowId);
    setFlag(ds, "isComplete", row.isComplete);
    setFlag(ds, "isBack", row.isBack);
    // The environment can supply its own GUID source; otherwise a new one is made in upper case.
    setText(ds, "PKID", Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper());
    setText(ds, "urlAddr", QStringLiteral("?id=") + key);
    setFlag(ds, "isHQ", row.isHQ);
    setFlag(ds, "isAudi", row.isAudi);
    setText(ds, "sMemo", row.sMemo);
    setText(ds, "receiveUser", row.receiveUser);
}

// Sends the flow on. The rows are read afresh and leftover local edits dropped, so the engine
// decides on the actions others may have added meanwhile. A refusal is shown and nothing is
// written.
void TFrmFlowList::btnQryExClick() {
    Ctx().Server().openSql(CdsMaster, RowsSql());
    if (Editing(CdsMaster)) CdsMaster.cancel();
    CdsMaster.cancelUpdates();
    const core::TGVar& g = Session();
    const std::vector<wf::FlowRow> rows = Rows();
    const wf::SendResult r = wf::Send(rows, Definition, {g.UserID, g.UserName},
                                      Controls.text(QStringLiteral("EdtMaterialName")) == QStringLiteral("通过"),
                                      Controls.text(QStringLiteral("mmoyj")), [this](int step) { return ProjectPersons(FlowOwner, step); });
    if (!r.refusal.isEmpty()) {
        WarnMessageBox(r.refusal);
        return;
    }
    if (r.warnAlreadyComplete) WarnMessageBox(QStringLiteral("流程审核已经完成！"));
    // The engine counts rows from 0 and setRecNo from 1: indexes 0 and 2 mean records 1 and 3.
    // These edits come before the append, while the records still match the list given to the
    // engine.
    for (int i : r.completeOlder) {
        CdsMaster.setRecNo(i + 1);
        CdsMaster.edit();
        setFlag(CdsMaster, "isComplete", true);
        CdsMaster.post();
    }
    CdsMaster.append();
    setRowFields(CdsMaster, r.row);
    CdsMaster.post();
    // The opinion belongs to the action just written and must not be carried into the next one.
    Controls.setText(QStringLiteral("mmoyj"), QString());
    applyRows();
    if (r.completed) {
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("流程审核已经完成，将自动锁定表单。"), core::BoxIcon::Information,
                      core::BoxButtons::Ok);
        // Set before the window closes, because the bill window learns from this value that the
        // flow is complete. A send that does not complete the flow leaves the window open.
        ModalResult = kCompleted;
        if (CloseWindow) CloseWindow();
    }
}

// Returns the flow if the engine allows it; without an answer from the engine nothing changes. The
// earlier rows are closed first, then the returning row is added and the window ends with
// kReturned.
void TFrmFlowList::BtnLookDetailClick() {
    Ctx().Server().openSql(CdsMaster, RowsSql());
    const core::TGVar& g = Session();
    const auto back = wf::Return(Rows(), Definition, {g.UserID, g.UserName});
    if (!back) return;
    for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) {
        // Rows that carry both flags are left alone, which spares needless updates. A row with
        // just one of them, for example complete but not returned, still gets both.
        if (flag(CdsMaster, "isBack") && flag(CdsMaster, "isComplete")) continue;
        CdsMaster.edit();
        setFlag(CdsMaster, "isBack", true);
        setFlag(CdsMaster, "isComplete", true);
        CdsMaster.post();
    }
    CdsMaster.append();
    setRowFields(CdsMaster, back->row);
    // Set before the post, so the default title in CdsMasterBeforePost, which starts with the bill
    // number, does not apply to a returning row.
    setText(CdsMaster, "Title", Caption + QStringLiteral("审核流程"));
    CdsMaster.post();
    applyRows();
    ModalResult = kReturned;
    if (CloseWindow) CloseWindow();
}

// Takes back the last action after the engine has agreed. CanDelete has to refuse an empty list,
// since the last record and the last list element are removed without a further check.
void TFrmFlowList::BtnClearQryInfoClick() {
    Ctx().Server().openSql(CdsMaster, RowsSql());
    const core::TGVar& g = Session();
    std::vector<wf::FlowRow> rows = Rows();
    if (!wf::CanDelete(rows, Definition, {g.UserID, g.UserName})) return;
    CdsMaster.last();
    CdsMaster.deleteRecord();
    // Keeps the list in step with the dataset, so the index returned below fits the records that
    // are left.
    rows.pop_back();
    // If the engine names an earlier row, that row is the open one again and loses its complete
    // flag. Index 1, for example, is record 2.
    if (const auto reopened = wf::ReopenedAfterDelete(rows)) {
        CdsMaster.setRecNo(*reopened + 1);
        CdsMaster.edit();
        setFlag(CdsMaster, "isComplete", false);
        CdsMaster.post();
    }
    applyRows();
}

void TFrmFlowList::BtnROpenClick() {
    Ctx().Server().openSql(CdsMaster, RowsSql());
    showRows();
}

void TFrmFlowList::TB_RedoClick() {
    // The set-up window needs the flow's id, which is looked up by the caption.
    const QString flowId =
        Ctx().Server().lookup(QStringLiteral("select objectID from sys005 where objectName=") + QuotedStr(Caption)).toString();
    if (ShowFlowSet) ShowFlowSet(flowId, Caption);
    LoadFlowSteps();
}

// Saving through the ancestor takes place just when the run variables name a type; otherwise the
// click has no effect.
void TFrmFlowList::BtnApplyClick() {
    if (!val(&services::TRunVarStruct::TheType).isEmpty()) TFrmAncestorExCellRow::BtnApplyClick();
}

void TFrmFlowList::DataSetBeforeEdit(ClientDataSet& ds) {
    if (&ds != &CdsMaster) TFrmAncestorExCellRow::DataSetBeforeEdit(ds);
}

void TFrmFlowList::DataSetBeforeInsert(ClientDataSet& ds) {
    if (&ds != &CdsMaster) TFrmAncestorExCellRow::DataSetBeforeInsert(ds);
}

// For the flow rows the permission has already come from the engine's CanDelete, so the ancestor's
// check is passed over here as well.
void TFrmFlowList::DataSetBeforeDelete(ClientDataSet& ds) {
    if (&ds != &CdsMaster) TFrmAncestorExCellRow::DataSetBeforeDelete(ds);
}

void TFrmFlowList::FormShow() {
    TFrmAncestorExCellRow::FormShow();
    // "是否通过" starts at "通过" (the query panel's remembered entries do not apply to it)
    Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("通过"));
}

// Completes a new flow row just before it is stored. Apart from the company and project fields and
// jstype, it fills empty fields and so respects what the button handlers have set.
void TFrmFlowList::CdsMasterBeforePost(ClientDataSet& ds) {
    if (ds.state() != DataSetState::Insert) return;  // older rows only change their flags
    const core::TGVar& g = Session();
    FillComProjFields(ds);
    setIfEmpty(ds, "MachID", val(&services::TRunVarStruct::Val1));
    setIfEmpty(ds, "PKID", Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper());
    setIfEmpty(ds, "senduser", g.UserName);
    // Taken once, so the send time and the update time of a row are equal. The environment may
    // supply the clock.
    const QString now = (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    setIfEmpty(ds, "sendTime", now);
    setIfEmpty(ds, "UpdateTime", now);
    setIfEmpty(ds, "OperaterID", g.UserName);
    setIfEmpty(ds, "Title", val(&services::TRunVarStruct::BillNO) + Caption + QStringLiteral("审核流程"));
    // Written even over an existing value: RowsSql selects by jstype, and a row with another value
    // would vanish from this window at the next read.
    setText(ds, "jstype", Caption);
}

}  // namespace veltrane::admin
