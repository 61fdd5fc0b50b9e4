// The project data transfer TFrmUpData between two in-process servers, the remote check TFrmRemCam
// and the template upgrade control TFrmUpdateCell, headless.
#include "in_process_server.h"
#include "logged_in_client.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/core/update/remotecheck.h"
#include "veltrane/core/update/updatecell.h"
#include "veltrane/dataset/field.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>

using namespace Qt::StringLiterals;

using namespace veltrane;
using namespace veltrane::core;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The missing parent directories are created as well, so a test can name a camera file before its
// folder exists. The stream is a temporary, closed at the end of the statement, so the data is on
// disk on return.
void writeFile(const std::filesystem::path& p, const std::string& data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// ---- project data transfer ----

void createTables(test::InProcessServer& s) {
    s.exec(
        "CREATE TABLE TransTest (PKID VARCHAR(60) COLLATE NOCASE NOT NULL PRIMARY KEY, ComID VARCHAR(20) COLLATE NOCASE,"
        " ProjID VARCHAR(50) COLLATE NOCASE, sName VARCHAR(50) COLLATE NOCASE, JSdate DATETIME, UpdateTime DATETIME,"
        " MachID VARCHAR(60) COLLATE NOCASE)");
    s.exec(
        "CREATE TABLE TransTestDetail (PKID VARCHAR(60) COLLATE NOCASE NOT NULL PRIMARY KEY,"
        " ComID VARCHAR(20) COLLATE NOCASE, ProjID VARCHAR(50) COLLATE NOCASE, MachID VARCHAR(60) COLLATE NOCASE, Qty INTEGER)");
}

// MachID is derived from the key, so row P1 gets M-P1. The detail row D1 is inserted with that
// same value.
void addRow(test::InProcessServer& s, const char* pkid, const char* proj, const std::string& date, const char* time, const char* name) {
    s.exec("INSERT INTO TransTest (PKID, ComID, ProjID, sName, JSdate, UpdateTime, MachID) VALUES (?1, '01', ?2, ?3, ?4, ?5, ?6)",
           {std::string(pkid), std::string(proj), std::string(name), date, std::string(time), std::string("M-") + pkid});
}

class ProjectTransferTest : public ::testing::Test {
protected:
    // Each row stands for one case of an upload. P1 is missing on the remote, P2 has the same
    // UpdateTime on both sides, P3 is newer locally, P4 lies outside the dates and P5 belongs to
    // another project. P2 has a different name on each side, so a wrong copy would be noticed.
    ProjectTransferTest() : remote("127.0.0.1"), client(local.host(), local.port()) {
        createTables(local);
        createTables(remote);
        addRow(local, "P1", "01001G", today, "2026-01-01 10:00:00", "new");
        addRow(local, "P2", "01001G", today, "2026-01-01 10:00:00", "same");
        addRow(local, "P3", "01001G", today, "2026-02-01 10:00:00", "changed");
        addRow(local, "P4", "01001G", "2001-01-01", "2026-01-01 10:00:00", "too old");
        addRow(local, "P5", "01002G", today, "2026-01-01 10:00:00", "other project");
        local.exec("INSERT INTO TransTestDetail (PKID, ComID, ProjID, MachID, Qty) VALUES ('D1', '01', '01001G', 'M-P1', 7)");
        addRow(remote, "P2", "01001G", today, "2026-01-01 10:00:00", "same on the remote");
        addRow(remote, "P3", "01001G", today, "2025-12-01 10:00:00", "older");
        // The password is stored enciphered on the side that receives the data, because that is
        // the server that checks it.
        remote.exec("UPDATE base002 SET passwd = ?1 WHERE ProjID = '01001G'",
                    {EncipherProjectPassword(QStringLiteral("secret")).toStdString()});
    }

    // The tree as the family library would fill it: one ticked, date-limited table with its details.
    void tickedTree(ProjectTransferModel& m) {
        TransferTreeRow top;
        top.name = u"测试"_s;
        top.table = QStringLiteral("TransTest");
        top.detail = QStringLiteral("TransTestDetail");
        top.key = QStringLiteral("PKID");
        top.type = QStringLiteral("Y");
        m.rows = {top};
        // The row is ticked through ToggleRow and not by setting its fields, so that check and
        // image agree as they do after a click.
        m.ToggleRow(0);
    }
    // Call this after FormShow, which fills in its own port and would overwrite the one set here.
    void pointAtRemote(ProjectTransferModel& m) {
        m.address = QStringLiteral("127.0.0.1");
        m.port = QString::number(remote.port());
    }

    // The last day of a month: the window's dates are the month around it.
    ScopedClock clock{QDateTime(QDate(2024, 2, 29), QTime(23, 30))};
    // Members are built in this order and destroyed in reverse. The clock is set before the
    // servers start, and the client comes last, so it logs in to a running server and is gone
    // before that server stops.
    test::InProcessServer local;
    test::InProcessServer remote;
    test::LoggedInClient client;
    std::string today = "2024-02-29";
};

TEST_F(ProjectTransferTest, UploadCopiesNewAndChangedRowsWithinTheDatesOnASessionOfTheRemoteServer) {
    TFrmUpData window;
    ProjectTransferModel& m = window.model();
    // The model's pauses go through this hook; an empty one lets the transfer run without waiting.
    m.sleep = [](int) {};
    window.show();  // FormShow
    EXPECT_EQ(m.projId, QStringLiteral("01001G"));
    // The dates span the month of the faked clock, and 29 February 2024 also covers the leap day.
    // P4, dated 2001, therefore falls outside.
    EXPECT_EQ(m.beginDate, QDate(2024, 2, 1));
    EXPECT_EQ(m.endDate, QDate(2024, 2, 29));
    EXPECT_EQ(m.port, QStringLiteral("10001"));
    tickedTree(m);
    pointAtRemote(m);
    m.password = QStringLiteral("secret");
    m.UploadData();

    EXPECT_EQ(remote.text("SELECT sName FROM TransTest WHERE PKID = 'P1'"), "new");
    EXPECT_EQ(remote.text("SELECT sName FROM TransTest WHERE PKID = 'P2'"), "same on the remote");  // unchanged: skipped
    EXPECT_EQ(remote.text("SELECT sName FROM TransTest WHERE PKID = 'P3'"), "changed");
    EXPECT_EQ(remote.text("SELECT count(*) FROM TransTest WHERE PKID IN ('P4', 'P5')"), "0");
    EXPECT_EQ(remote.text("SELECT Qty FROM TransTestDetail WHERE PKID = 'D1'"), "7");
    EXPECT_EQ(m.count, 3);  // two rows and one detail row
    EXPECT_EQ(client.boxes.last().text, u"项目\""_s + GVar().ProjName + u"\"的数据全部传输完成!"_s);
    EXPECT_EQ(m.caption, u"上传数据"_s);
    EXPECT_FALSE(m.gaugeVisible);
    EXPECT_EQ(m.gauge, m.gaugeMax);
    // The remote server knows the window's session; the settings keep the address.
    bool adminOnRemote = false;
    // The transfer logs in to the remote server on its own, so a session of the user must be
    // listed there; the client's ordinary login exists only on the local server.
    for (const auto& s : remote.app().context().sessions.list()) adminOnRemote = adminOnRemote || s.userId == "Admin";
    EXPECT_TRUE(adminOnRemote);
    EXPECT_EQ(DM().ClientIni().transServer(), QStringLiteral("127.0.0.1"));

    // Downloading brings the remote's rows of the project back (P2 differs in time, so it comes); the
    // local server receives, so it checks the password.
    local.exec("UPDATE base002 SET passwd = ?1 WHERE ProjID = '01001G'", {EncipherProjectPassword(QStringLiteral("secret")).toStdString()});
    // The later time makes the remote P2 differ from the local row, which still has the January
    // time, so this row is no longer skipped as unchanged.
    remote.exec("UPDATE TransTest SET UpdateTime = '2026-03-01 10:00:00' WHERE PKID = 'P2'");
    m.DownloadData();
    EXPECT_EQ(local.text("SELECT sName FROM TransTest WHERE PKID = 'P2'"), "same on the remote");
}

TEST_F(ProjectTransferTest, TheReceivingServerRefusesAWrongPasswordAndNothingMoves) {
    ProjectTransferModel m;
    m.sleep = [](int) {};
    // No window exists in this test, so the step that showing it would trigger is called by hand.
    m.FormShow();
    tickedTree(m);
    pointAtRemote(m);
    m.password = QStringLiteral("guess");
    try {
        m.UploadData();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"密码错误！为了保证数据安全，不允许传输数据！"_s);
    }
    // The two rows are P2 and P3 from the fixture. Neither P1 nor any other row may arrive before
    // the password is accepted.
    EXPECT_EQ(remote.text("SELECT count(*) FROM TransTest"), "2");
    // A project group without a password refuses every password, also an empty one.
    remote.exec("UPDATE base002 SET passwd = NULL WHERE ProjID = '01001G'");
    // An empty entry must not count as equal to a missing password, so the receiving server has to
    // treat NULL as a refusal and not as an empty text.
    m.password.clear();
    EXPECT_THROW(m.UploadData(), Error);
    EXPECT_EQ(remote.text("SELECT count(*) FROM TransTest"), "2");
}

