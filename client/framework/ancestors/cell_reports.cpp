// The report, row-entry and single-record sheet forms.
#include "cell_binder.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

namespace veltrane::framework {

using core::Abort;
using dataset::DataSetState;

namespace {

// The query panel of the report and row windows; most controls stay hidden until a descendant
// shows them.
void declareQueryPanel(ControlSet& c, bool report) {
    using K = ControlKind;
    const QString q = QStringLiteral("pnlQuery");
    c.add(q, K::Panel, QString());
    // Adds a control to the panel with its visible flag off and returns the record, so the caller
    // can go on to set items, tag or text. ShowBox turns a report's box on later.
    auto hidden = [&](const char* name, K kind, const char* caption = "") -> ControlState& {
        ControlState& s = c.add(QString::fromLatin1(name), kind, q, QString::fromUtf8(caption));
        s.visible = false;
        return s;
    };
    // every box carries its caption; a descendant names it after what it holds there
    hidden("edtProjName", K::Edit, "项目名称");
    hidden("edtProjID", K::Edit, "项目编号");
    hidden("btnProj", K::Button, "..");
    hidden("edtCGComName", K::Edit, "往来单位");
    // The row window has no box for this ID, which is why its btnCGComClick writes the name alone.
    if (report) hidden("EdtCGComID", K::Edit, "往来单位编号");
    hidden("btnCGCom", K::Button, "..");
    hidden("EdtMaterialName", K::Combo, "名称/编号");
    hidden("EdtType", K::Combo, "规格型号");
    hidden("btnCLPick", K::Button, "..");
    ControlState& year = hidden("EdtYear", K::Combo, "年份");
    for (int y = 2008; y <= 2016; ++y) year.items << QString::number(y);
    // A tag of 1 or more exempts a combo from clearCombos. With 99 here and on the month, the
    // clear button leaves both choices standing while the material and type combos are emptied.
    year.tag = 99;
    ControlState& month = hidden("EdtMonth", K::Combo, "月份");
    for (int m = 1; m <= 12; ++m) month.items << QString::number(m);
    month.tag = 99;
    hidden("ChkNY", K::Check, "年月");
    hidden("chk3", K::Check, "日期从");  // the caption of the first date
    hidden("medtBegin", K::Date);
    hidden("medtEnd", K::Date, "到");
    hidden("chkIndex", K::Check, "日期排序");
    hidden("chk1", K::Check, "已完成");
    hidden("BtnLookDetail", K::Button, "查看明细");
    if (report) {
        hidden("EdtComID", K::Edit, "公司编号");
        hidden("EdtComName", K::Edit, "公司名称");
        hidden("BtnCom", K::Button, "..");
        hidden("EdtSubID", K::Edit, "分部分项编号");
        hidden("EdtSubName", K::Edit, "分部分项");
        hidden("BtnPickSub", K::Button, "..");
        hidden("edtKF", K::Edit, "库房");
        // Page() and PageSize() parse these texts, and an empty box would parse as 0. The starting
        // values make the first paged query ask for page 1 with 20 rows.
        hidden("EdtPageSize", K::Edit).text = QStringLiteral("20");
        hidden("EdtPage", K::Edit).text = QStringLiteral("1");
        hidden("BtnPirPage", K::Button, "上一页");
        hidden("BtnNextPage", K::Button, "下一页");
    }
    c.add(QStringLiteral("BtnClearQryInfo"), K::Button, q, QStringLiteral("清空(&G)"));
    c.add(QStringLiteral("btnQryEx"), K::Button, q, QStringLiteral("查询(&F)"));
    // Unlike the clear and query buttons, this one is not given the panel as its parent, because
    // it has to stay usable for bringing a hidden panel back.
    ControlState& hide = c.add(QStringLiteral("btnHide"), K::Button, QString(), report ? QStringLiteral("隐藏查询") : QStringLiteral("↓"));
    hide.hint = QStringLiteral("显示/隐藏查询条件");
    // the sheet tool bar's row delete becomes the find
    c.setCaption(QStringLiteral("TlbtnDelRow"), QStringLiteral("查找"));
}

// Sets the starting range and project. The range begins on 1 January of the current year, so a
// form opened in May 2015 gets 2015-01-01. It ends at the session's period end, or is left blank
// when that date is not valid. All four boxes must be declared first.
void fillQueryDefaults(ControlSet& c, const core::TGVar& g) {
    c.setText(QStringLiteral("medtBegin"), QString::number(core::Today().year()) + QStringLiteral("-01-01"));
    c.setText(QStringLiteral("medtEnd"), g.PeriodEnd.isValid() ? g.PeriodEnd.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    c.setText(QStringLiteral("edtProjName"), g.ProjName);
    c.setText(QStringLiteral("edtProjID"), g.GetProjID());
}

// Returns nothing when the environment has no picker, so callers treat that case just like a
// cancelled pick. The values come back in the order of the requested fields, which is why callers
// read them by position.
std::optional<QStringList> pick(AncestorEnvironment& env, const char* cls, QStringList fields) {
    if (!env.pick) return std::nullopt;
    return env.pick(QString::fromLatin1(cls), fields);
}

// Picks a material while the session's type code is set to 2. That code is shared session state,
// so it is reset on the normal path and on the exception path. If it stayed set, later users of
// the store would still see 2.
void pickMaterial(AncestorEnvironment& env, ControlSet& c) {
    core::SessionStore& store = env.context.Store();
    store.SetTypeCode(QStringLiteral("2"));
    std::optional<QStringList> picked;
    try {
        picked = pick(env, "TFrmMaterialInfo", {QStringLiteral("SName"), QStringLiteral("theType"), QStringLiteral("theUnit")});
    } catch (...) {
        store.SetTypeCode(QString());
        throw;
    }
    store.SetTypeCode(QString());
    if (!picked) return;
    // The indexes follow the field list passed to pick: 0 is SName and 1 is theType. value() gives
    // an empty string for a missing entry instead of failing.
    c.setText(QStringLiteral("EdtMaterialName"), picked->value(0));
    c.setText(QStringLiteral("EdtType"), picked->value(1));
}

// Empties combos by their tag and goes through the whole control set, not just the query panel.
// Edit boxes, dates and check boxes keep their contents, so the project and the date range survive
// a clear.
void clearCombos(ControlSet& c) {
    for (ControlState& s : c.all())
        if (s.kind == ControlKind::Combo && s.tag < 1) s.text.clear();
}

// Applies the pending changes; a refused change raises the server's message.
void applyNow(ClientDataSet& ds) {
    QString message;
    auto previous = ds.onReconcileError;
    ds.onReconcileError = [&message](ClientDataSet&, const dataset::ReconcileError& e) {
        if (message.isEmpty()) message = e.message;
        return dataset::ReconcileAction::Abort;
    };
    try {
        ds.applyUpdates(0);
    } catch (...) {
        // The temporary handler refers to the local message variable, so it has to be removed
        // before this function exits by either path. Otherwise a later apply would write through a
        // dangling reference.
        ds.onReconcileError = previous;
        throw;
    }
    ds.onReconcileError = previous;
    // The server's first message is preferred. The general save-failed text is used when changes
    // remain pending but no handler call supplied a message.
    if (ds.changeCount() > 0) throw core::Error(message.isEmpty() ? QStringLiteral("-----保存失败-------！") : message);
}

}  // namespace

// ================================================================================================
// TFrmAncestorExCellRep

TFrmAncestorExCellRep::TFrmAncestorExCellRep(const ModuleContext& context) : TFrmAncestorExCellRep(AncestorEnvironment::Of(context)) {}

// Wires the report's own dataset and buttons. The panel has to be declared before the handlers are
// assigned, because looking up a missing control throws.
TFrmAncestorExCellRep::TFrmAncestorExCellRep(const AncestorEnvironment& env) : TFrmAncestorExCell(env) {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_CostFact"));
    DSMaster = &CdsMaster;
    declareQueryPanel(Controls, true);
    ControlSet& c = Controls;
    c[QStringLiteral("btnProj")].onClick = [this] { btnProjClick(); };
    c[QStringLiteral("btnCGCom")].onClick = [this] { btnCGComClick(); };
    c[QStringLiteral("btnCLPick")].onClick = [this] { btnCLPickClick(); };
    c[QStringLiteral("BtnCom")].onClick = [this] { BtnComClick(); };
    c[QStringLiteral("BtnPickSub")].onClick = [this] { BtnPickSubClick(); };
    c[QStringLiteral("BtnClearQryInfo")].onClick = [this] { BtnClearQryInfoClick(); };
    c[QStringLiteral("BtnPirPage")].onClick = [this] { BtnPirPageClick(); };
    c[QStringLiteral("BtnNextPage")].onClick = [this] { BtnNextPageClick(); };
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    c[QStringLiteral("btnHide")].onClick = [this] { btnHideClick(); };
}

// Prepares the report in a fixed order: connection and session defaults, the inherited creation,
// the remembered panel state, then the loss of editing rights. The first query runs here only if
// QueryOnCreate is set.
void TFrmAncestorExCellRep::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    const core::TGVar& g = Session();
    fillQueryDefaults(Controls, Session());
    Controls.setText(QStringLiteral("EdtYear"), QString::number(g.ACYear));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(g.ACMonth));
    Controls.setText(QStringLiteral("EdtComID"), g.ComID);
    Controls.setText(QStringLiteral("EdtComName"), g.ComName);
    TFrmAncestorExCell::FormCreate();
    // The hidden state is stored under the window's Caption, the same key btnHideClick writes. A
    // window whose caption changes therefore reads a different setting.
    if (core::ClientSettings().queryPanelHidden(Caption)) {
        Controls.setVisible(QStringLiteral("pnlQuery"), false);
        Controls.setCaption(QStringLiteral("btnHide"), QStringLiteral("打开查询"));
    }
    // A report's rows are read from the bills: it adds, deletes and saves none of them (its row
    // buttons would write bill lines without their bills).
    CanAdd = CanDel = CanSave = false;
    // These names must all exist, since setEnabled throws otherwise. A disabled control is refused
    // by clickIfLive, but a direct click() does not look at the enabled flag.
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnDel", "BtnApply", "mnuInsert", "mnuDel", "mnuApply"})
        Controls.setEnabled(QString::fromLatin1(name), false);
    SyncBinder();
    // MainDataSet is pointed at CdsMaster before the query runs, and SyncBinder is repeated after
    // that change. The query method is called directly, not through Controls, so this first run is
    // not counted as a running query command.
    if (QueryOnCreate) {
        MainDataSet = &CdsMaster;
        SyncBinder();
        Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
        btnQryExClick();
    }
}

