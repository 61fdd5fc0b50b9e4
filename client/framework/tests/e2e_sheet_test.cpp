// End to end: the sample bill "材料入库单" from the real VeltraneSvrZ into a bound sheet: shown,
// edited, rows inserted and deleted, saved as master and lines in one call, reopened, and found
// with exactly the edits; a refused save, a quoted cell text and the local copies on the way.

#include "binder_support.h"
#include "server_process.h"

#include "veltrane/core/session/appcontext.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/services/services.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using remoting::Variant;

namespace {

const QString kBill = QStringLiteral("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}");

// The client core, started in the test's program folder against the server and logged in as the
// administrator (as the program does it); the SQL the sheet sends is recorded on the way to the
// core's helpers.
struct Session : SheetServer {
    std::unique_ptr<core::ClientAppContext> context;
    RunningClient running;  // the program's context: the core's SQL helpers
    QStringList sent;       // every SQL text the sheet sent

    Session(const testserver::ServerProcess& server, const QString& folder) {
        {
            core::ClientSettings ini(QDir(folder).filePath(QStringLiteral("Client.ini")));
            ini.setServer(QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("30"));
        }
        core::RunSession().Update([&](core::TGVar& s) {
            s.ComID.clear();  // the session starts empty, as in the program
            s.ProjID.clear();
        });
        context = std::make_unique<core::ClientAppContext>(QStringList());
        context->StartUp();
        core::TFrmLoginModel& m = context->loginWindow().model();
        m.FormShow();
        m.userId = QStringLiteral("Admin");
        m.password = QStringLiteral("admin888");
        m.Login();
        if (m.modalResult != core::TFrmLoginModel::ModalResult::Ok) throw std::runtime_error("no login");
        core::RunSession().ChooseProject(QStringLiteral("01001G"));
    }
    ~Session() { context.reset(); }

    void OpenQuery(ClientDataSet& target, const QString& sql, QueryMode mode) override {
        sent << sql;
        running.Context().Server().sheet()->OpenQuery(target, sql, mode);
    }
    void ExecSql(const QString& sql) override {
        sent << sql;
        running.Context().Server().sheet()->ExecSql(sql);
    }
    std::shared_ptr<services::IOperService> oper() { return services::CoOperService::Create(core::DM().ROBM, core::DM().ROWIHTTPC); }
    Variant lookup(const QString& sql) { return core::RemoteSqlLookup(sql); }

    // A dataset of the bill on the operation service's data connection.
    void open(ClientDataSet& ds, const QString& sql) {
        ds.setRemoteServer(&core::DM().RODSOper.server());
        ds.setProviderName(QStringLiteral("DSP_PickData"));
        core::OpenDataSetRetry(ds, sql);
    }
};

// The bill window's sheet side as a bill saves it: a local copy first, the header and the lines
// read from the sheet, the checks, both change packets in one call, then the after-save
// procedure. A refused save leaves both datasets as they were before the sheet was read.
struct BillSheet : SheetBinder {
    using SheetBinder::SheetBinder;
    struct Session* session = nullptr;  // the test's logged-in client (the binder's own Session() is its context's record)
    QString lastCopy;
    void SaveBill() {
        lastCopy = SaveTempSheet(TempCopyName(QString()));
        ClientDataSet& m = *MasterDataSet;
        ClientDataSet& d = *DetailDataSet;
        auto restore = [&] {
            for (ClientDataSet* ds : {&m, &d}) {
                ds->cancel();
                ds->cancelUpdates();
            }
        };
        try {
            CellEx().endEdit();
            ReadMasterCells(m);
            m.checkBrowseMode();
            ReadDetailRows(d);
            d.checkBrowseMode();
            const bool changed = m.changeCount() > 0 || d.changeCount() > 0;
            if (changed) CheckBeforeSave();
            const Variant md = m.changeCount() ? Variant::fromBytes(m.delta()) : Variant::null();
            const Variant dd = d.changeCount() ? Variant::fromBytes(d.delta()) : Variant::null();
            if (!session->oper()->SaveMasterDetail("DSP_PickData", md, "DSP_PickData", dd))
                throw core::Error(QStringLiteral("-----保存失败-------！"));
            if (changed) AfterSave();
        } catch (...) {
            restore();
            throw;
        }
        m.mergeChangeLog();
        d.mergeChangeLog();
        SetRowState(-1, kStateBrowse);
    }
};

// A program folder with the shipped form, the sheet of the demo bill opened in it.
struct BillWindow {
    TestFolder folder;
    Session session;
    ClientDataSet master, detail;
    BillSheet sheet{session.running.Context()};

