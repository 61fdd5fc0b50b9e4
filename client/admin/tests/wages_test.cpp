// Labour wage sheets on the demo database: amounts rounded on saving, the worker pick, the import
// mapping, last month's sheet with the relocation fallback, and the detail report opening a sheet.

#include "admin_support.h"
#include "admin_forms.h"
#include "veltrane/framework/formgen/form_files.h"
#include "wages/lwgz.h"
#include "veltrane/sheet/sheet_widget.h"
#include "veltrane/sheet/template_file.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/runvars.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

// A double cannot hold 2.675 exactly: the stored value lies a little under the half, yet 2.68 is
// expected. The rounding therefore has to follow the decimal amount as typed, not the exact binary
// value. The negative case mirrors the positive one, and 0.004 falls to zero.
TEST(Wages, MoneyRoundsHalvesAwayFromZero) {
    const std::pair<double, double> cases[] = {{1234.567, 1234.57}, {1234.565, 1234.57}, {2.675, 2.68}, {-2.675, -2.68},
                                               {1234.564, 1234.56}, {0.004, 0},          {10, 10}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(RoundMoney(in), out) << in;
}

namespace {

// Opens the wage sheet on one stored bill, W1, with one line, L1. The constructor's order matters:
// the templates and both rows are in place before the window is opened, because the tests expect
// the bill and its line to be showing as soon as construction ends.
struct WageFixture : AdminFixture {
    TFrmlwgz* w = nullptr;
    WageFixture() {
        QString error;
        sheet::writeFileAtomically(path(QStringLiteral("FormList/") + kWageSheetFile), sheet::writeTemplate(forms::WageSheetForm()),
                                   &error);
        sheet::writeFileAtomically(path(QStringLiteral("FormList/") + kWageDetailFile), sheet::writeTemplate(forms::WageDetailForm()),
                                   &error);
        // The head row in gz001 and the line in gz0011 are tied by MachID W1. The bill is for
        // February 2025, which the last-month copy into March and the report's month filter both
        // count on.
        server.exec(
            QStringLiteral("insert into gz001 (MachID, ComID, ProjID, CGComID, CGComName, ProjGroupID, ProjGroupName, JSYear, JSMonth, "
                           "JSDate, OperType, BillNO, IsAudi, isDelete) values ('W1', '01', '01001G', 'CG004', '鑫泰劳务分包有限公司', "
                           "'BZ001', '钢筋班组', 2025, 2, '2025-02-28', 1, 'NO.W1', 0, 0)"));
        // The amounts agree with each other: 20 units at 300 make 6000.
        server.exec(
            QStringLiteral("insert into gz0011 (PKID, MachID, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, Total, Price, "
                           "TotalMoney) values ('L1', 'W1', '01', '01001G', 1, 1, 'R0001', '刘工', '110101198001010011', 20, 300, 6000)"));
        // the sheet opened on W1, as the detail report hands it
        services::TRunVarStruct handed;
        // Text in the run descriptor is held in GBK, so Chinese captions are converted on the way
        // in and must be converted back when read.
        handed.CaptionName = os::toGbk(QStringLiteral("劳务工资"));
        handed.MachID = "W1";
        // The guard is a named object so that it lives to the end of the constructor and covers
        // the open call below. An unnamed temporary would be gone before the window was created.
        const core::HandOverRunVars scope(handed);
        w = &open<TFrmlwgz>(QStringLiteral("TFrmlwgz"), QStringLiteral("劳务工资"), QString());
    }
    framework::SheetBinder& b() { return w->Sheet(); }
    // Record rows count from 1: FieldRow is the row just above the first record, so row(1) is the
    // first line, and FieldRow - 1 is a heading.
    int row(int n) { return b().FieldRow + n; }
    // Enters text through the grid's own edit commit, as a user's typing would, and returns
    // whether the edit was accepted. Callers assert on the result, so a refused edit stops the
    // test there instead of showing up later as a wrong amount.
    bool type(const char* name, int n, const QString& text) {
        return b().CellEx().commitEdit(b().NameColumn(QString::fromUtf8(name)), row(n), text);
    }
};

}  // namespace

TEST(Wages, SheetShowsSavesRoundedAndPicksWorkers) {
    WageFixture f;
    EXPECT_EQ(f.w->MaterialOper.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("W1"));
    EXPECT_EQ(f.b().GetNamedCellText(QStringLiteral("M_jsmonth")), QStringLiteral("2"));
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_ClerkName"), f.row(1)), QStringLiteral("刘工"));
    // The cell takes three decimals; the rounding is checked on what the apply button stores, so
    // 1234.567 typed here must read 1234.57 from the server.
    ASSERT_TRUE(f.type("N_TotalMoney", 1, QStringLiteral("1234.567")));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_DOUBLE_EQ(f.server.value(QStringLiteral("select TotalMoney from gz0011 where PKID='L1'")).toDouble(), 1234.57);
    // the worker pick: only in the name column of a record row
    f.picks[QStringLiteral("TfrmComClerk")] = {QStringLiteral("陈工"), QStringLiteral("R0002"),       QStringLiteral("110101198502020022"),
                                               QStringLiteral("男"),   QStringLiteral("13900000002"), QStringLiteral("工商银行"),
                                               QStringLiteral("6222")};
    // The prepared answer stays registered for all three picks below, so only the position of the
    // current cell decides whether a pick writes anything: first the wrong column, then a heading
    // row, then the name column of an empty record row.
    sheet::TCellGA& ga = f.b().CellEx();
    ga.moveToCell(f.b().NameColumn(QStringLiteral("N_sfID")), f.row(2));
    f.w->PickClerk();
    EXPECT_TRUE(f.b().GetColumnCellText(QStringLiteral("N_ClerkName"), f.row(2)).isEmpty());
    ga.moveToCell(f.b().NameColumn(QStringLiteral("N_ClerkName")), f.b().FieldRow - 1);
    f.w->PickClerk();
    ga.moveToCell(f.b().NameColumn(QStringLiteral("N_ClerkName")), f.row(2));
    f.w->PickClerk();
    // The answer's values are spread by position: the first goes to the name, the third to N_sfID,
    // the sixth to N_yhmc and the seventh to N_yhkh.
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_ClerkName"), f.row(2)), QStringLiteral("陈工"));
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_sfID"), f.row(2)), QStringLiteral("110101198502020022"));
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_yhmc"), f.row(2)), QStringLiteral("工商银行"));
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_yhkh"), f.row(2)), QStringLiteral("6222"));
    // Filling the cells is not enough: the picked row must also carry a row state, as this line
    // did not exist before the pick.
    EXPECT_FALSE(f.b().RowState(f.row(2)).isEmpty());
}

TEST(Wages, HeadLabelsAreWholeAndTheDateShowsAsADate) {
    WageFixture f;
    EXPECT_EQ(f.b().GetNamedCellText(QStringLiteral("M_jsdate")), QStringLiteral("2025-02-28"));
    // each head label's cell (with its merge) is as wide as the label's text in the sheet's font
    const sheet::SheetModel m = forms::WageSheetForm();
    const QFontMetrics fm(QApplication::font());
    QStringList labels;
    // The seven head labels stand in column 3, rows 2 to 8. The texts are gathered along the way
    // for the comparison after the loop.
    for (int row = 2; row <= 8; ++row) {
        const QString text = m.cellText(3, row, 0);
        labels << text;
        // The range starts as the single cell and is replaced only where a merge covers it, so an
        // unmerged label is measured against its own column and a merged one against the sum of
        // the columns it spans.
        sheet::CellRange range{3, row, 3, row};
        m.mergeAt(3, row, 0, &range);
        int width = 0;
        for (int c = range.col1; c <= range.col2; ++c) width += m.colWidth(c, 0);
        EXPECT_GE(width, fm.horizontalAdvance(text)) << text.toStdString();
    }
    // Also guards the width check above: an empty label has width 0 and would pass it whatever the
    // column width.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("单据编号："), QStringLiteral("核算年："), QStringLiteral("核算月："),
                                   QStringLiteral("往来单位："), QStringLiteral("劳务班组："), QStringLiteral("核算日期："),
                                   QStringLiteral("项目名称：")}));
}

