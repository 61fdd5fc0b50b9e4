// End to end: the real VeltraneSvrZ on a loopback port with a fresh data folder, reached through
// the generated proxies, data connections and the HTTP channel with its envelope.

#include "e2e_client.h"
#include "server_process.h"

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace veltrane;
using namespace veltrane::services;
using remoting::BinMessage;
using remoting::ServerException;
using remoting::TROHttpChannel;
using remoting::Variant;

namespace {

using e2eclient::Client;
using e2eclient::gbk;
using e2eclient::packetOf;

// Runs the real server once for the whole suite and drives it through client sessions that each
// test opens for itself. The database carries over from test to test, so order matters: the first
// test expects eight projects in base002, and the master and detail test later adds a ninth,
// 01003G. Later tests therefore take a count before they act and compare with that, rather than
// with a fixed number. GoogleTest runs the tests in the order written unless told to shuffle them.
class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new testserver::ServerProcess(); }
    static void TearDownTestSuite() {
        // Setting the pointer to null after the delete leaves nothing dangling, and a repeated run
        // in the same process sets it again in SetUpTestSuite.
        delete server;
        server = nullptr;
    }
    static testserver::ServerProcess* server;
};
testserver::ServerProcess* EndToEnd::server = nullptr;

TEST_F(EndToEnd, LogInLookUpOpenPageAndLogOut) {
    Client c(server->url());
    EXPECT_THROW(c.logIn("Admin", "wrong"), std::exception);  // a refused login is a server error
    EXPECT_THROW(c.logIn("nobody", "admin888"), std::exception);
    ASSERT_TRUE(c.logIn("Admin", "ADMIN888"));  // the digest is of the lower-cased password
    EXPECT_EQ(c.login->UserID, "Admin");
    EXPECT_EQ(c.login->ComID, "01");
    EXPECT_EQ(c.login->UserProjLevel, 99);
    // QUuid::fromString gives the null UUID for text it cannot parse, so this one check covers
    // both a malformed session id and an all-zero one.
    EXPECT_FALSE(QUuid::fromString(QString::fromLatin1(c.login->aSessionID)).isNull());

    // Look-ups: a text, a number, no row.
    EXPECT_EQ(c.lookup("select ComName from base001 where ComID='01'").toString(), QString::fromUtf8("示范建设集团有限公司"));
    EXPECT_EQ(c.lookup("select count(*) from base002 where ComID='01'").toDouble(), 4.0);
    // No matching row comes back as a null value, which a caller can tell apart from a row that
    // holds an empty text.
    EXPECT_TRUE(c.lookup("select ComName from base001 where ComID='none'").isNull());
    EXPECT_EQ(c.rsvr()->GetIDEx("e2e-kind", 3, 0).toString(), "001");

    // Datasets by SQL: two texts, two packets in order.
    TSqlArray sqls;
    sqls.Add("select * from base001 order by ComID");
    // The condition 1=0 matches no row, but the packet still has to carry the columns; the
    // findField check below relies on that.
    sqls.Add("select * from base002 where 1=0");
    auto data = c.rsvr()->SqlGetData(&sqls);
    ASSERT_EQ(data->count(), 2);
    dataset::ClientDataSet companies, none;
    companies.setData(packetOf(data->GetItems(0)));
    none.setData(packetOf(data->GetItems(1)));
    EXPECT_EQ(companies.recordCount(), 3);
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_NE(none.findField("ProjName"), nullptr);

    // A batch of provider queries: one packet per item, in order.
    TDataArrayA batch;
    for (const char* sql :
         {"select * from Sys007 order by AID", "select * from base002 where ProjID='none'", "select ProjID from base002 order by ProjID"}) {
        // q refers to the item just added, so the two assignments fill the batch itself and not a
        // copy.
        TProviderSql& q = batch.Add();
        q.ProviderName = "DSP_PickData";
        q.sSql = sql;
    }
    auto packets = c.oper()->GetProviderData(&batch);
    ASSERT_EQ(packets->count(), 3);
    dataset::ClientDataSet third;
    // The middle query matches no row, so finding the eight projects at index 2 shows that an
    // empty result keeps its place and does not shift the packets after it.
    third.setData(packetOf(packets->GetItems(2)));
    EXPECT_EQ(third.recordCount(), 8);

    // A page of a list with the total.
    std::int32_t total = -1;
    dataset::ClientDataSet page;
    page.setData(packetOf(c.sp()->GetRecordFromPage("select * from base002 order by ProjID", 2, 2, total)));
    // total started at -1, which no count can be, so 8 proves that the call filled it in. It
    // counts the whole list, not the two rows of the page.
    EXPECT_EQ(total, 8);
    ASSERT_EQ(page.recordCount(), 2);
    page.first();
    // With two rows to a page, page two skips (2 - 1) * 2 = 2 rows, so its first row is the third
    // project in ProjID order.
    EXPECT_EQ(page.fieldByName("ProjID").asString(), "01001G002P");

    // A dataset on a data connection: open, change, apply, read back.
    e2eclient::RemoteDataSet set(c, "RSVRService", "DSP_PickData", "select * from base002 order by ProjID");
    // A reference into set, which has to stay alive as long as projects is used.
    dataset::ClientDataSet& projects = set.ds;
    ASSERT_EQ(projects.recordCount(), 8);
    // locate moves the cursor and edit works on the current row, so a failed search must end the
    // test here or the wrong project would be changed.
    ASSERT_TRUE(projects.locate("ProjID", QString("01002G")));
    projects.edit();
    projects.fieldByName("ProjMgr").setAsString(QString::fromUtf8("钱七"));
    projects.post();
    // The result is the number of refused rows, and -1 sets no limit on them. post only records
    // the change in the dataset; this call is what sends it to the server.
    EXPECT_EQ(projects.applyUpdates(-1), 0);
    EXPECT_EQ(projects.changeCount(), 0);
    EXPECT_EQ(c.lookup("select ProjMgr from base002 where ProjID='01002G'").toString(), QString::fromUtf8("钱七"));

    // Log out: the session is gone and every later call is refused.
    c.loginService()->Logout(c.login->UserID, &c.info);
    // The class name is checked by hand because EXPECT_THROW would accept any server error, such
    // as one from the SQL itself. FAIL() returns from the test, so the catch cannot hide it.
    try {
        c.lookup("select 1");
        FAIL() << "a call after logout was served";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.className(), "ESessionNotFound");
    }
}

