// Structures: wire order of fields, copying, Binary fields, and the class registry.

#include "testbytes.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/types.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace veltrane::remoting;
using namespace veltrane::services;
using testbytes::bytes;
using testbytes::golden;
using testbytes::hex;

namespace {

// A structure shaped like the login reply, with a field that starts with a lower-case letter
// and one that starts with an underscore.
class TTestLogin : public ComplexType<TTestLogin> {
public:
    // The fields cover narrow and wide text, 32-bit and 64-bit integers, a boolean, a Variant and
    // a double, so one write and read of this class exercises each of those kinds. Their
    // declaration order differs from the wire order on purpose.
    QByteArray UserID;
    std::int32_t AudiLevel = 0;
    QByteArray aSessionID;
    bool HasNewFile = false;
    std::int64_t FileSize = 0;
    QString _Note;
    Variant Extra;
    double When = 0;

    static const ClassInfo& staticClassInfo() {
        // A function-local static gives the class exactly one ClassInfo object with a stable
        // address, built on the first call. That matters because the registry tests compare these
        // objects by address. The second value is the parent; nullptr means that this class has
        // none.
        static const ClassInfo info{"TTestLogin", nullptr, &TTestLogin::create, nullptr};
        return info;
    }
    static const FieldList<TTestLogin>& fields() {
        // Each entry ties a wire name to its member. The list stays in declared order, because
        // declaredFieldNames() is checked against that order; the sorted order is asked for
        // separately through wireFieldNames().
        static const FieldList<TTestLogin> f{
            {"UserID", &TTestLogin::UserID},         {"AudiLevel", &TTestLogin::AudiLevel}, {"aSessionID", &TTestLogin::aSessionID},
            {"HasNewFile", &TTestLogin::HasNewFile}, {"FileSize", &TTestLogin::FileSize},   {"_Note", &TTestLogin::_Note},
            {"Extra", &TTestLogin::Extra},           {"When", &TTestLogin::When},
        };
        return f;
    }
};

// A class derived from TProviderSql, registered with it as its parent.
class TProviderSqlPlus : public ComplexType<TProviderSqlPlus, TProviderSql> {
public:
    std::int32_t Tag = 0;
    static const ClassInfo& staticClassInfo() {
        // The parent pointer is what makes this class acceptable where a TProviderSql is expected.
        // The "DerivedClassIsAccepted" case depends on it.
        static const ClassInfo info{"TProviderSqlPlus", &TProviderSql::staticClassInfo(), &TProviderSqlPlus::create, nullptr};
        return info;
    }
    static const FieldList<TProviderSqlPlus>& fields() {
        // The two inherited fields are listed again beside Tag, so a message for this class
        // carries three values: ProviderName, sSql, Tag.
        static const FieldList<TProviderSqlPlus> f{
            {"ProviderName", &TProviderSqlPlus::ProviderName},
            {"sSql", &TProviderSqlPlus::sSql},
            {"Tag", &TProviderSqlPlus::Tag},
        };
        return f;
    }
};

// One structure with both of its field orders. A factory is stored instead of an object, since
// every case has a different class and each test needs its own fresh instance.
struct OrderCase {
    const char* name;
    std::function<std::unique_ptr<TROComplexType>()> make;
    std::vector<std::string_view> declared;
    std::vector<std::string_view> wire;
};

// Both orders are spelled out by hand, so neither is computed by the code under test. TDataStruct
// shows why case matters: ignoring case, "sType" goes before "ValName" (S before V), while a plain
// byte comparison would put 'V' (0x56) before 's' (0x73).
const OrderCase kOrderCases[] = {
    // Every structure of the services: declared order, and the wire order as the interface units
    // state it.
    {"TProviderSql", [] { return std::make_unique<TProviderSql>(); }, {"ProviderName", "sSql"}, {"ProviderName", "sSql"}},
    {"TDeltaToApplyEx", [] { return std::make_unique<TDeltaToApplyEx>(); }, {"ProviderName", "Delta"}, {"Delta", "ProviderName"}},
    {"TStructSaveData",
     [] { return std::make_unique<TStructSaveData>(); },
     {"ProviderName", "FldTableName", "Delta"},
     {"Delta", "FldTableName", "ProviderName"}},
    {"TSqlList", [] { return std::make_unique<TSqlList>(); }, {"ProviderName", "sSql"}, {"ProviderName", "sSql"}},
    {"TDataStruct", [] { return std::make_unique<TDataStruct>(); }, {"FieldName", "ValName", "sType"}, {"FieldName", "sType", "ValName"}},
    {"TSucData", [] { return std::make_unique<TSucData>(); }, {"ID"}, {"ID"}},
    {"TUploadInfo",
     [] { return std::make_unique<TUploadInfo>(); },
     {"IPAddr", "UserID", "ComID", "TableName", "UploadDbFlag", "DBName"},
     {"ComID", "DBName", "IPAddr", "TableName", "UploadDbFlag", "UserID"}},
    {"TCtlCmd", [] { return std::make_unique<TCtlCmd>(); }, {"Cmd", "X", "Y"}, {"Cmd", "X", "Y"}},
    {"TUserInfo",
     [] { return std::make_unique<TUserInfo>(); },
     {"UserID", "UserName", "SessionID", "IsConnect", "ObjectID", "IsAccept", "IsSend", "Color", "IPAddr", "MapPort"},
     {"Color", "IPAddr", "IsAccept", "IsConnect", "IsSend", "MapPort", "ObjectID", "SessionID", "UserID", "UserName"}},
    {"TLoginInfo",
     [] { return std::make_unique<TLoginInfo>(); },
     {"IdeSN", "BiosInfo", "LockInfo", "Ip", "ClientVer", "FileName", "FileSize", "ComputerName", "MD5"},
     {"BiosInfo", "ClientVer", "ComputerName", "FileName", "FileSize", "IdeSN", "Ip", "LockInfo", "MD5"}},
    {"TLoginReturn",
     [] { return std::make_unique<TLoginReturn>(); },
     {"UserID", "UserName", "RoleID", "RoleName", "ComID", "ComSimName", "DeptID", "DeptName", "FileName", "FileSize", "HasNewFile",
      "FileVer", "EditionID", "AudiLevel", "UserProjLevel", "UserDataLevel", "MD5", "aSessionID"},
     {"aSessionID", "AudiLevel", "ComID", "ComSimName", "DeptID", "DeptName", "EditionID", "FileName", "FileSize", "FileVer", "HasNewFile",
      "MD5", "RoleID", "RoleName", "UserDataLevel", "UserID", "UserName", "UserProjLevel"}},
    {"FileListStruct",
     [] { return std::make_unique<FileListStruct>(); },
     {"ProjID", "camID", "FileName", "Sequence", "Img"},
     {"camID", "FileName", "Img", "ProjID", "Sequence"}},
    {"TTcpInfoStruct",
     [] { return std::make_unique<TTcpInfoStruct>(); },
     {"comid", "projid", "camindex", "IP", "port", "updateTime"},
     {"camindex", "comid", "IP", "port", "projid", "updateTime"}},
    {"TRunVarStruct",
     [] { return std::make_unique<TRunVarStruct>(); },
     {"UserComID",
      "ComID",
      "ProjID",
      "UserLevel",
      "UserDataLevel",
      "ModuleName",
      "CaptionName",
      "CellFileName",
      "TitleName",
      "SaveMode",
      "TheType",
      "MasterTableName",
      "DetailTableName",
      "MachID",
      "SqlVar",
      "BillNO",
      "StdCell",
      "Val1",
      "Val2",
      "Val3",
      "val4",
      "val5"},
     {"BillNO",   "CaptionName", "CellFileName", "ComID",   "DetailTableName", "MachID",    "MasterTableName", "ModuleName", "ProjID",
      "SaveMode", "SqlVar",      "StdCell",      "TheType", "TitleName",       "UserComID", "UserDataLevel",   "UserLevel",  "Val1",
      "Val2",     "Val3",        "val4",         "val5"}},
    // Case is ignored: "aSessionID" sorts before "AudiLevel"; letters fold to upper case, so
    // "_Note" ('_' after 'Z') comes last.
    {"LowerCaseAndUnderscore",
     [] { return std::make_unique<TTestLogin>(); },
     {"UserID", "AudiLevel", "aSessionID", "HasNewFile", "FileSize", "_Note", "Extra", "When"},
     {"aSessionID", "AudiLevel", "Extra", "FileSize", "HasNewFile", "UserID", "When", "_Note"}},
};

class FieldOrder : public ::testing::TestWithParam<OrderCase> {};

// Whole vectors are compared, so a missing or additional field fails just as a misplaced one does.
// The instance is created directly by its factory, not through the class registry.
TEST_P(FieldOrder, KeepsDeclaredOrderAndSortsWireOrderIgnoringCase) {
    auto s = GetParam().make();
    EXPECT_EQ(s->declaredFieldNames(), GetParam().declared);
    EXPECT_EQ(s->wireFieldNames(), GetParam().wire);
}

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Structures, FieldOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Structure, EveryFieldTypeTravelsInWireOrder) {
    // Reading finds the class by the name in the message, so it has to be registered before
    // readStruct below.
    registerClass(TTestLogin::staticClassInfo());
    TTestLogin s;
    s.UserID = "u";
    s.AudiLevel = 3;
    s.aSessionID = "{S}";
    s.HasNewFile = true;
    s.FileSize = 5;
    s._Note = "n";
    s.Extra = Variant::null();
    s.When = 1.5;
    // The bytes in order: 01 for present, the class name with its length 10, then aSessionID
    // "{S}", AudiLevel 3, the null Variant as 1, FileSize 5 in eight bytes, HasNewFile as a
    // four-byte 1, UserID "u", When 1.5 as a double, and _Note. The wide string's length counts
    // characters, not bytes: 1 is followed by the two bytes 6E00.
    EXPECT_EQ(hex(testbytes::valueBytes([&](BinMessage& m) { m.writeStruct(&s); })),
              golden("01 0A000000 'TTestLogin' 03000000 '{S}' 03000000 01000000 0500000000000000 01000000"
                     " 01000000 'u' 000000000000F83F 01000000 6E00"));
    BinMessage m;
    m.decode(testbytes::replyWith(testbytes::valueBytes([&](BinMessage& w) { w.writeStruct(&s); })));
    // A reply begins with its two names; they must be read first so that the read position stands
    // at the structure.
    m.readNames();
    auto back = m.readStruct<TTestLogin>();
    EXPECT_TRUE(back->equals(s));
    // The registry is shared by all tests of the process, so the test class is taken out again.
    unregisterClass(TTestLogin::staticClassInfo());
}

