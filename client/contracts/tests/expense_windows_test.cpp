// The expense windows headless: the bill window opens from each of its three actions in its mode
// (never the placeholder) and hands a bill over from its button; both bill lists open from their
// actions with a page of rows, refuse an invalid date without querying, and open a row's bill.
#include "expense_support.h"
#include "billlists/bill_lists.h"
#include "expense/fina_expense.h"
#include "voucher/vouchers.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include <QLineEdit>
#include <QValidator>
#include <QPointer>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

struct Program : ExpenseProgram {
    framework::AncestorWindow* childWindow(const QString& action, const QString& cls) {
        return qobject_cast<framework::AncestorWindow*>(child(action, cls));
    }
};

}  // namespace

TEST(ExpenseWindows, BillWindowOpensInEachModeFromItsAction) {
    Program p;
    const struct {
        const char* action;
        const char* type;
        const char* table;
        const char* bill;
    } modes[] = {{"CostringPaymentInfo", "费用", "oper004", "{DEMO-FY-0002}"},
                 {"actInvoiceInfo", "发票", "FP001", "{DEMO-FP-0001}"},
                 {"actZPXX", "支票", "ZP001", "{DEMO-ZP-0001}"}};
    for (const auto& m : modes) {
        p.session.Record().ExpenseID = QString::fromLatin1(m.bill);
        bool real = false;
        const QString opened = p.modal(QString::fromLatin1(m.action), [&](QWidget* w) {
            auto* window = qobject_cast<framework::AncestorWindow*>(w);
            ASSERT_NE(window, nullptr);
            real = true;
            auto& form = window->FormAs<TFrmFinaExpense>();
            EXPECT_EQ(form.RecordType, QString::fromUtf8(m.type));
            EXPECT_EQ(form.MasterTable.toLower(), QString::fromLatin1(m.table).toLower());
            EXPECT_EQ(form.Text("MachID"), QString::fromLatin1(m.bill));
            EXPECT_TRUE(form.Controls.visible(QStringLiteral("BtnWriteZJ")));
            EXPECT_EQ(form.Controls[QStringLiteral("BtnWriteZJ")].caption, QStringLiteral("转入资金单"));
            // the main path: the shown bill handed over to the fund records
            window->Click(QStringLiteral("BtnWriteZJ"));
            EXPECT_EQ(p.boxes.last().text, QStringLiteral("已列入资金已支付!"));
        });
        EXPECT_EQ(opened, QStringLiteral("TFrmFinaExpense")) << m.action;
        EXPECT_TRUE(real) << m.action;
        EXPECT_EQ(
            p.count(QStringLiteral("select count(*) from Fina001 where OperMachID='") + QString::fromLatin1(m.bill) + QLatin1Char('\'')),
            1);
    }
}

TEST(ExpenseWindows, ListsOpenFromTheirActionsPageAndOpenABill) {
    Program p;
    const struct {
        const char* action;
        const char* cls;
        const char* bill;
        const char* opens;
        int rows;  // the first page: 150 of the 166 expense bills and invoices of 01001G; its 6 vouchers
    } lists[] = {{"actFinaExpenseList", "TFrmFinaExpenseList", "{DEMO-FY-0002}", "TFrmFinaExpense", 150},
                 {"actsflbList", "TFrmCWList", "3{DEMO-FV-0003}", "TFrmARAPInvoice", 6}};
    for (const auto& l : lists) {
        QPointer<framework::AncestorWindow> window = p.childWindow(QString::fromLatin1(l.action), QString::fromLatin1(l.cls));
        ASSERT_TRUE(window) << l.action;
        auto& form = window->FormAs<FinanceBillList>();
        EXPECT_EQ(form.CdsMaster.recordCount(), l.rows) << l.action;
        EXPECT_TRUE(form.Controls[QStringLiteral("lblTotal")].caption.startsWith(QStringLiteral("已列出"))) << l.action;
        // the page boxes take whole numbers only
        auto* page = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("EdtPage")));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->validator(), nullptr);
        QString bad = QStringLiteral("a");
        int pos = 0;
        EXPECT_NE(page->validator()->validate(bad, pos), QValidator::Acceptable);
        // an invalid date is refused and nothing is queried
        const QString sql = form.LastSql;
        form.Controls.setChecked(QStringLiteral("chk3"), true);
        form.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-02-30"));
        p.boxes.shown.clear();
        window->Click(QStringLiteral("btnQryEx"));
        ASSERT_FALSE(p.boxes.shown.empty());
        EXPECT_EQ(p.boxes.last().text, QStringLiteral("日期不正确,请检查!"));
        EXPECT_EQ(form.LastSql, sql);
        form.Controls.setChecked(QStringLiteral("chk3"), false);
        // a double click opens the row's bill: handed to the bill window, which keeps it when the
        // next action renews the program's descriptor; the session is not written
        form.Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("500"));
        window->Click(QStringLiteral("btnQryEx"));
        ASSERT_TRUE(form.CdsMaster.locate(QStringLiteral("MachID"), QString::fromLatin1(l.bill))) << l.action;
        p.session.Record().ExpenseID.clear();
        p.session.Record().FundBillID.clear();
        QString shown, key, kept;
        core::SetModalShowHook([&](QWidget* w) {
            shown = w->property("windowClass").toString();
            if (auto* a = qobject_cast<framework::AncestorWindow*>(w)) {
                if (auto* bill = dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()); bill && bill->MasterDataSet)
                    key = bill->MasterDataSet->fieldByName(QStringLiteral("MachID")).asString();
                core::ResetRunVars();  // the next action
                kept = os::fromGbk(a->Form().RunDescriptor().MachID);
            }
            p.boxes.answers = {core::IDNO};
            veltrane::testsupport::CloseShown(w);
        });
        window->Run([&] { form.DBGEHMasterDblClick(); });
        core::SetModalShowHook(nullptr);
        EXPECT_EQ(shown, QString::fromLatin1(l.opens)) << l.action;
        EXPECT_EQ(key, QString::fromLatin1(l.bill)) << l.action;
        EXPECT_EQ(kept, QString::fromLatin1(l.bill)) << l.action;
        EXPECT_TRUE(p.session.Record().ExpenseID.isEmpty()) << l.action;
        EXPECT_TRUE(p.session.Record().FundBillID.isEmpty()) << l.action;
        delete window.data();
    }
}