// Tries the three ways in without logging in: a direct call, a dataset on a data connection, and
// the file service. Only the version check is answered.
TEST_F(EndToEnd, CallsWithoutASessionAreRefusedExceptLoginAndTheVersionCheck) {
    Client c(server->url());
    EXPECT_THROW(c.lookup("select 1"), ServerException);
    auto connection = c.connection("RSVRService");
    // Declared after the connection it works on and before the dataset that uses it: C++ destroys
    // locals in reverse, so the dataset goes first and the connection last. The other tests keep
    // the same order.
    DataSnapRemoteServer provider(*connection);
    dataset::ClientDataSet ds;
    ds.setRemoteServer(&provider);
    ds.setProviderName("DSP_PickData");
    ds.setCommandText("select * from sys001");
    EXPECT_THROW(ds.open(), ServerException);
    QByteArray message;
    EXPECT_EQ(c.files()->GetFileVerMsgEx("MorvexPro", message), 1);  // the demo's version
    // Before login only the files of the download list are served.
    std::ofstream(server->filesDir() / "secret.txt") << "secret";
    // The file is really there, and its temporary stream was closed at the end of the statement
    // above, so the refusal below is not about a missing or unfinished file.
    remoting::Binary chunk;
    std::int64_t size = 0;
    EXPECT_THROW(c.files()->DownloadSequence("secret.txt", 1, chunk, size), ServerException);
}