TEST_F(ProjectTransferTest, TheServerTheClientUsesIsNoTarget) {
    ProjectTransferModel m;
    m.FormShow();
    m.address = local.host();
    m.port = QString::number(local.port());
    try {
        // The address and port are those the client is logged in to. The refusal comes while
        // connecting, before any password has been entered.
        m.ConnectRemote();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"不能本服务器对本服务器传递！"_s);
    }
}

TEST_F(ProjectTransferTest, NamesFromTheTreeMustBePlainNames) {
    ProjectTransferModel m;
    m.sleep = [](int) {};
    m.FormShow();
    tickedTree(m);
    // Table names become part of the SQL text, where a bound parameter cannot stand, so they have
    // to be checked as names. The semicolon and blanks here must make the upload throw before any
    // statement is run, which the row count of base002 confirms.
    m.rows[0].table = QStringLiteral("TransTest; delete from base002");
    pointAtRemote(m);
    m.password = QStringLiteral("secret");
    EXPECT_THROW(m.UploadData(), Error);
    EXPECT_NE(local.text("SELECT count(*) FROM base002"), "0");
}

TEST(ProjectTransferModel, TickingPassesToChildrenAndMarksAPartlyTickedParent) {
    ProjectTransferModel m;
    TransferTreeRow top, a, b;
    // Rows refer to each other by their index in the list: 0 is the parent and 1 and 2 its
    // children. Both directions must be set, since ticks pass down through children and the state
    // passes up through parent.
    a.parent = b.parent = 0;
    top.children = {1, 2};
    m.rows = {top, a, b};
    m.ToggleRow(0);
    EXPECT_EQ(m.rows[1].image, 1);
    EXPECT_EQ(m.rows[2].check, QStringLiteral("1"));
    m.ToggleRow(1);  // one child off
    EXPECT_EQ(m.rows[1].check, QStringLiteral("0"));
    // Image 0 is not ticked, 1 ticked and 2 partly ticked. A partly ticked parent has check "0",
    // so the image is the only thing that tells it from an unticked one.
    EXPECT_EQ(m.rows[0].image, 2);
    EXPECT_EQ(m.rows[0].check, QStringLiteral("0"));
    m.ToggleRow(2);  // both off: the parent follows
    EXPECT_EQ(m.rows[0].image, 0);
    m.ToggleRow(0);
    m.ToggleRow(0);  // on, then off again
    EXPECT_EQ(m.rows[0].image, 0);
    // Nothing is ticked at this point and no row names a detail table, yet the three rows still
    // give three steps.
    EXPECT_EQ(m.CountSteps(), 3);
    // The group is the first six characters of the project id; an id of only five characters has
    // no group and gives an empty text.
    EXPECT_EQ(ProjectTransferModel::ProjectGroup(QStringLiteral("01001G001P")), QStringLiteral("01001G"));
    EXPECT_EQ(ProjectTransferModel::ProjectGroup(QStringLiteral("01001")), QString());
    // The month is written without a leading zero but the day with two digits, so 1 March comes
    // out as 2026-3-01.
    EXPECT_EQ(ProjectTransferModel::DateText(QDate(2026, 3, 1)), QStringLiteral("2026-3-01"));
    EXPECT_EQ(ProjectTransferModel::DateText(QDate(2026, 12, 31)), QStringLiteral("2026-12-31"));
    m.address = QStringLiteral(" http://abc ");
    m.port = QStringLiteral("10002 ");
    EXPECT_EQ(m.RemoteUrl(), QStringLiteral("HTTP://ABC:10002/Bin"));
    m.address = QStringLiteral("10.0.0.1");
    EXPECT_EQ(m.RemoteUrl(), QStringLiteral("Http://10.0.0.1:10002/Bin"));
}

