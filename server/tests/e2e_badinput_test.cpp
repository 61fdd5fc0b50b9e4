// Bad input against the real server: every malformed, foreign or oversized request gets a server
// exception reply or an HTTP error, the server keeps serving, and the database stays as it was.

#include "server_process.h"

#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::services;
using remoting::BinMessage;
using remoting::ServerException;
using remoting::TROHttpChannel;

namespace {

constexpr int kMaxRequest = 1 << 20;

class BadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAllLibraries();
        server = new testserver::ServerProcess({"--max-request", std::to_string(kMaxRequest)});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        channel = std::make_shared<TROHttpChannel>();
        channel->setTargetUrl(server->url());
        channel->setTimeout(20000);
        message = std::make_shared<BinMessage>();
        TLoginInfo info;
        auto ret = std::make_unique<TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(message, channel, "LoginService").as<ILoginService>();
        ASSERT_TRUE(login->Login("Admin", "admin888", 2, &info, ret, moveOne));
        session = QUuid::fromString(QString::fromLatin1(ret->aSessionID));
        message->setClientId(session);
        before = snapshot();
    }

    void TearDown() override {
        // The server still serves and the database is as it was.
        EXPECT_TRUE(server->running());
        EXPECT_EQ(snapshot(), before);
    }

    // Every row of the tables a bad request could have touched.
    QByteArray snapshot() {
        TSqlArray sqls;
        for (const char* t : {"base001", "base002", "sys001", "Sys090", "Sys006", "Sys007"}) sqls.Add(QByteArray("select * from ") + t);
        auto data = CoRSVRService::Create(message, channel)->SqlGetData(&sqls);
        QByteArray all;
        for (int i = 0; i < data->count(); ++i) all += *data->GetItems(i);
        return all;
    }

    // A well-formed look-up request of this session.
    QByteArray request(const char* service = "RSVRService", const char* method = "SqlLookup") {
        BinMessage m;
        m.setClientId(session);
        m.startRequest("", service, method);
        m.writeString("delete from base002");  // would change the database if it ever ran as a statement
        m.writeInteger(0);
        return m.encode();
    }

    // Sends raw bytes through the channel (enciphered) and reads the reply.
    std::string expectServerException(const QByteArray& bytes, const char* what) {
        BinMessage reply;
        reply.decode(channel->dispatch(bytes));
        try {
            reply.readReplyHeader();
            ADD_FAILURE() << what << ": no server exception";
        } catch (const ServerException& e) {
            return e.serverMessage();
        }
        return {};
    }

    static testserver::ServerProcess* server;
    std::shared_ptr<TROHttpChannel> channel;
    std::shared_ptr<BinMessage> message;
    QUuid session;
    QByteArray before;
};
testserver::ServerProcess* BadInput::server = nullptr;

TEST_F(BadInput, GarbageAndTruncatedBodies) {
    expectServerException(QByteArray("this is not a message at all"), "garbage");
    expectServerException(QByteArray(), "empty");
    const QByteArray good = request();
    for (qsizetype cut : {qsizetype(5), qsizetype(27), qsizetype(28), qsizetype(35), good.size() - 1})
        expectServerException(good.left(cut), "truncated");
    QByteArray badLength = good;
    badLength[28] = '\x7F';  // the service name's length runs past the end
    expectServerException(badLength, "length past the end");
}

TEST_F(BadInput, WronglyCompressedBodies) {
    QByteArray flagged = request();
    flagged[5] = 1;  // says zlib, is not
    expectServerException(flagged, "not zlib");
    // A real zlib stream that inflates to far more than it should (a compression bomb).
    BinMessage big;
    big.setClientId(session);
    big.startRequest("", "RSVRService", "SqlLookup");
    big.writeString(QByteArray(80 << 20, ' ') + "select 1");  // 80 MiB of blanks, above the 64 MiB limit
    big.writeInteger(0);
    const QByteArray bomb = big.encode();
    ASSERT_LT(bomb.size(), kMaxRequest);
    EXPECT_NE(expectServerException(bomb, "compression bomb").find("inflates beyond"), std::string::npos);
}