// The templates the program delivers (committed, copied to FormList) are the ones the module's
// generator writes today: a generator change that was not written out shows the old sheets.
TEST(AdminForms, TheDeliveredTemplatesAreTheGeneratedOnes) {
    // Compares the template files in the source tree with freshly generated ones and gets back the
    // names that differ. They are joined into one string so that a failure prints which forms are
    // stale.
    const QStringList differing = framework::formgen::FormsDifferingFrom(QStringLiteral(VELTRANE_SOURCE_DIR "/client/admin/forms"),
                                                                         forms::AdminForms());
    EXPECT_EQ(differing.join(QStringLiteral(", ")).toStdString(), "") << "run make_admin_forms client/admin/forms";
}

TEST(Wages, ImportMapsTheWizardsFields) {
    WageFixture f;
    TFrmDRSJgzb wizard(f.env.context);
    EXPECT_TRUE(wizard.wizard().itemVisible(QStringLiteral("pmiQT")));
    EXPECT_EQ(wizard.wizard().itemCaption(QStringLiteral("pmiQT")), QStringLiteral("本期应发"));
    EXPECT_FALSE(wizard.wizard().itemVisible(QStringLiteral("pmiBudPrice")));  // "日薪" hidden
    EXPECT_TRUE(wizard.wizard().itemVisible(QStringLiteral("pmiJX")));
    // A reference to the wizard's own row set, not a copy: the row posted here is the one the hook
    // below hands to the sheet, so the wizard has to outlive the click.
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    rows.append();
    rows.fieldByName(QStringLiteral("AID")).setAsString(QStringLiteral("2"));
    rows.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("王五"));
    rows.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("110101199901010099"));
    rows.fieldByName(QStringLiteral("BudTotal")).setAsString(QStringLiteral("22"));
    rows.fieldByName(QStringLiteral("QT")).setAsString(QStringLiteral("6600.555"));
    rows.fieldByName(QStringLiteral("BZ")).setAsString(QStringLiteral("导入"));
    rows.post();
    // Stands in for showing the wizard: it passes the prepared rows straight to the sheet's import
    // callback and returns true, as for a wizard that was accepted. It must be set before the
    // button is clicked.
    f.w->ShowImportWizard = [&rows](const std::function<void(dataset::ClientDataSet&)>& fn) {
        fn(rows);
        return true;
    };
    f.click(QStringLiteral("BtnQry"));
    // Locating also moves the detail set to the imported line, and the field checks below read
    // from that current record. The wizard's general fields land under the wage line's names:
    // SubProjName in clerkName, BudTotal in Total, QT in TotalMoney, BZ in smemo.
    ASSERT_TRUE(f.w->MaterialOperDetail.locate(QStringLiteral("clerkName"), QStringLiteral("王五")));
    EXPECT_EQ(f.w->MaterialOperDetail.fieldByName(QStringLiteral("Total")).asInteger(), 22);
    // The import rounds by itself: 6600.555 is already 6600.56 in the detail set, although nothing
    // has been applied to the server yet.
    EXPECT_DOUBLE_EQ(f.w->MaterialOperDetail.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 6600.56);
    EXPECT_EQ(f.w->MaterialOperDetail.fieldByName(QStringLiteral("smemo")).asString(), QStringLiteral("导入"));
    EXPECT_EQ(f.w->MaterialOperDetail.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("W1"));
}

