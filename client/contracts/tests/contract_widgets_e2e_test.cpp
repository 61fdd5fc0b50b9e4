// The contract and voucher windows through their widgets, against the stand-in server: the total
// row of a contract sums its lines; a receipt and payment voucher typed, saved, opened again and
// audited at the keyboard and mouse (its counterparty from the real counterparty directory); voucher
// windows opened and closed untouched ask nothing.
#include "contract_e2e_support.h"
#include "sheet_driving.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/picks/cgcomname.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "voucher/vouchers.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace veltrane::contracts::e2e {
namespace {

using framework::test::SheetDriver;

// The counterparty pick as the user works it: the row of the counterparty clicked in its list,
// then "选择". False when the window is not the counterparty directory.
bool PickCounterpartyRow(QWidget* w, const QString& id) {
    auto* win = qobject_cast<framework::AncestorWindow*>(w);
    if (!win || !dynamic_cast<framework::TfrmCGComName*>(&win->Form())) return false;
    auto& rules = win->FormAs<framework::TfrmCGComName>();
    auto* grid = qobject_cast<QTableView*>(win->Widget(QStringLiteral("DBGEHMaster")));
    EXPECT_NE(grid, nullptr);
    if (!grid) return true;
    SheetDriver::settle();
    const dataset::Field* key = rules.CdsMaster.findField(QStringLiteral("CGComID"));
    int row = -1;
    for (int r = 0; key && r < rules.CdsMaster.rowsShown(); ++r)
        if (rules.CdsMaster.textAt(r, key->index()) == id) row = r;
    EXPECT_NE(row, -1) << id.toStdString();
    if (row < 0) return true;
    int column = 0;
    while (grid->isColumnHidden(column)) ++column;
    const QModelIndex at = grid->model()->index(row, column);
    grid->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    SheetDriver::settle();
    EXPECT_EQ(rules.CdsMaster.fieldByName(QStringLiteral("CGComID")).asString(), id);
    if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
        SheetDriver::settle();
        w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("voucher-counterparty-pick.png")));
    }
    auto* ok = qobject_cast<QAbstractButton*>(win->Widget(QStringLiteral("btnOK")));
    EXPECT_NE(ok, nullptr);
    if (ok) {
        EXPECT_TRUE(ok->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        SheetDriver::settle();
    }
    return true;
}

TEST(ContractWidgets, ConstructionContractTotalRowSumsItsLines) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ContractID = QStringLiteral("HT34-01");
    bool seen = false;
    c.run(QStringLiteral("actContractConstructInfo"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), QStringLiteral("土建工程"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 2), QStringLiteral("安装工程"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("52000000.00"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 2), QStringLiteral("34000000.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("86000000.00"));
        // drawn whole (in a smaller font where its column is narrow for it), never cut at the cell's edge
        EXPECT_EQ(d.view->shownText(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("86000000.00"));
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
            w->resize(1280, 760);
            SheetDriver::settle();
            w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("contract-total-row.png")));
        }
    });
    core::GVar().ContractID.clear();
    EXPECT_TRUE(seen);
}

// A date typed key by key into a new voucher's date cell, as a user types it: every key reaches
// the cell, the first one too (the cell starts on today, so a lost first key shows in the year).
TEST(ContractWidgets, ADateTypedKeyByKeyIsTheDateTyped) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().FundBillID.clear();
    bool seen = false;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        SheetDriver d(w);
        if (!d.ok()) return;
        seen = true;
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        int col = 0, row = 0;
        ASSERT_TRUE(d.named(QStringLiteral("M_JSDate"), &col, &row));
        for (const char* typed : {"2025-06-30", "2024-12-10"}) {
            SCOPED_TRACE(typed);
            d.type(col, row, QString::fromLatin1(typed));
            EXPECT_FALSE(d.view->isEditing());
            EXPECT_EQ(d.cell(QStringLiteral("M_JSDate")), QString::fromLatin1(typed));
        }
    });
    EXPECT_TRUE(seen);
}

