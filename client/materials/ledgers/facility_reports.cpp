// The equipment hire ledger (the server's query 31 with a tab per bill kind) and the cost of one
// machine (GetFacDetail); their rows open the equipment bills.
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/request_lists.h"

#include <QDateTime>

namespace veltrane::materials {

using core::QuotedStr;
using framework::ControlKind;

namespace {
// Indexed by the tab, so the order must follow TabCaptions(): tab 0 sends an empty kind for the
// "全部" tab, tab 1 sends "0" and tab 4 sends "3".
const char* const kHireKinds[] = {"", "0", "1", "2", "3"};

// The boxes both reports share: company, project, counterparty, machine name and category, the
// year/month and date windows; the year and month checked when ticked.
void declareFacilityBoxes(framework::TFrmAncestorExCellRep& w) {
    framework::ControlSet& c = w.Controls;
    for (const char* name : {"EdtComID", "edtProjName", "edtProjID", "btnProj", "edtCGComName", "btnCGCom", "EdtYear", "EdtMonth", "ChkNY",
                             "chk3", "medtBegin", "medtEnd", "chkIndex"})
        c.setVisible(QString::fromLatin1(name), true);
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("edtFacilityName"), ControlKind::Edit, q, QStringLiteral("机械名称"));
    framework::ControlState& cat = c.add(QStringLiteral("cmbCategory"), ControlKind::Combo, q, QStringLiteral("类 别"));
    cat.items = {QString(), QStringLiteral("临设"), QStringLiteral("机械费")};  // empty: every category
    // The handler keeps a reference to the window and is only stored here, so nothing is queried
    // while the window is still being constructed.
    c[QStringLiteral("btnQryEx")].onClick = [&w] { w.btnQryExClick(); };
}

QString box(const framework::ControlSet& c, const char* name) { return c.text(QString::fromLatin1(name)).trimmed(); }

// The head of both calls: company (the session's by default), project, counterparty.
QString companyProjectParty(const framework::TFrmAncestorExCellRep& w) {
    // Returns three quoted arguments with commas between them but none at either end, so the
    // callers add their own. With company "01", an empty project box, session project "P1" and no
    // counterparty the result is '01','P1',''.
    QString com = box(w.Controls, "EdtComID");
    if (com.isEmpty()) com = w.Session().ComID;
    // An empty project box means the session's project, so clearing it does not widen the query to
    // other projects.
    QString proj = box(w.Controls, "edtProjID");
    if (proj.isEmpty()) proj = w.Session().GetProjID();
    return QuotedStr(com) + QLatin1Char(',') + QuotedStr(proj) + QLatin1Char(',') + QuotedStr(box(w.Controls, "edtCGComName"));
}

// Year and month are checked only when the month box is ticked. Both QuerySql methods call this
// first, so a refused period stops the query before a dataset is touched.
void checkPeriod(const framework::TFrmAncestorExCellRep& w) {
    if (w.Controls.checked(QStringLiteral("ChkNY")))
        CheckYearMonth(w.Controls.text(QStringLiteral("EdtYear")), w.Controls.text(QStringLiteral("EdtMonth")),
                       [&w](const QString& t) { w.WarnMsgTo(t); });
}

// The dataset is closed before it gets the new text and reopened afterwards; the sheet is then
// filled from the open dataset.
void openRows(framework::TFrmAncestorExCellRep& w, const QString& sql) {
    w.CdsMaster.close();
    w.CdsMaster.setCommandText(sql);
    w.CdsMaster.open();
    framework::SheetBinder& b = w.Sheet();
    b.ShowDetailRows(w.CdsMaster, framework::kStateReadOnly);
    b.SetNamedCell(QStringLiteral("M_ProjName"), w.Session().ProjName);
}
}  // namespace

// ---- the hire ledger -------------------------------------------------------------------------------

