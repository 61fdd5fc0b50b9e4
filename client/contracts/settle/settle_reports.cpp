/*
 * Builds the settlement reports: a report turns its query boxes into the text of one stored
 * procedure call, runs it and shows the rows read-only in a sheet template. SettlementReport holds
 * the common path, in which btnQryExClick takes the text from QuerySql, fills CdsMaster, shows the
 * rows and then lets AfterQuery fill the heading cells. The subclasses supply the query, the tab
 * codes and what a double-click opens. TabIndex and the query boxes are the shared state, so they
 * have to be set before the query is built. SettlementReportWindow feeds tab changes, selection
 * changes and double-clicks from Qt into the report.
 */
#include "settle_reports.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::contracts {

using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::SheetBinder;

namespace {

// These clauses are not appended to a statement on the client: QuerySql quotes them and passes
// them to GetQryData as one argument, so they must stay valid text for the procedure to use.
const QString kOrderByDate = QStringLiteral(" order by a.jsyear,a.jsmonth,a.jsdate ");
const QString kOrderDefault = QStringLiteral(" order by a.comid,a.projID,a.jsyear,a.jsmonth");
const QString kOrderDetailByDate = QStringLiteral(" order by a.ProjID,a.cgcomname,a.jsyear,a.jsmonth,a.jsdate ");
const QString kOrderDetail = QStringLiteral(" order by a.projID,a.cgcomname,a.jsyear,a.jsmonth");

// Joins the arguments with commas and adds no quoting of its own. Callers pass parts that are
// already quoted, bare numbers, or a helper's ready-made run of several arguments.
QString joined(std::initializer_list<QString> parts) {
    QStringList out;
    for (const QString& p : parts) out << p;
    return out.join(QLatin1Char(','));
}

}  // namespace

// ================================================================================================
// SettlementReport

SettlementReport::SettlementReport(const framework::AncestorEnvironment& env, const QString& designCaption, const QString& fixedTemplate)
    : TFrmAncestorExCellRep(env) {
    Caption = designCaption;
    const services::TRunVarStruct& run = RunDescriptor();
    // An empty fixedTemplate means the run descriptor decides: its template and its TheType are
    // taken over. With a fixed template BillType stays empty, so code that reads BillType needs a
    // fallback.
    if (fixedTemplate.isEmpty()) {
        SetRunVars(run);
        SetTemplateFile(os::fromGbk(run.CellFileName));
        BillType = os::fromGbk(run.TheType).trimmed();
    } else {
        SetTemplateFile(fixedTemplate);
    }
    // The descriptor's caption wins over the design caption in both cases; the design caption
    // remains only when the descriptor's is blank.
    const QString caption = os::fromGbk(run.CaptionName).trimmed();
    if (!caption.isEmpty()) Caption = caption;
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    MainDataSet = &CdsMaster;
    QueryOnCreate = true;
    // The base constructor shows the common boxes first, so a subclass constructor can relabel
    // them afterwards, as TFrmRepPayMentDetail does with EdtType.
    ShowBox("EdtComID", "公司编号");
    ShowBox("edtProjID", "项目编号");
    ShowBox("edtProjName", "项目名称");
    ShowBox("edtCGComName", "往来单位");
    ShowBox("EdtMaterialName", "班组名称");
    ShowBox("btnCLPick", "..");
    ShowBox("EdtType", "规格型号");
    ShowBox("edtKF", "类  别");
    ShowBox("EdtSubName", "分部分项");
    ShowBox("EdtYear", "年");
    ShowBox("EdtMonth", "月");
    ShowBox("ChkNY", "年月");
    ShowBox("chk3", "日期从");
    ShowBox("medtBegin");
    ShowBox("medtEnd", "到");
    ShowBox("chkIndex", "日期排序");
}

QString SettlementReport::Box(const char* name) const { return QuotedStr(Controls.text(QString::fromLatin1(name)).trimmed()); }

void SettlementReport::Open(ClientDataSet& ds, const QString& sql) { SheetSql().OpenQuery(ds, sql, framework::QueryMode::Retry); }

// Shows CdsMaster whichever dataset Open last filled, so a side query such as the one into
// ComClerkInfo does not reach the detail rows.
void SettlementReport::ShowRows() { Sheet().ShowDetailRows(CdsMaster, framework::kStateReadOnly); }

