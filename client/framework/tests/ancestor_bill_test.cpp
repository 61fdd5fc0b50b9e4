// The master/detail sheet bill over the demo database in process: numbering, the one-call save of
// header and lines, audit and re-audit level by level with the approval notice, refusals while
// audited, whole-bill delete, red reversal, copying the previous header, and saves that fail.
#include "ancestor_support.h"

#include "veltrane/os/gbk.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using samples::TFrmSampleBill;

namespace {

const QString kDemoBill = QStringLiteral("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}");
const QString kDemoLine = QStringLiteral("{8C1F2A3B-4D5E-4F60-8172-93A4B5C6D701}");

struct Bill {
    AncestorFixture& fx;
    std::unique_ptr<TFrmSampleBill> form;
    explicit Bill(AncestorFixture& f, bool show = true) : fx(f), form(std::make_unique<TFrmSampleBill>(f.env)) {
        form->FormCreate();
        if (show) form->FormShow();
    }
    SheetBinder& sheet() { return form->Sheet(); }
    sheet::TCellGA& ga() { return sheet().CellEx(); }
    int row(int n) { return sheet().FieldRow + n; }
    int col(const char* name) { return sheet().NameColumn(QString::fromLatin1(name)); }
    QString state(int n) { return sheet().RowState(row(n)); }
    QString cell(const char* name) { return sheet().GetNamedCellText(QString::fromLatin1(name)); }
    QString lineCell(const char* name, int n) { return sheet().GetColumnCellText(QString::fromLatin1(name), row(n)); }
    // Types into a line cell as the user does; false when the cell refuses.
    bool type(const char* name, int n, const QString& text) { return ga().commitEdit(col(name), row(n), text); }
    // Types into a header cell.
    bool typeHeader(const char* name, const QString& text) {
        int c = 0, r = 0;
        if (!sheet().LocateName(QString::fromLatin1(name), &c, &r)) return false;
        return ga().commitEdit(c, r, text);
    }
    void line(int n, const char* material, const char* total, const char* price) {
        ASSERT_TRUE(type("N_MaterialName", n, QString::fromUtf8(material)));
        ASSERT_TRUE(type("N_TheUnit", n, QStringLiteral("吨")));
        ASSERT_TRUE(type("N_Total", n, QString::fromLatin1(total)));
        ASSERT_TRUE(type("N_Price", n, QString::fromLatin1(price)));
    }
    // A new bill with a supplier and two lines, not yet saved.
    void newBill() {
        form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        form->BtnInsertClick();
        ASSERT_TRUE(typeHeader("M_CGComName", QStringLiteral("华东建材有限公司")));
        ASSERT_TRUE(typeHeader("M_StoreRoomName", QStringLiteral("二号库房")));
        line(1, "螺纹钢", "2", "4000");
        line(2, "水泥", "10", "450");
    }
    QString key() { return form->Bills.fieldByName(QStringLiteral("PKID")).asString(); }
    // Runs a handler as the window does; the refusal's box text, "" when it went through.
    template <typename F>
    QString run(F&& f) {
        fx.boxes.shown.clear();
        try {
            f();
        } catch (const core::SilentAbort&) {
        }
        for (auto it = fx.boxes.shown.rbegin(); it != fx.boxes.shown.rend(); ++it)
            if (it->buttons == core::BoxButtons::Ok) return it->text;
        return QString();
    }
    int bills(const QString& where = QString()) {
        return fx.server.count(QStringLiteral("select count(*) from SampleBill") +
                               (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    }
    int lines(const QString& billKey) {
        return fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where MasterID='") + billKey + QLatin1Char('\''));
    }
};

const QString kSaved = QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！");

}  // namespace

TEST(SheetBill, OpensOnTheNewestBillWithItsLines) {
    AncestorFixture fx;
    Bill b(fx);
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(b.lineCell("N_MaterialName", 2), QStringLiteral("普通硅酸盐水泥"));
    EXPECT_EQ(b.state(1), kStateBrowse);
    EXPECT_EQ(b.state(4), QString());
    EXPECT_TRUE(b.form->BillMode);
    EXPECT_EQ(b.form->KeyFieldName, QStringLiteral("PKID"));
    EXPECT_FALSE(b.form->AllowEmptyDetail);
}