TEST(Wages, LastMonthCopiedAndTheRelocationFallback) {
    WageFixture f;
    // Fills the head for March 2025, the month after W1, so that only the counterparty and the
    // team differ between the two runs.
    auto setHead = [&](const char* cgcom, const char* team) {
        f.b().SetNamedCell(QStringLiteral("M_jsyear"), QStringLiteral("2025"));
        f.b().SetNamedCell(QStringLiteral("M_jsmonth"), QStringLiteral("3"));
        f.b().SetNamedCell(QStringLiteral("M_cgcomid"), QString::fromLatin1(cgcom));
        f.b().SetNamedCell(QStringLiteral("M_projgroupid"), QString::fromLatin1(team));
        f.b().SetNamedCell(QStringLiteral("M_jsdate"), QStringLiteral("2025-03-31"));
    };
    setHead("CG004", "BZ001");
    f.click(QStringLiteral("btnOK"));
    // The head cells reach the server call in the order counterparty, team, year, month, date,
    // after the company and project codes. Year and month go as bare numbers and the rest as
    // quoted text.
    EXPECT_TRUE(f.execs.contains(QStringLiteral("Exec gzbjz '01','01001G','CG004','BZ001',2025,3,'2025-03-31',2")));
    EXPECT_EQ(f.w->MaterialOper.fieldByName(QStringLiteral("JSMonth")).asInteger(), 3);
    // The id of the new March sheet is kept because the fallback further down must arrive at this
    // same sheet. It has to differ from W1, or the window would merely still be showing February.
    const QString copied = f.w->MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
    EXPECT_NE(copied, QStringLiteral("W1"));
    EXPECT_EQ(f.b().GetColumnCellText(QStringLiteral("N_ClerkName"), f.row(1)), QStringLiteral("刘工"));
    // a counterparty and team the server made nothing for: the first sheet of that month
    f.click(QStringLiteral("BtnROpen"));
    setHead("CG005", "BZ009");
    f.click(QStringLiteral("btnOK"));
    // This rests on the first half of the test: the March sheet made there for CG004 is the one
    // found when CG005 and BZ009 have none.
    EXPECT_EQ(f.w->MaterialOper.fieldByName(QStringLiteral("MachID")).asString(), copied);
    // text in the year cell: a warning, nothing sent
    f.b().SetNamedCell(QStringLiteral("M_jsyear"), QStringLiteral("二〇二五"));
    // Counted just before the click, so the comparison covers this click alone and not the calls
    // the earlier steps sent.
    const int sent = static_cast<int>(f.execs.size());
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(static_cast<int>(f.execs.size()), sent);
}