// A new construction contract while "复制表头表尾" is ticked (as it starts): the shown contract's
// header texts come along but not its amount; each line's amount is its quantity at its price as
// they are typed and the total row follows the lines; "合同总金额" is the amount typed for the
// contract (not the lines' sum), and the save stores both as they are.
TEST(ContractWidgets, NewContractAmountsFollowItsOwnLines) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ContractID = QStringLiteral("HT34-01");
    bool seen = false;
    c.run(QStringLiteral("actContractConstructInfo"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("86000000.00"));
        const QString counterparty = d.cell(QStringLiteral("M_CGComName"));
        ASSERT_FALSE(counterparty.isEmpty());
        auto* copy = qobject_cast<QAbstractButton*>(d.window->Widget(QStringLiteral("ChkBoxCopy")));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isChecked());
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        EXPECT_EQ(d.cell(QStringLiteral("M_CGComName")), counterparty);
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QString());
        int col = 0, row = 0;
        ASSERT_TRUE(d.named(QStringLiteral("M_ContractNO"), &col, &row));
        d.type(col, row, QStringLiteral("HT-WIDGET-07"));
        d.composeNamed(QStringLiteral("M_ContractName"), QStringLiteral("changfang"), QStringLiteral("新厂房施工合同"));
        struct Line {
            const char* name;
            const char* quantity;
            const char* price;
            const char* amount;
        };
        const Line lines[] = {{"土建总包", "1", "1200000", "1200000.00"}, {"防火门", "20", "3500", "70000.00"}};
        for (int n = 1; n <= 2; ++n) {
            const Line& l = lines[n - 1];
            d.compose(d.col(QStringLiteral("N_sName")), d.row(n), QStringLiteral("mingcheng"), QString::fromUtf8(l.name));
            d.typeLine(QStringLiteral("N_Total"), n, QString::fromLatin1(l.quantity));
            d.typeLine(QStringLiteral("N_Price"), n, QString::fromLatin1(l.price));
            EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), n), QString::fromLatin1(l.amount)) << n;
        }
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("1270000.00"));
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QString());
        ASSERT_TRUE(d.named(QStringLiteral("M_TotalMoney"), &col, &row));
        d.type(col, row, QStringLiteral("1300000"));
        c.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), kSaved);
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("1300000.00"));
    });
    core::GVar().ContractID.clear();
    ASSERT_TRUE(seen);
    const QString id = c.text(QStringLiteral("select ContractID from doc001 where ContractNO='HT-WIDGET-07'"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from doc001 where ContractID=") + core::QuotedStr(id)), 1300000.0);
    const QString lines = QStringLiteral(" from doc0011 where ContractID=") + core::QuotedStr(id);
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + lines), 2);
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney") + lines + QStringLiteral(" and sName='防火门'")), 70000.0);
    EXPECT_EQ(c.number(QStringLiteral("select sum(TotalMoney)") + lines), 1270000.0);
}

// A contract whose lines add up to more than its amount (HT34-10: 96,000 stored, lines of 144,000)
// shows its stored amount; saved unchanged and audited it keeps it, and an amount typed for it is
// the one stored, whatever the lines hold.
TEST(ContractWidgets, TheContractAmountIsTheOneStoredOrTyped) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const QString amount = QStringLiteral("select TotalMoney from doc001 where ContractID='HT34-10'");
    ASSERT_EQ(c.number(amount), 96000.0);
    ASSERT_EQ(c.number(QStringLiteral("select sum(TotalMoney) from doc0011 where ContractID='HT34-10'")), 144000.0);
    core::GVar().ContractID = QStringLiteral("HT34-10");
    bool seen = false;
    c.run(QStringLiteral("actHTSBHT2"), [&](QWidget* w) {
        SheetDriver d(w);
        if (!d.ok()) return;  // the executors window is not looked at here
        seen = true;
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("96000.00"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.number(amount), 96000.0);
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        EXPECT_EQ(c.number(QStringLiteral("select IsAudi from doc001 where ContractID='HT34-10'")), 1.0);
        EXPECT_EQ(c.number(amount), 96000.0);
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("96000.00"));
        c.client->boxes.answers = {core::IDYES};
        ASSERT_TRUE(d.click(QStringLiteral("BtnReAudi")));
        int col = 0, row = 0;
        ASSERT_TRUE(d.named(QStringLiteral("M_TotalMoney"), &col, &row));
        d.type(col, row, QStringLiteral("120000"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(d.cell(QStringLiteral("M_TotalMoney")), QStringLiteral("120000.00"));
    });
    core::GVar().ContractID.clear();
    ASSERT_TRUE(seen);
    EXPECT_EQ(c.number(amount), 120000.0);
    EXPECT_EQ(c.number(QStringLiteral("select sum(TotalMoney) from doc0011 where ContractID='HT34-10'")), 144000.0);
}