// A copied header takes everything but the bill's number: when the new number cannot be drawn the
// number stays empty (and the save asks for it), never the copied bill's.
TEST(SheetBill, ACopiedHeaderNeverKeepsTheCopiedBillsNumber) {
    AncestorFixture fx;
    Bill b(fx);
    ASSERT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));
    const QString supplier = b.cell("M_CGComName");
    ASSERT_FALSE(supplier.isEmpty());
    b.form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), true);
    b.form->Env.billNumber = [](const QString&, const QString&, const QString&) -> QString {
        throw core::Error(QStringLiteral("编号已经用完"));
    };
    b.run([&] { b.form->BtnInsertClick(); });
    EXPECT_EQ(b.cell("M_BillNo"), QString());
    EXPECT_EQ(b.cell("M_CGComName"), supplier);
}

TEST(SheetBill, LifeOfABill) {
    AncestorFixture fx;
    Bill b(fx);
    // numbered from the server, header defaults of the session
    b.newBill();
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.001"));
    EXPECT_EQ(b.cell("M_JSYear"), QStringLiteral("2024"));
    EXPECT_EQ(b.cell("M_JSMonth"), QStringLiteral("4"));
    EXPECT_EQ(b.cell("M_ProjName"), QStringLiteral("示范大厦工程"));
    EXPECT_EQ(b.cell("M_OperaterID"), QStringLiteral("系统管理员"));
    EXPECT_EQ(b.state(1), kStateInsert);

    // saved with its lines in one call
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    ASSERT_EQ(fx.saves.size(), 1u);
    EXPECT_TRUE(fx.saves[0].first && fx.saves[0].second);
    const QString key = b.key();
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='NO.001' and JSYear=2024 and JSMonth=4")), 1);
    EXPECT_EQ(b.lines(key), 2);
    EXPECT_EQ(fx.server.value(QStringLiteral("select TotalMoney from SampleBill where PKID='") + key + QLatin1Char('\'')).toDouble(),
              12500.0);
    EXPECT_EQ(b.state(1), kStateBrowse);
    EXPECT_EQ(b.state(2), kStateBrowse);
    EXPECT_EQ(QDir(fx.path(QStringLiteral("tempFile"))).entryList(QDir::Files).size(), 1);  // the local copy

    // audited: the flags of the header and the lines reach the server with the next save
    EXPECT_EQ(b.run([&] { b.form->btnAudiClick(); }), QString());
    EXPECT_EQ(b.cell("M_IsAudi"), QStringLiteral("1"));
    EXPECT_EQ(b.lineCell("N_IsAudi", 1), QStringLiteral("1"));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(b.bills(QStringLiteral("IsAudi=1 and AudiFlag=1 and PKID='") + key + QLatin1Char('\'')), 1);
    EXPECT_EQ(
        fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=1 and MasterID='") + key + QLatin1Char('\'')),
        2);

    // refused edits while audited: locked lines, no line delete, no bill delete
    EXPECT_FALSE(b.type("N_Total", 1, QStringLiteral("3")));
    b.ga().moveToCell(b.col("N_Memo"), b.row(1));
    EXPECT_EQ(b.run([&] { b.form->TlbtnDelRowClick(); }), QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnDelClick(); }), QStringLiteral("错误：数据已经审核,不允许删除!"));
    EXPECT_EQ(b.bills(QStringLiteral("PKID='") + key + QLatin1Char('\'')), 1);
    EXPECT_EQ(b.lines(key), 2);
    EXPECT_EQ(b.form->Bills.changeCount(), 0);

    // re-audited: unlocked again
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnReAudiClick(); }), QString());
    EXPECT_EQ(b.lineCell("N_IsAudi", 1), QStringLiteral("0"));
    EXPECT_TRUE(b.type("N_Total", 1, QStringLiteral("3")));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(b.bills(QStringLiteral("IsAudi=0 and AudiFlag=0 and PKID='") + key + QLatin1Char('\'')), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=0 and Total=3 and MasterID='") + key +
                              QLatin1Char('\'')),
              1);

    // deleted whole, lines included
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnDelClick(); }), QString());
    EXPECT_EQ(b.bills(QStringLiteral("PKID='") + key + QLatin1Char('\'')), 0);
    EXPECT_EQ(b.lines(key), 0);
    EXPECT_EQ(b.bills(), 1);
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));  // the remaining bill is shown
}