TEST(ProjectPassword, IsEncipheredUnderTheProjectWindowsKey) {
    const std::string key = ProjectPasswordKey();
    // The length is asserted before single bytes are read, so a shorter key stops the test and is
    // not indexed past its end.
    ASSERT_EQ(key.size(), 10u);
    // The cast is needed because plain char may be signed, and a byte above 0x7F would then
    // compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(key[0]), 0xC1);
    EXPECT_EQ(key[4], 'Z');
    EXPECT_EQ(QString::fromStdString(DecipherBytes(EncipherProjectPassword(QStringLiteral("abc")).toStdString(), key)),
              QStringLiteral("abc"));
}

// ---- remote check ----

class RemoteCheckTest : public ::testing::Test {
protected:
    RemoteCheckTest() : client(server.host(), server.port()) {}
    // The folder under the server's file directory carries the project group in its path, so files
    // written here belong to the project the client is logged in to.
    std::filesystem::path camera() const { return server.fileDir() / "cam" / "01001G" / "0"; }
    test::InProcessServer server;
    test::LoggedInClient client;
};

TEST_F(RemoteCheckTest, EachNewCameraFileIsFetchedOnceAndShown) {
    TFrmRemCam window;
    RemoteCheckModel& m = window.model();
    std::vector<QString> shown;
    // The hook stands in for the picture display and appends to a local vector, so that vector has
    // to outlive every pass made below.
    m.showPicture = [&](const QString& p) { shown.push_back(p); };
    m.sleep = [](int) {};
    EXPECT_TRUE(window.startButton()->isEnabled());
    EXPECT_FALSE(window.stopButton()->isEnabled());
    writeFile(camera() / "a.jpg", "picture a");
    // Setting a.jpg five minutes back gives it a clearly earlier time than b.jpg. Two files
    // written in quick succession could have equal times, and the order shown would be open.
    std::filesystem::last_write_time(camera() / "a.jpg", std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    writeFile(camera() / "b.jpg", "picture b");

    // Start: passes run until the pump sees a new file arrived, then stops.
    int pumps = 0;
    // The pump runs inside the loop that Start begins, so it is the one place where the test can
    // act meanwhile. It adds c.jpg on its 20th call and presses Stop once three files are fetched.
    // The StopRequested check keeps it from clicking twice.
    m.pump = [&] {
        ++pumps;
        if (pumps == 20) writeFile(camera() / "c.jpg", "picture c");
        if (m.fetched.size() == 3 && !m.StopRequested) window.stopButton()->click();
        QCoreApplication::processEvents();
    };
    // This click returns only when the loop has ended, so the pump must be in place before it.
    window.startButton()->click();
    EXPECT_FALSE(m.StopRequested);  // cleared when the loop ended
    EXPECT_TRUE(window.startButton()->isEnabled());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("~temp/a.jpg")));
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("~temp/c.jpg")));
    EXPECT_EQ(readAll(AppPath() + QStringLiteral("~temp/c.jpg")), QByteArray("picture c"));

    // A name once fetched is not fetched again, even when the file changes.
    writeFile(camera() / "a.jpg", "picture a, later");
    // A single pass is run directly, without the loop. Files are remembered by name alone, so the
    // new content of a.jpg is not noticed and the local copy keeps the first picture.
    m.Pass();
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(readAll(AppPath() + QStringLiteral("~temp/a.jpg")), QByteArray("picture a"));
}