TEST(Structure, AssignCopiesEveryFieldAndTheDeltaBytesIntoItsOwnStream) {
    TStructSaveData source;
    source.ProviderName = "DSP_PickData";
    source.FldTableName = "doc0016";
    // The length is given explicitly because the data contains zero bytes; without it the array
    // would end after the first two bytes.
    source.Delta = QByteArray("\x11\x20\x00\x00", 4);
    TStructSaveData target;
    target.assign(source);
    EXPECT_TRUE(target.equals(source));
    // The source is changed in place only after the copy. If assign shared the stream, this 'X'
    // would show up in the target's first byte as well.
    source.Delta.get()[0] = 'X';
    source.ProviderName = "other";
    EXPECT_EQ(target.Delta.bytes(), QByteArray("\x11\x20\x00\x00", 4));
    EXPECT_EQ(target.ProviderName, "DSP_PickData");
}

// Both classes have a ProviderName, yet assign does not copy what happens to match: a source of an
// unrelated class is refused as a whole.
TEST(Structure, AssignFromAnotherClassFails) {
    TProviderSql p;
    TDeltaToApplyEx d;
    EXPECT_THROW(d.assign(p), AssignError);
}

// The order of the checks matters. isAssigned() only looks, while get() creates the stream, so the
// first check has to come before the first get().
TEST(Structure, DeltaIsCreatedEmptyOnFirstAccess) {
    TDeltaToApplyEx d;
    EXPECT_FALSE(d.Delta.isAssigned());
    EXPECT_TRUE(d.Delta.get().isEmpty());
    EXPECT_TRUE(d.Delta.isAssigned());
}