TEST(Wages, DetailReportListsLinesAndOpensTheSheet) {
    WageFixture f;
    f.closeWindow();
    // The descriptor is cleared first so that nothing from the wage sheet's opening, such as its
    // MachID, carries over into the report. Caption and template file are then set by hand, since
    // no menu action opens the window here.
    core::ResetRunVars();
    core::RunVars().CaptionName = os::toGbk(QStringLiteral("劳务工资明细"));
    core::RunVars().CellFileName = os::toGbk(kWageDetailFile);
    f.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmRepgzb")));
    ASSERT_TRUE(f.window);
    // Qt would otherwise delete the window on closing, while the fixture and the references taken
    // below still point to it.
    f.window->setAttribute(Qt::WA_DeleteOnClose, false);
    f.window->show();
    QApplication::processEvents();
    TFrmRepgzb& r = f.window->FormAs<TFrmRepgzb>();
    QStringList opened;
    // Replaces the running of actions with a record of them, so no wage sheet opens. An ASSERT in
    // a lambda leaves only the lambda: a wrong hand-over adds nothing to the list, and the size
    // checks after the clicks then fail too.
    r.ExecuteAction = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].field, core::RunField::MachID);
        opened << action + QLatin1Char(':') + handed[0].value;
    };
    framework::SheetBinder& b = r.Sheet();
    // the demo's last-month sheet and W1
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_clerkName"), b.FieldRow + 1), QStringLiteral("刘工"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_clerkName"), b.FieldRow + 2), QStringLiteral("刘工"));
    r.CellExMouseDClick(b.FieldRow + 1);
    ASSERT_EQ(opened.size(), 1);
    // The row key of a report line is the MachID of its sheet, and it is the single value handed
    // to the action.
    EXPECT_EQ(opened[0], QStringLiteral("actlwgz:") + b.RowKey(b.FieldRow + 1));
    // the sheet's bill is handed, not left in the session
    EXPECT_TRUE(f.session.Record().MaterialBillID.isEmpty());
    EXPECT_TRUE(f.session.Record().LabourBillID.isEmpty());
    // a real double click on the sheet's row
    auto* view = f.window->findChild<sheet::SheetWidget*>();
    ASSERT_TRUE(view);
    // The current cell is put on the second record first, so the click starts from a line that has
    // a sheet to open.
    b.CellEx().moveToCell(b.NameColumn(QStringLiteral("N_clerkName")), b.FieldRow + 2);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event goes to the viewport, which is where a Qt scroll area receives its mouse input.
    // sendEvent delivers it before returning, so the event may live on the stack.
    QApplication::sendEvent(view->viewport(), &dbl);
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 2);
    // Brings the list back to one entry, so that the count after the next two calls shows that
    // neither of them opened anything.
    opened.removeLast();
    r.CellExMouseDClick(b.FieldRow - 1);  // a heading
    r.CellExMouseDClick(b.FieldRow + 5);  // an empty row
    EXPECT_EQ(opened.size(), 1);
    // the filters: quotes are text
    r.Controls.setText(QStringLiteral("EdtSubName"), QStringLiteral("刘'"));
    f.click(QStringLiteral("btnQryEx"));
    // No name contains the quote, so the list comes back empty. Were the quote to end the text in
    // the query, the filter would mean something else or fail.
    EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_clerkName"), b.FieldRow + 1).isEmpty());
    // The name filter is emptied before the month filter is tried; left in place it would go on
    // excluding every line.
    r.Controls.setText(QStringLiteral("EdtSubName"), QString());
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2025"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("2"));
    f.click(QStringLiteral("btnQryEx"));
    // February 2025 leaves W1 alone: it moves up to the first row, and the second, filled before,
    // is now empty.
    EXPECT_EQ(b.RowKey(b.FieldRow + 1), QStringLiteral("W1"));
    EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_clerkName"), b.FieldRow + 2).isEmpty());
}