TEST_F(RemoteCheckTest, AFailingFileIsNotTriedAgainAndABusyChannelAsksNothing) {
    RemoteCheckModel m;
    m.sleep = [](int) {};
    m.pump = [] {};
    // Without a window the model's creation step has to be called by hand before the first pass.
    m.FormCreate();
    std::vector<QString> shown;
    m.showPicture = [&](const QString& p) { shown.push_back(p); };
    // The file vanishes between the list and the download: the three attempts fail, the pass ends.
    writeFile(camera() / "gone.jpg", "x");
    // The pump runs after the list has been received and before the file is fetched, which is
    // where the file has to vanish. Later calls find nothing to remove, and that is no error.
    m.pump = [&] { std::filesystem::remove(camera() / "gone.jpg"); };
    m.Pass();
    EXPECT_TRUE(shown.empty());
    // A name is entered in the fetched list even when its download failed; this is what keeps the
    // next pass from trying it again.
    EXPECT_TRUE(m.fetched.contains(QStringLiteral("gone.jpg")));
    writeFile(camera() / "gone.jpg", "back");
    m.pump = [] {};
    m.Pass();
    EXPECT_TRUE(shown.empty());  // not tried again

    // While TDM's channel is busy no list is asked for.
    m.channelBusy = [&] {
        if (m.StopRequested) return false;
        m.Stop();
        return true;
    };
    writeFile(camera() / "new.jpg", "n");
    m.Start();
    EXPECT_TRUE(shown.empty());
}