TEST(SheetBill, RefusedDeleteQuestionChangesNothing) {
    AncestorFixture fx;
    Bill b(fx);
    fx.boxes.answers = {core::IDNO};
    b.run([&] { b.form->BtnDelClick(); });
    EXPECT_EQ(fx.boxes.shown.size(), 1u);
    EXPECT_TRUE(fx.boxes.shown[0].text.startsWith(QStringLiteral("请确定是要删除整个单据")));
    EXPECT_EQ(b.bills(), 1);
    EXPECT_EQ(fx.server.applies, 0);
}

TEST(SheetBill, ServerFailureMidSaveLosesNothing) {
    AncestorFixture fx;
    Bill b(fx);
    b.newBill();
    // the second line takes the key of a line of another bill: the server takes the header, then
    // refuses the line, and rolls both back
    b.ga().setCellString(1, b.row(2), b.sheet().ActiveSheet, kDemoLine);
    EXPECT_THROW(b.form->BtnApplyClick(), core::Error);
    EXPECT_EQ(b.bills(), 1);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='NO.001'")), 0);
    EXPECT_EQ(b.lines(kDemoBill), 3);
    EXPECT_EQ(b.form->Bills.changeCount(), 1);  // the header stays pending
    EXPECT_EQ(b.state(1), kStateInsert);
    EXPECT_EQ(b.state(2), kStateInsert);
    EXPECT_EQ(b.lineCell("N_MaterialName", 2), QStringLiteral("水泥"));
    EXPECT_FALSE(fx.texts().contains(kSaved));

    // the network fails: the same
    b.ga().setCellString(1, b.row(2), b.sheet().ActiveSheet, QStringLiteral("{LINE-2}"));
    fx.failSaveWith = QStringLiteral("网络忙或掉线,无法连接服务器，请稍候再试!");
    EXPECT_THROW(b.form->BtnApplyClick(), core::Error);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='NO.001'")), 0);
    EXPECT_EQ(b.state(2), kStateInsert);

    // the server says no: reported, kept
    fx.failSaveWith.reset();
    fx.refuseSave = true;
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QStringLiteral("-----保存失败-------！"));
    EXPECT_EQ(b.form->LastSave, TFrmSampleBill::SaveResult::Refused);
    EXPECT_EQ(b.state(1), kStateInsert);

    // saved at last: one bill, each line once
    fx.refuseSave = false;
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='NO.001'")), 1);
    EXPECT_EQ(b.lines(b.key()), 2);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail")), 5);
    // nothing left to send: another save sends nothing new and claims nothing
    const size_t calls = fx.saves.size();
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QString());
    EXPECT_EQ(fx.saves.size(), calls + 1);
    EXPECT_FALSE(fx.saves.back().first);
    EXPECT_FALSE(fx.saves.back().second);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail")), 5);
}