// A material purchase contract's line amount is its quantity at its price as they are typed, and
// the total row sums the lines.
TEST(ContractWidgets, PurchaseContractLineAmountIsQuantityTimesPrice) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    bool seen = false;
    c.run(QStringLiteral("actContractStockInfo"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        struct Line {
            const char* price;
            const char* quantity;
            const char* amount;
        };
        const Line lines[] = {{"25", "40", "1000.00"}, {"4100.5", "12", "49206.00"}};
        for (int n = 1; n <= 2; ++n) {
            const Line& l = lines[n - 1];
            d.typeLine(QStringLiteral("N_Price"), n, QString::fromLatin1(l.price));
            d.typeLine(QStringLiteral("N_Total"), n, QString::fromLatin1(l.quantity));
            EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), n), QString::fromLatin1(l.amount)) << n;
        }
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("50206.00"));
        // closed without saving the unnamed contract
        c.client->boxes.answers.push_back(core::IDNO);
    });
    ASSERT_TRUE(seen);
}

// The receipt and payment voucher at the keyboard and mouse: a new voucher, its counterparty
// picked through the ">>" of its cell, its date and period typed into the header, an account and a Chinese summary typed through the input
// method, a payment typed, the save; the voucher opened again as the ledgers open it, then audited.
TEST(ContractWidgets, VoucherNewTypeSaveReopenAudit) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().FundBillID.clear();
    core::RunSession().SetCGComData(QByteArray());
    framework::RegisterFrameworkPickWindows();
    framework::InstallRunningClient();  // the context the registered windows start with
    int picks = 0;
    QString key, number;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        // the counterparty directory opened by the ">>" below: CG002 picked from it
        if (PickCounterpartyRow(w, QStringLiteral("CG002"))) {
            ++picks;
            return;
        }
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        // a new voucher starts empty: the copy of the previous header is unticked with the mouse
        if (auto* copy = qobject_cast<QAbstractButton*>(d.window->Widget(QStringLiteral("ChkBoxCopy")));
            copy && copy->isVisible() && copy->isChecked()) {
            QTest::mouseClick(copy, Qt::LeftButton, {}, QPoint(8, copy->height() / 2));
            SheetDriver::settle();
            ASSERT_FALSE(copy->isChecked());
        }
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        number = d.cell(QStringLiteral("M_BillNo"));
        ASSERT_TRUE(number.startsWith(QStringLiteral("NO."))) << number.toStdString();
        int col = 0, row = 0;
        // the counterparty through the ">>" of its cell
        ASSERT_TRUE(d.named(QStringLiteral("M_CGComName"), &col, &row));
        d.clickCellButton(col, row);
        EXPECT_EQ(picks, 1);
        EXPECT_EQ(d.cell(QStringLiteral("M_CGComName")), QStringLiteral("华北建材贸易有限公司"));
        EXPECT_EQ(d.cell(QStringLiteral("M_CGComID")), QStringLiteral("CG002"));
        EXPECT_EQ(d.cell(QStringLiteral("M_BankName")), QStringLiteral("建设银行丰台支行"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSDate"), &col, &row));
        d.type(col, row, QStringLiteral("2026-12-10"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSYear"), &col, &row));
        d.type(col, row, QStringLiteral("2026"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSMonth"), &col, &row));
        d.type(col, row, QStringLiteral("12"));
        EXPECT_EQ(d.cell(QStringLiteral("M_JSDate")), QStringLiteral("2026-12-10"));
        EXPECT_EQ(d.cell(QStringLiteral("M_JSYear")), QStringLiteral("2026"));

        d.typeLine(QStringLiteral("N_CostID"), 1, QStringLiteral("002002"));
        d.compose(d.col(QStringLiteral("N_CostName")), d.row(1), QStringLiteral("fuzhucailiao"), QStringLiteral("辅助材料"));
        d.compose(d.col(QStringLiteral("N_Quote")), d.row(1), QStringLiteral("zhifu"), QStringLiteral("支付油漆款"));
        d.typeLine(QStringLiteral("N_PayMoney"), 1, QStringLiteral("300.5"));
        EXPECT_EQ(d.line(QStringLiteral("N_CostID"), 1), QStringLiteral("002002"));
        EXPECT_EQ(d.line(QStringLiteral("N_CostName"), 1), QStringLiteral("辅助材料"));
        EXPECT_EQ(d.line(QStringLiteral("N_Quote"), 1), QStringLiteral("支付油漆款"));
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);

        c.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！"));
        key = d.window->FormAs<TFrmARAPInvoice>().Text("MachID");
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
    });
    ASSERT_FALSE(key.isEmpty());
    const QString master = QStringLiteral(" from Fina001 where MachID=") + core::QuotedStr(key);
    const QString lines = QStringLiteral(" from Fina0011 where MachID=") + core::QuotedStr(key);
    EXPECT_EQ(c.text(QStringLiteral("select BillNO") + master), number);
    EXPECT_EQ(c.text(QStringLiteral("select CGComName") + master), QStringLiteral("华北建材贸易有限公司"));
    EXPECT_EQ(c.text(QStringLiteral("select CGComID") + master), QStringLiteral("CG002"));
    EXPECT_EQ(c.text(QStringLiteral("select BankName") + master), QStringLiteral("建设银行丰台支行"));
    EXPECT_EQ(c.number(QStringLiteral("select JSYear") + master), 2026);
    EXPECT_EQ(c.number(QStringLiteral("select JSMonth") + master), 12);
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + lines), 1);
    EXPECT_EQ(c.text(QStringLiteral("select CostID") + lines), QStringLiteral("002002"));
    EXPECT_EQ(c.text(QStringLiteral("select CostName") + lines), QStringLiteral("辅助材料"));
    EXPECT_EQ(c.text(QStringLiteral("select Quote") + lines), QStringLiteral("支付油漆款"));
    EXPECT_EQ(c.number(QStringLiteral("select PayMoney") + lines), 300.5);
    EXPECT_EQ(c.number(QStringLiteral("select ReceiptMoney") + lines), 0);
    EXPECT_EQ(c.text(QStringLiteral("select JSType") + lines), QStringLiteral("收支"));

    // opened again on the voucher, as a ledger line opens it; audited with the button and saved
    core::GVar().FundBillID = key;
    bool reopened = false;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        reopened = true;
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
        EXPECT_EQ(d.cell(QStringLiteral("M_CGComName")), QStringLiteral("华北建材贸易有限公司"));
        EXPECT_EQ(d.line(QStringLiteral("N_CostName"), 1), QStringLiteral("辅助材料"));
        EXPECT_EQ(d.line(QStringLiteral("N_Quote"), 1), QStringLiteral("支付油漆款"));
        EXPECT_EQ(d.line(QStringLiteral("N_PayMoney"), 1), QStringLiteral("300.50"));
        // the payment spread over its digit cells: 3 hundreds, 0 tens, 0 units, 5 tenths, 0 cents
        EXPECT_EQ(d.line(QStringLiteral("N_r"), 1), QStringLiteral("3"));
        EXPECT_EQ(d.line(QStringLiteral("N_s"), 1), QStringLiteral("0"));
        EXPECT_EQ(d.line(QStringLiteral("N_t"), 1), QStringLiteral("0"));
        EXPECT_EQ(d.line(QStringLiteral("N_u"), 1), QStringLiteral("5"));
        EXPECT_EQ(d.line(QStringLiteral("N_v"), 1), QStringLiteral("0"));
        EXPECT_EQ(d.line(QStringLiteral("N_q"), 1), QString());
        c.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        QStringList said;
        for (const auto& b : c.client->boxes.shown) said << b.text;
        EXPECT_EQ(c.number(QStringLiteral("select IsAudi") + master), 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(d.cell(QStringLiteral("M_BillNo")), number);
        // on a 1280 pixel screen every column is in view: the digit cells are as narrow as their
        // captions, and the sheet has nothing to scroll sideways
        w->resize(1280, 760);
        SheetDriver::settle();
        EXPECT_EQ(d.view->cellRect(d.col(QStringLiteral("N_a")), d.row(1)).width(), 26);
        EXPECT_EQ(d.view->cellRect(d.col(QStringLiteral("N_v")), d.row(1)).width(), 26);
        EXPECT_EQ(d.view->horizontalScrollBar()->maximum(), 0);
        const QRect notes = d.view->cellRect(d.col(QStringLiteral("N_Notes")), d.row(1));
        EXPECT_TRUE(d.view->viewport()->rect().contains(notes)) << notes.right() << " " << d.view->viewport()->width();
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
            w->resize(1280, 760);
            SheetDriver::settle();
            w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("voucher-widgets.png")));
        }
        // nothing was touched since the audit: closing asks nothing
        const size_t boxes = c.client->boxes.shown.size();
        w->close();
        SheetDriver::settle();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(c.client->boxes.shown.size(), boxes);
    });
    core::GVar().FundBillID.clear();
    EXPECT_TRUE(reopened);
    EXPECT_EQ(c.number(QStringLiteral("select IsAudi") + lines), 1);
    EXPECT_EQ(c.number(QStringLiteral("select PayMoney") + lines), 300.5);
}