TEST_F(BadInput, WronglyEnciphered) {
    // Sealed with a foreign send key: the server cannot open it and says so.
    remoting::ChannelKeys foreign;
    foreign.sendKey = "00112233445566778899AABBCCDDEEFF";
    channel->setKeys(foreign);
    expectServerException(request(), "foreign key");
    channel->setKeys(remoting::ChannelKeys());
    // Plain: the server answers enciphered, which a plain client reports as encryption on the other side.
    channel->setEncryption(false);
    try {
        BinMessage reply;
        reply.decode(channel->dispatch(request()));
        ADD_FAILURE() << "a plain request was answered plainly";
    } catch (const remoting::InvalidBinaryHeaderError& e) {
        EXPECT_TRUE(e.encrypted());
    }
    // A changed byte of an envelope.
    QByteArray sealed = remoting::Envelope(remoting::ChannelKeys::kDefaultSendKey).seal(request());
    sealed[20] = static_cast<char>(sealed[20] ^ 0x40);
    BinMessage reply;
    reply.decode(remoting::Envelope(remoting::ChannelKeys::kDefaultReceiveKey).open(channel->dispatch(sealed)));
    EXPECT_THROW(reply.readReplyHeader(), ServerException);
    channel->setEncryption(true);
}

TEST_F(BadInput, OversizedBodyIsAnHttpError) {
    channel->setEncryption(false);
    try {
        channel->dispatch(QByteArray(kMaxRequest + 1, 'x'));
        ADD_FAILURE() << "an oversized body was taken";
    } catch (const remoting::HttpStatusError& e) {
        EXPECT_EQ(e.status(), 413);
    }
    channel->setEncryption(true);
    // Another path, another verb.
    channel->setTargetUrl(server->url("/other"));
    EXPECT_THROW(channel->dispatch(request()), remoting::HttpStatusError);
    channel->setTargetUrl(server->url("/bIn"));  // the path in any letter case
    expectServerException(request("RSVRService", "NoSuchMethod"), "path in another case reaches the server");
    channel->setTargetUrl(server->url());
}

TEST_F(BadInput, UnknownServicesMethodsAndClasses) {
    expectServerException(request("NoSuchService", "SqlLookup"), "unknown service");
    expectServerException(request("RSVRService", "NoSuchMethod"), "unknown method");
    expectServerException(request("RSVRService", "MovReckoning"), "declared, no body: not supported");
    // A batch whose item names a class that is not registered, or one of the wrong kind.
    for (const char* cls : {"TNoSuchClass", "TLoginInfo"}) {
        BinMessage m;
        m.setClientId(session);
        m.startRequest("", "OperService", "GetProviderData");
        m.writePresent(true);
        m.writeInteger(1);
        m.writePresent(true);
        m.writeString(cls);
        m.writeString("DSP_PickData");
        m.writeString("delete from base002");
        expectServerException(m.encode(), cls);
    }
    // A request whose client id is no session: refused, and the reply still carries that id.
    BinMessage stranger;
    stranger.startRequest("", "RSVRService", "ExecSQL");
    stranger.writeString("delete from base002");
    stranger.writeInteger(0);
    BinMessage reply;
    reply.decode(channel->dispatch(stranger.encode()));
    EXPECT_EQ(reply.clientId(), stranger.clientId());
    try {
        reply.readReplyHeader();
        ADD_FAILURE() << "a call without a session was served";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.className(), "ESessionNotFound");
    }
    // Statements a helper refuses: two at once, and text the dialect cannot translate.
    expectServerException(request("RSVRService", "SqlLookup").replace("delete from base002", "select 1; delete from base002"),
                          "two statements");
}

}  // namespace
