// The data helpers of TDM_Client: attempts, time-out, busy wait, progress and the look-up's
// warning, against in-process servers.

#include "memory_datasets.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/dataset/packet.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/server/dispatcher.h"

#include <QTemporaryDir>
#include <QThread>
#include "veltrane/core/session/sessionlost.h"
#include "veltrane/remoting/errors.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace veltrane::core;
namespace dataset = veltrane::dataset;
namespace remoting = veltrane::remoting;
namespace services = veltrane::services;
namespace svc = veltrane::services::server;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A provider that fails the first `failures` opens, and records the channel's time-out it saw.
struct FlakyServer : dataset::RemoteServer {
    int failures = 0;
    int calls = 0;
    std::vector<int> timeouts;
    QStringList commands;
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override {
        // Counted before the failure check, so failed attempts are included in calls, timeouts and
        // commands.
        ++calls;
        // Reads the global data module at the moment of the open, so a TDM must exist while a
        // dataset uses this server.
        timeouts.push_back(DM().ROWIHTTPC->timeout());
        commands << r.commandText;
        if (calls <= failures) throw std::runtime_error("Could not connect to the server");
        // A successful open answers with one row of one text field, which is what the record count
        // of 1 in the tests rests on.
        dataset::DataPacket p;
        p.fields = {dataset::FieldDescriptor::text("ProjID", 20)};
        p.records = {{0, {dataset::Value::fromText("01001G")}}};
        dataset::GetRecordsReply reply;
        reply.packet = p.write();
        reply.recordsOut = 1;
        return reply;
    }
    dataset::ApplyUpdatesReply applyUpdates(const QString&, const QByteArray&, int) override { return {}; }
};

// Builds the client and data module for each test, with two separate fakes behind them: datasets
// open against FlakyServer, while service calls pass through a local channel to the dispatcher.
class DataHelpersTest : public ::testing::Test {
protected:
    DataHelpersTest() {
        SetAppPath(dir.path());
        services::registerAllLibraries();
        // The client comes first because TDM is built on a reference to it.
        client = std::make_unique<TDM_Client>();
        dm = std::make_unique<TDM>(*client);
        // A value unlike the 30000 used during an open, so a test can tell that the old time-out
        // was put back.
        dm->ROWIHTTPC->setTimeout(120000);
        ds.setRemoteServer(&server);
        ds.setProviderName(QStringLiteral("DSP_PickData"));
        // Requests go straight to the dispatcher in this process; a test decides the answers by
        // registering handlers on it.
        channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& req) { return dispatcher.dispatch(req); });
        // Counts each proxy made, which lets a test see whether a retry used a new one.
        client->SetRSVRServiceFactory([this] {
            ++proxies;
            return services::CoRSVRService::Create(std::make_shared<remoting::BinMessage>(), channel);
        });
    }
    ~DataHelpersTest() override {
        // Released in reverse order of construction, since the data module was given a reference
        // to the client.
        dm.reset();
        client.reset();
        SetAppPath(QString());
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_Client> client;
    std::unique_ptr<TDM> dm;
    // Declared before ds, so the dataset that points to it is destroyed first.
    FlakyServer server;
    dataset::ClientDataSet ds;
    svc::ServiceDispatcher dispatcher;
    std::shared_ptr<remoting::TROLocalChannel> channel;
    int proxies = 0;
    // Collects the message boxes the helpers raise, so tests can check the texts or that none
    // appeared.
    RecordingMessageBoxes boxes;
};