TFrmRepFacilityTenancyDetail::TFrmRepFacilityTenancyDetail(const framework::AncestorEnvironment& env) : TabbedSheetReport(env) {
    Caption = QStringLiteral("租赁台帐");
    // Held as a replaceable function, which is why SheetDblClick tests it before the call. The
    // handed values carry the bill number to the window that opens.
    ExecuteAction = [this](const QString& action, const std::vector<core::RunSet>& handed) {
        ExecuteProgramActionWith(Ctx(), action, handed);
    };
    CdsMaster.setProviderName(QStringLiteral("DSP_FacilityTenancyList"));
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("JX设备租赁台帐.cll"));
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    declareFacilityBoxes(*this);
}

QStringList TFrmRepFacilityTenancyDetail::TabCaptions() const {
    return {QStringLiteral("全部"), QStringLiteral("租赁单"), QStringLiteral("还租单"), QStringLiteral("摊销单"), QStringLiteral("月结单")};
}

void TFrmRepFacilityTenancyDetail::FormCreate() {
    // The dataset needs its connection before the query at the end of this method opens it.
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    TFrmAncestorExCellRep::FormCreate();
    Controls.setText(QStringLiteral("cmbCategory"), QString());  // every category until one is chosen
    btnQryExClick();
}

QString TFrmRepFacilityTenancyDetail::QuerySql() const {
    checkPeriod(*this);
    // The sort order is sent as text, a quoted argument of the procedure, and is not appended to
    // the statement.
    const QString order = Controls.checked(QStringLiteral("chkIndex")) ? QStringLiteral(" order by  a.jsyear,a.jsmonth,a.jsdate ")
                                                                       : QStringLiteral(" order by  a.comid,a.projID,a.billno");
    // The arguments go by position, so the empty '' entries must stay or the later ones shift. The
    // clamp keeps the index within the five entries of kHireKinds whatever TabIndex holds. The
    // closing 31 selects the query on the server.
    return QStringLiteral(" Exec GetQryData ") + companyProjectParty(*this) + QLatin1Char(',') +
           QuotedStr(QString::fromLatin1(kHireKinds[std::clamp(TabIndex, 0, 4)])) + QStringLiteral(",'',") +
           QuotedStr(box(Controls, "edtFacilityName")) + QLatin1Char(',') + QuotedStr(box(Controls, "cmbCategory")) + QLatin1Char(',') +
           YearMonthParams() + QLatin1Char(',') + DateRangeParams() + QStringLiteral(",'',") + QuotedStr(order) + QStringLiteral(",31");
}

// The text is complete before openRows starts, so an aborted period check leaves the shown rows as
// they are.
void TFrmRepFacilityTenancyDetail::btnQryExClick() { openRows(*this, QuerySql()); }

void TFrmRepFacilityTenancyDetail::TabChange(int tab) {
    // The limits match the five tabs. They share one template, so a tab change only needs a new
    // query, with TabIndex set first because QuerySql reads it.
    if (tab < 0 || tab > 4) return;
    TabIndex = tab;
    btnQryExClick();
}

void TFrmRepFacilityTenancyDetail::SheetDblClick(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // LastRecordRow is current only after LocateRecordEnd. Rows outside the records, or whose key
    // is not in the dataset, are ignored; the reads below take the record CdsMaster then stands
    // on, so nothing may move it in between.
    if (row <= b.FieldRow || row > b.LastRecordRow || !b.RowKeyInDataSet(CdsMaster, row)) return;
    const QString bill = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    const QString action = FacilityListAction(CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger());
    // An OperType without an action gives an empty name, and the double click then does nothing.
    if (!action.isEmpty() && ExecuteAction) ExecuteAction(action, {{core::RunField::MachID, bill}});
}

// ---- the single machine ------------------------------------------------------------------------------

