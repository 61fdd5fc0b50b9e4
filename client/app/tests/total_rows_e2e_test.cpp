// The total row ("合计") of every report and bill window that shows one, read from the window's
// own sheet after the user opened it from its action (and, where the window has one, after a
// query over a date range), on the demo database with its subtotal rows: the total is the exact
// sum of the shown lines, never of the subtotal or total rows among them, and where the demo rows
// pin it, that figure exactly.
#include "program_harness.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include "close_shown.h"

using namespace veltrane;

namespace {

using app::testing::Program;
using app::testing::settle;

framework::TFrmAncestorExCell* sheetFormOf(QWidget* w) {
    auto* a = qobject_cast<framework::AncestorWindow*>(w);
    return a ? dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()) : nullptr;
}

// A row that is itself a sum, by its caption.
bool captionedTotal(const sheet::SheetModel& m, int row, int sheet, int lastCol) {
    static const QStringList captions = {QStringLiteral("小计"), QStringLiteral("合计"), QStringLiteral("总计"), QStringLiteral("月结"),
                                         QStringLiteral("年结")};
    for (int c = 1; c <= lastCol; ++c) {
        QString t = m.cellText(c, row, sheet);
        t.remove(QRegularExpression(QStringLiteral("\\s")));
        if (captions.contains(t)) return true;
    }
    return false;
}

// A number as the sheet shows it ("1,234.50"); nullopt for an empty or text cell.
std::optional<double> shownNumber(const sheet::SheetModel& m, int col, int row, int sheet) {
    QString t = m.cellText(col, row, sheet).trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

long long cents(double v) { return std::llround(v * 100); }

struct TotalCase {
    const char* name;
    const char* action;       // what the user runs
    const char* windowClass;  // the window it opens (tabbed unless modal)
    bool modal;
    // before the action (the contract list's current row for 合同收付款)
    std::function<void()> before;
    // the user's steps in the shown window before the total is read (a tab, a date range)
    std::function<void(QWidget* window, framework::TFrmAncestorExCell& form)> steps;
    const char* column;  // the amount column whose total the demo rows pin
    double expected;
};

void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

// Checks the total row of the shown sheet: every amount it shows is the sum of the shown lines.
void checkTotals(framework::TFrmAncestorExCell& form, const TotalCase& c) {
    framework::SheetBinder& b = form.Sheet();
    b.LocateRecordEnd();
    const sheet::SheetModel& m = b.CellEx().model();
    const int s = b.ActiveSheet;
    ASSERT_GT(b.FieldRow, 0);
    ASSERT_GT(b.RecordEndRow, b.LastRecordRow);
    const int pinned = b.NameColumn(QString::fromLatin1(c.column));
    ASSERT_GT(pinned, 0) << c.column;
    int lines = 0;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
        if (!b.RowKey(r).trimmed().isEmpty() || shownNumber(m, pinned, r, s)) ++lines;
    EXPECT_GT(lines, 0) << "no line shown";
    bool pinnedShown = false;
    for (int col = b.FieldBeginCol + 1; col <= b.FieldEndCol; ++col) {
        const std::optional<double> total = shownNumber(m, col, b.RecordEndRow, s);
        if (!total) continue;
        double sum = 0;
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) {
            if (captionedTotal(m, r, s, b.FieldEndCol)) continue;
            const std::optional<double> v = shownNumber(m, col, r, s);
            if (v) sum += *v;
        }
        EXPECT_EQ(cents(*total), cents(sum)) << "column " << m.cellText(col, b.FieldRow - 1, s).toStdString() << " ("
                                             << m.cellText(col, b.FieldRow, s).toStdString() << ")";
        if (col == pinned) {
            pinnedShown = true;
            EXPECT_EQ(cents(*total), cents(c.expected)) << c.column;
        }
    }
    EXPECT_TRUE(pinnedShown) << "the total row shows no " << c.column;
}