void SettlementReport::btnQryExClick() {
    // Stored before the query is sent, so after a failure LastSql still holds the text that
    // failed.
    LastSql = QuerySql();
    {
        framework::ProgressScope progress(Env);
        Open(CdsMaster, LastSql);
        ShowRows();
    }
    // Runs after the rows are on the sheet because overrides write named cells and recolour
    // displayed rows. The progress scope has ended by then, and the redraw comes last so that it
    // shows these changes too.
    AfterQuery();
    Sheet().CellEx().redraw();
}

void SettlementReport::tbc1Change(int tab) {
    // TabIndex must change before the query runs, since the Code methods derive the query code
    // from it.
    TabIndex = tab;
    btnQryExClick();
}

// Finds the row's bill through RowBill and reads OperType from the matching record. The result is
// -1 when the row has no bill, when the bill is not in CdsMaster, or when the field is absent or
// null.
int SettlementReport::RowOperType(int row) const {
    const QString key = RowBill(row);
    if (key.isEmpty()) return -1;
    ClientDataSet scan;
    // The search runs on a cloned cursor so that locate does not move the current record of
    // CdsMaster. The const_cast is there because cloneCursor takes a non-const dataset.
    scan.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    if (!scan.locate(QStringLiteral("MachID"), key)) return -1;
    const Field* f = scan.findField(QStringLiteral("OperType"));
    return f && !f->isNull() ? f->asInteger() : -1;
}

// Builds the eleven positional arguments of GetKQInfo; n goes last and selects the result, 1 for
// the head count and 2 for the team analysis. Company and project come from the session, not from
// the query boxes. The form must have an edtGroupID box, which the two team reports add in their
// constructors.
QString SettlementReport::AttendanceSql(int n) const {
    const core::TGVar& g = Session();
    return QStringLiteral("exec GetKQInfo ") +
           joined({QuotedStr(g.ComID), QuotedStr(g.GetProjID()), QStringLiteral("''"), Box("edtGroupID"), QStringLiteral("0"),
                   QStringLiteral("0"), QStringLiteral("''"), Box("medtBegin"), Box("medtEnd"), QStringLiteral("''"), QString::number(n)});
}

// ================================================================================================
// TFrmRepPayMentDetail

TFrmRepPayMentDetail::TFrmRepPayMentDetail(const framework::AncestorEnvironment& env)
    : SettlementReport(env, QStringLiteral("工程分包明细"), QStringLiteral("RG劳务费用台帐.cll")) {
    Controls.setCaption(QStringLiteral("EdtType"), QStringLiteral("人工工种"));
}

QString TFrmRepPayMentDetail::QuerySql() const {
    // The date sorting box only changes the text of the order argument; the rows come back already
    // sorted and are not sorted again here.
    const QString order = Controls.checked(QStringLiteral("chkIndex")) ? kOrderByDate : kOrderDefault;
    return QStringLiteral(" Exec GetQryData ") +
           joined({QuotedStr(Controls.text(QStringLiteral("EdtComID"))), Box("edtProjID"), Box("edtCGComName"), Box("EdtMaterialName"),
                   QStringLiteral("''"), Box("EdtSubName"), Box("edtKF"), YearMonthParams(), DateRangeParams(), QStringLiteral("''"),
                   QuotedStr(order), QStringLiteral("81")});
}

// The column is ignored: a double-click anywhere in a row opens that row's bill. OperType 1 goes
// to actFBJSD and any other value, including the -1 of an unknown type, goes to Actfbjs. Rows
// without a bill, such as headings, do nothing.
void TFrmRepPayMentDetail::CellExMouseDClick(int, int row) {
    const QString bill = RowBill(row);
    if (bill.isEmpty()) return;
    if (CallHandler)
        CallHandler(RowOperType(row) == 1 ? QStringLiteral("actFBJSD") : QStringLiteral("Actfbjs"), {{core::RunField::MachID, bill}});
}

// ================================================================================================
// TFrmRepPaymentTotalSub

TFrmRepPaymentTotalSub::TFrmRepPaymentTotalSub(const framework::AncestorEnvironment& env)
    : SettlementReport(env, QStringLiteral("分部分项汇总"), QString()) {
    Tabs = {QStringLiteral("劳务"), QStringLiteral("辅材"), QStringLiteral("周材"), QStringLiteral("机械")};
}

// Maps the tab to the query code that ends the GetQryData call: tab 0 gives "3", tab 1 gives "301"
// and tab 3 gives "303". Reordering Tabs therefore changes which query a label runs.
QString TFrmRepPaymentTotalSub::Code() const {
    return TabIndex <= 0 ? QStringLiteral("3") : QStringLiteral("30") + QString::number(TabIndex);
}