TEST(Structure, ReadingReplacesTheDeltaByNoneWhenTheMessageCarriesNone) {
    BinMessage m;
    // Delta sorts before ProviderName, so the single 00 after the class name is the absent stream
    // and the length 1 with 'P' is the ProviderName.
    m.decode(testbytes::replyWith(bytes("01 0F000000 'TDeltaToApplyEx' 00 01000000 'P'")));
    m.readNames();
    auto d = m.readStruct<TDeltaToApplyEx>();
    EXPECT_FALSE(d->Delta.isAssigned());
    EXPECT_EQ(d->ProviderName, "P");
}

// --- registry ---

// The order in which each interface unit registers its classes.
struct RegistrationCase {
    const char* library;
    // Structures and arrays together, in the relative order in which they must appear in the
    // registry.
    std::vector<std::string> classes;
};

const RegistrationCase kRegistrationCases[] = {
    {"aceStructLib",
     {"TDeltaToApplyEx", "TProviderSql", "TStructSaveData", "TDataArrayEx", "TDeltaArrayEx", "TSqlArrayEx", "TDataArrayA", "TArySaveData"}},
    {"RunVarLibrary", {"TRunVarStruct", "TRunParams"}},
    {"CostLibrary", {"TSqlList", "TSqlAryList", "TDataList"}},
    {"RSVRLibrary", {"TDataStruct", "TSucData", "TUploadInfo", "TCtlCmd", "TDataArray", "TSqlArray", "TParaArray"}},
    {"NetLibrary", {"TUserInfo", "TUserArray"}},
    {"LoginLibrary", {"TLoginInfo", "TLoginReturn"}},
    {"FileTransLibrary", {"FileListStruct", "TTcpInfoStruct", "FileListArray", "IPListAry"}},
};