// Saves a project and its parameters through one SaveMasterDetail call, first with good rows, then
// with the detail alone, then with a detail that breaks a key, and reads the tables back after the
// first and last.
TEST_F(EndToEnd, MasterDetailSaveIsReadBackAndAFailedOneChangesNothing) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    auto connection = c.connection("OperService");
    DataSnapRemoteServer provider(*connection);

    // Opens a set with a query that may match nothing, as for a project still to be created: the
    // empty set brings the columns, and rows can then be appended to it.
    auto openSet = [&](dataset::ClientDataSet& ds, const char* sql) {
        ds.setRemoteServer(&provider);
        ds.setProviderName("DSP_PickData");
        ds.setCommandText(sql);
        ds.open();
    };
    // Only logs the new row in the dataset. Nothing reaches the server until the caller passes
    // delta() to a save.
    auto addProject = [](dataset::ClientDataSet& m, const char* id) {
        m.append();
        m.fieldByName("ProjID").setAsString(id);
        m.fieldByName("ComID").setAsString("01");
        m.fieldByName("ProjName").setAsString(QString::fromUtf8("新建工程"));
        m.fieldByName("BeginTime").setAsDate(QDate(2024, 5, 6));
        m.post();
    };
    auto addParam = [](dataset::ClientDataSet& d, const char* proj, const char* name) {
        d.append();
        d.fieldByName("ComID").setAsString("01");
        d.fieldByName("ProjID").setAsString(proj);
        d.fieldByName("sName").setAsString(name);
        d.fieldByName("sVale").setAsString("1");
        d.post();
    };

    dataset::ClientDataSet master, detail;
    openSet(master, "select * from base002 where ProjID='01003G'");
    openSet(detail, "select * from Sys090 where ProjID='01003G'");
    addProject(master, "01003G");
    addParam(detail, "01003G", "ACBegin");
    addParam(detail, "01003G", "ACEnd");
    EXPECT_TRUE(
        c.oper()->SaveMasterDetail("DSP_PickData", Variant::fromBytes(master.delta()), "DSP_PickData", Variant::fromBytes(detail.delta())));
    // SaveMasterDetail gets the deltas directly, so the datasets do not learn that the save
    // succeeded. Without this merge the next delta would still hold the inserted rows, and the
    // detail-only save below would insert their keys again.
    master.mergeChangeLog();
    detail.mergeChangeLog();
    dataset::ClientDataSet back;
    openSet(back, "select * from Sys090 where ProjID='01003G' order by sName");
    // Counted in a freshly opened set, so these are the stored rows and not those the client still
    // holds in detail.
    EXPECT_EQ(back.recordCount(), 2);
    // The date comes back as days since 1899-12-30: 1 January 2024 is 45292, January to April add
    // 121 and 5 more days lead to 6 May, giving 45418. A time of day would add a fraction within
    // the ten characters kept and fail the comparison.
    EXPECT_EQ(c.lookup("select BeginTime from base002 where ProjID='01003G'").toString().left(10), "45418");  // 2024-05-06 as a date

    // Only the detail changed: the master goes as Null.
    detail.edit();
    detail.fieldByName("sVale").setAsString("9");
    detail.post();
    EXPECT_TRUE(c.oper()->SaveMasterDetail("DSP_PickData", Variant::null(), "DSP_PickData", Variant::fromBytes(detail.delta())));
    detail.mergeChangeLog();

    // A save that fails halfway: the master row is fine, the second detail row repeats a key.
    dataset::ClientDataSet master2, detail2;
    openSet(master2, "select * from base002 where ProjID='01004G'");
    openSet(detail2, "select * from Sys090 where ProjID='01004G'");
    addProject(master2, "01004G");
    addParam(detail2, "01004G", "ACBegin");
    // Same company, project and name as the row before. The client's dataset accepts the repeat,
    // so the conflict first shows when the server stores the second row.
    addParam(detail2, "01004G", "ACBegin");
    const Variant before = c.lookup("select count(*) from Sys090");
    try {
        c.oper()->SaveMasterDetail("DSP_PickData", Variant::fromBytes(master2.delta()), "DSP_PickData",
                                   Variant::fromBytes(detail2.delta()));
        FAIL() << "the save went through";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.className(), "ESaveError");
        // The text ties the failure to the repeated key; a malformed packet or a wrong provider
        // would also be an error but would not prove the rollback checked below.
        EXPECT_NE(e.serverMessage().find("PRIMARY KEY"), std::string::npos) << e.serverMessage();
    }
    // The project row was valid on its own, so its absence shows that the failing detail took the
    // master back with it.
    EXPECT_EQ(c.lookup("select count(*) from base002 where ProjID='01004G'").toDouble(), 0.0);
    EXPECT_EQ(c.lookup("select count(*) from Sys090").toDouble(), before.toDouble());
}