    explicit BillWindow(const testserver::ServerProcess& server) : session(server, folder.dir.path()) {
        // the form as the build ships it
        QFile::remove(folder.formPath());
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELTRANE_BIN_DIR "/FormList/sample_bill.cll"), folder.formPath()));
        EXPECT_EQ(core::GVar().rgCellType, 0);  // templates from the server first (the demo parameter)
        session.open(master, QStringLiteral("select * from SampleBill where PKID=") + core::QuotedStr(kBill));
        session.open(detail, QStringLiteral("select * from SampleBillDetail where MasterID=") + core::QuotedStr(kBill) +
                                 QStringLiteral(" order by RecNO"));
        detail.onNewRecord = [this](ClientDataSet& ds) {
            ds.fieldByName(QStringLiteral("MasterID")).setAsString(master.fieldByName(QStringLiteral("PKID")).asString());
        };
        detail.beforePost = [this](ClientDataSet& ds) { sheet.StampRecord(ds); };
        sheet.session = &session;
        sheet.Server = &session;  // the core's helpers, recorded
        sheet.Caption = samples::kSampleCaption;
        sheet.FormName = QStringLiteral("FrmSampleBill");
        sheet.DSMasterDataSet = &master;
        sheet.MasterDataSet = &master;
        sheet.MainDataSet = &detail;
        sheet.DetailDataSet = &detail;
        sheet.BillMode = true;
        sheet.ShowByName = true;
        sheet.SetKeyFieldName(QStringLiteral("PKID"));
        sheet.Env.saveFileName = [](const QString&, QString*, int*) { return false; };
        sheet.SetTemplateFile(samples::kSampleFormFile);
        sheet.FormCreate();
        sheet.ShowMasterCells(master);
        sheet.ShowDetailRows(detail, kStateBrowse);
    }
    ~BillWindow() { sheet.FormDestroy(); }
    int row(int n) const { return sheet.FieldRow + n; }
    int col(const char* name) const { return sheet.NameColumn(QString::fromUtf8(name)); }
    QString cell(const char* name, int r) const { return sheet.GetColumnCellText(QString::fromUtf8(name), r); }
    void type(int c, int r, const QString& text) {
        sheet.CellEx().moveToCell(c, r);
        ASSERT_TRUE(sheet.CellEx().commitEdit(c, r, text)) << text.toStdString();
    }
    void typeMaster(const char* name, const QString& text) {
        int c = 0, r = 0;
        ASSERT_TRUE(sheet.LocateName(QString::fromUtf8(name), &c, &r));
        type(c, r, text);
    }
};

struct Line {
    QString name;
    double total;
    double money;
    int recNo;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << l.recNo << ' ' << l.name.toStdString() << ' ' << l.total << ' ' << l.money;
}

std::vector<Line> linesOnServer(Session& s) {
    ClientDataSet rows;
    s.open(rows,
           QStringLiteral("select * from SampleBillDetail where MasterID=") + core::QuotedStr(kBill) + QStringLiteral(" order by RecNO"));
    std::vector<Line> out;
    for (rows.first(); !rows.eof(); rows.next())
        out.push_back({rows.fieldByName(QStringLiteral("MaterialName")).asString(), rows.fieldByName(QStringLiteral("Total")).asFloat(),
                       rows.fieldByName(QStringLiteral("Money")).asFloat(), rows.fieldByName(QStringLiteral("RecNO")).asInteger()});
    return out;
}

}  // namespace