// Makes a declared box visible and optionally renames it. An empty caption keeps the one given by
// declareQueryPanel. The caption pointer must not be null because its first character is read.
void TFrmAncestorExCellRep::ShowBox(const char* name, const char* caption) {
    ControlState& c = Controls[QString::fromLatin1(name)];
    c.visible = true;
    if (*caption) c.caption = QString::fromUtf8(caption);
}

// Returns the row's key when a master record has that MachID, and an empty string for a blank key,
// a closed dataset or no match. A row key alone does not prove that the bill is among the loaded
// rows.
QString TFrmAncestorExCellRep::RowBill(int row) const {
    const QString key = Sheet().RowKey(row).trimmed();
    if (key.isEmpty() || !CdsMaster.active()) return QString();
    // The search moves a cloned cursor, so the current record of CdsMaster stays where it is and
    // this method can remain const for its callers.
    ClientDataSet scan;
    scan.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    return scan.locate(QStringLiteral("MachID"), key) ? key : QString();
}

// Calls TFrmAncestor directly, passing over the TFrmAncestorExCell level. Code added to a FormShow
// at that level would not run for reports.
void TFrmAncestorExCellRep::FormShow() { TFrmAncestor::FormShow(); }

// Reruns the query as if the button were pressed and reports whether it ran. The test uses the
// button's own flags, so hiding the panel does not stop a requery.
bool TFrmAncestorExCellRep::RequeryData() { return Controls.clickIfLive(QStringLiteral("btnQryEx")); }