TEST_F(DataHelpersTest, ASecondAttemptThatSucceedsLeavesTheDatasetOpenAndSaysNothing) {
    server.failures = 1;
    OpenTableWhere(ds, QStringLiteral("base002"), QStringLiteral("where ComID='01'"));
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(server.calls, 2);
    // The table name and the caller's clause are joined as they stand, so the clause has to bring
    // its own "where".
    EXPECT_EQ(server.commands[0], QStringLiteral("select * from base002 where ComID='01'"));
    // Both attempts ran under the shorter 30000 time-out, the failed one as well as the good one.
    EXPECT_EQ(server.timeouts, (std::vector<int>{30000, 30000}));
    EXPECT_EQ(dm->ROWIHTTPC->timeout(), 120000);  // restored
    EXPECT_EQ(Progress().count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DataHelpersTest, ThreeFailedAttemptsGiveTheNetworkMessage) {
    // Equal to the number of attempts: the server would answer a fourth call, so the error shows
    // that the helper stops after three.
    server.failures = 3;
    try {
        OpenDataSetSql(ds, QStringLiteral("select * from base002"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), U("网络忙或掉线,无法连接服务器，请稍候再试!"));
    }
    EXPECT_EQ(server.calls, 3);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(dm->ROWIHTTPC->timeout(), 120000);
    EXPECT_EQ(Progress().count(), 0);  // stepped down once, balancing the helper's own step up
    // The quick open tries once and passes the error on.
    server.calls = 0;
    // The provider fails while calls <= failures, so with the count back at 0 only the next open
    // fails. A second attempt would succeed, and the exception below therefore proves there was
    // just one.
    server.failures = 1;
    EXPECT_THROW(OpenDataSetQuick(ds, QStringLiteral("select 1")), std::runtime_error);
    EXPECT_EQ(server.calls, 1);
}

TEST_F(DataHelpersTest, TheBusyWaitIsBoundedAndLetsNoEventsRun) {
    // Atomic because the test thread sets it while the handler polls it on the caller's thread.
    std::atomic<bool> release{false};
    remoting::TROLocalChannel slow([&](const QByteArray&) {
        while (!release) QThread::msleep(5);
        return QByteArray();
    });
    // The call needs its own thread: the handler blocks until release is set, and the channel must
    // stay busy while this thread waits on it.
    std::thread caller([&] { slow.dispatch(QByteArray("x")); });
    while (!slow.busy()) QThread::msleep(1);
    bool ran = false;
    // Queued on an object of this thread, the lambda can run only when this thread processes
    // events. It serves as a probe for a wait that would pump the event loop.
    QMetaObject::invokeMethod(
        dm.get(), [&] { ran = true; }, Qt::QueuedConnection);
    // The handler is still held, so the 120 ms run out and the wait reports false.
    EXPECT_FALSE(WaitWhileChannelBusy(slow, 120));
    EXPECT_FALSE(ran);  // no event ran meanwhile
    // Released, the call ends within the handler's next few milliseconds: the wait sees it end.
    release = true;
    EXPECT_TRUE(WaitWhileChannelBusy(slow, 5000));
    caller.join();
    // An idle channel gives true even with no time allowed.
    EXPECT_TRUE(WaitWhileChannelBusy(slow, 0));
    // Delivers the queued lambda, which shows it was pending all along. It also has to run before
    // the local flag it refers to goes out of scope.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(DataHelpersTest, LookUpTriesTwiceOnFreshProxiesThenWarnsAndAborts) {
    int lookups = 0;
    QByteArray sent;
    dispatcher.on<svc::RSVRService::SqlLookup>([&](svc::CallContext&, svc::RSVRService::SqlLookup& call) {
        ++lookups;
        sent = call.SqlString;
        EXPECT_EQ(call.iType, 0);
        // Only the first attempt fails, so the value 7 can come only from the second.
        if (lookups == 1) throw std::runtime_error("busy");
        call.Result = remoting::Variant::fromInteger(7);
    });
    EXPECT_EQ(RemoteSqlLookup(U("select count(*) from sys020 where ProjID='项目'")).intValue(), 7);
    EXPECT_EQ(lookups, 2);
    // One proxy for each attempt: the retry does not reuse the one whose call failed.
    EXPECT_EQ(proxies, 2);
    // The statement travels as GBK bytes, so it is converted back before the comparison.
    EXPECT_EQ(veltrane::os::fromGbk(sent), U("select count(*) from sys020 where ProjID='项目'"));
    EXPECT_TRUE(boxes.shown.empty());

    // Registering the same call again puts this handler in place of the first; from here both
    // attempts fail.
    dispatcher.on<svc::RSVRService::SqlLookup>([&](svc::CallContext&, svc::RSVRService::SqlLookup&) {
        ++lookups;
        throw std::runtime_error("busy");
    });
    lookups = 0;
    // The user has already been told by the box, so the error that leaves is the silent one and
    // causes no second message.
    EXPECT_THROW(RemoteSqlLookup(QStringLiteral("select 1")), SilentAbort);
    EXPECT_EQ(lookups, 2);
    // ASSERT, because last() below needs a recorded box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, U("网络忙,请稍候再试!"));
    EXPECT_EQ(boxes.last().title, U("提示"));
}

TEST_F(DataHelpersTest, ServerCallsCarryTheirArguments) {
    // Each handler appends its arguments as one string, so the final comparison checks values and
    // call order together.
    QStringList seen;
    dispatcher.on<svc::RSVRService::GetID>([&](svc::CallContext&, svc::RSVRService::GetID& c) {
        // The kind of bill may hold Chinese and arrives as GBK; the two codes are plain Latin
        // text.
        seen << QString::fromLatin1(c.ComID + "|" + c.ProjID + "|") + veltrane::os::fromGbk(c.sType);
        c.Result = remoting::Variant::fromString("001");
    });
    dispatcher.on<svc::RSVRService::GetIDEx>([&](svc::CallContext&, svc::RSVRService::GetIDEx& c) {
        seen << QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(c.sType)).arg(c.DefLength).arg(c.FillLength);
        c.Result = remoting::Variant::fromInteger(5);
    });
    dispatcher.on<svc::RSVRService::ExecSQL>([&](svc::CallContext&, svc::RSVRService::ExecSQL& c) {
        seen << QString::fromLatin1(c.ssql) + QLatin1Char('|') + QString::number(c.iType);
    });
    dispatcher.on<svc::RSVRService::ChkProjEmpwr>([&](svc::CallContext&, svc::RSVRService::ChkProjEmpwr& c) {
        seen << QString::fromLatin1(c.sComID + "|" + c.sRoleID + "|" + c.sProjID);
        c.Result = true;
    });
    remoting::Variant v;
    GetBillID(QStringLiteral("01"), QStringLiteral("01001G"), U("合同"), v);
    EXPECT_EQ(v.string(), QByteArray("001"));
    GetBillIDEx(QStringLiteral("T1"), v);
    // Passes the length 6 explicitly, where the call before it leaves the length out and the
    // server receives 3. The fill length is 0 both times.
    GetBillIDExLen(QStringLiteral("T2"), 6, v);
    RemoteExecSql(QStringLiteral("exec p 'a'"));
    // The right check takes company and user from the session, so they are set before it is
    // called.
    RunSession().Update([&](TGVar& s) {
        s.ComID = QStringLiteral("01");
        s.UserID = QStringLiteral("zhangsan");
    });
    EXPECT_TRUE(CheckProjectRight(GVar(), QStringLiteral("01001G")));
    // In the last entry the user's ID "zhangsan" arrives in the argument called sRoleID.
    EXPECT_EQ(seen, (QStringList{U("01|01001G|合同"), "T1|3|0", "T2|6|0", "exec p 'a'|0", "01|zhangsan|01001G"}));
}