TEST(Wages, NewSheetTakesItsDefaultsAndRequiresItsLines) {
    WageFixture f;
    f.click(QStringLiteral("BtnInsert"));
    f.b().SetNamedCell(QStringLiteral("M_jsyear"), QStringLiteral("2025"));
    f.b().SetNamedCell(QStringLiteral("M_jsmonth"), QStringLiteral("4"));
    f.b().SetNamedCell(QStringLiteral("M_jsdate"), QStringLiteral("2025-04-30"));
    f.b().SetNamedCell(QStringLiteral("M_cgcomid"), QStringLiteral("CG004"));
    f.b().SetNamedCell(QStringLiteral("M_projgroupid"), QStringLiteral("BZ003"));
    // a line without its card number is refused
    ASSERT_TRUE(f.type("N_ClerkName", 1, QStringLiteral("陈工")));
    ASSERT_TRUE(f.type("N_TotalMoney", 1, QStringLiteral("99.995")));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.boxes.shown.back().text, QStringLiteral("系统提示：[身份证号] 不能为空，请检查并且输入！"));
    // The refusal holds for the whole sheet: the head is not stored either, so no bill without
    // lines is left behind.
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from gz001 where ProjGroupID='BZ003'")), 0);
    // The same unsaved row is completed and applied again, which shows that the refusal kept the
    // typed data. The stored amount checked at the end is 99.995 rounded up across the whole
    // number to 100.00.
    ASSERT_TRUE(f.type("N_sfID", 1, QStringLiteral("110101198502020022")));
    f.click(QStringLiteral("BtnApply"));
    // (the accounting month follows the date and the period's first day)
    const QString where = QStringLiteral(" from gz001 where ProjGroupID='BZ003' and JSDate='2025-04-30'");
    ASSERT_EQ(f.server.count(QStringLiteral("select count(*)") + where), 1);
    EXPECT_EQ(f.server.value(QStringLiteral("select CostID") + where).toString(), QStringLiteral("002"));
    EXPECT_EQ(f.server.value(QStringLiteral("select JSType") + where).toString(), QStringLiteral("生产耗用"));
    // count() returns the number the query yields, so here it reads the value of OperType, not a
    // number of rows.
    EXPECT_EQ(f.server.count(QStringLiteral("select OperType") + where), 1);
    EXPECT_EQ(f.server.value(QStringLiteral("select ProjGroupID") + where).toString(), QStringLiteral("BZ003"));
    EXPECT_TRUE(f.server.value(QStringLiteral("select BillNO") + where).toString().startsWith(QStringLiteral("NO.")));
    EXPECT_DOUBLE_EQ(
        f.server.value(QStringLiteral("select l.TotalMoney from gz0011 l join gz001 g on g.MachID=l.MachID where g.ProjGroupID='BZ003'"))
            .toDouble(),
        100.0);
}