// Builds two SQL arguments for a descendant's statement. With the box ticked, year 2015 and month
// 3 give '2015','3', without a leading zero. Unticked, it still yields two arguments, so the
// argument count of the statement does not change.
QString TFrmAncestorExCellRep::YearMonthParams() const {
    if (!Controls.checked(QStringLiteral("ChkNY"))) return QStringLiteral("'',''");
    return core::QuotedStr(Controls.text(QStringLiteral("EdtYear")).trimmed()) + QLatin1Char(',') +
           core::QuotedStr(Controls.text(QStringLiteral("EdtMonth")).trimmed());
}

// Yields two arguments in both cases, like YearMonthParams. The date texts are checked only when
// the range is ticked, so an incomplete date in an unused box does not block a query.
QString TFrmAncestorExCellRep::DateRangeParams() const {
    if (!Controls.checked(QStringLiteral("chk3"))) return QStringLiteral("'',''");
    const QString begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
    const QString end = Controls.text(QStringLiteral("medtEnd")).trimmed();
    core::CheckDateText(begin);
    core::CheckDateText(end);
    return core::QuotedStr(begin) + QLatin1Char(',') + core::QuotedStr(end);
}

void TFrmAncestorExCellRep::btnProjClick() {
    const auto picked = pick(Env, "TfrmPickProj", {QStringLiteral("ProjName"), QStringLiteral("ProjID"), QStringLiteral("ComID")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtProjName"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjID"), picked->value(1));
    // The picked project also replaces the form's own company and project IDs, not just the query
    // text. SyncBinder follows so that it runs with the new values in place.
    OwnComID = picked->value(2);
    OwnProjID = picked->value(1);
    SyncBinder();
}

