// The server's dispatcher: lookup by name, provider requests on every data-provider service,
// errors as server exception replies, and the client id of every reply.

#include "testbytes.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/services/server/dispatcher.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;
using namespace veltrane::services;
using namespace veltrane::services::server;
using testbytes::bytes;

namespace {

// Requests are built as raw bytes, passed straight to a ServiceDispatcher, and the bytes it
// returns are decoded as a client would decode them, with no channel in between except in the test
// of the provider requests. A request carries the client id and the two names from a BinMessage,
// followed by hand-written values. The reply is read header first: that step either raises the
// server's exception or leaves the message standing at the result. Each test sets up its own
// dispatcher, so handlers, the check before a call and the fallback do not carry over from one
// test to the next.
QByteArray request(const char* service, const char* method, const QByteArray& values, const QUuid& id) {
    BinMessage m;
    m.setClientId(id);
    m.startRequest("", service, method);
    // The values are joined on after encoding, which lets a test send bytes that a typed writer
    // would not produce, such as a text shorter than its stated length.
    QByteArray out = m.encode() + values;
    return out;
}

// Decodes a reply at once and turns its outcome into a text that can be compared. Calling error()
// also reads the names, so it takes the place of readReplyHeader() and is called once per reply.
struct Reply {
    BinMessage message;
    explicit Reply(const QByteArray& bytes) { message.decode(bytes); }
    std::string error() {
        try {
            message.readReplyHeader();
        } catch (const ServerException& e) {
            // Class and message are joined as in "ESessionError: no session", so one comparison
            // checks both.
            return e.className() + ": " + e.serverMessage();
        }
        // An empty text means that the header was read without a server exception.
        return "";
    }
};

// A fixed id, so that a reply carrying any other one, such as a fresh or empty id, is noticed.
const QUuid kId = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

TEST(Dispatcher, AnUnknownMethodOrServiceIsAnsweredWithAnException) {
    ServiceDispatcher d;
    Reply unknownMethod(d.dispatch(request("OperService", "Vanish", {}, kId)));
    EXPECT_EQ(unknownMethod.error(), "Exception: Unknown method \"Vanish\" of the service \"OperService\".");
    EXPECT_EQ(unknownMethod.message.clientId(), kId);
    Reply plainService(d.dispatch(request("FileTranService", "AS_GetRecords", {}, kId)));
    EXPECT_EQ(plainService.error(), "Exception: Unknown method \"AS_GetRecords\" of the service \"FileTranService\".")
        << "a plain service answers no provider request";
}

TEST(Dispatcher, NamesMatchWithoutRegardToCaseAndTheReplyRepeatsThem) {
    ServiceDispatcher d;
    // The handler is registered by type under the declared names, while the request below spells
    // both differently. The context shows the caller's spelling, and the reply repeats that too.
    d.on<OperService::UpdateCtlData>([](CallContext& context, OperService::UpdateCtlData& call) {
        EXPECT_EQ(context.service, "operservice");
        EXPECT_EQ(call.ComID, "C");
        call.Result = true;
    });
    Reply reply(d.dispatch(request("operservice", "UPDATECTLDATA", bytes("01000000 'C' 01000000 'P'"), kId)));
    MessageNames names = reply.message.readReplyHeader();
    EXPECT_EQ(names.service, "operservice");
    EXPECT_EQ(names.method, "UPDATECTLDATA");
    EXPECT_TRUE(reply.message.readBoolean());
}

TEST(Dispatcher, EveryRowOfTheTableIsFoundByItsNamesInEitherCase) {
    auto swapped = [](std::string_view s) {
        // Swaps the case of ASCII letters and leaves other characters alone, so "AS_GetRecords"
        // becomes "as_gETrECORDS".
        std::string out(s);
        for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 32) : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        return out;
    };
    for (const DispatchEntry& e : dispatchTable()) {
        // Two rows could match the same names, in which case find() has to return the earlier one.
        // The inner loop works out that row by plain search; it ends at the row itself at the
        // latest, so first is not null afterwards.
        const DispatchEntry* first = nullptr;
        for (const DispatchEntry& f : dispatchTable())
            if (sameText(f.service, e.service) && sameText(f.method, e.method)) {
                first = &f;
                break;
            }
        EXPECT_EQ(ServiceDispatcher::find(e.service, e.method), first) << e.service << "." << e.method;
        EXPECT_EQ(ServiceDispatcher::find(swapped(e.service), swapped(e.method)), first) << e.service << "." << e.method;
        // A name and a method that only run together are not a row.
        EXPECT_EQ(ServiceDispatcher::find(std::string(e.service) + std::string(e.method), ""), nullptr);
    }
    // Names are not trimmed: the trailing space makes this another method.
    EXPECT_EQ(ServiceDispatcher::find("RSVRService", "SqlLookup "), nullptr);
    EXPECT_EQ(ServiceDispatcher::find("", ""), nullptr);
}

