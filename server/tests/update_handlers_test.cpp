// The update's download list with its digests, the camera transfer folders of FileTranService and
// the project password check of the data transfer, on an in-process server.

#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/server/appserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/field.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace veltrane;
using namespace veltrane::services;

namespace {

// The SQL texts and messages of the service calls travel as GBK bytes, while the literals here are
// UTF-8.
QByteArray gbk(const char* utf8) { return os::toGbk(QString::fromUtf8(utf8)); }

// Lower-case hex, the form in which the Digest field is compared.
std::string sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString(); }

// Gives each test a server of its own on a temporary folder and calls it in-process. The service
// proxies share one message object, so the session that logIn stores there goes with every later
// call, whichever service it is made on.
class UpdateHandlers : public ::testing::Test {
protected:
    UpdateHandlers() {
        registerAllLibraries();
        veltrane::server::ServerOptions o;
        o.dataDir = dir.path().toStdString();
        o.fresh = true;
        o.encryption = false;
        o.log = [](const std::string&) {};
        app = std::make_unique<veltrane::server::AppServer>(o);
        // The lambda reaches the server through the fixture, so app has to exist before the first
        // call goes through the channel.
        channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& r) { return app->handle(r); });
    }

    // Returns false on a refused login and leaves the message without a session; callers wrap it
    // in ASSERT_TRUE so that a test does not go on without one.
    bool logIn() {
        TLoginInfo info;
        info.BiosInfo = "99";
        auto ret = std::make_unique<TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(message, channel, "LoginService").as<ILoginService>();
        if (!login->Login("Admin", "admin888", 2, &info, ret, moveOne)) return false;
        // Later calls are recognised by this id. Setting a null id in the same place takes the
        // session away again.
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
        return true;
    }
    std::shared_ptr<IFileTransferService> files() { return CoFileTransferService::Create(message, channel); }
    std::shared_ptr<IFileTranService> cams() { return CoFileTranService::Create(message, channel); }
    // Goes through the service like a client's call, so the tests log in before using it.
    void exec(const char* sql) { CoRSVRService::Create(message, channel)->ExecSQL(gbk(sql), 0); }
    std::filesystem::path fileDir() const { return app->context().fileDir; }
    // Writes straight to disk, past the service, and replaces earlier content. The stream is a
    // temporary that closes at the end of the statement, so the file is complete before the next
    // call reads it.
    void putFile(const std::filesystem::path& p, const QByteArray& data) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(data.constData(), data.size());
    }
    // FileName -> Digest of the download list.
    std::map<QString, QString> listed() {
        dataset::ClientDataSet cds;
        cds.setData(files()->GetDownListEx("MorvexPro").bytes());
        std::map<QString, QString> out;
        // Should a name be listed twice, the later row wins. A name that is not listed reads as an
        // empty digest through operator[], which fails the comparison.
        for (cds.first(); !cds.eof(); cds.next())
            out[cds.fieldByName(QStringLiteral("FileName")).asString()] = cds.fieldByName(QStringLiteral("Digest")).asString();
        return out;
    }

    // Declared first and so destroyed last: the server is gone before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<veltrane::server::AppServer> app;
    std::shared_ptr<remoting::TROLocalChannel> channel;
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();
};

TEST_F(UpdateHandlers, TheVersionComesFromCurSoftInfo) {
    ASSERT_TRUE(logIn());
    exec("update CurSoftInfo set SoftVer=7, sMsg='新版本' where SoftID='MorvexPro'");
    QByteArray msg;
    EXPECT_EQ(files()->GetFileVerMsgEx("MorvexPro", msg), 7);
    // The message comes back in GBK too, so it is converted before comparing.
    EXPECT_EQ(os::fromGbk(msg), QString::fromUtf8("新版本"));
}

TEST_F(UpdateHandlers, TheDownloadListPinsEachFilesDigestUntilTheServiceWritesIt) {
    ASSERT_TRUE(logIn());
    putFile(fileDir() / "client.bin", "version one");
    exec("insert into DownLoadFileLog (SoftID, FileName, FileVer, FileType, IsClient) values ('MorvexPro','client.bin',2,0,1)");
    // This first listing sets the digest that the following steps are measured against.
    EXPECT_EQ(listed()[QStringLiteral("client.bin")].toStdString(), sha256("version one"));

    // Changed behind the service's back: the listed digest stays, so clients refuse the file.
    putFile(fileDir() / "client.bin", "tampered");
    EXPECT_EQ(listed()[QStringLiteral("client.bin")].toStdString(), sha256("version one"));

    // Written through the service: the next list takes the new digest.
    files()->UploadChunk(true, "client.bin", QByteArray("version two"));
    EXPECT_EQ(listed()[QStringLiteral("client.bin")].toStdString(), sha256("version two"));

    // A row whose version changes takes the digest anew as well.
    putFile(fileDir() / "client.bin", "version three");
    // The file was again changed directly; it is the step from version 2 to 3 that makes the list
    // read it anew.
    exec("update DownLoadFileLog set FileVer=3 where FileName='client.bin'");
    EXPECT_EQ(listed()[QStringLiteral("client.bin")].toStdString(), sha256("version three"));
}