// Changes the first and last of three rows and deletes the last one behind the dataset's back, so
// that one apply holds both an accepted and a refused row.
TEST_F(EndToEnd, ApplyWithReconcileReportsRefusedRows) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    auto connection = c.connection("BaseService");
    DataSnapRemoteServer provider(*connection);
    dataset::ClientDataSet ds;
    ds.setRemoteServer(&provider);
    ds.setProviderName("DSP_PickData");
    ds.setCommandText("select * from Sys007 where sType=" + QString::fromUtf8("'工程结构'") + " order by sNo");
    ds.open();
    ASSERT_EQ(ds.recordCount(), 3);
    ds.first();
    ds.edit();
    ds.fieldByName("sName").setAsString("changed");
    ds.post();
    ds.last();
    ds.edit();
    ds.fieldByName("sName").setAsString("gone meanwhile");
    ds.post();
    // Runs after ds has read its rows, so the pending change to row 03 no longer finds the record
    // it was read from. The statement goes through gbk() because its literal holds Chinese text.
    c.rsvr()->ExecSQL(gbk("delete Sys007 where sType='工程结构' and sNo='03'"), 0);
    std::vector<QString> messages;
    // Has to be set before applyUpdates, which calls it for each refused row. Skip leaves that row
    // pending and lets the apply go on.
    ds.onReconcileError = [&](dataset::ClientDataSet&, const dataset::ReconcileError& e) {
        messages.push_back(e.message);
        return dataset::ReconcileAction::Skip;
    };
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Changed by another user");
    EXPECT_EQ(ds.changeCount(), 1);  // the refused row stays pending, the other was merged
}

// Two sessions read the same bill header. The second save from the older read is refused with
// "Changed by another user" and the first save stays; a save after a re-read goes through; a bill
// saved twice from one read is taken both times. The same holds for a header and lines saved in
// one call, which then takes nothing.
TEST_F(EndToEnd, AStaleSaveIsRefusedAndNeverOverwritesANewerOne) {
    Client a(server->url()), b(server->url());
    ASSERT_TRUE(a.logIn("Admin", "admin888"));
    ASSERT_TRUE(b.logIn("zhangsan", "123456"));
    const QByteArray bill = "select * from SampleBill where PKID='{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'";
    const char* stored = "select CGComName from SampleBill where PKID='{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'";
    // Both sets are read here, before either session saves; that is what makes the second one
    // stale once the first has saved.
    e2eclient::RemoteDataSet first(a, "BaseService", "DSP_PickData", bill), second(b, "BaseService", "DSP_PickData", bill);
    std::vector<QString> refused;
    second.ds.onReconcileError = [&](dataset::ClientDataSet&, const dataset::ReconcileError& e) {
        refused.push_back(e.message);
        return dataset::ReconcileAction::Abort;
    };
    auto setName = [](dataset::ClientDataSet& ds, const char* name) {
        ds.edit();
        ds.fieldByName("CGComName").setAsString(name);
        ds.fieldByName("UpdateTime").setAsDateTime(QDateTime::currentDateTime());  // as every window stamps a save
        ds.post();
    };

    setName(first.ds, "PA");
    // Zero tolerates no refused row, whereas the -1 used in other tests lets the apply run on past
    // refusals.
    ASSERT_EQ(first.ds.applyUpdates(0), 0);
    setName(second.ds, "PB");
    EXPECT_EQ(second.ds.applyUpdates(0), 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], "Changed by another user");
    EXPECT_EQ(second.ds.changeCount(), 1);  // the user's change is kept
    EXPECT_EQ(second.ds.fieldByName("CGComName").asString(), "PB");
    EXPECT_EQ(a.lookup(stored).toString(), "PA");

    // saved again from the same read: the first save's values are the originals now
    setName(first.ds, "PA2");
    ASSERT_EQ(first.ds.applyUpdates(0), 0);
    EXPECT_EQ(a.lookup(stored).toString(), "PA2");

    // read again, the second session's save goes through
    second.ds.cancelUpdates();
    // cancelUpdates alone would go back to the values first read, which are the stale ones.
    // Closing and opening runs the query again, so the originals sent with the next save match the
    // stored row.
    second.ds.close();
    second.ds.open();
    EXPECT_EQ(second.ds.fieldByName("CGComName").asString(), "PA2");
    setName(second.ds, "PB");
    ASSERT_EQ(second.ds.applyUpdates(0), 0);
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_EQ(a.lookup(stored).toString(), "PB");

    // header and a new line in one call, from the first session's read older than that save
    e2eclient::RemoteDataSet lines(a, "OperService", "DSP_PickData",
                                   "select * from SampleBillDetail where MasterID='{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'");
    const double lineCount = a.lookup("select count(*) from SampleBillDetail").toDouble();
    // This set last saved PA2, while the table now holds PB, so the header change goes out with an
    // outdated original.
    setName(first.ds, "PA3");
    lines.ds.append();
    // The new line has nothing wrong with it by itself, so an unchanged line count afterwards
    // means the refused header held it back.
    lines.ds.fieldByName("PKID").setAsString("{E2E-STALE-LINE}");
    lines.ds.fieldByName("MasterID").setAsString("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}");
    lines.ds.post();
    try {
        a.oper()->SaveMasterDetail("DSP_PickData", Variant::fromBytes(first.ds.delta()), "DSP_PickData",
                                   Variant::fromBytes(lines.ds.delta()));
        FAIL() << "the stale save went through";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.className(), "ESaveError");
        EXPECT_EQ(e.serverMessage(), "Changed by another user");
    }
    EXPECT_EQ(a.lookup(stored).toString(), "PB");
    EXPECT_EQ(a.lookup("select count(*) from SampleBillDetail").toDouble(), lineCount);
}