// A bill opened and saved without a change sends nothing: its header is read back as stored and is
// not posted, so a window's posting rules (defaults, stamps) write nothing. A typed line saves the
// bill, and the header's rules run with it.
TEST(SheetBill, BillSavedUntouchedRunsNoPostingRule) {
    AncestorFixture fx;
    Bill b(fx);
    ASSERT_EQ(b.key(), kDemoBill);
    int posts = 0;
    b.form->Bills.beforePost = [&](ClientDataSet& ds) {
        ++posts;
        ds.fieldByName(QStringLiteral("StoreMan")).setAsString(QStringLiteral("王五"));
        b.form->StampRecord(ds);
    };
    auto stored = [&] {
        QStringList out;
        for (const char* column : {"StoreMan", "OperaterID", "UpdateTime"})
            out << fx.server
                       .value(QStringLiteral("select ") + QString::fromLatin1(column) + QStringLiteral(" from SampleBill where PKID='") +
                              kDemoBill + QLatin1Char('\''))
                       .toString();
        return out.join(QLatin1Char('|'));
    };
    const QString before = stored();
    EXPECT_TRUE(before.startsWith(QStringLiteral("李强|系统管理员|2024-03-15"))) << before.toStdString();
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QString());
    EXPECT_EQ(posts, 0);
    ASSERT_FALSE(fx.saves.empty());
    EXPECT_FALSE(fx.saves.back().first);
    EXPECT_FALSE(fx.saves.back().second);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(b.form->Bills.state(), dataset::DataSetState::Browse);

    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("3")));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(fx.server.value(QStringLiteral("select Total from SampleBillDetail where PKID='") + kDemoLine + QLatin1Char('\'')).toDouble(),
              3.0);
    EXPECT_EQ(fx.server.value(QStringLiteral("select StoreMan from SampleBill where PKID='") + kDemoBill + QLatin1Char('\'')).toString(),
              QStringLiteral("王五"));
}

TEST(SheetBill, BillWithoutLinesIsRefusedBeforeAnythingIsSent) {
    AncestorFixture fx;
    Bill b(fx);
    b.form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    b.form->BtnInsertClick();
    ASSERT_TRUE(b.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司")));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QStringLiteral("没有明细数据，请添加完善后保存！"));
    EXPECT_TRUE(fx.saves.empty());
}

TEST(SheetBill, RequiredHeaderFieldStopsTheSave) {
    AncestorFixture fx;
    Bill b(fx);
    b.form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    b.form->BtnInsertClick();
    b.line(1, "螺纹钢", "2", "4000");
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QStringLiteral("系统提示：[供应单位] 不能为空，请检查并且输入！"));
    EXPECT_TRUE(fx.saves.empty());
}

TEST(SheetBill, LevelByLevelAuditSendsTheProgressNotice) {
    AncestorFixture fx;
    fx.logInAs(QStringLiteral("wangwu"), QStringLiteral("王五"), AncestorFixture::allRights(3));
    fx.session.Update([&](core::TGVar& s) { s.IsFlow = true; });
    Bill b(fx);
    ASSERT_EQ(b.form->MulAudi, 3);
    const QString prefix = QStringLiteral("exec SendMsgTip '01','01001G','示例入库单','") + kDemoBill +
                           QStringLiteral("','NO.RK-2024-001',");
    b.run([&] { b.form->btnAudiClick(); });
    EXPECT_EQ(b.cell("M_Audi_1"), QStringLiteral("王五"));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(fx.execs.back(), prefix + QStringLiteral("'多步骤审核，目前进度：一级审核->待执行审核流程是：二级审核',10"));
    EXPECT_EQ(b.run([&] { b.form->NAudi6Click(3); }), QStringLiteral("前置审核[二级审核]未完成，不能执行跳级审核！"));
    b.run([&] { b.form->NAudi6Click(2); });
    EXPECT_EQ(b.cell("M_Audi_2"), QStringLiteral("王五"));
    EXPECT_EQ(b.form->Controls[QStringLiteral("lblFS")].caption, QStringLiteral(" 审核进行到 三级审核 "));
    b.run([&] { b.form->BtnApplyClick(); });
    EXPECT_EQ(fx.execs.back(), prefix + QStringLiteral("'多步骤审核，目前进度：一级审核->二级审核->待执行审核流程是：三级审核',10"));
    b.run([&] { b.form->NAudi6Click(3); });
    b.run([&] { b.form->BtnApplyClick(); });
    EXPECT_EQ(fx.execs.back(), prefix + QStringLiteral("'',11"));
    EXPECT_EQ(b.bills(QStringLiteral("AudiFlag=3 and IsAudi=1")), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SysAuditNotice where IsAudi=1")), 1);
    // undone from the top only
    EXPECT_EQ(b.run([&] { b.form->NRAudi6Click(2); }), QStringLiteral("前置反审[三级反审核]未完成，不能执行跳级反审核！"));
    b.run([&] { b.form->NRAudi6Click(3); });
    EXPECT_EQ(b.cell("M_Audi_3"), QString());
    b.run([&] { b.form->BtnApplyClick(); });
    EXPECT_EQ(b.bills(QStringLiteral("AudiFlag=2 and IsAudi=1")), 1);
}

TEST(SheetBill, AuditorWithoutReAuditRightCannotChangeAnAuditedBill) {
    AncestorFixture fx;
    core::TUserRights r = AncestorFixture::allRights(0);
    r.CanReAudit = false;
    r.CanDel = false;
    fx.logInAs(QStringLiteral("lisi"), QStringLiteral("李四"), r);
    Bill b(fx);
    EXPECT_FALSE(b.form->CanReAudit);
    b.run([&] { b.form->btnAudiClick(); });
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    const size_t calls = fx.saves.size();
    // the next save would edit the audited header: refused before anything is sent
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), QStringLiteral("错误：数据已经审核,不允许修改!"));
    EXPECT_EQ(fx.saves.size(), calls);
    // no right: the refusal says so, and nothing changes
    EXPECT_EQ(b.run([&] { b.form->BtnReAudiClick(); }), QStringLiteral("系统提示:没有操作权限！"));
    EXPECT_EQ(b.bills(QStringLiteral("IsAudi=1")), 1);
}

