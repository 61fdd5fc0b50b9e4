// Proxies against golden bytes written from the interface units (parameter order and types, the
// reply's order), the classes of structures read from a reply, calls that fail, and the ways a
// proxy is obtained: co-classes, remote-service components and data connections.

#include "testbytes.h"
#include "testglue.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/services/catalogue.h"
#include "veltrane/services/server/dispatcher.h"
#include "veltrane/services/services.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using namespace veltrane::remoting;
using namespace veltrane::services;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// A channel that records the request and answers with given values after two empty names.
struct Wire {
    // Holds the latest request only; a second call through the same channel overwrites it.
    QByteArray request;
    // Read when a request arrives, so it may be set at any time before the call.
    QByteArray replyValues;
    std::shared_ptr<BinMessage> message = std::make_shared<BinMessage>();
    // The lambda keeps the address of this Wire. A copy would share the channel and still record
    // into the first object, so a Wire has to stay where it was built.
    std::shared_ptr<TROLocalChannel> channel = std::make_shared<TROLocalChannel>([this](const QByteArray& r) {
        request = r;
        return testbytes::replyWith(replyValues);
    });

    // The request's body: names and values.
    std::string requestBody() const {
        // Decoding into a message of its own leaves the proxy's message untouched, whose empty
        // body is checked after the call.
        BinMessage m;
        m.decode(request);
        return hex(m.body());
    }
};

// The expected start of a request body. It is made with startReply, which works because a request
// and a reply lay out the two names alike; the message is never encoded, only its body is used.
std::string names(const char* service, const char* method) {
    QByteArray out;
    BinMessage m;
    m.startReply(service, method);
    return hex(m.body());
}

// A call without values adds nothing after the names, and a trailing space would make the
// comparison fail.
std::string concat(const std::string& a, const std::string& b) { return b.empty() ? a : a + " " + b; }

// The text is 38 characters long with its braces, which is the 26000000 before it in the login
// reply.
const char* kSession = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// One call described from both ends: what must be sent under which names, what the server answers,
// and a function that makes the call and checks what came out of it.
struct GoldenCase {
    const char* name;
    const char* service;
    const char* method;
    const char* request;  // the values after the names
    const char* reply;    // the values of the reply
    std::function<void(Wire&)> callAndCheck;
};