QString TFrmRepPaymentTotalSub::QuerySql() const {
    return QStringLiteral(" Exec GetQryData ") +
           joined({QuotedStr(Controls.text(QStringLiteral("EdtComID"))), Box("edtProjID"), Box("edtCGComName"), Box("EdtMaterialName"),
                   Box("EdtSubName"), Box("EdtSubName"), Box("EdtType"), YearMonthParams(), DateRangeParams(), QStringLiteral("''"),
                   QStringLiteral("''"), Code()});
}

// Prints the period in the heading as begin~end when the date range box is checked, otherwise as
// the word for "all".
void TFrmRepPaymentTotalSub::AfterQuery() {
    const bool range = Controls.checked(QStringLiteral("chk3"));
    Sheet().SetNamedCell(QStringLiteral("M_JSDate"), range ? Controls.text(QStringLiteral("medtBegin")).trimmed() + QStringLiteral("~") +
                                                                 Controls.text(QStringLiteral("medtEnd")).trimmed()
                                                           : QStringLiteral("全部"));
}

// ================================================================================================
// TFrmRepPayMentDetailEx

TFrmRepPayMentDetailEx::TFrmRepPayMentDetailEx(const framework::AncestorEnvironment& env)
    : SettlementReport(env, QStringLiteral("分部分项明细"), QString()) {
    Tabs = {QStringLiteral("劳务"), QStringLiteral("辅材"), QStringLiteral("周材"), QStringLiteral("机械"), QStringLiteral("单位工程汇总")};
    // Kept because the fifth tab replaces the template; tbc1Change needs this name to go back to
    // the descriptor's template on the other tabs.
    TemplateOfDescriptor = os::fromGbk(RunDescriptor().CellFileName);
    Controls.setCaption(QStringLiteral("EdtType"), QStringLiteral("编号/部位/内容"));
    Controls.add(QStringLiteral("chkDWGC"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("单位工程汇总"));
    Controls[QStringLiteral("BtnLookDetail")].visible = true;
    Controls[QStringLiteral("BtnLookDetail")].onClick = [this] { BtnLookDetailClick(); };
    Controls[QStringLiteral("btnCLPick")].onClick = [this] { btnbzpickClick(); };
}

void TFrmRepPayMentDetailEx::FormCreate() { SettlementReport::FormCreate(); }

// On the first tab the chkDWGC box chooses between "1" and "2". The other tabs ignore the box and
// give "101" to "104" for tabs 1 to 4.
QString TFrmRepPayMentDetailEx::Code() const {
    if (TabIndex <= 0) return Controls.checked(QStringLiteral("chkDWGC")) ? QStringLiteral("2") : QStringLiteral("1");
    return QStringLiteral("10") + QString::number(TabIndex);
}

QString TFrmRepPayMentDetailEx::QuerySql() const {
    const QString order = Controls.checked(QStringLiteral("chkIndex")) ? kOrderDetailByDate : kOrderDetail;
    return QStringLiteral(" Exec GetQryData ") +
           joined({QuotedStr(Controls.text(QStringLiteral("EdtComID"))), Box("edtProjID"), Box("edtCGComName"), Box("EdtMaterialName"),
                   QStringLiteral("''"), Box("EdtType"), Box("edtKF"), YearMonthParams(), DateRangeParams(), QStringLiteral("''"),
                   QuotedStr(order), Code()});
}

void TFrmRepPayMentDetailEx::AfterQuery() {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    // Comes before the loop because the loop relies on LastRecordRow to know where the shown
    // records end.
    b.LocateRecordEnd();
    // Subtotal and total rows are recognised by their label in column 8, and the text of column 6
    // in those rows turns blue. The FieldRow test keeps the loop from running when the sheet has
    // no detail area.
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow && b.FieldRow > 0; ++row) {
        const QString mark = ga.getCellString(8, row, b.ActiveSheet).trimmed();
        if (mark == QStringLiteral("合计") || mark == QStringLiteral("总计"))
            ga.setCellTextColor(6, row, b.ActiveSheet, ga.findColorIndex(qRgb(0, 0, 255), 1));
    }
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    // Tab 4 uses the summary template, whose heading takes the counterparty and team. The other
    // tabs share one template, so its title is composed from the tab label: tab 0 gives
    // 分部分项劳务费用明细帐.
    if (TabIndex == 4) {
        b.SetNamedCell(QStringLiteral("M_CGComName"), Controls.text(QStringLiteral("edtCGComName")));
        b.SetNamedCell(QStringLiteral("M_ProjGroupName"), Controls.text(QStringLiteral("EdtMaterialName")));
    } else {
        b.SetNamedCell(QStringLiteral("M_RepName"), QStringLiteral("分部分项") + Tabs.value(TabIndex) + QStringLiteral("费用明细帐"));
    }
}