TFrmRepFacilitySingle::TFrmRepFacilitySingle(const framework::AncestorEnvironment& env) : TabbedSheetReport(env) {
    Caption = QStringLiteral("单机成本分析");
    CdsMaster.setProviderName(QStringLiteral("DSP_FacilityTenancyList"));
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("JX单机成本分析表.cll"));
    SetKeyFieldName(QStringLiteral("machid"));
    Sheet().ShowByName = true;
    declareFacilityBoxes(*this);
    // Must follow declareFacilityBoxes, which shows this box; GetFacDetail is given no sort order,
    // so it would have no effect here.
    Controls.setVisible(QStringLiteral("chkIndex"), false);
    Controls.add(QStringLiteral("edtFacilityID"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("机械编号"));
    Controls.setVisible(QStringLiteral("btnCLPick"), true);
    Controls[QStringLiteral("btnCLPick")].onClick = [this] { PickFacility(); };
    // Passes the bill's type, number and operation type to the opener in one record, where the
    // hire ledger goes through an action name.
    OpenBill = [this](const QString& sType, const QString& machId, int operType) {
        Ctx().Opener().openBill(core::BillRow{sType, machId, operType});
    };
}

void TFrmRepFacilitySingle::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    TFrmAncestorExCellRep::FormCreate();
    Controls.setText(QStringLiteral("cmbCategory"), QString());
    btnQryExClick();
}

QString TFrmRepFacilitySingle::QuerySql() const {
    checkPeriod(*this);
    // Here the period and date arguments come before the machine's number and name, unlike in the
    // hire ledger, so the two argument lists cannot be swapped.
    return QStringLiteral(" Exec GetFacDetail ") + companyProjectParty(*this) + QLatin1Char(',') + YearMonthParams() + QLatin1Char(',') +
           DateRangeParams() + QLatin1Char(',') + QuotedStr(box(Controls, "edtFacilityID")) + QLatin1Char(',') +
           QuotedStr(box(Controls, "edtFacilityName")) + QStringLiteral(",'',0");
}

void TFrmRepFacilitySingle::btnQryExClick() {
    openRows(*this, QuerySql());
    framework::SheetBinder& b = Sheet();
    // The heading cells repeat the boxes, not the returned rows, so they are filled even when the
    // query finds nothing.
    b.SetNamedCell(QStringLiteral("M_JSYear"), Controls.text(QStringLiteral("EdtYear")));
    b.SetNamedCell(QStringLiteral("M_JSMonth"), Controls.text(QStringLiteral("EdtMonth")));
    b.SetNamedCell(QStringLiteral("M_JSdate"), (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd")));
    b.SetNamedCell(QStringLiteral("M_FacilityID"), box(Controls, "edtFacilityID"));
    b.SetNamedCell(QStringLiteral("M_FacilityName"), box(Controls, "edtFacilityName"));
    b.SetNamedCell(QStringLiteral("M_TheType"), box(Controls, "cmbCategory"));
}

void TFrmRepFacilitySingle::SheetDblClick(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || !b.RowKeyInDataSet(CdsMaster, row)) return;
    // The three values come from the record of the clicked row, which the key check above has
    // found in the dataset.
    if (OpenBill)
        OpenBill(CdsMaster.fieldByName(QStringLiteral("sType")).asString(), CdsMaster.fieldByName(QStringLiteral("MachID")).asString(),
                 CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger());
}

void TFrmRepFacilitySingle::PickFacility() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmFacilityInfo"),
                                 {QStringLiteral("FacilityID"), QStringLiteral("sName"), QStringLiteral("TheType")});
    // A cancelled choice or a short result changes nothing. The values stand in the order the
    // fields were asked for: number, name, category.
    if (!picked || picked->size() < 3) return;
    // Boxes and heading cells are set together so that they agree; no query runs until the button
    // is pressed.
    Controls.setText(QStringLiteral("edtFacilityID"), picked->value(0));
    Controls.setText(QStringLiteral("edtFacilityName"), picked->value(1));
    Controls.setText(QStringLiteral("cmbCategory"), picked->value(2));
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_FacilityID"), picked->value(0));
    b.SetNamedCell(QStringLiteral("M_FacilityName"), picked->value(1));
    b.SetNamedCell(QStringLiteral("M_TheType"), picked->value(2));
}

}  // namespace veltrane::materials