TEST(Dispatcher, AProviderRequestHandlerServesEveryDataProviderService) {
    ServiceDispatcher d;
    std::vector<std::string> served;
    // One registration under AppServer covers the request on several services. Only
    // context.service tells the handler which of them was called.
    d.on<AppServer::AS_DataRequest>([&](CallContext& context, AppServer::AS_DataRequest& call) {
        served.push_back(context.service + ":" + call.ProviderName.toStdString());
        call.Result = QByteArray("ok");
    });
    // The channel hands each request to the dispatcher by reference, so d has to outlive it.
    auto channel = std::make_shared<TROLocalChannel>([&](const QByteArray& r) { return d.dispatch(r); });
    auto message = std::make_shared<BinMessage>();
    for (const char* service : {"OAService", "LoginService", "RSVRService"}) {
        TRODataSnapConnection connection(message, channel, service);
        EXPECT_EQ(connection.appServer()->AS_DataRequest("P", std::nullopt), Binary(QByteArray("ok")));
    }
    EXPECT_EQ(served, (std::vector<std::string>{"OAService:P", "LoginService:P", "RSVRService:P"}));
}

TEST(Dispatcher, TheCheckBeforeEveryCallSeesTheClientIdAndMayRefuse) {
    ServiceDispatcher d;
    bool handled = false;
    d.on<RSVRService::GetSvrTime>([&](CallContext&, RSVRService::GetSvrTime& call) {
        handled = true;
        call.Result = 1.0;
    });
    d.setBeforeCall([](CallContext& context) {
        // Throwing is how the check refuses a call: the error's class and message become the reply
        // and the handler is not run.
        if (context.clientId != kId) throw ServiceError("ESessionError", "no session");
    });
    Reply refused(d.dispatch(request("RSVRService", "GetSvrTime", {}, QUuid::createUuid())));
    EXPECT_EQ(refused.error(), "ESessionError: no session");
    EXPECT_FALSE(handled);
    Reply served(d.dispatch(request("RSVRService", "GetSvrTime", {}, kId)));
    EXPECT_EQ(served.error(), "");
    EXPECT_TRUE(handled);
}

TEST(Dispatcher, AHandlerErrorOfAnyKindBecomesTheReply) {
    ServiceDispatcher d;
    // A plain C++ exception has no server class name, so the reply gives it the class "Exception"
    // and keeps its text.
    d.on<RSVRService::ExecSQL>([](CallContext&, RSVRService::ExecSQL&) { throw std::runtime_error("Invalid object name 'x'."); });
    Reply reply(d.dispatch(request("RSVRService", "ExecSQL", bytes("01000000 'x' 00000000"), kId)));
    EXPECT_EQ(reply.error(), "Exception: Invalid object name 'x'.");
    EXPECT_EQ(reply.message.clientId(), kId);
}

TEST(Dispatcher, ARequestItCannotReadIsAnsweredWithTheClientIdItCarries) {
    ServiceDispatcher d;
    // The length says 16 but one byte follows. No handler is registered either, and the reply
    // still complains of the length, so the values are read before a missing handler counts.
    QByteArray cut = request("RSVRService", "ExecSQL", bytes("10000000 'x'"), kId);
    Reply reply(d.dispatch(cut));
    EXPECT_EQ(reply.error(), "Exception: Invalid string length (16).");
    EXPECT_EQ(reply.message.clientId(), kId);
    QByteArray garbage = cut;
    // Only the first five bytes are overwritten. The client id lies further on in the header and
    // can still be found, though the header as a whole is refused.
    garbage.replace(0, 5, "XXXXX");
    Reply refused(d.dispatch(garbage));
    EXPECT_EQ(refused.error(), "Exception: Invalid binary header. Either incompatible or not a binary message.");
    EXPECT_EQ(refused.message.clientId(), kId);
}

TEST(Dispatcher, AFallbackAnswersEveryCallWithoutAHandler) {
    ServiceDispatcher d;
    d.setFallback([](CallContext& context, CallArgs& call) {
        EXPECT_EQ(context.info, &call.method());
        EXPECT_EQ(call.method().name, "GetFileVer");
        // The fallback gets the arguments as the base class. This cast is valid only because the
        // request names GetFileVer; a fallback that serves several methods must look at
        // call.method() first.
        static_cast<FileTransferService::GetFileVer&>(call).Result = 7;
    });
    Reply reply(d.dispatch(request("FileTransferService", "GetFileVer", {}, kId)));
    // The result lies behind the reply's names, so the header has to be read before the integer.
    reply.message.readReplyHeader();
    EXPECT_EQ(reply.message.readInteger(), 7);
}

}  // namespace