// ---- template upgrade control ----

class UpdateCellTest : public ::testing::Test {
protected:
    UpdateCellTest() : client(server.host(), server.port()) {}
    test::InProcessServer server;
    test::LoggedInClient client;
};

TEST_F(UpdateCellTest, ANewRowFromAFileGetsItsDefaultsAndTheObjectOfItsWindow) {
    TFrmUpdateCell window;
    window.show();
    UpdateCellModel& m = window.model();
    // Showing the window opens the list. It is empty here but active, which the inserts below
    // need.
    EXPECT_TRUE(m.CdsMaster.active());
    EXPECT_EQ(window.grid()->model()->columnCount() > 0, true);
    // The leading 111 belongs to the name of the local file only; AddFile drops it for the
    // FileName field, while editFile keeps the full path.
    const QString file = client.path(u"111合同.cll"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TEMPLATE-1");
    }
    m.pickFile = [&] { return file; };
    m.Insert();  // empty list: a plain new row
    // The caption decides the ObjectID: it is looked up among the windows known to sys005, and
    // P0101001 is found for this one.
    m.CdsMaster.fieldByName(QStringLiteral("ObjectName")).setAsString(u"建设项目"_s);
    m.AddFile();
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("FileName")).asString(), u"合同.cll"_s);
    EXPECT_EQ(m.editFile, file);
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(client.boxes.last().text, u"保存成功！"_s);
    // The row gets cellType 0, iVer 1, isAudi 1 and isDelete 0 without the test setting them.
    EXPECT_EQ(server.text("SELECT cellType || '/' || iVer || '/' || isAudi || '/' || isDelete || '/' || ObjectID FROM Sys999"),
              "0/1/1/0/P0101001");
    EXPECT_EQ(server.text("SELECT comid || projid FROM Sys999"), "0101001G");
    // 38 characters are a GUID of 36 with its two braces.
    EXPECT_EQ(server.text("SELECT length(MachID) FROM Sys999"), "38");
    EXPECT_EQ(server.text("SELECT OperaterID FROM Sys999"), GVar().UserName.toStdString());
    EXPECT_EQ(server.text("SELECT CAST(FileBlob AS TEXT) FROM Sys999"), "TEMPLATE-1");

    // A caption sys005 does not know leaves ObjectID empty: the save stops at the required check.
    client.boxes.answers = {IDNO};  // no copy: a plain new row
    m.Insert();
    EXPECT_EQ(client.boxes.last().text, u"是否复制当前记录？"_s);
    m.CdsMaster.fieldByName(QStringLiteral("ObjectName")).setAsString(u"没有的窗口"_s);
    m.AddFile();
    // The message box has already told the user what is missing, so the exception only breaks off
    // the post and carries no further message.
    EXPECT_THROW(m.CdsMaster.post(), SilentAbort);
    EXPECT_EQ(client.boxes.last().text, u"系统提示：[ObjectID] 不能为空，请检查并且输入！"_s);
    // The refused row is still being edited and has to be dropped before the cursor moves to the
    // row to be copied.
    m.CdsMaster.cancel();

    // Copying the row on the server gives a second row that differs in MachID and the time.
    client.boxes.answers = {IDYES};
    m.CdsMaster.first();
    m.Insert();
    EXPECT_EQ(m.CdsMaster.recordCount(), 2);
    // Two different MachIDs with one file name show that the copy took over the content but got an
    // identity of its own.
    EXPECT_EQ(server.text("SELECT count(DISTINCT MachID) || '/' || count(DISTINCT FileName) FROM Sys999"), "2/1");

    // A filter without wild cards finds only equal names.
    m.nameFilter = u"合同"_s;
    // The text is compared as it stands with no percent signs added, so the name without its
    // extension finds nothing, while the full name finds both rows.
    m.Query();
    EXPECT_EQ(m.CdsMaster.recordCount(), 0);
    m.nameFilter = u"合同.cll"_s;
    m.Query();
    EXPECT_EQ(m.CdsMaster.recordCount(), 2);
    m.nameFilter = u"建设%"_s;
    // The same pattern is tried on two columns. This one matches the ObjectName of both rows and
    // neither file name, so it is the first half of the condition that finds them.
    EXPECT_TRUE(m.QuerySql().endsWith(u" and (ObjectName like '建设%' or fileName like '建设%')"_s));
    m.Query();
    EXPECT_EQ(m.CdsMaster.recordCount(), 2);
}