TEST(DataSetHelpers, FieldChangesLocateAndPendingChanges) {
    dataset::ClientDataSet ds;
    // The ":i" suffix makes Qty an integer field, needed for the comparison of numbers below.
    test::Fill(ds, {"Name", "Qty:i"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}});
    EXPECT_FALSE(DataSetHasChanges(nullptr));
    EXPECT_FALSE(DataSetHasChanges(&ds));

    // Text compares trimmed; a number compares as it is; an inserted row has no old value.
    ds.first();
    ds.edit();
    ds.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral(" a "));
    EXPECT_TRUE(IsFieldUnchanged(ds.fieldByName(QStringLiteral("Name"))));
    ds.fieldByName(QStringLiteral("Qty")).setAsInteger(9);
    EXPECT_FALSE(IsFieldUnchanged(ds.fieldByName(QStringLiteral("Qty"))));
    // An edit that is still open counts as a change, before anything has been posted.
    EXPECT_TRUE(DataSetHasChanges(&ds));
    ds.post();
    EXPECT_TRUE(DataSetHasChanges(&ds));  // the change log holds it
    ds.append();
    ds.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("g"));
    EXPECT_FALSE(IsFieldUnchanged(ds.fieldByName(QStringLiteral("Name"))));
    // Drops the inserted row; the posted edit of the first row stays in the change log until the
    // merge on the next line.
    ds.cancel();
    ds.mergeChangeLog();
    EXPECT_FALSE(DataSetHasChanges(&ds));

    // Locate: the first row whose trimmed text matches; without a match the cursor stays.
    ds.setRecNo(5);
    EXPECT_FALSE(LocateFieldText(ds, QStringLiteral("Name"), QStringLiteral("zz")));
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_TRUE(LocateFieldText(ds, QStringLiteral("Name"), QStringLiteral("c")));
    // The match lies before the starting row 5, so the search covers earlier rows and does not
    // just run on from the cursor.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.controlsDisabled());
    dataset::ClientDataSet empty;
    test::Fill(empty, {"Name"}, {});
    // With no rows there is nothing to match, not even an empty text.
    EXPECT_FALSE(LocateFieldText(empty, QStringLiteral("Name"), QString()));
}

