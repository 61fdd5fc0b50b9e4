// Server event sinks: a writer's event message read by the sink's invoker. The client itself has
// no event receiver; the writers and invokers are only declared and registered.

#include "testbytes.h"
#include "veltrane/remoting/events.h"
#include "veltrane/services/catalogue.h"
#include "veltrane/services/events.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;
using namespace veltrane::services;
using testbytes::golden;
using testbytes::hex;

namespace {

// An event travels here from a writer, which turns a call into message bytes, to an invoker, which
// reads those bytes and calls the matching method of a sink. This sink writes each call into one
// text, so a test can check the method, the arguments and their order with a single comparison.
// Between the two steps the receiving message must be decoded and its names read, because the
// invoker takes the arguments from the current read position. The last test looks up a writer by
// interface identifier and an invoker by name for each declared sink.
class RecordingMsgEvent : public IMsgEvent {
public:
    std::string calls;
    void OnConnect(const TUserInfo* aUser) override { calls += "connect " + userOf(aUser) + ";"; }
    void OnDisConnect(const TUserInfo* aUser) override { calls += "disconnect " + userOf(aUser) + ";"; }
    void OnSendMessage(const TUserInfo* aUser, std::int32_t MsgType, const QByteArray& sMsg, const Binary& MsgEx,
                       bool IsPrivateMessage) override {
        calls += "message " + userOf(aUser) + " " + std::to_string(MsgType) + " " + sMsg.toStdString() + " " +
                 (MsgEx ? MsgEx->toStdString() : "none") + (IsPrivateMessage ? " private" : " public") + ";";
        // The call is recorded before the throw, so a test can tell an error raised by the sink
        // from an event that never reached it.
        if (MsgType < 0) throw std::runtime_error("refused");
    }

private:
    // An event may come without a user; the null pointer is shown as "nobody".
    static std::string userOf(const TUserInfo* u) { return u ? u->UserID.toStdString() : "nobody"; }
};

TEST(Events, TheInvokerCallsTheSinkWithWhatTheWriterWrote) {
    BinMessage m;
    TMsgEvent_Writer writer;
    TUserInfo user;
    user.UserID = "u1";
    QByteArray event = writer.OnSendMessage(m, &user, 3, "hi", QByteArray("x"), true);
    // The writer returns the encoded event and leaves no body behind in the message it was lent.
    EXPECT_EQ(m.bodySize(), 0);
    EXPECT_EQ(event[6], '\x02') << "an event message";

    BinMessage in;
    in.decode(event);
    MessageNames names = in.readNames();
    EXPECT_EQ(names.service, "MsgEvent");
    EXPECT_EQ(names.method, "OnSendMessage");
    // Only the part after the names is compared. It holds the user with its ten fields, of which
    // UserID alone is filled, then 3, 'hi', the stream 'x' with its presence byte, and true as
    // four bytes.
    EXPECT_EQ(hex(in.body().mid(in.readPosition())),
              golden("01 09000000 'TUserInfo' 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                     " 00000000 02000000 'u1' 00000000 03000000 02000000 'hi' 01 01000000 'x' 01000000"));

    // The lookup ignores case: the sink is registered as "MsgEvent".
    EventInvokerFactory factory = findEventInvoker("msgevent");
    ASSERT_NE(factory, nullptr);
    RecordingMsgEvent sink;
    factory()->invoke(in, names.method, sink);
    EXPECT_EQ(sink.calls, "message u1 3 hi x private;");
}

TEST(Events, AnEventThatRaisesPassesTheErrorOn) {
    BinMessage m;
    QByteArray event = TMsgEvent_Writer().OnSendMessage(m, nullptr, -1, "", std::nullopt, false);
    BinMessage in;
    in.decode(event);
    MessageNames names = in.readNames();
    RecordingMsgEvent sink;
    EXPECT_THROW(TMsgEvent_Invoker().invoke(in, names.method, sink), std::runtime_error);
    // The two spaces after -1 enclose the empty message text.
    EXPECT_EQ(sink.calls, "message nobody -1  none public;");
}

TEST(Events, AnUnknownEventOrASinkOfAnotherKindIsRefused) {
    BinMessage in;
    // The temporary message lives until the end of this statement, long enough for the writer to
    // use it and return its bytes.
    in.decode(TMsgEvent_Writer().OnConnect(*std::make_unique<BinMessage>(), nullptr));
    in.readNames();
    RecordingMsgEvent sink;
    EXPECT_THROW(TMsgEvent_Invoker().invoke(in, "OnVanish", sink), UnknownEventError);
    // A sink of another interface: the invoker takes any sink, so it has to find out at run time
    // that this one lacks OnConnect.
    struct OtherSink : ISvrEvents {
        void OnSystemShutdown(std::int32_t, const QByteArray&) override {}
        void OnSendError(const QByteArray&, const QByteArray&, std::int32_t) override {}
    } other;
    EXPECT_THROW(TMsgEvent_Invoker().invoke(in, "OnConnect", other), UnknownEventError);
}

TEST(Events, EveryDeclaredSinkHasItsWriterAndInvokerRegistered) {
    for (const catalogue::Sink& s : catalogue::sinks()) {
        SCOPED_TRACE(std::string(s.name));
        EventWriterFactory writer = findEventWriter(s.iid);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer()->sinkName(), s.name);
        EventInvokerFactory invoker = findEventInvoker(s.name);
        ASSERT_NE(invoker, nullptr);
        EXPECT_EQ(invoker()->sinkName(), s.name);
    }
    EXPECT_EQ(IMsgEvent::IID(), QUuid::fromString(QStringLiteral("{405142A5-BB5D-4EC3-9988-CC9A82E9F00B}")));
}

}  // namespace