class RegistrationOrder : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationOrder, FollowsTheLibrarysOrder) {
    const auto& expected = GetParam().classes;
    // Keeps the registry's own order and drops the names that belong to other libraries. A class
    // that is not registered shortens the list and a swapped pair changes it, so both fail the
    // comparison. The test registers nothing itself and relies on the registry's state, which is
    // why tests that alter the registry must restore it.
    std::vector<std::string> registered;
    for (const std::string& n : ClassRegistry::instance().names())
        if (std::find(expected.begin(), expected.end(), n) != expected.end()) registered.push_back(n);
    EXPECT_EQ(registered, expected);
}

INSTANTIATE_TEST_SUITE_P(Libraries, RegistrationOrder, ::testing::ValuesIn(kRegistrationCases),
                         [](const auto& info) { return std::string(info.param.library); });

TEST(ClassRegistry, ResolvesNamesIgnoringCase) {
    const ClassInfo& info = ClassRegistry::instance().resolve("tproviderSQL", TProviderSql::staticClassInfo());
    // Comparing addresses shows that the result is the registered object itself, not merely one
    // with an equal name.
    EXPECT_EQ(&info, &TProviderSql::staticClassInfo());
}

TEST(ClassRegistry, UnregisterAndRegisterAgain) {
    unregisterAceStructLib();
    EXPECT_EQ(ClassRegistry::instance().find("TProviderSql"), nullptr);
    BinMessage m;
    m.decode(testbytes::replyWith(bytes("01 0C000000 'TProviderSql' 00000000 00000000")));
    m.readNames();
    // A try block is used instead of EXPECT_THROW because the error text is checked too.
    // ADD_FAILURE does not leave the test, so the library is still registered again below when no
    // error is thrown.
    try {
        m.readStruct<TProviderSql>();
        ADD_FAILURE() << "no error";
    } catch (const UnregisteredClassError& e) {
        EXPECT_STREQ(e.what(), "Class \"TProviderSql\" is not registered.");
    }
    // Other tests read TProviderSql and check this library's order, so the whole library goes back
    // in.
    registerAceStructLib();
    EXPECT_NE(ClassRegistry::instance().find("TProviderSql"), nullptr);
}