TEST(CompanyDataQueries, TextsOfTheThreeLoads) {
    // The project code is used twice: whole, and cut after its "G", so 01001G001P also gives
    // 01001G. The expected texts are compared exactly, blanks included.
    const QStringList sql = TDM::CompanyDataSql(QStringLiteral("01"), QStringLiteral("01001G001P"));
    ASSERT_EQ(sql.size(), 3);
    EXPECT_EQ(sql[0], QStringLiteral("select * from Sys007   order by stype,sno "));
    EXPECT_EQ(sql[1], QStringLiteral("select ComID+ProjID as ID,* from base002  where isnull(isdelete,0)=0 and comID='01'  "
                                     "and (ProjID like '01001G001P%' or ProjID like '01001G%')"));
    EXPECT_EQ(sql[2], QStringLiteral("select svale,sName  from Sys090 where comid='01' and Projid='01001G'  "));
    // Without a "G" the prefix is empty: every project of the company, the parameters of Projid=''.
    const QStringList none = TDM::CompanyDataSql(QStringLiteral("01"), QStringLiteral("123"));
    EXPECT_TRUE(none[1].endsWith(QStringLiteral("(ProjID like '123%' or ProjID like '%')")));
    EXPECT_EQ(none[2], QStringLiteral("select svale,sName  from Sys090 where comid='01' and Projid=''  "));
    // Quotes stay inside their literals.
    const QStringList q = TDM::CompanyDataSql(QStringLiteral("0'1"), QStringLiteral("a'G"));
    // Each single quote is doubled, so 0'1 becomes 0''1 and cannot end the literal early.
    EXPECT_TRUE(q[1].contains(QStringLiteral("comID='0''1'  and (ProjID like 'a''G%' or ProjID like 'a''G%')")));
    // The user name is upper-cased and written as hex bytes: o'brien becomes O'BRIEN, 4F 27 42 52
    // 49 45 4E. Its quote is thus the digits 27, while the project code keeps ordinary quote
    // doubling.
    EXPECT_EQ(TDMLogin::MembershipSql(QStringLiteral("01'G"), QStringLiteral("o'brien")),
              QStringLiteral("select Count(*) from sys020 where ProjID='01''G' and UserID='4F27425249454E'"));
}

}  // namespace

// The server's "no such session": the first refusal is raised as itself and asks once for a login
// again, which runs when the event loop runs; refusals meanwhile end silently (told once is enough).
TEST(SessionLost, TheFirstRefusalAsksForALoginAgainAndTheNextOnesEndSilently) {
    int logins = 0;
    veltrane::core::InstallSessionLostHandler([&logins] { ++logins; }, [] { return true; });
    EXPECT_THROW(veltrane::remoting::raiseServerException("ESessionNotFound", "no session"), veltrane::core::SessionNotFoundError);
    EXPECT_TRUE(veltrane::core::SessionLostPending());
    // While the first request is pending, a second refusal changes its type to the silent one, so
    // callers add no further message.
    EXPECT_THROW(veltrane::remoting::raiseServerException("ESessionNotFound", "no session"), veltrane::core::SilentAbort);
    // The login is queued and not run inside the raise, so the failing call can unwind first.
    EXPECT_EQ(logins, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(veltrane::core::SessionLostPending());
    // Running the queued login cleared the pending state, so the next refusal is again raised as
    // itself and asks for another login.
    EXPECT_THROW(veltrane::remoting::raiseServerException("ESessionNotFound", "no session"), veltrane::core::SessionNotFoundError);
    QCoreApplication::processEvents();
    EXPECT_EQ(logins, 2);
    // The installed callback refers to the local counter, so it is replaced with an empty one
    // before the test returns.
    veltrane::core::InstallSessionLostHandler({});
}