// Sends quotes, semicolons and comment marks inside text values and checks that they stay data,
// both in a look-up and in ExecSQL, which has to split its text into statements.
TEST_F(EndToEnd, QuotesInsideValuesNeverChangeAStatement) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    const double projects = c.lookup("select count(*) from base002").toDouble();
    // Each doubled quote is one quote inside the text, so the name sought is x' or '1'='1 and no
    // company has it. If the text ended at the first inner quote, the condition would hold for all
    // rows and the count would not be 0.
    EXPECT_EQ(c.lookup("select count(*) from base001 where ComName = 'x'' or ''1''=''1'").toDouble(), 0.0);
    // The value stored is a'; delete from base002 -- and the semicolon in it must not be taken for
    // the end of a statement.
    c.rsvr()->ExecSQL("update base001 set Fax = 'a''; delete from base002 --' where ComID='01'", 0);
    EXPECT_EQ(c.lookup("select Fax from base001 where ComID='01'").toString(), "a'; delete from base002 --");
    EXPECT_EQ(c.lookup("select count(*) from base002").toDouble(), projects);
    // Several statements in one ExecSQL run in one transaction: a failing one undoes the others.
    EXPECT_THROW(c.rsvr()->ExecSQL("update base001 set Fax='1' where ComID='01'; delete from base002; delete from NoSuchTable", 0),
                 ServerException);
    // Had the first two statements been kept, this count would be 0 and Fax would read 1.
    EXPECT_EQ(c.lookup("select count(*) from base002").toDouble(), projects);
    EXPECT_EQ(c.lookup("select Fax from base001 where ComID='01'").toString(), "a'; delete from base002 --");
}

