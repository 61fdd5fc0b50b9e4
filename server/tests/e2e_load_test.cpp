// Load over loopback: 8 clients make 2,000 calls each against one server, reads and saves mixed.
// No call may fail, and every saved row must be there exactly once.

#include "server_process.h"

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace veltrane;
using namespace veltrane::services;

namespace {

constexpr int kClients = 8;
// Counts the login as call 0, so the loop in each client runs i from 1 to 1999. The expected row
// count further down is derived from this number and from the order of the cases in the switch;
// change them together.
constexpr int kCalls = 2000;

TEST(Load, EightClientsTwoThousandCallsEachMixedReadsAndSaves) {
    registerAllLibraries();
    testserver::ServerProcess server;
    std::atomic<int> failures{0};
    // One slot for each client: a thread writes only its own, so no lock is needed, and the slots
    // are read after the joins.
    std::vector<std::string> errors(kClients);

    // An exception that left the thread function would end the whole test program, so everything
    // is caught here. The first failure ends that client's loop, which means failures counts
    // clients, not calls.
    auto client = [&](int t) {
        try {
            auto channel = std::make_shared<remoting::TROHttpChannel>();
            channel->setTargetUrl(server.url());
            channel->setTimeout(30000);
            auto message = std::make_shared<remoting::BinMessage>();
            TLoginInfo info;
            auto ret = std::make_unique<TLoginReturn>();
            bool moveOne = false;
            if (!remoting::TRORemoteService(message, channel, "LoginService")
                     .as<ILoginService>()
                     ->Login("Admin", "admin888", 2, &info, ret, moveOne))
                throw std::runtime_error("login refused");
            // rsvr and the connection below share this message, so the session id set here goes
            // with the calls of both.
            message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
            auto rsvr = CoRSVRService::Create(message, channel);
            remoting::TRODataSnapConnection connection(message, channel, "BaseService");
            DataSnapRemoteServer provider(connection);
            dataset::ClientDataSet rows;
            rows.setRemoteServer(&provider);
            rows.setProviderName("DSP_PickData");
            // The condition is never true, so the dataset opens with the columns of Sys007 and no
            // rows; its rows are then the ones appended below.
            rows.setCommandText("select * from Sys007 where 1=0");
            rows.open();

            // A kind of its own for each client lets it count its rows exactly while seven others
            // write to the same table.
            const QByteArray kind = "load-" + QByteArray::number(t);
            int saved = 0;
            for (int i = 1; i < kCalls; ++i) {  // the login was call 0 (the open above is a read too)
                switch (i % 4) {
                    case 0:  // a statement
                        rsvr->ExecSQL(
                            "insert into Sys007 (sNo, sType, sName) values ('e" + QByteArray::number(i) + "', '" + kind + "', 'exec')", 0);
                        ++saved;
                        break;
                    case 1:  // a change packet
                        rows.append();
                        rows.fieldByName("sNo").setAsString("a" + QString::number(i));
                        rows.fieldByName("sType").setAsString(QString::fromLatin1(kind));
                        rows.fieldByName("sName").setAsString("apply");
                        rows.post();
                        if (rows.applyUpdates(0) != 0) throw std::runtime_error("a row was refused");
                        ++saved;
                        break;
                    case 2: {  // a look-up that sees every row saved so far, and no other
                        // The first look-up, at i = 2, expects 1 row (a1); the next, at i = 6,
                        // expects 3 (a1, e4, a5). A row that was lost, late or sent twice by a
                        // later applyUpdates ends the client here.
                        const double n = rsvr->SqlLookup("select count(*) from Sys007 where sType='" + kind + "'", 0).toDouble();
                        if (n != saved) throw std::runtime_error("saw " + std::to_string(n) + " rows, saved " + std::to_string(saved));
                        break;
                    }
                    default: {  // a small dataset
                        TSqlArray sqls;
                        sqls.Add("select top 20 * from Sys007 where sType='" + kind + "' order by AID desc");
                        if (rsvr->SqlGetData(&sqls)->count() != 1) throw std::runtime_error("a packet is missing");
                    }
                }
            }
        } catch (const std::exception& e) {
            ++failures;
            errors[static_cast<std::size_t>(t)] = e.what();
        }
    };
    std::vector<std::thread> threads;
    // The thread gets its own copy of t, so the loop may move on before the client has started.
    for (int t = 0; t < kClients; ++t) threads.emplace_back(client, t);
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kClients; ++t)
        EXPECT_TRUE(errors[static_cast<std::size_t>(t)].empty()) << t << ": " << errors[static_cast<std::size_t>(t)];
    // The totals below hold only if every client ran its loop to the end, so the test stops here
    // otherwise.
    ASSERT_EQ(failures.load(), 0);

    // Every row once: 2 saves in 4 calls, each with its own number.
    auto channel = std::make_shared<remoting::TROHttpChannel>();
    channel->setTargetUrl(server.url());
    auto message = std::make_shared<remoting::BinMessage>();
    TLoginInfo info;
    auto ret = std::make_unique<TLoginReturn>();
    bool moveOne = false;
    ASSERT_TRUE(remoting::TRORemoteService(message, channel, "LoginService")
                    .as<ILoginService>()
                    ->Login("Admin", "admin888", 2, &info, ret, moveOne));
    message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
    auto rsvr = CoRSVRService::Create(message, channel);
    // With 1999 calls there are 499 full rounds of four, giving 998 saves. The three calls left
    // over have remainders 1, 2 and 3, and only the first of them saves: 999 in all.
    const int expected = 2 * ((kCalls - 1) / 4) + ((kCalls - 1) % 4 >= 1 ? 1 : 0);
    for (int t = 0; t < kClients; ++t) {
        const QByteArray kind = "load-" + QByteArray::number(t);
        EXPECT_EQ(rsvr->SqlLookup("select count(*) from Sys007 where sType='" + kind + "'", 0).toDouble(), expected);
        // The plain count finds a missing or extra row; the distinct count also finds one number
        // saved twice in place of another. Numbers repeat between clients, so this holds only
        // within one kind.
        EXPECT_EQ(rsvr->SqlLookup("select count(distinct sNo) from Sys007 where sType='" + kind + "'", 0).toDouble(), expected);
    }
    // 8 x 999 = 7992 rows; this also catches a row stored under a load- kind that belongs to no
    // client.
    EXPECT_EQ(rsvr->SqlLookup("select count(*) from Sys007 where sType like 'load-%'", 0).toDouble(), expected * kClients);
}

}  // namespace