TEST(SheetBill, RedReversalNegatesTheLinesUnderARedNumber) {
    AncestorFixture fx;
    Bill b(fx);
    b.form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    b.run([&] { b.form->btnColRowClick(); });
    EXPECT_EQ(b.cell("M_billNO"), QStringLiteral("红字NO.RK-2024-001"));
    EXPECT_EQ(b.lineCell("N_Total", 1), QStringLiteral("-2.50"));
    EXPECT_EQ(b.lineCell("N_Total", 3), QStringLiteral("-30.50"));
    EXPECT_EQ(b.state(1), kStateInsert);
    EXPECT_EQ(b.sheet().RowKey(b.row(1)), QString());
    ASSERT_TRUE(b.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司")));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='红字NO.RK-2024-001'")), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Total < 0 and MasterID='") + b.key() +
                              QLatin1Char('\'')),
              3);
    EXPECT_EQ(b.lines(kDemoBill), 3);  // the old bill keeps its lines
    // the old bill once more: a second reversal is refused, nothing is started or stored
    ASSERT_TRUE(b.form->Bills.locate(QStringLiteral("PKID"), kDemoBill));
    EXPECT_EQ(b.cell("M_billNO"), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(b.run([&] { b.form->btnColRowClick(); }), QStringLiteral("该单据已经红冲，不能重复红冲！"));
    EXPECT_EQ(b.cell("M_billNO"), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(b.state(1), kStateBrowse);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='红字NO.RK-2024-001'")), 1);
}

// A reversal another window (or user) stored since this window read its bills is found on the
// server: the window's 红冲 of that bill is refused, though its own rows hold no red bill.
struct SampleWithStoredReversal : TFrmSampleBill {
    using TFrmSampleBill::TFrmSampleBill;
    QStringList stored;  // the numbers the server holds beyond the window's rows
    bool StoredWithNumber(const QString& number) override { return stored.contains(number); }
};

TEST(SheetBill, AReversalStoredElsewhereRefusesTheReversal) {
    AncestorFixture fx;
    Bill b(fx, false);
    auto form = std::make_unique<SampleWithStoredReversal>(fx.env);
    form->stored = {QStringLiteral("红字NO.RK-2024-001")};
    b.form = std::move(form);
    b.form->FormCreate();
    b.form->FormShow();
    ASSERT_TRUE(b.form->Bills.locate(QStringLiteral("PKID"), kDemoBill));
    EXPECT_EQ(b.run([&] { b.form->btnColRowClick(); }), QStringLiteral("该单据已经红冲，不能重复红冲！"));
    EXPECT_EQ(b.cell("M_billNO"), QStringLiteral("NO.RK-2024-001"));
    EXPECT_EQ(b.state(1), kStateBrowse);
    EXPECT_EQ(b.bills(QStringLiteral("BillNo='红字NO.RK-2024-001'")), 0);
}

// The reversal of an audited bill is a new bill nobody audited: its lines are open to typing and
// are saved with it, unaudited, while the audited bill keeps its lines as they were.
TEST(SheetBill, RedReversalOfAnAuditedBillSavesItsLinesUnaudited) {
    AncestorFixture fx;
    fx.server.exec(QStringLiteral("update SampleBill set IsAudi=1, AudiFlag=1 where PKID='") + kDemoBill + QLatin1Char('\''));
    fx.server.exec(QStringLiteral("update SampleBillDetail set IsAudi=1 where MasterID='") + kDemoBill + QLatin1Char('\''));
    Bill b(fx);
    ASSERT_EQ(b.cell("M_IsAudi"), QStringLiteral("1"));
    b.form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    b.run([&] { b.form->btnColRowClick(); });
    EXPECT_EQ(b.lineCell("N_Total", 1), QStringLiteral("-2.50"));
    EXPECT_EQ(b.lineCell("N_IsAudi", 1), QStringLiteral("0"));
    EXPECT_TRUE(b.type("N_Memo", 1, QStringLiteral("冲回")));
    ASSERT_TRUE(b.typeHeader("M_CGComName", QStringLiteral("华东建材有限公司")));
    EXPECT_EQ(b.run([&] { b.form->BtnApplyClick(); }), kSaved);
    ASSERT_EQ(b.bills(QStringLiteral("BillNo='红字NO.RK-2024-001' and isnull(IsAudi, 0)=0")), 1);
    EXPECT_EQ(
        fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Total < 0 and isnull(IsAudi, 0)=0 and MasterID='") +
                        b.key() + QLatin1Char('\'')),
        3);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Memo='冲回' and MasterID='") + b.key() +
                              QLatin1Char('\'')),
              1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=1 and Total > 0 and MasterID='") +
                              kDemoBill + QLatin1Char('\'')),
              3);
}

