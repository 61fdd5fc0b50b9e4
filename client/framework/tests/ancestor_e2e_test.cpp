// The sample bill window against the real stand-in server: logged in through the client core, the
// bill is numbered by the server, saved with its lines in one call, audited, refused while audited,
// re-audited and deleted; a user without the re-audit right cannot change an audited bill; a save
// the server fails half way loses nothing.

#include "ancestor_samples.h"
#include "e2e_client.h"
#include "logged_in_client.h"
#include "sample_bill_rows.h"
#include "server_process.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/template_file.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::samples;

namespace {

// One server for the whole test program, its demo database with the sample bill window's rows as it
// was at the start of each case.
testserver::ServerProcess& server() { return testserver::demoServerWith(veltrane::framework::test::kSampleBillRows); }

const QString kSaved = QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！");
const QString kChangedByAnotherUser = QStringLiteral("数据被其它用户修改,需要重新读取,请刷新或重新打开窗口！");
const char kDemoBill[] = "{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}";

// The client started in a fresh program folder with the bill form, logged in, in project 01001G.
class Client : public veltrane::test::LoggedInClient {
public:
    Client(const QString& user, const QString& password)
        : LoggedInClient(QStringLiteral("127.0.0.1"), server().port(),
                         veltrane::test::LoginAs{user, password, QStringLiteral("01001G"), QString(), true, {}}) {
        QDir(programDir.path()).mkpath(QStringLiteral("FormList"));
        QString error;
        sheet::writeFileAtomically(programDir.filePath(QStringLiteral("FormList/") + kAncestorFormFile),
                                   sheet::writeTemplate(ancestorBillForm()), &error);
        RegisterAncestorSampleWindows();
        framework::InstallRunningClient();  // the context the registered windows start with
    }
    ~Client() {
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window.data();
        }
    }

    // The sample bill window, opened as the registry opens it.
    SheetFormWindow& open() {
        window = qobject_cast<SheetFormWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmSampleBill")));
        window->resize(1100, 700);
        window->show();
        QApplication::processEvents();
        return *window;
    }
    TFrmSampleBill& form() { return window->FormAs<TFrmSampleBill>(); }
    SheetBinder& binder() { return form().Sheet(); }
    void click(const char* name) {
        auto* b = qobject_cast<QPushButton*>(window->Widget(QString::fromLatin1(name)));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        b->click();
        QApplication::processEvents();
    }
    void trigger(const char* name) {
        QAction* a = window->Action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
        a->trigger();
        QApplication::processEvents();
    }
    void tool(const QString& caption) {
        QAction* a = window->SheetPart()->Action(caption);
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
    }
    void typeCell(int col, int row, const QString& text) {
        sheet::SheetWidget* w = window->SheetPart()->Sheet();
        binder().CellEx().moveToCell(col, row);
        w->ensureVisible(col, row);
        ASSERT_TRUE(w->startEdit(text, true));
        ASSERT_TRUE(w->commitEditor());
        QApplication::processEvents();
    }
    void typeLine(const char* name, int n, const QString& text) {
        typeCell(binder().NameColumn(QString::fromLatin1(name)), binder().FieldRow + n, text);
    }
    void typeHeader(const char* name, const QString& text) {
        int c = 0, r = 0;
        ASSERT_TRUE(binder().LocateName(QString::fromLatin1(name), &c, &r));
        typeCell(c, r, text);
    }
    // A new bill with a supplier and two lines, typed in.
    void newBill() {
        qobject_cast<QCheckBox*>(window->Widget(QStringLiteral("ChkBoxCopy")))->setChecked(false);
        click("BtnInsert");
        typeHeader("M_CGComName", QStringLiteral("华东建材有限公司"));
        const char* lines[][3] = {{"螺纹钢", "2", "4000"}, {"水泥", "10", "450"}};
        for (int n = 1; n <= 2; ++n) {
            typeLine("N_MaterialName", n, QString::fromUtf8(lines[n - 1][0]));
            typeLine("N_TheUnit", n, QStringLiteral("吨"));
            typeLine("N_Total", n, QString::fromLatin1(lines[n - 1][1]));
            typeLine("N_Price", n, QString::fromLatin1(lines[n - 1][2]));
        }
    }
    // One value from the server.
    int count(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : static_cast<int>(v.toDouble());
    }
    QString lastText() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }

    QPointer<SheetFormWindow> window;
};

}  // namespace