// The requests show how parameters travel. An 'in' or 'var' value is in the request, an 'out'
// value is not; in the services' own methods the reply starts with Result, if there is one,
// followed by the 'var' and 'out' values in order of declaration.
const GoldenCase kGoldenCases[] = {
    {"LoginSendsTheLoginInfoInWireOrderAndAnEmptyReturn", "LoginService", "Login",
     "02000000 'u1' 02000000 'pw' 02000000"
     " 01 0A000000 'TLoginInfo' 02000000 '99' 01000000 '7' 02000000 'PC' 04000000 'user' 0000000000000000"
     " 02000000 'SN' 09000000 '127.0.0.1' 02000000 '99' 00000000"
     " 01 0C000000 'TLoginReturn' 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
     " 0000000000000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
     "01000000 01 0C000000 'TLoginReturn' 26000000 '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}' 03000000"
     " 03000000 'C01' 00000000 00000000 00000000 01000000 00000000 0000000000000000 00000000 00000000 00000000"
     " 03000000 'R01' 00000000 0A000000 02000000 'u1' 04000000 'User' 58000000 01000000",
     [](Wire& w) {
         auto login = std::make_shared<TLoginService_Proxy>(w.message, w.channel);
         // The fields are filled in another order than they are sent. On the wire BiosInfo comes
         // first, then ClientVer, ComputerName and FileName, an eight-byte field left at zero,
         // IdeSN, Ip and LockInfo.
         TLoginInfo info;
         info.IdeSN = "SN";
         info.BiosInfo = "99";
         info.LockInfo = "99";
         info.Ip = "127.0.0.1";
         info.ClientVer = "7";
         info.FileName = "user";
         info.ComputerName = "PC";
         // The return structure is a 'var' parameter: this empty one is sent in full, and the one
         // read from the reply takes its place. It is held by a unique_ptr so that the call can
         // exchange the object.
         auto ret = std::make_unique<TLoginReturn>();
         // Not part of the request. It is the last 01000000 of the reply, after the structure.
         bool moveOne = false;
         EXPECT_TRUE(login->Login("u1", "pw", 2, &info, ret, moveOne));
         ASSERT_NE(ret, nullptr);
         EXPECT_EQ(ret->aSessionID, kSession);
         EXPECT_EQ(ret->AudiLevel, 3);
         EXPECT_EQ(ret->ComID, "C01");
         EXPECT_EQ(ret->EditionID, 1);
         EXPECT_EQ(ret->RoleID, "R01");
         EXPECT_EQ(ret->UserDataLevel, 10);
         EXPECT_EQ(ret->UserID, "u1");
         EXPECT_EQ(ret->UserName, "User");
         EXPECT_EQ(ret->UserProjLevel, 88);
         EXPECT_TRUE(moveOne);
     }},
    {"LogoutWaitsForTheReplyAndReadsNothing", "LoginService", "Logout",
     "02000000 'u1' 01 0A000000 'TLoginInfo' 00000000 00000000 00000000 00000000 0000000000000000 00000000 00000000"
     " 00000000 00000000",
     "",
     [](Wire& w) {
         TLoginInfo info;
         // With no Result and no outputs the reply holds only its names, so an empty list of reply
         // values is a complete answer.
         std::make_shared<TLoginService_Proxy>(w.message, w.channel)->Logout("u1", &info);
         EXPECT_FALSE(w.request.isEmpty());
     }},
    {"SaveMasterDetailSendsNullForAnUnchangedMaster", "OperService", "SaveMasterDetail",
     "05000000 'DSP_M' 01000000 05000000 'DSP_D' 11200000 02000000 'dd'", "01000000",
     [](Wire& w) {
         // Variants sent as parameters have neither presence byte nor stream length. The null
         // master is just 01000000, and the detail is 11200000, the length 2 and 'dd'.
         EXPECT_TRUE(
             CoOperService::Create(w.message, w.channel)->SaveMasterDetail("DSP_M", Variant::null(), "DSP_D", Variant::fromBytes("dd")));
     }},
    {"ChekMaterialStorageSendsAnInt64KeyAndReadsResultFirst", "OperService", "ChekMaterialStorage",
     "0700000000000000 01000000 'C' 01000000 'P' 01000000 'S' 01000000 'M' 000000000000F83F 00000000", "00000000 04000000 'none'",
     [](Wire& w) {
         // The memo is sent as well as read: its empty text is the last 00000000 of the request.
         // The key 7 takes eight bytes here, and 1.5 is the double 000000000000F83F.
         QByteArray memo;
         EXPECT_FALSE(CoOperService::Create(w.message, w.channel)->ChekMaterialStorage(7, "C", "P", "S", "M", 1.5, memo));
         EXPECT_EQ(memo, "none");
     }},
    {"ChkControlTargetSendsAnInt32Key", "OperService", "ChkControlTarget",
     "07000000 01000000 'C' 01000000 'P' 01000000 'T' 0000000000000040 0000000000000840 00000000 00000000"
     " 00000000 000000000000F03F 0000000000000040 0000000000000000 0000000000000000 0000000000000000"
     " 0000000000000000",
     "01000000 000000000000F03F 0000000000000040 0000000000000840 0000000000001040",
     [](Wire& w) {
         // These four are 'var' parameters and make up the last four doubles of the request, so
         // they need a value before the call. The reply brings 1, 2, 3 and 4 in the same order,
         // which would reveal two that were swapped.
         double recent = 0, control = 0, recentMoney = 0, controlMoney = 0;
         EXPECT_TRUE(CoOperService::Create(w.message, w.channel)
                         ->ChkControlTarget(7, "C", "P", "T", 2.0, 3.0, "", "", "", 1.0, 2.0, recent, control, recentMoney, controlMoney));
         EXPECT_EQ(recent, 1.0);
         EXPECT_EQ(control, 2.0);
         EXPECT_EQ(recentMoney, 3.0);
         EXPECT_EQ(controlMoney, 4.0);
     }},
    {"GetRecordFromPageSendsTheCountAndReadsTheTotalAfterThePage", "SPService", "GetRecordFromPage",
     "08000000 'select 1' 96000000 01000000 00000000", "01 0A000000 11200000 02000000 'pk' D2040000",
     [](Wire& w) {
         TRORemoteService component(w.message, w.channel, "SPService");
         // Sent as the final 00000000 after 150 (96000000) and 1. In the reply the total follows
         // the page: D2040000 is 1234.
         std::int32_t total = 0;
         Binary page = component.as<ISPService>()->GetRecordFromPage("select 1", 150, 1, total);
         EXPECT_EQ(total, 1234);
         EXPECT_EQ(variantFromStream(page).bytes(), QByteArray("pk"));
     }},
    {"GetClTotalPageSendsNoRecordCountAndReadsOne", "SPService", "GetClTotalPage",
     "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 02000000 2C010000",
     "11200000 01000000 'x' 07000000",
     [](Wire& w) {
         TRORemoteService component(w.message, w.channel, "SPService");
         // The request holds nine empty texts, 0, 2 and 300 (2C010000), but no total. The start
         // value -1 occurs in neither message, so 7 can only come from the reply.
         std::int32_t total = -1;
         Variant packet = component.as<ISPService>()->GetClTotalPage("", "", "", "", "", "", "", "", "", 0, 2, 300, total);
         EXPECT_EQ(total, 7);
         EXPECT_EQ(packet.bytes(), QByteArray("x"));
     }},
    {"GetPayNoReadsAWideStringResult", "GclService", "GetPayNo", "01000000 'C' 01000000 'P'", "03000000 4E006F002E00",
     [](Wire& w) {
         TRORemoteService component(w.message, w.channel, "GclService");
         // A wide text is counted in characters, not bytes: 03000000 is followed by six bytes of
         // UTF-16.
         EXPECT_EQ(component.as<IGclService>()->GetPayNo("C", "P"), QString("No."));
     }},
    {"DownloadSequenceReadsAnEmptyChunkAsAnEmptyStream", "FileTransferService", "DownloadSequence", "0A000000 'Client.exe' 03000000",
     "01 00000000 0000010000000000",
     [](Wire& w) {
         Binary data;
         // The size is a 64-bit value: 0000010000000000 is 65536. Reading only four bytes would
         // leave the number right but half of the field unread.
         std::int64_t size = 0;
         CoFileTransferService::Create(w.message, w.channel)->DownloadSequence("Client.exe", 3, data, size);
         // An end of file in the transfer is a chunk with a value but no bytes (01 00000000), to
         // be told apart from no value. The test stops here if there is none, since the next line
         // looks inside it.
         ASSERT_TRUE(data.has_value());
         EXPECT_TRUE(data->isEmpty());
         EXPECT_EQ(size, 65536);
     }},
    {"GetFileVerMsgExReadsTheVersionBeforeTheMessage", "FileTransferService", "GetFileVerMsgEx", "09000000 'MorvexPro'",
     "2A000000 03000000 'new'",
     [](Wire& w) {
         // An 'out' text, so the request ends after the file name. The version 42 (2A000000) is
         // Result and therefore comes before it.
         QByteArray msg;
         EXPECT_EQ(CoFileTransferService::Create(w.message, w.channel)->GetFileVerMsgEx("MorvexPro", msg), 42);
         EXPECT_EQ(msg, "new");
     }},
    {"MovReckoningSendsYearBeforeMonthAsTexts", "RSVRService", "MovReckoning",
     "03000000 'C01' 04000000 'C01G' 04000000 '2010' 01000000 '7'", "01000000",
     [](Wire& w) { EXPECT_TRUE(CoRSVRService::Create(w.message, w.channel)->MovReckoning("C01", "C01G", "2010", "7")); }},
    {"SqlGetDataSendsTheTextsAndReadsOnePacketEach", "RSVRService", "SqlGetData", "01 02000000 08000000 'select 1' 08000000 'select 2'",
     "01 02000000 01 0A000000 11200000 02000000 'p1' 01 0A000000 11200000 02000000 'p2'",
     [](Wire& w) {
         TSqlArray texts;
         // Add returns the index of the new item, counted from 0.
         EXPECT_EQ(texts.Add("select 1"), 0);
         EXPECT_EQ(texts.Add("select 2"), 1);
         auto packets = CoRSVRService::Create(w.message, w.channel)->SqlGetData(&texts);
         ASSERT_EQ(packets->count(), 2);
         EXPECT_EQ(variantFromStream(packets->GetItems(1)).bytes(), QByteArray("p2"));
         // With two items, index 2 is the first one past the end and raises an error instead of
         // returning an empty value.
         EXPECT_THROW(packets->GetItems(2), ArrayIndexError);
     }},
    {"ApplyUpdatesExReplacesTheArray", "DRSJService", "ApplyUpdatesEx",
     "01 01000000 01 0F000000 'TDeltaToApplyEx' 01 04000000 01000000 01000000 'P'",
     "01 01000000 01 0F000000 'TDeltaToApplyEx' 01 00000000 01000000 'Q'",
     [](Wire& w) {
         auto deltas = std::make_unique<TDeltaArrayEx>();
         // The reference points into the array, which the call below replaces, so it must not be
         // used after that.
         TDeltaToApplyEx& d = deltas->Add();
         d.ProviderName = "P";
         d.Delta = variantToStream(Variant::null());
         // Kept for comparing addresses only: once the call has succeeded the object behind it is
         // gone.
         const TDeltaArrayEx* before = deltas.get();
         CoDRSJService::Create(w.message, w.channel)->ApplyUpdatesEx(deltas);
         ASSERT_NE(deltas, nullptr);
         EXPECT_NE(deltas.get(), before);
         EXPECT_EQ(deltas->GetItems(0)->ProviderName, "Q");
     }},
    {"GetDataListSendsTheCostBatch", "CostService", "GetDataList",
     "01 02000000 01 08000000 'TSqlList' 01000000 'A' 01000000 'X' 01 08000000 'TSqlList' 01000000 'B' 01000000 'Y'", "01 00000000",
     [](Wire& w) {
         TSqlAryList list;
         list.Add().ProviderName = "A";
         // A structure item can be filled through the reference that Add returns or later through
         // GetItems. Both reach the item held by the array.
         list.GetItems(0)->sSql = "X";
         TSqlList& second = list.Add();
         second.ProviderName = "B";
         second.sSql = "Y";
         // The reply 01 00000000 is an array that is present and has no items, so the returned
         // pointer can be followed.
         EXPECT_EQ(CoCostService::Create(w.message, w.channel)->GetDataList(&list)->count(), 0);
     }},
    // The provider requests: outputs first, Result last, under the connection's service name.
    {"GetRecordsReadsItsOutputsBeforeTheResult", "OAService", "AS_GetRecords",
     "05000000 44005300500031005800 FFFFFFFF 00000000 03000000 730065006C00 00 00000000",
     "05000000 00 02000000 'od' 01 0A000000 11200000 02000000 'rs'",
     [](Wire& w) {
         TRODataSnapConnection connection(w.message, w.channel, "OAService");
         // An 'out' value: between -1 (FFFFFFFF) and the wide text 'sel' the request has just one
         // zero, which is the 0 passed after it. In the reply it is the leading 05000000.
         std::int32_t recsOut = 0;
         // Travels both ways, as a lone 00 each time because it has no value.
         Binary params;
         QByteArray ownerData;
         Binary result = connection.appServer()->AS_GetRecords("DSP1X", -1, recsOut, 0, "sel", params, ownerData);
         EXPECT_EQ(recsOut, 5);
         EXPECT_FALSE(params.has_value());
         EXPECT_EQ(ownerData, "od");
         EXPECT_EQ(variantFromStream(result).bytes(), QByteArray("rs"));
     }},
    {"ApplyUpdatesReadsErrorCountAndOwnerDataBeforeTheResult", "RSVRService", "AS_ApplyUpdates",
     "01000000 5800 01 04000000 01000000 FFFFFFFF 03000000 'old'", "02000000 00000000 01 04000000 01000000",
     [](Wire& w) {
         TRODataSnapConnection connection(w.message, w.channel, "RSVRService");
         std::int32_t errors = 0;
         // The owner data goes out as 'old' and comes back empty. The empty text must replace the
         // old one and not be taken for "unchanged".
         QByteArray ownerData = "old";
         Binary result = connection.appServer()->AS_ApplyUpdates("X", variantToStream(Variant::null()), -1, errors, ownerData);
         EXPECT_EQ(errors, 2);
         EXPECT_EQ(ownerData, "");
         EXPECT_TRUE(variantFromStream(result).isNull());
     }},
    {"GetProviderNamesReadsAnArrayOfTexts", "BaseService", "AS_GetProviderNames", "",
     "01 02000000 0C000000 'DSP_PickData' 08000000 'DSP_Base'",
     [](Wire& w) {
         // A service proxy answers provider requests itself, without a data connection in between.
         // This one has no values, so the request body is the two names alone.
         auto names = CoBaseService::Create(w.message, w.channel)->AS_GetProviderNames();
         ASSERT_EQ(names->count(), 2);
         EXPECT_EQ(names->GetItems(1), "DSP_Base");
     }},
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, WritesTheRequestAndReadsTheReply) {
    const GoldenCase& c = GetParam();
    Wire w;
    // Must precede the call, because the channel builds its answer while the call is running.
    w.replyValues = bytes(c.reply);
    c.callAndCheck(w);
    EXPECT_EQ(w.requestBody(), concat(names(c.service, c.method), golden(c.request)));
    // The proxy has to leave the shared message empty, or the next call through it would start
    // with old bytes.
    EXPECT_EQ(w.message->bodySize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Proxies, Golden, ::testing::ValuesIn(kGoldenCases), [](const auto& info) { return std::string(info.param.name); });

// --- structures read from a reply ------------------------------------------------------------------

struct ClassCase {
    const char* name;
    const char* reply;
    const char* error;  // nullptr: read
};

// Replies that must fail stop right after the class name, with no fields behind it. The expected
// errors therefore show that the class is checked before a field is read; otherwise the end of the
// stream would be reported.
const ClassCase kClassCases[] = {
    {"NameMatchesWithoutRegardToCase",
     "01 01000000 01 09000000 'tuserinfo' 00000000 00000000 00000000 00000000"
     " 00000000 00000000 00000000 00000000 00000000 00000000",
     nullptr},
    {"UnregisteredName", "01 01000000 01 0B000000 'TNoSuchUser'", "Class \"TNoSuchUser\" is not registered."},
    {"StructureOfAnotherClass", "01 01000000 01 0A000000 'TLoginInfo'", "Unexpected class \"TLoginInfo\": \"TUserInfo\" expected."},
    {"ArrayClassInPlaceOfAStructure", "01 01000000 01 0A000000 'TUserArray'", "Unexpected class \"TUserArray\": \"TUserInfo\" expected."},
};

class ReplyClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ReplyClass, IsResolvedByNameAndMustBeTheExpectedOne) {
    Wire w;
    w.replyValues = bytes("01000000") + bytes(GetParam().reply);  // Result first, then the var array
    TRORemoteService component(w.message, w.channel, "NetService");
    auto net = component.as<INetService>();
    auto users = std::make_unique<TUserArray>();
    // Marks the caller's array, so that the end of the test can tell whether its content survived.
    users->Add().UserID = "kept";
    const TUserArray* before = users.get();
    if (!GetParam().error) {
        EXPECT_TRUE(net->SetUserConnect(users));
        ASSERT_EQ(users->count(), 1);
        // The object carries the name of the registered class, not the spelling 'tuserinfo' of the
        // reply.
        EXPECT_EQ(users->GetItems(0)->className(), "TUserInfo");
        return;
    }
    try {
        net->SetUserConnect(users);
        // Reached only if the call did not throw. The checks below still run, which a fatal
        // failure would prevent.
        ADD_FAILURE() << "no error";
    } catch (const RemotingError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    EXPECT_EQ(users.get(), before) << "a failed call keeps the var array";
    EXPECT_EQ(users->GetItems(0)->UserID, "kept");
    // The message is emptied after a failed call too and can be used again.
    EXPECT_EQ(w.message->bodySize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Proxies, ReplyClass, ::testing::ValuesIn(kClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyClass, AVarStructureOfAnotherClassLeavesEveryOutputAsItWas) {
    Wire w;
    // Result is read without trouble and then a TUserInfo stands where a TLoginReturn is due. The
    // error thus comes when part of the reply has already been read.
    w.replyValues = bytes("01000000 01 09000000 'TUserInfo'");
    auto login = std::make_shared<TLoginService_Proxy>(w.message, w.channel);
    TLoginInfo info;
    auto ret = std::make_unique<TLoginReturn>();
    ret->UserID = "before";
    const TLoginReturn* kept = ret.get();
    // Starts as true because a value reset during the failed call would show as false.
    bool moveOne = true;
    EXPECT_THROW(login->Login("u", "p", 2, &info, ret, moveOne), UnexpectedClassError);
    EXPECT_EQ(ret.get(), kept);
    EXPECT_EQ(ret->UserID, "before");
    EXPECT_TRUE(moveOne);
}

// --- calls that fail -------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Plays the server: it gets the request and returns reply bytes, or throws as a transport
    // would.
    std::function<QByteArray(const QByteArray& request)> server;
    const char* error;
    const char* className;  // of a server exception; nullptr otherwise
};

// Each request gets a new dispatcher with only the handlers that setUp registers, so one case
// cannot affect another.
QByteArray serverWith(const std::function<void(server::ServiceDispatcher&)>& setUp, const QByteArray& request) {
    server::ServiceDispatcher d;
    setUp(d);
    return d.dispatch(request);
}

// The failures come from different stages: a handler that throws, a known method without a
// handler, a reply cut short, a transport that sends nothing, and bytes that are no binary
// message. In "ReplyEndsBeforeTheLastOutput" the stream 01 00000000 is read in full and only the
// size is short, with two of its eight bytes. Outputs may therefore not be handed over one by one
// as they are read.
const FailureCase kFailureCases[] = {
    {"ServerException",
     [](const QByteArray& r) {
         return serverWith(
             [](server::ServiceDispatcher& d) {
                 d.on<server::FileTransferService::DownloadSequence>(
                     [](server::CallContext&, server::FileTransferService::DownloadSequence& call) {
                         // Set before the throw: an output of a failed handler must not reach the
                         // caller.
                         call.filesize = 99;
                         // The text is not ASCII, so the case also checks that such a message
                         // arrives unchanged.
                         throw server::ServiceError("EFileError", "文件不存在");
                     });
             },
             r);
     },
     "An exception was raised on the server: 文件不存在", "EFileError"},
    {"NotSupported", [](const QByteArray& r) { return serverWith([](server::ServiceDispatcher&) {}, r); },
     "An exception was raised on the server: FileTransferService.DownloadSequence: not supported", "ENotSupported"},
    {"ReplyEndsInsideTheOutputs", [](const QByteArray&) { return testbytes::replyWith(bytes("01 10000000 'abc'")); },
     "Invalid string length (16).", nullptr},
    {"ReplyEndsBeforeTheLastOutput", [](const QByteArray&) { return testbytes::replyWith(bytes("01 00000000 0100")); },
     "Unexpected end of stream.", nullptr},
    {"NoConnection", [](const QByteArray&) -> QByteArray { throw TransportError("Cannot reach the server."); }, "Cannot reach the server.",
     nullptr},
    {"EncryptedReply", [](const QByteArray&) { return QByteArray("roroc and more bytes of an envelope"); },
     "Invalid binary header. It seems that encryption is active on the other side of the communication, but not "
     "locally?",
     nullptr},
};

class FailedCall : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedCall, RaisesAndLeavesTheOutputsAsTheyWere) {
    auto message = std::make_shared<BinMessage>();
    auto channel = std::make_shared<TROLocalChannel>(GetParam().server);
    auto transfer = CoFileTransferService::Create(message, channel);
    // Both outputs start with values that none of the replies contains, so a partial assignment
    // would be seen.
    Binary data = QByteArray("previous");
    std::int64_t size = 5;
    try {
        transfer->DownloadSequence("f", 1, data, size);
        ADD_FAILURE() << "no error";
    } catch (const ServerException& e) {
        // The text seen by the client has a fixed introduction before the server's own message;
        // the class name is kept apart from it.
        EXPECT_EQ(std::string(e.what()), GetParam().error);
        // Has to be fatal, since the next line compares with this text and a null pointer is no
        // text.
        ASSERT_NE(GetParam().className, nullptr);
        EXPECT_EQ(e.className(), GetParam().className);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
        // An error that arose on the client must belong to a case without a server class name.
        EXPECT_EQ(GetParam().className, nullptr);
    }
    EXPECT_EQ(data, Binary(QByteArray("previous")));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(message->bodySize(), 0);
    // The channel has to be released after a failure as well, or it would stay marked as in use.
    EXPECT_FALSE(channel->busy());
}

INSTANTIATE_TEST_SUITE_P(Proxies, FailedCall, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- how proxies are obtained ----------------------------------------------------------------------

std::string serviceNameOf(const std::shared_ptr<IROService>& proxy) {
    // The interface does not offer the service name, so the proxy class behind it is looked up at
    // run time. A null pointer gives a null result here and ends in the same text as an object of
    // another class.
    auto* p = dynamic_cast<TROProxy*>(proxy.get());
    return p ? p->serviceName() : std::string("(not a proxy)");
}

TEST(ProxyClasses, CoClassesAndComponentCastsSendTheProxysOwnServiceName) {
    auto message = std::make_shared<BinMessage>();
    // No handler is given because this test only creates proxies and sends nothing.
    auto channel = std::make_shared<TROLocalChannel>(nullptr);
    // The component's name differs on purpose from that of the services in the catalogue. If a
    // cast passed it on to the proxy, the comparison of names below would fail.
    TRORemoteService component(message, channel, "SomeOtherName");
    for (const catalogue::Service& s : catalogue::services()) {
        SCOPED_TRACE(std::string(s.name));
        auto cast = testglue::castComponent(s.name, component);
        if (!s.hasProxy) {
            // Services without a proxy are listed in the catalogue too. They must give no object,
            // and the rest of the loop does not apply to them.
            EXPECT_EQ(cast, nullptr);
            continue;
        }
        ASSERT_NE(cast, nullptr);
        EXPECT_EQ(serviceNameOf(cast), s.name);
        EXPECT_EQ(findProxyClass(s.iid) != nullptr, true);
        auto created = testglue::createByCreator(s.name, message, channel);
        // A co-class exists only for services marked as having a creator, so the result has to be
        // null for the others.
        EXPECT_EQ(created != nullptr, s.hasCreator);
        if (created) {
            EXPECT_EQ(serviceNameOf(created), s.name);
        }
    }
}

TEST(ProxyClasses, TheGivenInterfaceIdentifiersAreKept) {
    EXPECT_EQ(IRSVRService::IID(), QUuid::fromString(QStringLiteral("{CFE875F0-6189-425A-974E-B4709A116CDD}")));
    EXPECT_EQ(ISPService::IID(), QUuid::fromString(QStringLiteral("{35D577ED-4A2F-4C3A-A86C-4B9614D9890C}")));
    EXPECT_EQ(INetService::IID(), QUuid::fromString(QStringLiteral("{9D916B8E-B304-48F3-9A0C-4CCF363C750D}")));
    EXPECT_NE(IOperService::IID(), IBaseService::IID());
    // This interface has an identifier computed from the library name and the interface name,
    // unlike the three above, whose values are fixed. Renaming either would change it.
    EXPECT_EQ(IOperService::IID(), catalogue::derivedInterfaceId("OperLibrary", "IOperService"));
}

TEST(ProxyClasses, ACastWithoutARegisteredClassFails) {
    auto message = std::make_shared<BinMessage>();
    auto channel = std::make_shared<TROLocalChannel>(nullptr);
    TRORemoteService component(message, channel, "SPService");
    // The registry is shared by the whole process, so the class has to be put back below.
    // EXPECT_THROW lets the test go on when it fails, and the registration is reached in that case
    // too.
    unregisterProxyClass(ISPService::IID());
    EXPECT_THROW(component.as<ISPService>(), NoProxyClassError);
    registerProxyClass(ISPService::IID(), &TSPService_Proxy::create);
    EXPECT_NE(component.as<ISPService>(), nullptr);
}

// An interface has one proxy class: the same class again is harmless, another one is refused and
// the first stays.
TEST(ProxyClasses, RefusesAnotherClassForARegisteredInterface) {
    registerProxyClass(ISPService::IID(), &TSPService_Proxy::create);
    try {
        // The create function of another service's proxy: it has the right type, so only the
        // registry can refuse it.
        registerProxyClass(ISPService::IID(), &TOperService_Proxy::create);
        FAIL() << "a second proxy class was taken";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "proxy class of " + ISPService::IID().toString().toStdString() +
                                             " is registered twice: an interface has one proxy class");
    }
    // Compares the function pointer, which shows that the refused attempt did not overwrite the
    // entry.
    EXPECT_EQ(findProxyClass(ISPService::IID()), &TSPService_Proxy::create);
}

TEST(ProxyClasses, AProxyNeedsAMessageAndAChannel) {
    auto channel = std::make_shared<TROLocalChannel>(nullptr);
    try {
        // The missing part is reported when the proxy is created, not at its first call.
        CoOperService::Create(nullptr, channel);
        ADD_FAILURE();
    } catch (const MissingComponentError& e) {
        EXPECT_STREQ(e.what(), "No Message assigned.");
    }
    try {
        CoOperService::Create(std::make_shared<BinMessage>(), nullptr);
        ADD_FAILURE();
    } catch (const MissingComponentError& e) {
        EXPECT_STREQ(e.what(), "No TransportChannel assigned.");
    }
}

struct ConnectionCase {
    const char* name;
    bool message;
    bool channel;
    const char* error;
};

// When both parts are missing the message is reported, so it is checked before the channel.
const ConnectionCase kConnectionCases[] = {
    {"NoMessage", false, true, "Cannot connect: No Message assigned."},
    {"NoChannel", true, false, "Cannot connect: No TransportChannel assigned."},
    {"Neither", false, false, "Cannot connect: No Message assigned."},
};

class DataConnection : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(DataConnection, CannotConnectWithoutMessageOrChannel) {
    // Built without arguments and filled by setters, since the point is what open() does when one
    // of them was left out.
    TRODataSnapConnection connection;
    connection.setServiceName("OperService");
    if (GetParam().message) connection.setMessage(std::make_shared<BinMessage>());
    if (GetParam().channel) connection.setChannel(std::make_shared<TROLocalChannel>(nullptr));
    try {
        connection.open();
        ADD_FAILURE() << "connected";
    } catch (const MissingComponentError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // A failed open must not leave the connection looking open.
    EXPECT_FALSE(connection.connected());
}

INSTANTIATE_TEST_SUITE_P(Components, DataConnection, ::testing::ValuesIn(kConnectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataConnection, ChangingItsServiceNameReconnectsUnderTheNewName) {
    Wire w;
    // An array with no items. It serves both calls below, because the same reply values are used
    // for each request.
    w.replyValues = bytes("01 00000000");
    TRODataSnapConnection connection(w.message, w.channel, "CostService");
    // Asking for the server interface connects by itself; open() is not called. The pointer is
    // kept to see what becomes of it after the change of name.
    auto first = connection.appServer();
    EXPECT_TRUE(connection.connected());
    // Ends the connection, because its proxy carries the old name. The next appServer() builds one
    // under the new name.
    connection.setServiceName("sgczService");
    EXPECT_FALSE(connection.connected());
    connection.appServer()->AS_GetProviderNames();
    EXPECT_EQ(w.requestBody(), names("sgczService", "AS_GetProviderNames"));
    // The earlier proxy is still usable: it shares the message and the channel and goes on sending
    // the name it was made with.
    first->AS_GetProviderNames();
    EXPECT_EQ(w.requestBody(), names("CostService", "AS_GetProviderNames")) << "a proxy keeps its name";
}

// --- large bodies ----------------------------------------------------------------------------------

TEST(LargeCalls, BodiesFrom4096BytesTravelCompressedBothWays) {
    server::ServiceDispatcher dispatcher;
    dispatcher.on<server::RSVRService::SqlGetData>([](server::CallContext&, server::RSVRService::SqlGetData& call) {
        // The handler creates the result array itself and then adds one packet for each text, in
        // the order received.
        call.Result = std::make_unique<TDataArray>();
        for (int i = 0; i < call.sSql->count(); ++i) call.Result->Add() = variantToStream(Variant::fromBytes(call.sSql->GetItems(i)));
    });
    // Filled by the channel during the call. They hold the bytes as they travelled, since the
    // decoded values would not show whether these had been compressed.
    QByteArray request, reply;
    auto channel = std::make_shared<TROLocalChannel>([&](const QByteArray& r) {
        request = r;
        reply = dispatcher.dispatch(r);
        return reply;
    });
    TSqlArray texts;
    // One text of 5000 bytes takes the request over the limit of 4096, and the packet made from it
    // does the same for the reply.
    texts.Add(QByteArray(5000, 'x'));
    auto packets = CoRSVRService::Create(std::make_shared<BinMessage>(), channel)->SqlGetData(&texts);
    // The sixth byte of the header is the compression mark. Checking it matters because a call
    // sent uncompressed would return the same text.
    EXPECT_EQ(request[5], '\x01');
    EXPECT_EQ(reply[5], '\x01');
    EXPECT_EQ(variantFromStream(packets->GetItems(0)).bytes(), QByteArray(5000, 'x'));
}

}  // namespace