// 审核 of the voucher shown stores the audit at once and says it was saved; closing the window then
// asks nothing.
TEST(ContractWidgets, VoucherAuditIsStoredAndClosingAsksNothing) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().FundBillID.clear();
    QString key;
    bool closed = false;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        key = d.window->FormAs<TFrmARAPInvoice>().Text("MachID");
        ASSERT_FALSE(key.isEmpty());
        const QString master = QStringLiteral(" from Fina001 where MachID=") + core::QuotedStr(key);
        ASSERT_EQ(c.number(QStringLiteral("select IsAudi") + master), 0);
        c.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
        QStringList said;
        for (const auto& b : c.client->boxes.shown) said << b.text;
        EXPECT_EQ(said, QStringList{QStringLiteral("审核成功！")});
        EXPECT_EQ(c.number(QStringLiteral("select IsAudi") + master), 1);
        c.client->boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        said.clear();
        for (const auto& b : c.client->boxes.shown) said << b.text;
        EXPECT_EQ(said, QStringList());
        if (w->isVisible()) w->hide();
    });
    EXPECT_TRUE(closed);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(c.number(QStringLiteral("select IsAudi from Fina001 where MachID=") + core::QuotedStr(key)), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina0011 where MachID=") + core::QuotedStr(key)), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina0011 where IsAudi=1 and MachID=") + core::QuotedStr(key)), 1);
}