TEST(SampleBillE2E, NumberedSavedAuditedRefusedReAuditedDeleted) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    core::RunSession().Update([&](core::TGVar& s) { s.IsFlow = true; });  // the approval notice goes with every save
    c.open();
    EXPECT_EQ(c.window->windowTitle(), kSampleBillCaption);
    EXPECT_EQ(c.binder().GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.RK-2024-001"));

    // numbered by the server, saved with its lines in one call
    c.newBill();
    EXPECT_EQ(c.binder().GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.001"));
    c.tool(QStringLiteral("保存"));
    ASSERT_EQ(c.lastText(), kSaved);
    const QString key = c.form().Bills.fieldByName(QStringLiteral("PKID")).asString();
    const QString bill = QStringLiteral("PKID='") + key + QLatin1Char('\'');
    const QString lines = QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + key + QLatin1Char('\'');
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where BillNo='NO.001' and ") + bill), 1);
    EXPECT_EQ(c.count(lines), 2);
    EXPECT_EQ(c.count(QStringLiteral("select TotalMoney from SampleBill where ") + bill), 12500);  // the after-save procedure
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SysAuditNotice where IsAudi=0 and BillKey='") + key + QLatin1Char('\'')), 1);

    // audited: stored at once; a save after it finds nothing changed and claims nothing
    c.click("btnAudi");
    EXPECT_EQ(c.lastText(), QStringLiteral("审核成功！"));
    c.boxes.shown.clear();
    c.click("BtnApply");
    EXPECT_TRUE(c.boxes.shown.empty());
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1 and AudiFlag=1 and ") + bill), 1);
    EXPECT_EQ(c.count(lines + QStringLiteral(" and IsAudi=1")), 2);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SysAuditNotice where IsAudi=1 and BillKey='") + key + QLatin1Char('\'')), 1);

    // refused while audited: locked lines, the row delete, the bill delete
    sheet::TCellGA& ga = c.binder().CellEx();
    EXPECT_FALSE(ga.commitEdit(c.binder().NameColumn(QStringLiteral("N_Total")), c.binder().FieldRow + 1, QStringLiteral("9")));
    ga.moveToCell(c.binder().NameColumn(QStringLiteral("N_Memo")), c.binder().FieldRow + 1);
    c.tool(QStringLiteral("删除行"));
    EXPECT_EQ(c.lastText(), QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    c.boxes.answers = {core::IDYES};
    c.click("BtnDel");
    EXPECT_EQ(c.lastText(), QStringLiteral("错误：数据已经审核,不允许删除!"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where ") + bill), 1);
    EXPECT_EQ(c.count(lines), 2);

    // re-audited: editable again
    c.boxes.answers = {core::IDYES};
    c.click("BtnReAudi");
    c.typeLine("N_Total", 1, QStringLiteral("3"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), kSaved);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where IsAudi=0 and AudiFlag=0 and ") + bill), 1);
    EXPECT_EQ(c.count(lines + QStringLiteral(" and IsAudi=0")), 2);
    EXPECT_EQ(c.count(lines + QStringLiteral(" and Total=3")), 1);

    // deleted with its lines
    c.boxes.answers = {core::IDYES};
    c.click("BtnDel");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where ") + bill), 0);
    EXPECT_EQ(c.count(lines), 0);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill")), 1);
}

TEST(SampleBillE2E, ServerFailureMidSaveLosesNothingAndIsReported) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open();
    c.newBill();
    // the second line takes the key of a line of another bill: the server writes the header, then
    // refuses that line and takes nothing of the call
    const int row2 = c.binder().FieldRow + 2;
    c.binder().CellEx().setCellString(1, row2, c.binder().ActiveSheet, QStringLiteral("{8C1F2A3B-4D5E-4F60-8172-93A4B5C6D701}"));
    c.boxes.shown.clear();
    c.click("BtnApply");
    ASSERT_FALSE(c.boxes.shown.empty());
    EXPECT_EQ(c.boxes.shown.back().icon, core::BoxIcon::Critical);  // the server's error, shown
    EXPECT_NE(c.lastText(), kSaved);
    const int bills = c.count(QStringLiteral("select count(*) from SampleBill"));
    const int allLines = c.count(QStringLiteral("select count(*) from SampleBillDetail"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill where BillNo=") +
                      core::QuotedStr(c.binder().GetNamedCellText(QStringLiteral("M_BillNo")))),
              0);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBillDetail where PKID='{E2E-LINE-2}'")), 0);
    // nothing lost on the client: the header waits, the lines keep their rows and states
    EXPECT_EQ(c.form().Bills.changeCount(), 1);
    EXPECT_EQ(c.binder().RowState(row2), kStateInsert);
    EXPECT_EQ(c.binder().GetColumnCellText(QStringLiteral("N_MaterialName"), row2), QStringLiteral("水泥"));
    // with a key of its own the same bill is saved once, with each line once
    c.binder().CellEx().setCellString(1, row2, c.binder().ActiveSheet, QStringLiteral("{E2E-LINE-2}"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), kSaved);
    const QString key = c.form().Bills.fieldByName(QStringLiteral("PKID")).asString();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBill")), bills + 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID=") + core::QuotedStr(key)), 2);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SampleBillDetail")), allLines + 2);
}

