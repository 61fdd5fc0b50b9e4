// End to end: the real VeltraneSvrZ process, a stand-in client program that runs the real
// TDM_Update, and the real updater Trevask. The client finds a newer version, downloads it, checks
// it, hands over to the updater, which replaces the client and starts it again on the new version.
#include "breaking_proxy.h"
#include "server_process.h"

#include "veltrane/core/update/updatelog.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fstream>

using namespace veltrane;

namespace {

QString binPath(const char* name) { return QStringLiteral(VELTRANE_BIN_DIR "/") + QString::fromLatin1(name); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The administrator's side: publishes files and versions through the service.
struct Admin {
    std::shared_ptr<remoting::TROHttpChannel> channel = std::make_shared<remoting::TROHttpChannel>();
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();

    explicit Admin(const QString& url) {
        services::registerAllLibraries();
        channel->setTargetUrl(url);
        channel->setTimeout(30000);
        services::TLoginInfo info;
        info.BiosInfo = "99";
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>();
        if (!login->Login("Admin", "admin888", 2, &info, ret, moveOne)) throw std::runtime_error("login");
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
    }
    std::shared_ptr<services::IFileTransferService> files() { return services::CoFileTransferService::Create(message, channel); }
    void exec(const QString& sql) { services::CoRSVRService::Create(message, channel)->ExecSQL(os::toGbk(sql), 0); }
    void publish(const QString& name, const QByteArray& data, int version, int type = 0) {
        auto f = files();
        f->UploadChunk(true, os::toGbk(name), data.left(65536));
        for (qsizetype at = 65536; at < data.size(); at += 65536) f->UploadChunk(false, os::toGbk(name), data.mid(at, 65536));
        exec(QStringLiteral("insert into DownLoadFileLog (SoftID, FileName, FileVer, FileType, IsClient) "
                            "values ('MorvexPro', '%1', %2, %3, 1)")
                 .arg(name)
                 .arg(version)
                 .arg(type));
        f->GetDownListEx("MorvexPro");  // the digest of the file as published
    }
    void setVersion(int v) { exec(QStringLiteral("update CurSoftInfo set SoftVer=%1 where SoftID='MorvexPro'").arg(v)); }
};

class UpdateEndToEnd : public ::testing::Test {
protected:
    UpdateEndToEnd() : admin(server.url()) {
        folder = programDir.path() + QLatin1Char('/');
        v1 = readAll(binPath("update_standin_v1"));
        v2 = readAll(binPath("update_standin_v2"));
        install(QStringLiteral("VeltraneClientZ"), v1);
        install(QStringLiteral("Trevask"), readAll(binPath("Trevask")));
        // Version 1 is installed.
        core::LocalUpdateLog log(folder + QStringLiteral("UpdateFile.mdb"));
        log.SetInstalled(1, true);
        log.SetCurUpdateVer(1);
    }

    void install(const QString& name, const QByteArray& data) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    // Runs the client program against the url and waits for it to end.
    int runClient(const QString& url) {
        os::IniFile(folder + QStringLiteral("standin.ini")).writeString(QStringLiteral("Server"), QStringLiteral("url"), url);
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setStandardOutputFile(folder + QStringLiteral("client.out"), QIODevice::Append);
        p.setStandardErrorFile(folder + QStringLiteral("client.out"), QIODevice::Append);
        p.start(folder + QStringLiteral("VeltraneClientZ"), {});
        if (!p.waitForFinished(60000)) {
            p.kill();
            return -1;
        }
        return p.exitCode();
    }
    QStringList reportLines() {
        return QString::fromUtf8(readAll(folder + QStringLiteral("standin.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits until a report line starts with the text.
    bool waitForLine(const QString& start, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const QString& l : reportLines())
                if (l.startsWith(start)) return true;
            QThread::msleep(50);
        }
        return false;
    }
    // The report and the day log, for a failure message.
    std::string diagnostics() {
        // The client program keeps a log per day: all of them, should the run cross midnight.
        QByteArray days;
        const QDir logs(folder + QStringLiteral("log"));
        for (const QString& name : logs.entryList({QStringLiteral("log*.txt")}, QDir::Files, QDir::Name))
            days += readAll(logs.filePath(name));
        return reportLines().join(QLatin1Char('\n')).toStdString() + "\n--- day log:\n" + os::fromGbk(days).toStdString();
    }
    int installedVersion() { return core::LocalUpdateLog(folder + QStringLiteral("UpdateFile.mdb")).SoftInfo().softVer; }

    testserver::ServerProcess server;
    Admin admin;
    QTemporaryDir programDir;
    QString folder;
    QByteArray v1, v2;
};

TEST_F(UpdateEndToEnd, TheClientUpdatesItselfThroughTheUpdaterAndStartsAgainOnTheNewVersion) {
    ASSERT_FALSE(v1.isEmpty());
    ASSERT_NE(v1, v2);
    QByteArray data(3 << 20, '\0');
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 2654435761u) >> 13);  // hardly compressible
    admin.publish(QStringLiteral("VeltraneClientZ"), v2, 2);
    admin.publish(QStringLiteral("data.bin"), data, 2);
    admin.setVersion(2);

    // A break in the network in the middle of the download: the run resumes it.
    test::BreakingProxy proxy(server.port());
    proxy.armCut(512 << 10);
    EXPECT_EQ(runClient(QStringLiteral("http://127.0.0.1:%1/BIN").arg(proxy.port())), 0);
    ASSERT_TRUE(waitForLine(QStringLiteral("handover 1"), 5000)) << reportLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(proxy.cuts(), 1);

    // The updater waits for the client to end, replaces it and starts the new version, which finds
    // nothing newer.
    ASSERT_TRUE(waitForLine(QStringLiteral("uptodate 2 local=2"), 20000)) << diagnostics();
    const QStringList lines = reportLines();
    EXPECT_EQ(lines.filter(QStringLiteral("started ")), (QStringList{QStringLiteral("started 1"), QStringLiteral("started 2")}));
    EXPECT_TRUE(lines.filter(QStringLiteral("dialog ")).size() == 1);
    EXPECT_EQ(readAll(folder + QStringLiteral("VeltraneClientZ")), v2);
    EXPECT_EQ(readAll(folder + QStringLiteral("data.bin")), data);
    EXPECT_EQ(readAll(folder + QStringLiteral("bak/V1/VeltraneClientZ")), v1);
    EXPECT_EQ(installedVersion(), 2);
    EXPECT_EQ(os::IniFile(folder + QStringLiteral("Update.ini")).readString(QStringLiteral("Update"), QStringLiteral("CurVer")),
              QStringLiteral("2"));
    const std::string log = server.log();
    EXPECT_NE(log.find("FileTransferService.DownloadSeqEx"), std::string::npos);  // the resume
}

TEST_F(UpdateEndToEnd, ATamperedFileIsRefusedAndTheInstalledClientStays) {
    admin.publish(QStringLiteral("VeltraneClientZ"), v2, 2);
    admin.setVersion(2);
    // The file in the server's folder is replaced behind the service's back.
    {
        QByteArray evil = v2;
        evil[evil.size() / 2] = char(evil[evil.size() / 2] ^ 0x5A);
        std::ofstream(server.filesDir() / "VeltraneClientZ", std::ios::binary | std::ios::trunc).write(evil.constData(), evil.size());
    }
    EXPECT_EQ(runClient(server.url()), 3);
    const QStringList errors = reportLines().filter(QStringLiteral("error 1"));
    ASSERT_EQ(errors.size(), 1) << reportLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromUtf8("校验不符")));
    EXPECT_TRUE(reportLines().filter(QStringLiteral("dialog ")).isEmpty());
    EXPECT_EQ(readAll(folder + QStringLiteral("VeltraneClientZ")), v1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("update/VeltraneClientZ")));
    EXPECT_EQ(installedVersion(), 1);
}

}  // namespace