TEST_F(EndToEnd, ExecSqlRunsSeveralStatementsInOrderAllOrNone) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    // Separated by ";" and by a line break only; the second sees what the first wrote.
    c.rsvr()->ExecSQL(
        "insert into Sys007 (sNo, sType, sName) values ('m1', 'batch', 'one');\r\n"
        "update Sys007 set sName = sName + '+two' where sType = 'batch'\r\n"
        "insert into Sys007 (sNo, sType, sName) select 'm2', sType, sName from Sys007 where sNo = 'm1'",
        0);
    // Traced in order: m1 is stored as one, the update makes it one+two, and m2 copies that name,
    // so two rows match. If the insert of m2 ran before the update, it would have copied plain
    // one.
    EXPECT_EQ(c.lookup("select count(*) from Sys007 where sType = 'batch' and sName = 'one+two'").toDouble(), 2.0);
    // A failing statement after successful ones rolls all of them back.
    EXPECT_THROW(c.rsvr()->ExecSQL("delete from Sys007 where sType = 'batch'\n"
                                   "insert into Sys006 (sName) values ('batchdup')\n"
                                   "insert into Sys006 (sName) values ('batchdup')",
                                   0),
                 ServerException);
    // The delete came first in the failing batch, so both rows being there shows it was undone.
    // The failure itself comes from the second batchdup, which repeats the first.
    EXPECT_EQ(c.lookup("select count(*) from Sys007 where sType = 'batch'").toDouble(), 2.0);
    EXPECT_EQ(c.lookup("select count(*) from Sys006 where sName = 'batchdup'").toDouble(), 0.0);
}

TEST_F(EndToEnd, FileTransferStaysInItsFolder) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    auto files = c.files();
    QByteArray content(150000, '\0');
    // Since 7 and 256 share no factor, the pattern runs through all 256 byte values, zero
    // included, so a transfer that treats the content as text or stops at a zero byte would not
    // compare equal.
    for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    // true starts the file and false adds to it. The 150000 bytes go up as 65536, 65536 and the
    // remaining 18928.
    files->UploadChunk(true, "report.bin", content.left(65536));
    files->UploadChunk(false, "report.bin", content.mid(65536, 65536));
    files->UploadChunk(false, "report.bin", content.mid(131072));
    EXPECT_EQ(files->GetFileSize("report.bin"), content.size());
    QByteArray back;
    // Chunks are numbered from 1. Past the end the server sends a chunk that is present but empty,
    // which ends the loop, and each answer gives the size of the whole file, not of the chunk.
    for (int n = 1;; ++n) {
        remoting::Binary chunk;
        std::int64_t size = 0;
        files->DownloadSequence("report.bin", n, chunk, size);
        EXPECT_EQ(size, content.size());
        ASSERT_TRUE(chunk.has_value());
        if (chunk->isEmpty()) break;
        back += *chunk;
    }
    EXPECT_EQ(back, content);
    remoting::Binary rest;
    std::int64_t size = 0;
    // Reads on from offset 100000, as for a broken-off download, and must bring the remaining
    // 150000 - 100000 = 50000 bytes.
    files->DownloadSeqEx("report.bin", 1, 100000, true, rest, size);
    EXPECT_EQ(*rest, content.mid(100000, 50000));

    // Covers steps to the parent, both kinds of separator, a drive prefix, an absolute path and
    // the empty name. Each is tried for writing and for reading, since either direction could
    // leave the folder.
    for (const char* bad : {"../escape.txt", "..", "sub/file.txt", "sub\\file.txt", "C:evil.txt", "/etc/passwd", ""}) {
        EXPECT_THROW(files->UploadChunk(true, bad, QByteArray("x")), ServerException) << bad;
        remoting::Binary chunk;
        EXPECT_THROW(files->DownloadSequence(bad, 1, chunk, size), ServerException) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(server->dataDir() / "escape.txt"));

    // Parts: split for a download in parts, joined after an upload in parts.
    auto download = [&](const QByteArray& name) {
        QByteArray all;
        for (int n = 1;; ++n) {
            remoting::Binary chunk;
            std::int64_t s = 0;
            files->DownloadSequence(name, n, chunk, s);
            if (!chunk || chunk->isEmpty()) return all;
            all += *chunk;
        }
    };
    // Parts are numbered from 0, unlike chunks: this makes report.bin0 to report.bin2. They are
    // fetched and sent up again as joined.bin0 to joined.bin2, which AfterTransFile needs in place
    // before it joins them.
    EXPECT_TRUE(files->BeforeDownFile("report.bin", 3));
    for (int i = 0; i < 3; ++i)
        files->UploadChunk(true, "joined.bin" + QByteArray::number(i), download("report.bin" + QByteArray::number(i)));
    EXPECT_TRUE(files->AfterTransFile("joined.bin", 3));
    EXPECT_EQ(download("joined.bin"), content);
}