// Every amount the total row of a shown sheet holds, where it has one, against the sum of the shown
// lines (subtotal and total rows left out). Returns the columns checked.
int checkTotalRowIfAny(framework::TFrmAncestorExCell& form, const QString& where) {
    framework::SheetBinder& b = form.Sheet();
    b.LocateRecordEnd();
    const sheet::SheetModel& m = b.CellEx().model();
    const int s = b.ActiveSheet;
    if (b.FieldRow <= 0 || b.RecordEndRow <= b.LastRecordRow || b.FieldEndCol < b.FieldBeginCol) return 0;
    int checked = 0;
    for (int col = b.FieldBeginCol + 1; col <= b.FieldEndCol; ++col) {
        const std::optional<double> total = shownNumber(m, col, b.RecordEndRow, s);
        if (!total) continue;
        // a sheet of lines in a tree (accounts under accounts) adds the lines no other line stands under
        std::set<int> parents;
        if (b.LineParentRow)
            for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) parents.insert(b.LineParentRow(r));
        double sum = 0;
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r) {
            if (captionedTotal(m, r, s, b.FieldEndCol) || parents.count(r)) continue;
            if (const std::optional<double> v = shownNumber(m, col, r, s)) sum += *v;
        }
        if (const char* out = std::getenv("VELTRANE_FIGURES_OUT")) {
            if (FILE* f = std::fopen(out, "a")) {
                std::fprintf(f, "%s\t%s\t%lld\n", where.toStdString().c_str(), m.cellText(col, b.FieldRow, s).toStdString().c_str(),
                             cents(*total));
                std::fclose(f);
            }
        }
        EXPECT_EQ(cents(*total), cents(sum)) << where.toStdString() << ": column " << m.cellText(col, b.FieldRow - 1, s).toStdString()
                                             << " (" << m.cellText(col, b.FieldRow, s).toStdString() << ")";
        ++checked;
    }
    return checked;
}

void dateRange(framework::TFrmAncestorExCell& f, const char* begin, const char* end) {
    f.Controls.setChecked(QStringLiteral("ChkNY"), false);
    f.Controls.setChecked(QStringLiteral("chk3"), true);
    f.Controls.setText(QStringLiteral("medtBegin"), QString::fromLatin1(begin));
    f.Controls.setText(QStringLiteral("medtEnd"), QString::fromLatin1(end));
}

void query(QWidget* w) {
    auto* button = w->findChild<QPushButton*>(QStringLiteral("btnQryEx"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void tab(QWidget* w, const char* bar, int index) {
    auto* tabs = w->findChild<QTabBar*>(QString::fromLatin1(bar));
    ASSERT_NE(tabs, nullptr) << bar;
    tabs->setCurrentIndex(index);
    settle();
}

class TotalRows : public ::testing::TestWithParam<TotalCase> {};

TEST_P(TotalRows, TheTotalRowIsTheSumOfTheShownLines) {
    const TotalCase& c = GetParam();
    Program p;
    ASSERT_TRUE(p.loggedIn);
    if (c.before) c.before();
    bool checked = false;
    auto look = [&](QWidget* w) {
        w->resize(1200, 760);
        settle();
        framework::TFrmAncestorExCell* form = sheetFormOf(w);
        ASSERT_NE(form, nullptr) << c.windowClass;
        if (c.steps) c.steps(w, *form);
        checkTotals(*form, c);
        checked = true;
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
            // the window as checked, scrolled to its total row, for a look
            if (auto* view = w->findChild<sheet::SheetWidget*>()) {
                form->Sheet().LocateRecordEnd();
                view->ensureVisible(1, form->Sheet().RecordEndRow);
                settle();
            }
            w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("total-%1.png").arg(QString::fromLatin1(c.name))));
        }
    };
    if (c.modal) {
        core::SetModalShowHook([&](QWidget* w) {
            look(w);
            p.boxes.answers = {core::IDNO};
            veltrane::testsupport::CloseShown(w);
            p.boxes.answers.clear();
        });
        core::DMC_Operation()->execute(QString::fromLatin1(c.action));
        core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
    } else {
        core::DMC_Operation()->execute(QString::fromLatin1(c.action));
        settle();
        QPointer<QWidget> w = core::FormRef(QString::fromLatin1(c.windowClass)).data();
        ASSERT_TRUE(w) << c.windowClass;
        look(w);
        delete w.data();
        settle();
    }
    EXPECT_TRUE(checked) << c.action << " showed no window";
}