TEST(SheetE2E, ABillIsEditedSavedInOneCallAndReopenedWithExactlyTheEdits) {
    testserver::ServerProcess& srv = testserver::demoServer();
    {
        BillWindow w(srv);
        BillSheet& s = w.sheet;
        // the template was asked of the server first (no row there), then read from FormList
        ASSERT_FALSE(w.session.sent.isEmpty());
        EXPECT_TRUE(w.session.sent[0].startsWith(QStringLiteral("select * from Sys999 where isaudi=1 and cellType=0")));
        // the bill as stored
        EXPECT_EQ(s.GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.RK-2024-001"));
        EXPECT_EQ(w.cell("N_MaterialName", w.row(2)), QStringLiteral("普通硅酸盐水泥"));
        EXPECT_EQ(s.RowState(w.row(3)), kStateBrowse);
        EXPECT_EQ(s.RowState(w.row(4)), QString());

        // edit the header and a line, add a line, delete a line
        w.typeMaster("M_StoreRoomName", QStringLiteral("二号库房"));
        w.type(w.col("N_Total"), w.row(1), QStringLiteral("3"));
        w.type(w.col("N_MaterialName"), w.row(4), QStringLiteral("碎石"));
        w.type(w.col("N_TheType"), w.row(4), QStringLiteral("5-25mm"));
        w.type(w.col("N_TheUnit"), w.row(4), QStringLiteral("立方米"));
        w.type(w.col("N_Total"), w.row(4), QStringLiteral("12"));
        w.type(w.col("N_Price"), w.row(4), QStringLiteral("110"));
        EXPECT_EQ(s.RowState(w.row(4)), kStateInsert);
        s.CellEx().moveToCell(w.col("N_Memo"), w.row(2));
        s.BtnDelDetailRowClick(QStringLiteral("SampleBillDetail"));  // at once on the server, by AID
        EXPECT_EQ(w.session.lookup(QStringLiteral("select count(*) from SampleBillDetail where MaterialName='普通硅酸盐水泥'")).toDouble(),
                  0);
        EXPECT_TRUE(w.session.sent.contains(QStringLiteral("delete SampleBillDetail where AID=2")));
        EXPECT_EQ(QDir(w.folder.path(QStringLiteral("tempFile"))).entryList(QDir::Files).size(), 1);  // the copy before the delete

        s.SaveBill();
        EXPECT_TRUE(QFileInfo::exists(s.lastCopy));  // the copy before the save
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(s.RowState(w.row(n)), kStateBrowse) << n;
        // the checks ran on the server: the bill's own number, and each line read
        EXPECT_EQ(w.session.sent.filter(QStringLiteral("Exec ChkLogicProc ")).size(), 4);  // the bill's number and its three lines
        EXPECT_TRUE(w.session.sent.contains(QStringLiteral("Exec AfterSaveLogicProc '01','01001G','") + kBill +
                                            QStringLiteral("','NO.RK-2024-001','NO.RK-2024-001', '二号库房',1")));
    }

    // reopen: exactly the edits
    BillWindow again(srv);
    EXPECT_EQ(again.sheet.GetNamedCellText(QStringLiteral("M_StoreRoomName")), QStringLiteral("二号库房"));
    EXPECT_EQ(again.sheet.GetNamedCellText(QStringLiteral("M_CGComName")), QStringLiteral("华东建材有限公司"));
    EXPECT_EQ(again.cell("N_MaterialName", again.row(1)), QStringLiteral("螺纹钢"));
    EXPECT_EQ(again.sheet.CellEx().getCellDouble(again.col("N_Total"), again.row(1), 0), 3.0);
    EXPECT_EQ(again.cell("N_MaterialName", again.row(2)), QStringLiteral("中砂"));
    EXPECT_EQ(again.cell("N_MaterialName", again.row(3)), QStringLiteral("碎石"));
    EXPECT_EQ(again.cell("N_TheUnit", again.row(3)), QStringLiteral("立方米"));
    EXPECT_EQ(again.sheet.RowState(again.row(4)), QString());
    const std::vector<Line> expected = {
        {QStringLiteral("螺纹钢"), 3, 12360, 1}, {QStringLiteral("中砂"), 30.5, 4209, 3}, {QStringLiteral("碎石"), 12, 1320, 4}};
    EXPECT_EQ(linesOnServer(again.session), expected);
    // the after-save procedure totalled the bill on the server
    EXPECT_DOUBLE_EQ(again.session.lookup(QStringLiteral("select TotalMoney from SampleBill")).toDouble(), 12360 + 4209 + 1320);
    // the new line's key came from the sheet's GUID, its header key from the bill
    EXPECT_EQ(
        again.session
            .lookup(QStringLiteral("select count(*) from SampleBillDetail where PKID like '{%}' and MasterID=") + core::QuotedStr(kBill))
            .toDouble(),
        3);
}

TEST(SheetE2E, ARefusedLineCheckLeavesTheSheetAndTheDataAsTheyWereAndSaysSo) {
    testserver::ServerProcess& srv = testserver::demoServer();
    BillWindow w(srv);
    BillSheet& s = w.sheet;
    const std::vector<Line> before = linesOnServer(w.session);
    w.type(w.col("N_Total"), w.row(1), QStringLiteral("4"));
    w.type(w.col("N_MaterialName"), w.row(4), QStringLiteral("碎石"));  // a line without quantity
    try {
        s.SaveBill();
        FAIL() << "the save went through";
    } catch (const remoting::ServerException& e) {
        EXPECT_EQ(QString::fromStdString(e.serverMessage()), QStringLiteral("[碎石] 数量不能为空或为零!"));
    }
    EXPECT_EQ(linesOnServer(w.session), before);
    EXPECT_EQ(w.detail.changeCount(), 0);
    EXPECT_EQ(w.master.changeCount(), 0);
    EXPECT_EQ(s.RowState(w.row(1)), kStateEdit);
    EXPECT_EQ(s.RowState(w.row(4)), kStateInsert);
    EXPECT_EQ(s.CellEx().getCellDouble(w.col("N_Total"), w.row(1), 0), 4.0);
    // the same through the plain sheet save: refused, nothing reported as saved
    w.folder.boxes.shown.clear();
    EXPECT_THROW(s.BtnApplyClick(), remoting::ServerException);
    EXPECT_FALSE(w.folder.texts().contains(QStringLiteral("保存成功！")));
    EXPECT_EQ(s.RowState(w.row(4)), kStateInsert);
    EXPECT_EQ(linesOnServer(w.session), before);
    // with a quantity the save goes through
    w.type(w.col("N_Total"), w.row(4), QStringLiteral("2"));
    s.SaveBill();
    EXPECT_EQ(linesOnServer(w.session).size(), before.size() + 1);
}

TEST(SheetE2E, ACellTextWithQuotesArrivesAtTheServerAsOneValue) {
    testserver::ServerProcess& srv = testserver::demoServer();
    BillWindow w(srv);
    // another bill of the project already holds the number typed into this one
    const QString number = QStringLiteral("NO.RK-'2024',1;drop table SampleBill --");
    w.session.ExecSql(QStringLiteral("insert into SampleBill (PKID, ComID, ProjID, BillNo) values ('{OTHER}','01','01001G',") +
                      core::QuotedStr(number) + QStringLiteral(")"));
    w.typeMaster("M_BillNo", number);
    try {
        w.sheet.SaveBill();
        FAIL() << "the duplicate number was accepted";
    } catch (const remoting::ServerException& e) {
        EXPECT_EQ(QString::fromStdString(e.serverMessage()), QStringLiteral("单据编号[") + number + QStringLiteral("]已经存在!"));
    }
    EXPECT_EQ(w.session.lookup(QStringLiteral("select count(*) from SampleBill")).toDouble(), 2);
    EXPECT_EQ(w.session.lookup(QStringLiteral("select BillNo from SampleBill where PKID=") + core::QuotedStr(kBill)).toString(),
              QStringLiteral("NO.RK-2024-001"));
}