TEST(SheetBill, CopiedHeaderAsksAboutAnotherMonth) {
    AncestorFixture fx;
    Bill b(fx);
    fx.boxes.answers = {core::IDNO};
    b.run([&] { b.form->BtnInsertClick(); });
    ASSERT_FALSE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.boxes.shown[0].text, QStringLiteral("年月(2024/3)和当前年月不一致，是否需要调整为一致？"));
    EXPECT_EQ(b.cell("M_CGComName"), QStringLiteral("华东建材有限公司"));
    EXPECT_EQ(b.cell("M_JSMonth"), QStringLiteral("3"));
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.001"));
    EXPECT_EQ(b.form->Bills.fieldByName(QStringLiteral("PKID")).asString(), QString());
    EXPECT_FALSE(b.form->Bills.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    // "yes" takes the current month
    Bill c(fx);
    fx.boxes.answers = {core::IDYES};
    c.run([&] { c.form->BtnInsertClick(); });
    EXPECT_EQ(c.cell("M_JSMonth"), QStringLiteral("4"));
}

TEST(SheetBill, MovingToAnotherBillSavesThePendingOne) {
    AncestorFixture fx;
    Bill b(fx);
    b.newBill();
    b.run([&] { b.form->BtnApplyClick(); });
    ASSERT_EQ(b.bills(), 2);
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("7")));
    const size_t calls = fx.saves.size();
    b.run([&] { b.form->MoveMaster(0); });
    EXPECT_EQ(fx.saves.size(), calls + 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where Total=7")), 1);
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));  // the new bill came last
    b.run([&] { b.form->MoveMaster(1); });                            // already at the first: nothing
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.RK-2024-001"));
    b.run([&] { b.form->MoveMaster(3); });
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.001"));
    EXPECT_EQ(b.lineCell("N_Total", 1), QStringLiteral("7.00"));
}