TEST_F(UpdateCellTest, TheDesignerEditsACopyThatComesBackIntoTheRow) {
    // The row has to be on the server before the window is made, since the list is already loaded
    // without the window being shown.
    server.exec(
        "INSERT INTO Sys999 (ObjectName, fileName, cellType, ObjectID, MachID, FileBlob, iVer) "
        "VALUES ('建设项目', 'form.cll', 0, 'P0101001', '{M1}', CAST('OLD' AS BLOB), 1)");
    TFrmUpdateCell window;
    UpdateCellModel& m = window.model();
    ASSERT_EQ(m.CdsMaster.recordCount(), 1);
    QString program;
    QStringList arguments;
    // The hook runs to its end before the question box is answered, so the edited file is on disk
    // by the time OK makes the model read it back.
    m.startDesigner = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        // The designer writes the edited template back to the same path.
        QFile f(a[0]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("EDITED");
    };
    client.boxes.answers = {IDOK};
    m.EditInDesigner();
    EXPECT_TRUE(program.endsWith(QStringLiteral("CellDesign")));
    // The local copy has 111 put before the row's file name. Loading it back takes the prefix off
    // again, which is why FileName is still form.cll below.
    EXPECT_EQ(arguments, (QStringList{AppPath() + QStringLiteral("FormList/111form.cll"), QStringLiteral("1")}));
    EXPECT_EQ(client.boxes.last().text, u"表单修改后即可点击确定，系统自动更新数据。"_s);
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("FileName")).asString(), QStringLiteral("form.cll"));
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("FileBlob")).asBytes(), QByteArray("EDITED"));
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(server.text("SELECT CAST(FileBlob AS TEXT) FROM Sys999"), "EDITED");
    // Without the designer the question still comes, and OK loads the file unchanged.
    m.startDesigner = [](const QString&, const QStringList&) { throw Error(QStringLiteral("no designer")); };
    client.boxes.answers = {IDOK};
    m.EditInDesigner();
    EXPECT_EQ(m.CdsMaster.fieldByName(QStringLiteral("FileBlob")).asBytes(), QByteArray("EDITED"));
    // Loading the file has put the row into editing again; the change is dropped here and not
    // saved.
    m.CdsMaster.cancel();
}

}  // namespace