TEST_F(UpdateHandlers, BeforeLoginOnlyTheListedFilesAreServed) {
    putFile(fileDir() / "listed.bin", "abc");
    putFile(fileDir() / "other.bin", "abc");
    // The login serves just to insert the list row; the null id below drops the session before the
    // calls under test.
    ASSERT_TRUE(logIn());
    exec("insert into DownLoadFileLog (SoftID, FileName, FileVer) values ('MorvexPro','listed.bin',1)");
    message->setClientId(QUuid());
    remoting::Binary chunk;
    std::int64_t size = 0;
    files()->DownloadSequence("listed.bin", 1, chunk, size);
    EXPECT_EQ(size, 3);
    // The file exists with the same content as the listed one, so the refusal comes from the list
    // and not from a missing file.
    EXPECT_THROW(files()->DownloadSequence("other.bin", 1, chunk, size), remoting::ServerException);
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(UpdateHandlers, CameraFilesAreListedOldestFirstAndDownloadedFromTheTransferFolder) {
    ASSERT_TRUE(logIn());
    auto cam = cams();
    EXPECT_THROW(cam->GetDirList("", "", 2), remoting::ServerException);  // no folder chosen yet
    // The chosen folder is remembered between calls: the listings and downloads below name no
    // project.
    EXPECT_TRUE(cam->SetTransDir("01001G", "0", ""));
    EXPECT_EQ(cam->GetTransDir("01001G", "0"), QByteArray("cam/01001G/0"));
    const auto folder = fileDir() / "cam" / "01001G" / "0";
    putFile(folder / "b.jpg", "first");
    // Set back an hour so that order by time (b, a) differs from order by name (a, b); files
    // written within the same moment would not tell the two apart.
    std::filesystem::last_write_time(folder / "b.jpg", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    putFile(folder / "a.jpg", "second picture");
    putFile(folder / "note.txt", "x");
    std::filesystem::create_directories(folder / "sub");
    // The last argument picks what is listed: 2 gives the files without "sub", 1 the folders. The
    // second argument is an extension without its dot.
    EXPECT_EQ(cam->GetDirList("", "", 2), QByteArray("b.jpg\r\na.jpg\r\nnote.txt"));
    EXPECT_EQ(cam->GetDirList("", "jpg", 2), QByteArray("b.jpg\r\na.jpg"));
    EXPECT_EQ(cam->GetDirList("", "", 1), QByteArray("sub"));
    remoting::Binary chunk;
    std::int64_t size = 0;
    cam->DownloadSequence("a.jpg", 1, chunk, size);
    // "second picture" is 6 + 1 + 7 = 14 bytes.
    EXPECT_EQ(size, 14);
    EXPECT_EQ(*chunk, QByteArray("second picture"));
    cam->DownloadSeqEx("a.jpg", 1, 7, true, chunk, size);
    // The first seven of the 14 bytes are "second " with its blank; the other seven come back.
    EXPECT_EQ(*chunk, QByteArray("picture"));
    // The project id becomes a folder name in the path, as in cam/01001G/0, so a parent step, a
    // separator or an empty id is refused before it can name another folder.
    for (const char* bad : {"..", "../01002G", "a/b", ""}) EXPECT_THROW(cam->SetTransDir(bad, "0", ""), remoting::ServerException) << bad;
    EXPECT_THROW(cam->DownloadSequence("../../client.bin", 1, chunk, size), remoting::ServerException);
}

// The fixture does not log in by itself, so this call carries no session.
TEST_F(UpdateHandlers, CameraCallsNeedASession) { EXPECT_THROW(cams()->SetTransDir("01001G", "0", ""), remoting::ServerException); }

TEST_F(UpdateHandlers, TheReceivingServerChecksTheProjectPassword) {
    ASSERT_TRUE(logIn());
    auto rsvr = CoRSVRService::Create(message, channel);
    exec("update base002 set passwd='ABCDEF' where ProjID='01001G'");
    EXPECT_EQ(rsvr->SqlLookup("exec ChkTransPasswd '01','01001G','ABCDEF'", 0).toString(), QStringLiteral("1"));
    // The comparison is case-sensitive: the same letters in lower case give 0.
    EXPECT_EQ(rsvr->SqlLookup("exec ChkTransPasswd '01','01001G','abcdef'", 0).toString(), QStringLiteral("0"));
    EXPECT_EQ(rsvr->SqlLookup("exec ChkTransPasswd '01','01002G',''", 0).toString(), QStringLiteral("0"));
    // An empty project id is answered with 0 like a wrong password, not with an error.
    EXPECT_EQ(rsvr->SqlLookup("exec ChkTransPasswd '01','',''", 0).toString(), QStringLiteral("0"));
}

}  // namespace