TEST(SheetBill, FailedWholeBillDeleteKeepsTheBill) {
    AncestorFixture fx;
    Bill b(fx);
    fx.server.failApplyWith = QStringLiteral("服务器错误");
    fx.boxes.answers = {core::IDYES};
    EXPECT_THROW(b.form->BtnDelClick(), core::Error);
    EXPECT_EQ(b.form->Bills.recordCount(), 1);
    EXPECT_EQ(b.form->Bills.changeCount(), 0);
    EXPECT_EQ(b.key(), kDemoBill);
    EXPECT_EQ(b.bills(), 1);
}

TEST(SheetBill, WindowWithoutBillsStartsANewOne) {
    AncestorFixture fx;
    fx.server.exec(QStringLiteral("delete from SampleBill"));
    Bill b(fx);
    EXPECT_EQ(b.form->Bills.state(), dataset::DataSetState::Insert);
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.001"));
}

TEST(SheetBill, WorkflowResultAuditsAndUnauditsTheBill) {
    AncestorFixture fx;
    Bill b(fx);
    // the window keeps the descriptor it was opened with; another action has renewed the program's since
    b.form->RunDescriptor().ProjID = "01001G";
    core::ResetRunVars();
    core::RunVars().ProjID = "07003G";
    fx.modalAnswer = 1;  // the flow completed
    b.run([&] { b.form->TB_RedoClick(); });
    EXPECT_EQ(fx.modals.back(), QStringLiteral("TFrmFlowList"));
    EXPECT_EQ(fx.lastHanded().ProjID, QByteArray("01001G"));
    EXPECT_EQ(os::fromGbk(fx.lastHanded().SqlVar), QStringLiteral("  MachID = '") + kDemoBill + QStringLiteral("'   "));
    EXPECT_EQ(os::fromGbk(fx.lastHanded().BillNO), QStringLiteral("NO.RK-2024-001"));  // "billNO", letter case ignored
    EXPECT_EQ(b.cell("M_IsAudi"), QStringLiteral("1"));
    EXPECT_EQ(b.bills(QStringLiteral("IsAudi=1")), 1);  // saved at once
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SampleBillDetail where IsAudi=1")), 3);
    fx.modalAnswer = 5;  // sent back
    b.run([&] { b.form->TB_RedoClick(); });
    EXPECT_EQ(b.bills(QStringLiteral("IsAudi=0")), 1);
    // the attachments of the bill are keyed by the caption and the bill's key
    b.run([&] { b.form->TB_UndoClick(); });
    EXPECT_EQ(fx.modals.back(), QStringLiteral("TFrmFileList"));
    EXPECT_EQ(os::fromGbk(fx.lastHanded().SqlVar), QStringLiteral("  BillID = '示例入库单") + kDemoBill + QStringLiteral("'   "));
    EXPECT_EQ(fx.lastHanded().ProjID, QByteArray("01001G"));
    core::ResetRunVars();
}

TEST(SheetBill, LineDeleteIsSentAtOnceAndTheHeaderFollows) {
    AncestorFixture fx;
    Bill b(fx);
    b.ga().moveToCell(b.col("N_Memo"), b.row(2));
    fx.boxes.answers = {core::IDOK};
    b.run([&] { b.form->N1Click(); });
    EXPECT_EQ(b.lines(kDemoBill), 2);
    EXPECT_EQ(b.lineCell("N_MaterialName", 2), QStringLiteral("中砂"));
    // the after-save procedure summed the remaining lines into the header
    EXPECT_EQ(fx.server.value(QStringLiteral("select TotalMoney from SampleBill")).toDouble(), 10300.0 + 4209.0);
    EXPECT_EQ(b.form->Bills.changeCount(), 0);
}