TEST_F(EndToEnd, AdministrationIsRefusedOrHarmlessAndOtherMethodsAreNotSupported) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    auto rsvr = c.rsvr();
    try {
        rsvr->RemShellExec("open", "/bin/sh", "-c true", "/", 0);
        FAIL() << "a remote shell was started";
    } catch (const ServerException& e) {
        // The class name separates a deliberate refusal from a command that was tried and failed,
        // or from a method that is not supported.
        EXPECT_EQ(e.className(), "ERefused");
    }
    EXPECT_THROW(rsvr->TerminateProc("1"), ServerException);
    EXPECT_THROW(rsvr->GetScr(0), ServerException);
    // A real backup, or a refusal; nothing reports a success it did not have.
    rsvr->BackupDB("");
    rsvr->BackupDB("before-update.db");
    EXPECT_TRUE(std::filesystem::exists(server->dataDir() / "backup" / "before-update.db"));
    // The name is already taken by the backup just made, so this checks that an existing backup is
    // not overwritten.
    EXPECT_THROW(rsvr->BackupDB("before-update.db"), ServerException);
    EXPECT_THROW(rsvr->BackupDB("../escape.db"), ServerException);
    EXPECT_THROW(rsvr->BackupDB("/tmp/escape.db"), ServerException);
    EXPECT_FALSE(std::filesystem::exists(server->dataDir() / "escape.db"));
    // These three answer true, and the calls after them go through the same session, so none of
    // them ended the server or the login.
    EXPECT_TRUE(rsvr->UpdateSvr("", ""));
    EXPECT_TRUE(rsvr->RunStar(10001, 10003));
    EXPECT_TRUE(rsvr->ReConnectDB());
    try {
        rsvr->MovReckoning("01", "01001G", "2024", "5");
        FAIL() << "no answer expected";
    } catch (const ServerException& e) {
        EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos);
    }
    EXPECT_NE(rsvr->GetConnectList().indexOf("Admin"), -1);
    EXPECT_TRUE(rsvr->ChkProjEmpwr("01", "Admin", "01001G"));
    // A value that is not a valid time would convert to the null date, which is what this compares
    // with.
    EXPECT_NE(remoting::fromDateTime(rsvr->GetSvrTime()).date(), QDate());
}

TEST_F(EndToEnd, PlainUserRightsAndProjects) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    EXPECT_EQ(c.login->UserDataLevel, 5);
    auto rsvr = c.rsvr();
    EXPECT_TRUE(rsvr->ChkProjEmpwr("01", "zhangsan", "01001G"));
    EXPECT_FALSE(rsvr->ChkProjEmpwr("01", "zhangsan", "01002G"));
    // sys004 is keyed by the stored id of zhangsan, not by the login name. The count is taken
    // first because the demo data may already grant him rights.
    const double before = c.lookup("select count(*) from sys004 where UserID='5A48414E4753414E'").toDouble();
    // Rights are the administrator's: the plain user can neither grant nor recompute them.
    EXPECT_THROW(c.rsvr()->ExecSQL("insert into sys003 (comID, roleID, ObjectID, cansee) values ('01', '001', 'P0105001', '1')", 0),
                 ServerException);
    EXPECT_THROW(rsvr->SetUserEmpower("01", "zhangsan"), ServerException);
    // Read after both refused attempts: neither the insert nor the recompute left a trace in his
    // rights.
    EXPECT_EQ(c.lookup("select count(*) from sys004 where UserID='5A48414E4753414E'").toDouble(), before);
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    // sys003 holds the rights of a group and sys004 those of each user. The grant takes effect for
    // zhangsan only through the SetUserEmpower call below, which adds exactly one row for the one
    // new object.
    admin.rsvr()->ExecSQL("insert into sys003 (comID, roleID, ObjectID, cansee) values ('01', '001', 'P0105001', '1')", 0);
    EXPECT_TRUE(admin.rsvr()->SetUserEmpower("01", "zhangsan"));
    EXPECT_EQ(c.lookup("select count(*) from sys004 where UserID='5A48414E4753414E'").toDouble(), before + 1);
}

}  // namespace
