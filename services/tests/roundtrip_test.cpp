// Every method of every service through its proxy, the in-memory channel and the server's
// dispatcher: the request carries the in and var values in declared order and by their types,
// the server reads them and its reply is read back into Result and the var and out values. The
// cases are the description itself: every own method of every service with a proxy, and the seven
// provider requests on every data-provider service, those without a proxy included.

#include "samples.h"
#include "testbytes.h"
#include "testglue.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/services/catalogue.h"
#include "veltrane/services/server/dispatcher.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::services;
using testbytes::hex;

namespace {

struct Case {
    std::string service;
    const catalogue::Method* method;
    testglue::Invoke invoke;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.service << "." << c.method->name; }

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const catalogue::Service& s : catalogue::services()) {
        if (s.provider) {
            for (const catalogue::Method& m : catalogue::providerRequests())
                for (const testglue::ProxyCall& call : testglue::proxyCalls())
                    if (call.service.empty() && call.method == m.name) cases.push_back({std::string(s.name), &m, call.invoke});
        }
        for (const catalogue::Method& m : s.methods)
            for (const testglue::ProxyCall& call : testglue::proxyCalls())
                if (call.service == s.name && call.method == m.name) cases.push_back({std::string(s.name), &m, call.invoke});
    }
    return cases;
}

// The values after the two names of a whole message.
QByteArray valuesOf(const QByteArray& wholeMessage, remoting::MessageNames* names = nullptr) {
    remoting::BinMessage m;
    m.decode(wholeMessage);
    remoting::MessageNames n = m.readNames();
    if (names) *names = n;
    return m.body().mid(m.readPosition());
}

remoting::BinMessage messageWithValues(const QByteArray& values) {
    remoting::BinMessage m;
    m.decode(testbytes::replyWith(values));
    m.readNames();
    return m;
}

class EveryMethod : public ::testing::TestWithParam<Case> {};

TEST_P(EveryMethod, TravelsInDeclaredOrderAndReadsResultAndOutputsBack) {
    const Case& c = GetParam();
    const catalogue::Method& method = *c.method;
    const QByteArray request = samples::requestValues(method, 1);
    const QByteArray reply = samples::replyValues(method, 1000);

    // The caller's values, read from the sample request.
    const server::DispatchEntry* entry = server::ServiceDispatcher::find(c.service, method.name);
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<server::CallArgs> callerValues = entry->make();
    {
        remoting::BinMessage m = messageWithValues(request);
        callerValues->readRequest(m);
        EXPECT_EQ(m.remaining(), 0) << "the call class reads fewer values than the description has";
    }

    // The server: checks what it read, answers with the sample reply.
    server::ServiceDispatcher dispatcher;
    std::string handledService;
    dispatcher.setFallback([&](server::CallContext& context, server::CallArgs& call) {
        handledService = context.service;
        remoting::BinMessage written;
        written.startReply("", "");
        call.writeRequest(written);
        EXPECT_EQ(hex(written.body().mid(8)), hex(request)) << "the server read other values";
        remoting::BinMessage m = messageWithValues(reply);
        call.readReply(m);
        EXPECT_EQ(m.remaining(), 0);
    });
    QByteArray sentRequest, sentReply;
    auto channel = std::make_shared<remoting::TROLocalChannel>([&](const QByteArray& bytes) {
        sentRequest = bytes;
        sentReply = dispatcher.dispatch(bytes);
        return sentReply;
    });
    auto message = std::make_shared<remoting::BinMessage>();
    const QUuid clientId = message->clientId();
    auto proxy = testglue::makeProxy(c.service, message, channel);

    c.invoke(*proxy, *callerValues);

    remoting::MessageNames names;
    EXPECT_EQ(hex(valuesOf(sentRequest, &names)), hex(request)) << "the proxy wrote other values";
    EXPECT_EQ(names.service, c.service);
    EXPECT_EQ(names.method, method.name);
    EXPECT_EQ(handledService, c.service);
    EXPECT_EQ(hex(valuesOf(sentReply)), hex(reply)) << "the server wrote its reply in another order";
    remoting::BinMessage afterCall;
    afterCall.startReply("", "");
    callerValues->writeReply(afterCall);
    EXPECT_EQ(hex(afterCall.body().mid(8)), hex(reply)) << "the proxy read other values from the reply";
    EXPECT_EQ(message->clientId(), clientId) << "the reply carries the request's client id";
    EXPECT_EQ(message->bodySize(), 0) << "the message holds nothing after the call";
}

INSTANTIATE_TEST_SUITE_P(Services, EveryMethod, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.service + "_" + std::string(info.param.method->name); });

}  // namespace