// Replaces the base version because the template depends on the tab. The new template must be
// bound before the query runs, since the query writes its rows into the sheet.
void TFrmRepPayMentDetailEx::tbc1Change(int tab) {
    TabIndex = tab;
    SetTemplateFile(tab == 4 ? QStringLiteral("RG单位工程汇总.cll") : TemplateOfDescriptor);
    BindTemplate();
    btnQryExClick();
}

// Goes through the button's own click, so double-click and button share one path.
void TFrmRepPayMentDetailEx::CellExMouseDClick(int, int) { Controls.click(QStringLiteral("BtnLookDetail")); }

void TFrmRepPayMentDetailEx::BtnLookDetailClick() {
    // Works on the sheet's current row, as a button click carries no row of its own. OperType 5
    // opens ActGCJSD, and anything else, -1 included, opens ActRGFD.
    const int row = Sheet().CellEx().currentRow();
    const QString bill = RowBill(row);
    if (bill.isEmpty()) return;
    if (CallHandler)
        CallHandler(RowOperType(row) == 5 ? QStringLiteral("ActGCJSD") : QStringLiteral("ActRGFD"), {{core::RunField::MachID, bill}});
}

void TFrmRepPayMentDetailEx::btnbzpickClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmProjGroupName"), {QStringLiteral("CGcomName"), QStringLiteral("ProjGroupName")});
    // A cancelled pick leaves both boxes as they were. The values come in the order of the field
    // names asked for: counterparty, then team.
    if (!picked) return;
    Controls.setText(QStringLiteral("edtCGComName"), picked->value(0));
    Controls.setText(QStringLiteral("EdtMaterialName"), picked->value(1));
}

// ================================================================================================
// TFrmRepGCFBTJ and TFrmRepGCFBTJrgfx

namespace {
// The ".." of the team box: the project teams (record type "0"), name and id into the boxes.
void pickTeamIntoBoxes(SettlementReport& form, framework::AncestorEnvironment& env) {
    if (!env.pick) return;
    // The handed-over run variables have to stay in place while the pick window opens and runs, so
    // this object must live until after the pick call.
    const core::HandOverRunVars handed(core::RunVarsOfType(form.RunDescriptor(), "0"));
    const auto picked = env.pick(QStringLiteral("TfrmProjGroupName"), {QStringLiteral("ProjGroupName"), QStringLiteral("ProjGroupID")});
    if (!picked) return;
    form.Controls.setText(QStringLiteral("EdtMaterialName"), picked->value(0));
    // The id goes to the box AttendanceSql reads, while the name goes to the box GetQryData is
    // given; both are needed to keep the two queries on the same team.
    form.Controls.setText(QStringLiteral("edtGroupID"), picked->value(1));
}
}  // namespace