// The program's action list over its run descriptor, session record and windows, the one the
// windows reach for the length of a test.
namespace {
// The order of the members matters: op is built over the three before it, so they must be declared
// first, and they are destroyed after it.
struct ProgramActions {
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess session;
    core::QtOperationWindows windows;
    core::TDMC_Operation op{run, session, windows};
    explicit ProgramActions(core::SessionStore& store) : session(store) { core::SetDMC_Operation(&op); }
    // Clears the program-wide pointer before op goes away, so that a later test does not reach a
    // destroyed action list.
    ~ProgramActions() { core::SetDMC_Operation(nullptr); }
    // A copy would clear the program-wide pointer when it was destroyed, while the first object
    // was still in use.
    ProgramActions(const ProgramActions&) = delete;
    ProgramActions& operator=(const ProgramActions&) = delete;
};
}  // namespace

// Opened from its menu action: the query boxes in their order with the team pick beside the team
// name, the year and month box named, and the bottom delete button standing for the action
// "人工费暂结单" (its caption and state; a click runs it).
TEST(Wages, DetailReportFromItsActionDrawsItsBoxesAndTheLabourBillButton) {
    WageFixture f;
    f.closeWindow();
    ProgramActions actions{f.session};
    core::TDMC_Operation& op = actions.op;
    // Used twice, as the report is opened again after the action is disabled. It returns early
    // when no window was found, and the callers then assert on f.window, since an assertion inside
    // the lambda could not end the test.
    auto openReport = [&] {
        EXPECT_TRUE(op.execute(QStringLiteral("actlwgzdetail")));
        f.window = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmRepgzb")).data());
        if (!f.window) return;
        f.window->setAttribute(Qt::WA_DeleteOnClose, false);
        f.window->resize(1200, 700);
        f.window->show();
        QApplication::processEvents();
    };
    openReport();
    ASSERT_TRUE(f.window);
    TFrmRepgzb& r = f.window->FormAs<TFrmRepgzb>();
    EXPECT_EQ(r.Caption, QStringLiteral("劳务工资明细"));
    // the boxes of one line, left to right: the next widget right of the team name is its pick
    QWidget* at = f.window;
    // Gives a box's rectangle in the window's coordinates, so boxes with different parents can be
    // compared. A missing or hidden widget gives an empty rectangle, which is not valid, and the
    // callers test for that before comparing positions.
    auto left = [&](const char* name) {
        QWidget* w = f.window->Widget(QString::fromLatin1(name));
        return w && w->isVisible() ? QRect(w->mapTo(at, QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect team = left("EdtMaterialName"), pick = left("btnCLPick"), card = left("EdtType"), partner = left("edtCGComName");
    ASSERT_TRUE(team.isValid() && pick.isValid() && card.isValid() && partner.isValid());
    EXPECT_EQ(pick.center().y(), team.center().y());
    EXPECT_EQ(partner.center().y(), team.center().y());
    EXPECT_LT(partner.right(), team.left());
    EXPECT_LT(team.right(), pick.left());
    for (const char* name : {"EdtComID", "edtProjID", "edtCGComName", "EdtType", "EdtSubName", "edtKF", "EdtYear", "medtBegin"}) {
        const QRect box = left(name);
        ASSERT_TRUE(box.isValid()) << name;
        // nothing stands between the team name and its pick
        EXPECT_FALSE(box.center().y() == team.center().y() && box.left() > team.right() && box.left() < pick.left()) << name;
    }
    EXPECT_EQ(qobject_cast<QLabel*>(f.window->Widget(QStringLiteral("EdtMaterialNameLabel")))->text(), QStringLiteral("班组名称"));
    auto* yearMonth = qobject_cast<QCheckBox*>(f.window->Widget(QStringLiteral("ChkNY")));
    ASSERT_TRUE(yearMonth);
    EXPECT_EQ(yearMonth->text(), QStringLiteral("年月"));
    EXPECT_LT(QRect(yearMonth->mapTo(at, QPoint(0, 0)), yearMonth->size()).right(), left("EdtYear").left());
    // the delete button: the action's caption, clicked with the mouse it runs the action
    auto* del = qobject_cast<QPushButton*>(f.window->Widget(QStringLiteral("BtnDel")));
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->isVisible());
    EXPECT_TRUE(del->isEnabled());
    EXPECT_EQ(del->text(), QStringLiteral("人工费暂结单"));
    QStringList ran;
    // Replaced before the click so that the action is only noted. The id handed over must be the
    // one of the report's current master record.
    r.ExecuteAction = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        ran << action;
        EXPECT_EQ(handed, (std::vector<core::RunSet>{{core::RunField::MachID, core::FieldText(r.CdsMaster, "MachID")}}));
    };
    f.mouseClick(QStringLiteral("BtnDel"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("ActRGFD")});
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from gz0011 where PKID='L1'")), 1);  // nothing deleted
    // "查看(&E)" leaves the read-only lines as they are
    framework::SheetBinder& b = r.Sheet();
    // Finds the last record row afresh; it is called again after the click so that both readings
    // of LastRecordRow describe the sheet as it stands at that moment.
    b.LocateRecordEnd();
    const int last = b.LastRecordRow;
    const QString first = b.RowKey(b.FieldRow + 1);
    EXPECT_EQ(qobject_cast<QPushButton*>(f.window->Widget(QStringLiteral("BtnEdit")))->text(), QStringLiteral("查看(&E)"));
    f.mouseClick(QStringLiteral("BtnEdit"));
    b.LocateRecordEnd();
    EXPECT_EQ(b.LastRecordRow, last);
    EXPECT_EQ(b.RowKey(b.FieldRow + 1), first);
    // Without this, two empty keys would satisfy the comparison above.
    EXPECT_FALSE(first.isEmpty());
    // with the action disabled (no right to it) the button is too
    f.closeWindow();
    // The state is changed while the report is closed, so this checks that a newly opened window
    // takes over the action's state.
    op.state(QStringLiteral("ActRGFD"))->enabled = false;
    openReport();
    ASSERT_TRUE(f.window);
    EXPECT_FALSE(f.window->Widget(QStringLiteral("BtnDel"))->isEnabled());
    f.closeWindow();
}

// A double click on a line of the detail report opens the wage sheet through the action list on
// the line's sheet: the id is handed to the sheet window it opens, the session record is not
// written, and the sheet keeps it when the next action renews the program's descriptor.
TEST(Wages, TheDetailReportHandsTheSheetItOpensItsBill) {
    WageFixture f;
    f.closeWindow();
    ProgramActions actions{f.session};
    core::TDMC_Operation& op = actions.op;
    ASSERT_TRUE(op.execute(QStringLiteral("actlwgzdetail")));
    f.window = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmRepgzb")).data());
    ASSERT_TRUE(f.window);
    f.window->setAttribute(Qt::WA_DeleteOnClose, false);
    f.window->show();
    QApplication::processEvents();
    TFrmRepgzb& r = f.window->FormAs<TFrmRepgzb>();
    framework::SheetBinder& b = r.Sheet();
    // Read before the double click, as the reference for both the bill the sheet shows and the id
    // it keeps.
    const QString key = b.RowKey(b.FieldRow + 1);
    ASSERT_FALSE(key.isEmpty());
    QString shown, located, kept;
    // The hook is called with the window about to be shown modally. Everything about the sheet has
    // to be read inside it, because the sheet is closed before the double click returns.
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) {
            located = a->FormAs<TFrmlwgz>().MaterialOper.fieldByName(QStringLiteral("MachID")).asString();
            // Clearing the program's descriptor and then reading the window's own one shows that
            // the sheet holds its own copy of the id. In the other order the check would prove
            // nothing.
            core::ResetRunVars();  // the next action
            kept = os::fromGbk(a->Form().RunDescriptor().MachID);
        }
        // Closes the sheet so that the double click below can return instead of waiting for a
        // user.
        veltrane::testsupport::CloseShown(w);
    });
    r.CellExMouseDClick(b.FieldRow + 1);
    // The hook captures local variables by reference, so it is taken out before they go out of
    // scope.
    core::SetModalShowHook({});
    EXPECT_EQ(shown, QStringLiteral("TFrmlwgz"));
    EXPECT_EQ(located, key);
    EXPECT_EQ(kept, key);
    EXPECT_TRUE(f.session.Record().MaterialBillID.isEmpty());
    f.closeWindow();
}
