// Server exception replies (kind 1).

#include "testbytes.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// Adds no members: the distinct type is what the dynamic_cast in the raise test tells apart from
// UnregisteredServerException.
class ESessionLost : public ServerException {
public:
    using ServerException::ServerException;
};

// Puts a fixed 28-byte header before the body: 5 signature letters, 00 for uncompressed, 01 for an
// exception, 5 zero bytes and an all-zero client id. The body is appended unchanged, so a case can
// announce lengths that do not fit its data.
QByteArray exceptionReply(const QByteArray& body) { return bytes("'RO107' 00 01 0000000000 00000000000000000000000000000000") + body; }

TEST(ServerException, TheServerWritesClassNameAndText) {
    BinMessage m;
    m.setClientId(QUuid("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    m.writeException("EDatabaseError", "表不存在");
    EXPECT_EQ(m.kind(), MessageKind::Exception);
    // Lengths are 32-bit little-endian and count bytes of UTF-8, not characters: the four
    // characters of the text take 12 bytes, hence 0C000000. No service or method name precedes the
    // class name.
    EXPECT_EQ(hex(m.encode()), golden("'RO107' 00 01 0000000000 33221100 5544 7766 8899AABBCCDDEEFF"
                                      " 0E000000 'EDatabaseError' 0C000000 E8A1A8 E4B88D E5AD98 E59CA8"));
}

struct RaiseCase {
    const char* name;
    const char* className;
    bool registered;
};

const RaiseCase kRaise[] = {
    {"RegisteredClass", "ESessionLost", true},
    {"RegisteredClassInOtherCase", "esessionLOST", true},
    {"UnknownClass", "EDatabaseError", false},
};

class RaiseServerException : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseServerException, AsTheRegisteredClassOrTheUnregisteredOne) {
    // Registration outlives the message, so each case registers the class itself and removes it
    // again at the end. The checks in between do not return early, so a failed one still reaches
    // the removal.
    registerServerException<ESessionLost>("ESessionLost");
    BinMessage writer;
    writer.writeException(GetParam().className, "会话已失效");
    BinMessage m;
    m.decode(writer.encode());
    try {
        // For an exception reply this call throws instead of returning names; the next line runs
        // only if it did not.
        m.readReplyHeader();
        ADD_FAILURE() << "no exception";
    } catch (const ServerException& e) {
        EXPECT_EQ(dynamic_cast<const ESessionLost*>(&e) != nullptr, GetParam().registered);
        EXPECT_EQ(dynamic_cast<const UnregisteredServerException*>(&e) != nullptr, !GetParam().registered);
        EXPECT_EQ(std::string(e.what()), "An exception was raised on the server: 会话已失效");
        // The name comes back as the server spelled it, so the second case expects esessionLOST
        // although the lookup found ESessionLost.
        EXPECT_EQ(e.className(), GetParam().className);
        EXPECT_EQ(e.serverMessage(), "会话已失效");
    }
    unregisterServerException("ESessionLost");
}

INSTANTIATE_TEST_SUITE_P(Exception, RaiseServerException, ::testing::ValuesIn(kRaise),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerException, ExtraFieldsAfterTheTextAreIgnored) {
    BinMessage m;
    // The last four bytes belong to neither string. They must not turn the server's exception into
    // a decoding error.
    m.decode(exceptionReply(bytes("01000000 'E' 02000000 'no' 2A000000")));
    EXPECT_THROW(m.readReplyHeader(), UnregisteredServerException);
}

struct BadExceptionCase {
    const char* name;
    QByteArray body;
    const char* error;
};

// 01010000 is 257 and 01000100 is 65537, each one over its limit. Those two bodies hold all the
// announced bytes, so the limit fails them and not the end of the data. The last case has only two
// of the four length bytes, which gives a different error from a string that is cut short.
const BadExceptionCase kBadExceptions[] = {
    {"ClassNameOver256", bytes("01010000") + QByteArray(257, 'E') + bytes("00000000"), "Invalid string length (257)."},
    {"TextOver65536", bytes("01000000 'E' 01000100") + QByteArray(65537, 'x'), "Invalid string length (65537)."},
    {"TextPastTheEnd", bytes("01000000 'E' 05000000 'abc'"), "Invalid string length (5)."},
    {"EndsInsideTheTextLength", bytes("01000000 'E' 0500"), "Unexpected end of stream."},
};

class BadException : public ::testing::TestWithParam<BadExceptionCase> {};

TEST_P(BadException, FailsWithTheReadersError) {
    BinMessage m;
    m.decode(exceptionReply(GetParam().body));
    try {
        m.readReplyHeader();
        ADD_FAILURE() << "no exception";
    } catch (const ServerException&) {
        // This handler stands before the RemotingError one, so a server exception is reported as
        // such and not compared by its text.
        ADD_FAILURE() << "a server exception from a broken reply";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(Exception, BadException, ::testing::ValuesIn(kBadExceptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerException, LimitsAreInclusive) {
    BinMessage writer;
    // Exactly the limits, one byte less each than the lengths refused in kBadExceptions.
    writer.writeException(std::string(256, 'E'), std::string(65536, 'x'));
    BinMessage m;
    m.decode(writer.encode());
    EXPECT_THROW(m.readReplyHeader(), UnregisteredServerException);
}

}  // namespace