// The ID is requested first here, while btnProjClick asks for the name first. The indexes must be
// kept in step with each field list.
void TFrmAncestorExCellRep::btnCGComClick() {
    const auto picked = pick(Env, "TfrmCGComName", {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtCGComID"), picked->value(0));
    Controls.setText(QStringLiteral("edtCGComName"), picked->value(1));
}

void TFrmAncestorExCellRep::btnCLPickClick() { pickMaterial(Env, Controls); }

void TFrmAncestorExCellRep::BtnComClick() {
    const auto picked = pick(Env, "TFrmSysComName", {QStringLiteral("ComID"), QStringLiteral("ComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtComID"), picked->value(0));
    Controls.setText(QStringLiteral("EdtComName"), picked->value(1));
}

void TFrmAncestorExCellRep::BtnPickSubClick() {
    // The session's IsAZ flag chooses the picker class. Both classes are asked for the same two
    // fields, so the code below does not depend on the choice.
    const char* cls = Session().IsAZ ? "TFrmSubProjQYDE" : "TFrmSubProjQD";
    const auto picked = pick(Env, cls, {QStringLiteral("SubProjID"), QStringLiteral("SubProjName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtSubID"), picked->value(0));
    Controls.setText(QStringLiteral("EdtSubName"), picked->value(1));
}

void TFrmAncestorExCellRep::BtnClearQryInfoClick() { clearCombos(Controls); }

// Text that is not a whole number becomes 0, because toInt is used without a success flag. The
// same holds for Page().
int TFrmAncestorExCellRep::PageSize() const { return Controls.text(QStringLiteral("EdtPageSize")).trimmed().toInt(); }
int TFrmAncestorExCellRep::Page() const { return Controls.text(QStringLiteral("EdtPage")).trimmed().toInt(); }

// The page number lives in the EdtPage text. It is written there first, and a query that uses
// QueryPage then reads it back through Page().
void TFrmAncestorExCellRep::BtnNextPageClick() {
    Controls.setText(QStringLiteral("EdtPage"), QString::number(Page() + 1));
    Controls.click(QStringLiteral("btnQryEx"));
}

void TFrmAncestorExCellRep::BtnPirPageClick() {
    const int page = Page() - 1;
    // Holds the page at 1 or above: from page 5 it goes to 4, and from page 1 the computed 0 is
    // written as 1. The query is rerun in both cases.
    Controls.setText(QStringLiteral("EdtPage"), page <= 1 ? QStringLiteral("1") : QString::number(page));
    Controls.click(QStringLiteral("btnQryEx"));
}

// Flips the panel and remembers the result. The setting stores hidden rather than shown, hence the
// negation in the last call.
void TFrmAncestorExCellRep::btnHideClick() {
    const bool show = !Controls.visible(QStringLiteral("pnlQuery"));
    Controls.setVisible(QStringLiteral("pnlQuery"), show);
    Controls.setCaption(QStringLiteral("btnHide"), show ? QStringLiteral("隐藏查询") : QStringLiteral("打开查询"));
    core::ClientSettings().setQueryPanelHidden(Caption, !show);
}

// The row-delete button acts as the find button on this form, so no row is removed here. Without
// an OpenFind function the click does nothing.
void TFrmAncestorExCellRep::TlbtnDelRowClick() {
    if (OpenFind) OpenFind();
}

void TFrmAncestorExCellRep::tmrQryTimer() {
    ++BlinkCount;
    Controls[QStringLiteral("btnQryEx")].fontColor = BlinkCount % 2 ? QColor(Qt::red) : QColor(Qt::green);
    // The reset happens at 100000, an even count shown in green. The next tick is 1 and shows red,
    // so the alternation is not disturbed.
    if (BlinkCount > 99999) BlinkCount = 0;
}

// Loads one page into CdsMaster and returns the total supplied with it. An empty packet leaves the
// rows already loaded in place, and the total is still returned.
int TFrmAncestorExCellRep::QueryPage(const QString& sql) {
    const RecordPage page = Env.recordPage(sql, PageSize(), Page());
    if (!page.packet.isEmpty()) CdsMaster.setData(page.packet);
    return page.total;
}

// ================================================================================================
// TFrmAncestorExCellRow

TFrmAncestorExCellRow::TFrmAncestorExCellRow(const ModuleContext& context) : TFrmAncestorExCellRow(AncestorEnvironment::Of(context)) {}

// Wires the row window, which uses the smaller panel without company, sub-project, store and
// paging boxes. The audit buttons are switched on here.
TFrmAncestorExCellRow::TFrmAncestorExCellRow(const AncestorEnvironment& env) : TFrmAncestorExCell(env) {
    declareQueryPanel(Controls, false);
    ControlSet& c = Controls;
    c[QStringLiteral("btnProj")].onClick = [this] { btnProjClick(); };
    c[QStringLiteral("btnCGCom")].onClick = [this] { btnCGComClick(); };
    c[QStringLiteral("btnCLPick")].onClick = [this] { btnCLPickClick(); };
    c[QStringLiteral("BtnClearQryInfo")].onClick = [this] { BtnClearQryInfoClick(); };
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    c[QStringLiteral("btnHide")].onClick = [this] { btnHideClick(); };
    c.setVisible(QStringLiteral("btnAudi"), true);
    c.setVisible(QStringLiteral("BtnReAudi"), true);
}

// The defaults cover the dates and the project. Unlike the report, the year and month combos are
// not filled from the session.
void TFrmAncestorExCellRow::FormCreate() {
    fillQueryDefaults(Controls, Session());
    TFrmAncestorExCell::FormCreate();
}

void TFrmAncestorExCellRow::FormShow() { TFrmAncestor::FormShow(); }

void TFrmAncestorExCellRow::btnProjClick() {
    const auto picked = pick(Env, "TfrmPickProj", {QStringLiteral("ProjName"), QStringLiteral("ProjID"), QStringLiteral("ComID")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtProjName"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjID"), picked->value(1));
    OwnComID = picked->value(2);
    OwnProjID = picked->value(1);
    SyncBinder();
}

void TFrmAncestorExCellRow::btnCGComClick() {
    const auto picked = pick(Env, "TfrmCGComName", {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    if (picked) Controls.setText(QStringLiteral("edtCGComName"), picked->value(1));
}

void TFrmAncestorExCellRow::btnCLPickClick() { pickMaterial(Env, Controls); }
void TFrmAncestorExCellRow::BtnClearQryInfoClick() { clearCombos(Controls); }

// Works like the report's toggle but saves nothing, so the choice lasts only as long as the
// window.
void TFrmAncestorExCellRow::btnHideClick() {
    const bool show = !Controls.visible(QStringLiteral("pnlQuery"));
    Controls.setVisible(QStringLiteral("pnlQuery"), show);
    Controls.setCaption(QStringLiteral("btnHide"), show ? QStringLiteral("↓") : QStringLiteral("↑"));
}

void TFrmAncestorExCellRow::TlbtnDelRowClick() {
    if (OpenFind) OpenFind();
}

// The inherited handler adds the row first, and the named cells are filled afterwards. The year
// and month come from the environment's clock, not from the session's accounting period.
void TFrmAncestorExCellRow::BtnInsertClick() {
    TFrmAncestorExCell::BtnInsertClick();
    SheetBinder& b = Sheet();
    const QDate today = Env.now().date();
    b.SetNamedCell(QStringLiteral("M_JSYear"), today.year());
    b.SetNamedCell(QStringLiteral("M_JSMonth"), today.month());
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
}

// Runs the inherited audit first, then brings the sheet into line with it: the named flag cell is
// set, and each row still showing 0 gets 1, is marked as edited and is locked.
void TFrmAncestorExCellRow::btnAudiClick() {
    TFrmAncestor::btnAudiClick();
    Binder& b = *binder_;
    b.SetNamedCell(QStringLiteral("M_IsAudi"), 1);
    const QString column = QStringLiteral("N_") + b.AuditFieldNames[0];
    const int auditCol = b.NameColumn(column);
    // LastRecordRow is the upper limit of the loop below, so the end of the records is located
    // before it is read.
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        // Rows without a state are passed over, and so are rows whose flag is not exactly 0. A
        // blank flag cell therefore leaves its row untouched.
        if (b.RowState(r).isEmpty() || b.GetColumnCellText(column, r) != QLatin1String("0")) continue;
        b.SetColumnCell(column, 1, 1, r);
        b.SetRowState(r, kStateEdit);
        b.SetRangeReadOnly(4, r, auditCol, r, true);
    }
}

// Mirrors btnAudiClick: rows showing 1 go back to 0, are marked as edited and become writable from
// column 4 up to FieldEndCol. The inherited handler runs first, so an exception there leaves the
// sheet as it was.
void TFrmAncestorExCellRow::BtnReAudiClick() {
    TFrmAncestor::BtnReAudiClick();
    Binder& b = *binder_;
    b.SetNamedCell(QStringLiteral("M_IsAudi"), 0);
    b.LocateRecordEnd();
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowState(r).isEmpty() || b.GetColumnCellText(QStringLiteral("N_IsAudi"), r) != QLatin1String("1")) continue;
        b.SetColumnCell(QStringLiteral("N_IsAudi"), 0, 1, r);
        b.SetRowState(r, kStateEdit);
        b.SetRangeReadOnly(4, r, b.FieldEndCol, r, false);
    }
}

// Sends 1 with the message unless some master record is unaudited. For flags true, false, true,
// the scan stops at the second record and sends 0. A closed or empty dataset, or one without
// IsAudi, also gives 1.
void TFrmAncestorExCellRow::AfterSave() {
    TFrmAncestorExCell::AfterSave();
    QString digit = QStringLiteral("1");
    if (ClientDataSet* ds = MasterDataSet; ds && ds->active()) {
        // Controls are disabled during the scan so that bound views do not follow the moving
        // cursor. The cursor is not put back: it stays on the first unaudited record or at the
        // end.
        ds->disableControls();
        for (ds->first(); !ds->eof(); ds->next()) {
            Field* f = ds->findField(QStringLiteral("IsAudi"));
            if (f && !f->asBoolean()) {
                digit = QStringLiteral("0");
                break;
            }
        }
        ds->enableControls();
    }
    SendMsgTip(Caption, Caption, QString(), digit);
}

// ================================================================================================
// TFrmAncestorExCellSingle

TFrmAncestorExCellSingle::TFrmAncestorExCellSingle(const ModuleContext& context)
    : TFrmAncestorExCellSingle(AncestorEnvironment::Of(context)) {}

TFrmAncestorExCellSingle::TFrmAncestorExCellSingle(const AncestorEnvironment& env) : TFrmAncestorExCell(env) {
    Controls.setVisible(QStringLiteral("btnAudi"), true);
    Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    Controls.setVisible(QStringLiteral("BtnEdit"), false);
    Controls.setCaption(QStringLiteral("BtnInsert"), QStringLiteral("增加(&A)"));
    Controls.setCaption(QStringLiteral("BtnDel"), QStringLiteral("删除(&D)"));
}

void TFrmAncestorExCellSingle::FormShow() {
    TFrmAncestor::FormShow();
    // An empty dataset gets a new record at once if the user may add one, so the form opens on a
    // sheet ready for input. The inherited FormShow must come first.
    if (MainDataSet && MainDataSet->active() && MainDataSet->isEmpty() && CanAdd) BtnInsertClick();
}

// Looks for an edited or inserted state among rows 1 to FieldRow. One hit is enough, because
// ReadMasterCells takes the master cells together, so the loop returns after the first.
void TFrmAncestorExCellSingle::PostPendingMasterCells() {
    SheetBinder& b = Sheet();
    for (int r = 1; r <= b.FieldRow; ++r) {
        const QString s = b.RowState(r);
        if (s == kStateEdit || s == kStateInsert) {
            b.ReadMasterCells(*MasterDataSet);
            MasterDataSet->checkBrowseMode();
            return;
        }
    }
}

void TFrmAncestorExCellSingle::BtnInsertClick() {
    SheetBinder& b = Sheet();
    // Typed cells are moved into the current record before append changes the record and the
    // template is reloaded. In the other order that input would be lost or land in the new record.
    PostPendingMasterCells();
    MainDataSet->append();
    b.LoadTemplate(b.TemplateFile);
    // The markers are located again after each template load, and the named cells below are filled
    // only once that is done.
    b.LocateAllMarkers();
    b.ApplySheetLayout();
    const core::TGVar& g = Session();
    b.SetNamedCell(QStringLiteral("M_ProjName"), g.ProjName);
    b.SetNamedCell(QStringLiteral("M_ProjID"), g.GetProjID());
    b.SetNamedCell(QStringLiteral("M_ComID"), g.ComID);
    b.SetNamedCell(QStringLiteral("M_JLDW"), Store().GetProjField(QStringLiteral("JLCom")).toString());
    b.SetNamedCell(QStringLiteral("M_SJDW"), Store().GetProjField(QStringLiteral("DesCom")).toString());
    b.SetNamedCell(QStringLiteral("M_SGDW"), g.ComName);
    b.SetNamedCell(QStringLiteral("M_JSDW"), Store().GetProjField(QStringLiteral("CGComName")).toString());
}

void TFrmAncestorExCellSingle::BtnApplyClick() {
    if (!CanSave || !MainDataSet) return;
    if (Env.beginProgress) Env.beginProgress();
    // The destructor ends the progress display on every way out, including the early returns below
    // and exceptions from applyUpdates.
    struct End {
        AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{Env};
    SheetBinder& b = Sheet();
    ClientDataSet& ds = *MainDataSet;
    // Ends in-place editing before the cells are read, so text still in the open editor is part of
    // the save.
    b.CellEx().endEdit();
    b.ReadMasterCells(ds);
    MasterDataSet->checkBrowseMode();
    ds.checkBrowseMode();
    // Nothing really changed: nothing is sent and nothing reported as saved.
    if (!RealChanges(ds)) return;
    SaveSucceeded = true;
    auto previous = ds.onReconcileError;
    // A reconcile handler that was already installed keeps priority, and the form's own
    // ReconcileError is the fallback. The old handler is restored after both success and failure.
    ds.onReconcileError = [this, previous](ClientDataSet& d, const dataset::ReconcileError& e) {
        return previous ? previous(d, e) : ReconcileError(d, e);
    };
    try {
        ds.applyUpdates(0);
    } catch (...) {
        ds.onReconcileError = previous;
        throw;
    }
    ds.onReconcileError = previous;
    // A change the server refused stays pending and is not reported as saved.
    if (ds.changeCount() > 0) {
        WarnMsgTo(QStringLiteral("-----保存失败-------！"));
        return;
    }
    b.SetRowState(-1, kStateBrowse);
    WarnMsgTo(QStringLiteral("保存成功！"));
}

// Deletes the current record on the server at once. The right, the three audit flags and the
// user's confirmation are checked in turn, and each refusal leaves before the dataset is changed.
void TFrmAncestorExCellSingle::BtnDelClick() {
    RequireRight(CanDel);
    if (!MainDataSet || !MainDataSet->active() || MainDataSet->isEmpty()) return;
    ClientDataSet& ds = *MainDataSet;
    SheetBinder& b = Sheet();
    for (int i = 0; i < 3; ++i) {
        Field* f = ds.findField(b.AuditFieldNames[static_cast<size_t>(i)]);
        // A dataset need not have all three audit fields: a missing one counts as not audited. One
        // set flag is enough to block the delete.
        if (f && f->asBoolean()) {
            WarnMsgTo(QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
            Abort();
        }
    }
    if (Ask(QStringLiteral("删除后将无法恢复,确认要删除吗?"), core::BoxButtons::YesNo) != core::IDYES) Abort();
    ds.deleteRecord();
    try {
        // applyNow sends all pending changes of the dataset, not just this delete. If it fails,
        // cancelUpdates brings the record back and drops the other pending edits with it.
        applyNow(ds);
    } catch (...) {
        ds.cancelUpdates();
        throw;
    }
    ds.close();
    ds.open();
    // After the reload no record may be left to show, and the bare template is bound instead.
    if (ds.isEmpty()) BindTemplate();
}

// Keeps the user on the same record across a refresh. The key is read before RefreshData moves the
// cursor, and a blank key, as on a new record, skips the search.
void TFrmAncestorExCellSingle::BtnROpenClick() {
    if (!MainDataSet) return;
    ClientDataSet& ds = *MainDataSet;
    const QString key = FieldText(&ds, KeyFieldName);
    RefreshData();
    if (!key.isEmpty() && ds.active()) ds.locate(KeyFieldName, key);
    if (ds.active() && !ds.isEmpty()) Sheet().ShowMasterCells(ds);
}

void TFrmAncestorExCellSingle::btnAudiClick() {
    TFrmAncestor::btnAudiClick();
    ShowAuditFlag(true);
}

void TFrmAncestorExCellSingle::BtnReAudiClick() {
    TFrmAncestor::BtnReAudiClick();
    ShowAuditFlag(false);
}

// Shows the new audit state on the sheet. Cells are read into the record before the template is
// reloaded, because ShowMasterCells then refills the sheet from that record. MainDataSet must be
// set. The record is left in edit state with the flag changed.
void TFrmAncestorExCellSingle::ShowAuditFlag(bool audited) {
    SheetBinder& b = Sheet();
    ClientDataSet& ds = *MainDataSet;
    b.ReadMasterCells(ds);
    ds.checkBrowseMode();
    ds.edit();
    ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(audited);
    b.LoadTemplate(b.TemplateFile);
    b.LocateAllMarkers();
    b.ShowMasterCells(ds);
}

bool TFrmAncestorExCellSingle::FormCloseQuery() { return ChkFormCloseQuery(); }

void TFrmAncestorExCellSingle::TB_UndoClick() {
    // Set before the inherited undo runs, so that AttachKey already names the current master
    // record.
    AttachKey = FieldText(MasterDataSet, KeyFieldName);
    TFrmAncestorExCell::TB_UndoClick();
}

}  // namespace veltrane::framework