TEST(SampleBillE2E, AuditorWithoutReAuditRightIsRefusedAndTheReAuditorUndoesLevels) {
    {
        // the administrator grants the rights on the sample bill
        Client admin(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(admin.loggedIn);
        for (const char* sql : {"insert into sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, EmpowerType, AutoID, isDelete, "
                                "UserDisplay, Valide, DataLevel, AudiLevel) values ('01', '001', 'lisi', '李四', "
                                "'e10adc3949ba59abbe56e057f20f883e', 99, '仅密码验证', '4C495349', 0, '李四', 0, 99, 1)",
                                "insert into sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, EmpowerType, AutoID, isDelete, "
                                "UserDisplay, Valide, DataLevel, AudiLevel) values ('01', '002', 'wangwu', '王五', "
                                "'e10adc3949ba59abbe56e057f20f883e', 99, '仅密码验证', '57414E475755', 0, '王五', 0, 99, 3)",
                                "insert into sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, "
                                "canaudit, canreaudit, canexport, canprint) values ('01', '4C495349', 'FW0101', '001', '1', '1', '0', '1', "
                                "'1', '1', '1', '0', '1', '1')",
                                "insert into sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, "
                                "canaudit, canreaudit, canexport, canprint) values ('01', '57414E475755', 'FW0101', '002', '1', '1', '1', "
                                "'1', '1', '1', '1', '1', '1', '1')"})
            core::RemoteExecSql(QString::fromUtf8(sql));
    }
    {
        Client lisi(QStringLiteral("lisi"), QStringLiteral("123456"));
        ASSERT_TRUE(lisi.loggedIn);
        lisi.open();
        TFrmSampleBill& f = lisi.form();
        EXPECT_EQ(f.MulAudi, 3);
        EXPECT_TRUE(f.CanAudit);
        EXPECT_FALSE(f.CanReAudit);
        EXPECT_FALSE(f.CanDel);
        EXPECT_FALSE(qobject_cast<QPushButton*>(lisi.window->Widget(QStringLiteral("BtnReAudi")))->isEnabled());
        lisi.trigger("NAudi1");  // the audit menu shows the object's three levels; the audit is stored at once
        EXPECT_EQ(lisi.binder().GetNamedCellText(QStringLiteral("M_Audi_1")), QStringLiteral("李四"));
        EXPECT_EQ(lisi.lastText(), QStringLiteral("审核成功！"));
        EXPECT_EQ(lisi.count(QStringLiteral("select count(*) from SampleBill where IsAudi=1 and AudiFlag=1 and PKID=") +
                             core::QuotedStr(f.Bills.fieldByName(QStringLiteral("PKID")).asString())),
                  1);
        // the audited bill cannot be changed by this user: its header is not even read into the record
        lisi.boxes.shown.clear();
        lisi.click("BtnApply");
        EXPECT_EQ(lisi.lastText(), QStringLiteral("错误：数据已经审核,不允许修改!"));
    }
    {
        Client wangwu(QStringLiteral("wangwu"), QStringLiteral("123456"));
        ASSERT_TRUE(wangwu.loggedIn);
        wangwu.open();
        TFrmSampleBill& f = wangwu.form();
        ASSERT_TRUE(f.CanReAudit);
        // levels two and three, then undone from the top
        wangwu.trigger("NAudi2");
        wangwu.trigger("NAudi3");
        wangwu.click("BtnApply");
        EXPECT_EQ(wangwu.count(QStringLiteral("select count(*) from SampleBill where AudiFlag=3")), 1);
        EXPECT_EQ(wangwu.binder().GetNamedCellText(QStringLiteral("M_Audi_3")), QStringLiteral("王五"));
        wangwu.trigger("NRAudi2");
        EXPECT_EQ(wangwu.lastText(), QStringLiteral("前置反审[三级反审核]未完成，不能执行跳级反审核！"));
        wangwu.trigger("NRAudi3");
        wangwu.trigger("NRAudi2");
        wangwu.boxes.answers = {core::IDYES};
        wangwu.trigger("NRAudi1");
        wangwu.click("BtnApply");
        EXPECT_EQ(wangwu.count(QStringLiteral("select count(*) from SampleBill where AudiFlag=0 and IsAudi=0 and PKID=") +
                               core::QuotedStr(f.Bills.fieldByName(QStringLiteral("PKID")).asString())),
                  1);
    }
}

// Another user saves the bill's supplier while the window shows the bill. The window's save of its
// own supplier from the older read is refused with the message that names the re-read, the typed
// supplier stays in the sheet and the other user's save stays; the window opened again reads the
// bill afresh and its save goes through, and so does a second save of the same read.
TEST(SampleBillE2E, AStaleSaveIsRefusedKeepsTheInputAndGoesThroughAfterAReRead) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open();
    ASSERT_EQ(c.form().Bills.fieldByName(QStringLiteral("PKID")).asString(), QString::fromLatin1(kDemoBill));
    const QString supplier = QStringLiteral("select CGComName from SampleBill where PKID=") +
                             core::QuotedStr(QString::fromLatin1(kDemoBill));
    auto stored = [&] { return core::RemoteSqlLookup(supplier).toString(); };

    // the other user's save, through a session of its own
    e2eclient::Client other(server().url());
    ASSERT_TRUE(other.logIn("zhangsan", "123456"));
    e2eclient::RemoteDataSet theirs(other, "OperService", "DSP_PickData",
                                    QByteArray("select * from SampleBill where PKID='") + kDemoBill + "'");
    theirs.ds.edit();
    theirs.ds.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("华北建材贸易有限公司"));
    theirs.ds.post();
    ASSERT_EQ(theirs.ds.applyUpdates(0), 0);

    c.typeHeader("M_CGComName", QStringLiteral("西南建材有限公司"));
    c.boxes.shown.clear();
    c.click("BtnApply");
    ASSERT_FALSE(c.boxes.shown.empty());
    EXPECT_EQ(c.boxes.shown.front().text, kChangedByAnotherUser);
    EXPECT_EQ(c.boxes.shown.front().icon, core::BoxIcon::Critical);
    for (const auto& box : c.boxes.shown) EXPECT_NE(box.text, kSaved);
    EXPECT_EQ(c.binder().GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("西南建材有限公司"));
    EXPECT_EQ(stored(), QStringLiteral("华北建材贸易有限公司"));

    // the re-read the message names: the window closed without saving and opened again
    c.boxes.answers = {core::IDNO};
    c.window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(c.window.isNull());
    c.open();
    EXPECT_EQ(c.binder().GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("华北建材贸易有限公司"));
    c.typeHeader("M_CGComName", QStringLiteral("西南建材有限公司"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), kSaved);
    EXPECT_EQ(stored(), QStringLiteral("西南建材有限公司"));

    // saved again from the same read
    c.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司"));
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), kSaved);
    EXPECT_EQ(stored(), QStringLiteral("华东建材有限公司"));
}