TFrmRepGCFBTJ::TFrmRepGCFBTJ(const framework::AncestorEnvironment& env) : SettlementReport(env, QStringLiteral("工程分包汇总"), QString()) {
    // The common boxes have no team number, and AttendanceSql reads this one, so it must be added
    // here.
    Controls.add(QStringLiteral("edtGroupID"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("班组编号"));
    ComClerkInfo.setName(QStringLiteral("ComClerkInfo"));
    ComClerkInfo.setProviderName(QStringLiteral("DSP_PickData"));
    CdsMaster.setProviderName(QStringLiteral("DSP_RepProjPayMentTotal"));
}

QString TFrmRepGCFBTJ::QuerySql() const {
    return QStringLiteral(" Exec GetQryData ") +
           joined({QuotedStr(Controls.text(QStringLiteral("EdtComID"))), Box("edtProjID"), Box("edtCGComName"), Box("EdtMaterialName"),
                   Box("EdtSubName"), Box("EdtSubName"), Box("EdtType"), YearMonthParams(), DateRangeParams(), QStringLiteral("''"),
                   QStringLiteral("''"), BillType.isEmpty() ? QStringLiteral("5") : BillType});
}

// Fills the heading and then runs a second query for the head count. M_CGRS is written from the
// first column of the first row, and left alone when the query brings no rows.
void TFrmRepGCFBTJ::AfterQuery() {
    SheetBinder& b = Sheet();
    const bool range = Controls.checked(QStringLiteral("chk3"));
    b.SetNamedCell(QStringLiteral("M_JSDate"), range ? Controls.text(QStringLiteral("medtBegin")).trimmed() + QStringLiteral("~") +
                                                           Controls.text(QStringLiteral("medtEnd")).trimmed()
                                                     : QStringLiteral("全部"));
    b.SetNamedCell(QStringLiteral("M_ProjGroupName"), Controls.text(QStringLiteral("EdtMaterialName")));
    Open(ComClerkInfo, AttendanceSql(1));
    if (ComClerkInfo.active() && !ComClerkInfo.isEmpty() && ComClerkInfo.fieldCount() > 0)
        b.SetNamedCellAs(QStringLiteral("M_CGRS"), ComClerkInfo.field(0).asFloat(), 1);
}

void TFrmRepGCFBTJ::btnCLPickClick() { pickTeamIntoBoxes(*this, Env); }

TFrmRepGCFBTJrgfx::TFrmRepGCFBTJrgfx(const framework::AncestorEnvironment& env)
    : SettlementReport(env, QStringLiteral("班组完成量人工分析"), QString()) {
    Controls.add(QStringLiteral("edtGroupID"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("班组编号"));
    CdsMaster.setProviderName(QStringLiteral("DSP_RepProjPayMentTotal"));
}

void TFrmRepGCFBTJrgfx::FormCreate() {
    // Presets the current month, from its first day to its last. Adding a month to the first day
    // and stepping back one day gives the right end for any month length: from 1 February it
    // passes 1 March and lands on the 28th or 29th. The boxes are set before the base FormCreate
    // so that whatever it runs already sees the dates.
    const QDate today = core::Today();
    const QDate first(today.year(), today.month(), 1);
    Controls.setText(QStringLiteral("medtBegin"), first.toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
    SettlementReport::FormCreate();
}

QString TFrmRepGCFBTJrgfx::QuerySql() const { return AttendanceSql(2); }

void TFrmRepGCFBTJrgfx::btnCLPickClick() { pickTeamIntoBoxes(*this, Env); }

// ================================================================================================
// SettlementReportWindow

SettlementReportWindow::SettlementReportWindow(std::unique_ptr<SettlementReport> form, QWidget* parent)
    : framework::SheetFormWindow(std::move(form), parent) {
    auto& rep = FormAs<SettlementReport>();
    // Tabs must be complete when the report reaches this constructor, because the tab bar is built
    // from it once.
    if (!rep.Tabs.isEmpty()) {
        auto* tabs = new QTabBar(this);
        tabs->setObjectName(QStringLiteral("tbc1"));
        for (const QString& t : rep.Tabs) tabs->addTab(t);
        if (auto* l = qobject_cast<QVBoxLayout*>(layout())) l->insertWidget(1, tabs);
        else if (SheetPart()) SheetPart()->layout();
        // Connected after the tabs were added: QTabBar reports a current tab when the first one is
        // inserted, and an earlier connection would run the query during construction.
        connect(tabs, &QTabBar::currentChanged, this, [this, &rep](int tab) { Run([&] { rep.tbc1Change(tab); }); });
    }
    // Qt delivers the mouse events of a scroll area to its viewport, so the filter has to sit
    // there to see the double-click.
    if (SheetPart() && SheetPart()->Sheet()) SheetPart()->Sheet()->viewport()->installEventFilter(this);
    sheet::TCellGA* ga = &rep.Sheet().CellEx();
    connect(ga, &sheet::TCellGA::OnSelChanged, this,
            [this, &rep](int col, int row, int, int) { Run([&] { rep.CellExSelChanged(col, row); }); });
    // Histories are stored under the form's name, so they are restored only for a report that has
    // one. Sync then carries the restored state to the widgets.
    if (!rep.FormName.isEmpty()) {
        if (objectName().isEmpty()) setObjectName(rep.FormName);
        rep.LoadComboHistory();
        Sync();
    }
}

bool SettlementReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto& rep = FormAs<SettlementReport>();
        const sheet::TCellGA& ga = rep.Sheet().CellEx();
        Run([&] { rep.CellExMouseDClick(ga.currentCol(), ga.currentRow()); });
        // Returning true ends the event here, so the sheet does not also act on the double-click.
        return true;
    }
    return framework::SheetFormWindow::eventFilter(watched, event);
}

}  // namespace veltrane::contracts