// The fund ledger ("收付统计台帐") opened from its action: the 凭证号 and 科目名称 of its last line
// that received the amount (nothing when none did).
QStringList fundLedgerLine(double receipt) {
    core::DMC_Operation()->execute(QStringLiteral("actARAPDetail"));
    SheetDriver::settle();
    QPointer<QWidget> ledger = core::FormRef(QStringLiteral("TFrmARAPDetail")).data();
    if (!ledger) return {};
    SheetDriver d(ledger);
    QStringList line;
    for (int n = 1; d.ok() && n <= 40; ++n)
        if (d.line(QStringLiteral("N_ReceiptMoney"), n).toDouble() == receipt)
            line = QStringList{d.line(QStringLiteral("N_CredenceNO"), n), d.line(QStringLiteral("N_CostName"), n)};
    delete ledger.data();
    SheetDriver::settle();
    return line;
}

// Closing a voucher window nobody touched asks nothing.
class UntouchedVoucher : public ::testing::TestWithParam<const char*> {};

TEST_P(UntouchedVoucher, ClosesWithoutAskingToSave) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    bool closed = false;
    c.run(QString::fromLatin1(GetParam()), [&](QWidget* w) {
        SheetDriver::settle();
        c.client->boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        QStringList asked;
        for (const auto& b : c.client->boxes.shown) asked << b.text;
        EXPECT_EQ(asked, QStringList()) << GetParam();
        if (w->isVisible()) w->hide();
    });
    EXPECT_TRUE(closed);
}

INSTANTIATE_TEST_SUITE_P(Windows, UntouchedVoucher, ::testing::Values("actCWPZ", "actARAPInvoice"));