TEST(ClassRegistry, AnotherClassUnderARegisteredNameIsRefused) {
    static const ClassInfo impostor{"TProviderSql", nullptr, &TTestLogin::create, nullptr};
    EXPECT_THROW(registerClass(impostor), std::logic_error);
    registerClass(TProviderSql::staticClassInfo());  // the same class again is harmless
}

// One message, read as a TProviderSql in every case; only the class named in its bytes varies.
struct ResolveCase {
    const char* name;
    const char* golden;
    const char* error;  // nullptr: reads a TProviderSqlPlus
};

// The first case has two empty strings and then Tag 7. "TUnknown" fails at the lookup. The last
// two names are registered, so their lookup succeeds and the comparison with the expected class
// refuses them, which gives a different text.
const ResolveCase kResolveCases[] = {
    {"DerivedClassIsAccepted", "01 10000000 'TProviderSqlPlus' 00000000 00000000 07000000", nullptr},
    {"UnregisteredName", "01 08000000 'TUnknown' 00000000", "Class \"TUnknown\" is not registered."},
    {"UnrelatedStructure", "01 0F000000 'TDeltaToApplyEx' 00 00000000", "Unexpected class \"TDeltaToApplyEx\": \"TProviderSql\" expected."},
    {"ArrayClassName", "01 0B000000 'TDataArrayA' 00000000", "Unexpected class \"TDataArrayA\": \"TProviderSql\" expected."},
};

class ResolveStructure : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveStructure, ChecksTheClassRead) {
    registerClass(TProviderSqlPlus::staticClassInfo());
    BinMessage m;
    m.decode(testbytes::replyWith(bytes(GetParam().golden)));
    m.readNames();
    if (!GetParam().error) {
        auto p = m.readStruct<TProviderSql>();
        // The caller asks for the base class, but the object must be of the class named in the
        // message. The cast proves that, and Tag shows that the derived field list was read.
        auto* plus = dynamic_cast<TProviderSqlPlus*>(p.get());
        ASSERT_NE(plus, nullptr);
        EXPECT_EQ(plus->Tag, 7);
    } else {
        try {
            m.readStruct<TProviderSql>();
            ADD_FAILURE() << "no error";
        } catch (const RemotingError& e) {
            EXPECT_STREQ(e.what(), GetParam().error);
        }
    }
    unregisterClass(TProviderSqlPlus::staticClassInfo());
}

INSTANTIATE_TEST_SUITE_P(Registry, ResolveStructure, ::testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClassRegistry, ArrayItemsOfADerivedClassResolveAfterReRegistration) {
    // The reader caches the class of the last item; a registry change must not leave it stale.
    BinMessage m;
    // An array that is present with two items, each repeating its class name before two empty
    // strings. The second item repeats the class of the first, which is where the cached class
    // comes into use.
    QByteArray twoItems = bytes(
        "01 02000000 01 0C000000 'TProviderSql' 00000000 00000000"
        " 01 0C000000 'TProviderSql' 00000000 00000000");
    m.decode(testbytes::replyWith(twoItems));
    m.readNames();
    EXPECT_EQ(m.readArray<TDataArrayA>()->count(), 2);
    // Only the item class is removed. TDataArrayA stays registered, so the error below can come
    // only from resolving an item. The same message object is decoded again, because a new one
    // would start without a cached class.
    unregisterClass(TProviderSql::staticClassInfo());
    m.decode(testbytes::replyWith(twoItems));
    m.readNames();
    EXPECT_THROW(m.readArray<TDataArrayA>(), UnregisteredClassError);
    // Registering TProviderSql alone would put it after the library's other classes and break
    // RegistrationOrder, so the whole library is removed and registered anew.
    unregisterAceStructLib();  // back to the registration order of the program
    registerAceStructLib();
}

}  // namespace