const TotalCase kCases[] = {
    // the stock balance report: material rows with "小计" and "总计" rows among them
    // (closing stock 1,890,000 + 360,500 + 100 + 1,000, the server's own "总计": the rebar's 382,000
    // less the 21,500 transferred)
    {"StockBalance", "actRepMaterialSFC", "TFrmRepMaterialSFC", false, {}, {}, "N_JCTotalMoney", 2251600},
    // the cost analysis, labour: each class with its "合计" and the "总计"
    {"CostAnalysisLabour",
     "CostringProjCostingAnalyse",
     "TFrmProjCostingAnalyseCell",
     false,
     {},
     [](QWidget* w, framework::TFrmAncestorExCell&) { tab(w, "TBCList", 1); },
     "N_sje",
     233300},
    // the receipt and payment voucher as it opens (NO.216: the deposit of 500 returned)
    {"Voucher", "actARAPInvoice", "TFrmARAPInvoice", true, [] { core::GVar().FundBillID.clear(); }, {}, "N_ReceiptMoney", 500},
    // the receipts and payments of a contract, opened from the contract list's row
    {"ContractPayments",
     "DM.actpay",
     "TFrmPayInfo",
     true,
     [] { core::GVar().ContractID = QStringLiteral("HT34-01"); },
     {},
     "N_ReceiptMoney",
     12900000},
    // the fund ledger on opening (the sales receipt of 500,000 and the deposit of 500 returned) and over
    // 2026 (the receipt alone); the payments moved to the deposit and accrual columns leave 支出
    {"FundLedger", "actARAPDetail", "TFrmARAPDetail", false, {}, {}, "N_ReceiptMoney", 500500},
    {"FundLedgerRange",
     "actARAPDetail",
     "TFrmARAPDetail",
     false,
     {},
     [](QWidget* w, framework::TFrmAncestorExCell& f) {
         dateRange(f, "2026-01-01", "2026-12-31");
         query(w);
     },
     "N_ReceiptMoney",
     500000},
    // the material ledger, all bills: the amounts as the column shows them, receipts and issues alike
    // (what is left of them is the balance column's); the direct bill's 840 and the transfer's 21,500
    // among them
    {"MaterialLedger",
     "actRepMaterialInOutDetail",
     "TFrmRepMaterialInOutDetail",
     false,
     {},
     [](QWidget* w, framework::TFrmAncestorExCell& f) {
         dateRange(f, "2020-01-01", "2027-12-31");
         query(w);
     },
     "N_TotalMoney",
     2848340},
    // the fund summary: the vouchers of November 2026 with their "月  结", "年  结" and "总  计" rows
    {"FundSummary",
     "actARAPTotal",
     "TFrmARAPTotal",
     false,
     {},
     [](QWidget* w, framework::TFrmAncestorExCell& f) {
         f.Controls.setChecked(QStringLiteral("chk3"), false);
         f.Controls.setChecked(QStringLiteral("ChkNY"), true);
         f.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
         f.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
         query(w);
     },
     "N_PayMoney",
     102000},
    // the other expenses ledger: the project's expense bills
    {"ExpenseLedger", "actRepExpenseDetail", "TFrmRepExpenseDetail", false, {}, {}, "N_TotalMoney", 277300},
};

// Every window the action list opens, as the demo administrator finds it: where it is a sheet with a
// total row, every amount of that row is the sum of the lines it shows. (The windows of the table above
// are left to it: their ledgers count with a sign.)
TEST(TotalRowSweep, EveryShownTotalRowIsTheSumOfItsLines) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    std::set<QString> tabled;
    for (const TotalCase& c : kCases) tabled.insert(QString::fromLatin1(c.windowClass));
    int windows = 0;
    app::testing::ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        framework::TFrmAncestorExCell* form = sheetFormOf(w);
        if (!form) return;
        const QString cls = w->property("windowClass").toString();
        if (tabled.count(cls)) return;
        if (checkTotalRowIfAny(*form, action + QLatin1Char('/') + cls) > 0) ++windows;
    });
    std::printf("total rows checked in %d windows\n", windows);
}

INSTANTIATE_TEST_SUITE_P(Windows, TotalRows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TotalCase>& i) { return std::string(i.param.name); });

}  // namespace