// Both vouchers on a 1280 pixel screen: every column in view (no sideways scrolling), the digit
// cells 26 pixels wide, and the header's second column of labels on a wide column, not squeezed
// into a digit cell.
// A voucher added while the last one (NO.216, 凭证号 216) is shown, its header copied as the box
// says: typing an account code brings the account's name; the new voucher keeps no 凭证号 of the
// old one: it goes by its own number, and the fund ledger lists it so, not as "216".
TEST(ContractWidgets, VoucherAccountNameFromItsCodeAndNoOldVoucherNumber) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().FundBillID.clear();
    QString key;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        auto& form = d.window->FormAs<TFrmARAPInvoice>();
        form.ARAPInvoice.last();  // the user moves to the last voucher
        SheetDriver::settle();
        ASSERT_EQ(form.Text("CredenceNO"), QStringLiteral("216"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        int col = 0, row = 0;
        ASSERT_TRUE(d.named(QStringLiteral("M_JSDate"), &col, &row));
        d.type(col, row, QStringLiteral("2026-12-12"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSMonth"), &col, &row));
        d.type(col, row, QStringLiteral("12"));
        d.typeLine(QStringLiteral("N_CostID"), 1, QStringLiteral("6001"));
        EXPECT_EQ(d.line(QStringLiteral("N_CostName"), 1), QStringLiteral("主营业务收入"));
        d.typeLine(QStringLiteral("N_ReceiptMoney"), 1, QStringLiteral("1234.5"));
        c.client->boxes.shown.clear();
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！"));
        key = form.Text("MachID");
    });
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(c.text(QStringLiteral("select CostName from Fina0011 where MachID=") + core::QuotedStr(key)), QStringLiteral("主营业务收入"));
    const QString number = c.text(QStringLiteral("select BillNO from Fina001 where MachID=") + core::QuotedStr(key));
    ASSERT_TRUE(number.startsWith(QStringLiteral("NO."))) << number.toStdString();
    EXPECT_EQ(c.text(QStringLiteral("select CredenceNO from Fina001 where MachID=") + core::QuotedStr(key)), number);
    // the fund ledger's row of the new voucher
    EXPECT_EQ(fundLedgerLine(1234.5), (QStringList{number, QStringLiteral("主营业务收入")}));
}

// A receipt booked against a contract in "合同收支记账": the contract picked through the real
// contract pick (the ">>" of 合同编号), 300,000 received; the contract's receipts and payments
// ("合同收付款") list it with the contract's own two receipts, and its total row adds the three.
TEST(ContractWidgets, ContractReceiptVoucherShowsInTheContractsReceiptsAndPayments) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().FundBillID.clear();
    framework::RegisterFrameworkPickWindows();
    framework::InstallRunningClient();  // the context the registered windows start with
    QString key;
    c.run(QStringLiteral("actHTSZJZ"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        auto& form = d.window->FormAs<TFrmARAPInvoice>();
        ASSERT_TRUE(form.ContractMode());
        if (auto* copy = qobject_cast<QAbstractButton*>(d.window->Widget(QStringLiteral("ChkBoxCopy"))); copy && copy->isChecked()) {
            QTest::mouseClick(copy, Qt::LeftButton, {}, QPoint(8, copy->height() / 2));
            SheetDriver::settle();
        }
        ASSERT_TRUE(d.click(QStringLiteral("BtnInsert")));
        int col = 0, row = 0;
        ASSERT_TRUE(d.named(QStringLiteral("M_ContractNO"), &col, &row));
        // the contract pick, worked as the user does once it shows
        bool picked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* p = qobject_cast<framework::TfrmPickContract*>(QApplication::activeModalWidget());
            if (!p || picked || p->DBGrid1->topLevelItemCount() == 0) return;
            picked = true;
            const auto found = p->DBGrid1->findItems(QStringLiteral("GCHT-2024-001"), Qt::MatchExactly | Qt::MatchRecursive, 2);
            if (found.isEmpty()) {
                p->CancelBtn->click();
                return;
            }
            p->DBGrid1->setCurrentItem(found.first());
            p->OKBtn->click();
        });
        poll.start();
        d.clickCellButton(col, row);
        poll.stop();
        ASSERT_TRUE(picked);
        EXPECT_EQ(d.cell(QStringLiteral("M_ContractNO")), QStringLiteral("GCHT-2024-001"));
        EXPECT_EQ(d.cell(QStringLiteral("M_ContractID")), QStringLiteral("HT34-01"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSDate"), &col, &row));
        d.type(col, row, QStringLiteral("2026-12-12"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSYear"), &col, &row));
        d.type(col, row, QStringLiteral("2026"));
        ASSERT_TRUE(d.named(QStringLiteral("M_JSMonth"), &col, &row));
        d.type(col, row, QStringLiteral("12"));
        d.typeLine(QStringLiteral("N_CostID"), 1, QStringLiteral("1003"));
        d.compose(d.col(QStringLiteral("N_CostName")), d.row(1), QStringLiteral("yingshouzhangkuan"), QStringLiteral("应收帐款"));
        d.typeLine(QStringLiteral("N_ReceiptMoney"), 1, QStringLiteral("300000"));
        ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
        key = form.Text("MachID");
    });
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(c.text(QStringLiteral("select ContractID from Fina0011 where MachID=") + core::QuotedStr(key)), QStringLiteral("HT34-01"));
    const QString number = c.text(QStringLiteral("select BillNO from Fina001 where MachID=") + core::QuotedStr(key));
    ASSERT_TRUE(number.startsWith(QStringLiteral("NO."))) << number.toStdString();
    core::GVar().ContractID = QStringLiteral("HT34-01");
    bool seen = false;
    c.run(QStringLiteral("DM.actpay"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        // the new receipt stands on the contract sheet's third line
        QStringList receipts;
        int line = 0;
        for (int n = 1; n <= 3; ++n) {
            receipts << d.line(QStringLiteral("N_ReceiptMoney"), n);
            if (receipts.back() == QStringLiteral("300000.00")) line = n;
        }
        ASSERT_EQ(line, 3) << receipts.join(QLatin1Char(' ')).toStdString();
        // the voucher's date and number on its line
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_JSDate")), d.row(line)), QStringLiteral("2026-12-12"));
        EXPECT_EQ(d.line(QStringLiteral("N_CredenceNO"), line), number);
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_ReceiptMoney")), d.sheet().RecordEndRow), QStringLiteral("13200000.00"));
    });
    core::GVar().ContractID.clear();
    EXPECT_TRUE(seen);
    // the fund ledger lists the receipt under the voucher's number
    EXPECT_EQ(fundLedgerLine(300000), (QStringList{number, QStringLiteral("应收帐款")}));
}

TEST(VoucherLayout, EveryColumnInViewAt1280) {
    struct Case {
        const char* action;
        const char* label;  // the first label of the header's second column
    };
    for (const Case& k : {Case{"actARAPInvoice", "日期："}, Case{"actCWPZ", "日期："}}) {
        SCOPED_TRACE(k.action);
        Client c;
        ASSERT_TRUE(c.loggedIn);
        bool seen = false;
        c.run(QString::fromLatin1(k.action), [&](QWidget* w) {
            SheetDriver d(w);
            ASSERT_TRUE(d.ok());
            seen = true;
            w->resize(1280, 760);
            SheetDriver::settle();
            EXPECT_EQ(d.view->horizontalScrollBar()->maximum(), 0);
            for (const char* digit : {"N_a", "N_k", "N_l", "N_v"})
                EXPECT_EQ(d.view->cellRect(d.col(QString::fromLatin1(digit)), d.row(1)).width(), 26) << digit;
            const QRect notes = d.view->cellRect(d.col(QStringLiteral("N_Notes")), d.row(1));
            EXPECT_TRUE(d.view->viewport()->rect().contains(notes));
            // the label sits in the column of the payment amount, at its full width
            int col = 0, row = 0;
            ASSERT_TRUE(d.named(QStringLiteral("M_JSDate"), &col, &row));
            EXPECT_EQ(d.shown(col - 1, row), QString::fromUtf8(k.label));
            EXPECT_EQ(col - 1, d.col(QStringLiteral("N_PayMoney")));
            EXPECT_EQ(d.view->cellRect(col - 1, row).width(), 96);
        });
        EXPECT_TRUE(seen);
    }
}

}  // namespace
}  // namespace veltrane::contracts::e2e
