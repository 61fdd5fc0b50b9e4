// End to end: a bill attachment of several megabytes goes up to the real VeltraneSvrZ and comes
// back, each time through a network that breaks in the middle, and each time the transfer resumes
// where it stopped.
#include "breaking_proxy.h"
#include "server_process.h"

#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace veltrane;
using namespace veltrane::core;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct AttachmentHost : UpdateHost {
    QString PickFile(QWidget*, const QString& filter) override {
        filters.push_back(filter);
        return picked;
    }
    void OpenDocument(const QString& path, const QString& folder) override { opened.push_back(path + "|" + folder); }
    QString picked;
    std::vector<QString> filters, opened;
};

class AttachmentEndToEnd : public ::testing::Test {
protected:
    AttachmentEndToEnd() : proxy(server.port()) {
        services::registerAllLibraries();
        SetAppPath(programDir.path());
        channel->setTargetUrl(QStringLiteral("http://127.0.0.1:%1/BIN").arg(proxy.port()));
        channel->setTimeout(30000);
        services::TLoginInfo info;
        info.BiosInfo = "99";
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>();
        EXPECT_TRUE(login->Login("Admin", "admin888", 2, &info, ret, moveOne));
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));

        update = std::make_unique<TDM_Update>();
        update->SetConnection(message, channel);
        update->SetHost(&host);
        update->sqlLookup = [this](const QString& sql) { return rsvr()->SqlLookup(os::toGbk(sql), 0); };
        update->execSql = [this](const QString& sql) { rsvr()->ExecSQL(os::toGbk(sql), 0); };
        update->comId = [] { return QStringLiteral("01"); };
        update->projId = [] { return QStringLiteral("01001G"); };
        update->userId = [] { return QStringLiteral("Admin"); };
        update->tempPath = [this] { return workDir + QLatin1Char('/'); };
        workDir = programDir.filePath(QStringLiteral("~temp"));
    }
    ~AttachmentEndToEnd() override { SetAppPath(QString()); }

    std::shared_ptr<services::IRSVRService> rsvr() { return services::CoRSVRService::Create(message, channel); }
    QString lookup(const QString& sql) { return rsvr()->SqlLookup(os::toGbk(sql), 0).toString(); }
    int serverCalls(const char* method) {
        const std::string log = server.log();
        int n = 0;
        for (std::size_t at = log.find(method); at != std::string::npos; at = log.find(method, at + 1)) ++n;
        return n;
    }

    testserver::ServerProcess server;
    test::BreakingProxy proxy;
    QTemporaryDir programDir, userDir;
    QString workDir;
    std::shared_ptr<remoting::TROHttpChannel> channel = std::make_shared<remoting::TROHttpChannel>();
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();
    AttachmentHost host;
    RecordingMessageBoxes boxes;
    std::unique_ptr<TDM_Update> update;
};

TEST_F(AttachmentEndToEnd, SeveralMegabytesUpAndDownWithABreakAndAResumeEachWay) {
    QByteArray content(5 << 20, '\0');
    std::uint64_t x = 88172645463325252ull;  // xorshift: incompressible
    for (qsizetype i = 0; i < content.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        content[i] = char(x >> 24);
    }
    const QString original = userDir.filePath(u"合同.doc"_s);
    {
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    host.picked = original;
    const QString caption = u"材料入库单"_s;
    const QString key = caption + QStringLiteral("RK001");
    const auto serverFile = server.filesDir() / (key + QStringLiteral(".doc")).toStdString();  // UTF-8 names there

    // Up: the network breaks after about two megabytes.
    proxy.armCut(2 << 20);
    EXPECT_THROW(update->UploadBillAttachment(nullptr, caption, QStringLiteral("RK001")), std::exception);
    EXPECT_EQ(proxy.cuts(), 1);
    EXPECT_EQ(host.filters.front(), TDM_Update::AttachmentFilter());
    const QString staged = workDir + QLatin1Char('/') + key + QStringLiteral(".doc");
    EXPECT_EQ(readAll(staged), content);
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from translog")), QStringLiteral("0"));  // no log without the file
    const auto held = std::filesystem::file_size(serverFile);
    // The chunk whose request carried the bytes past the mark, the 32nd of 64 KiB, was stored; its reply was lost.
    EXPECT_EQ(held, 32u * 65536);
    // The resume sends only what the server lacks.
    update->UploadFileResume(staged);
    EXPECT_EQ(readAll(QString::fromStdString(serverFile.string())), content);
    EXPECT_EQ(serverCalls("FileTransferService.UploadChunkEx"), int((content.size() - qint64(held) + 65535) / 65536));

    // A second attachment goes up in one piece and is logged with its extension.
    const QString pdf = userDir.filePath(QStringLiteral("b.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF small");
    }
    host.picked = pdf;
    update->UploadBillAttachment(nullptr, caption, QStringLiteral("RK002"));
    EXPECT_EQ(lookup(QStringLiteral("select sType from translog where billNO='RK002'")), QStringLiteral(".pdf"));
    EXPECT_EQ(lookup(QStringLiteral("select FileName from translog where billNO='RK002'")), QStringLiteral("b.pdf"));
    EXPECT_EQ(lookup(QStringLiteral("select billID from translog where billNO='RK002'")), caption + QStringLiteral("RK002"));

    // Down on another machine (an empty work folder): the network breaks again in the middle.
    QTemporaryDir otherMachine;
    workDir = otherMachine.path();
    proxy.armCut(3 << 20);
    EXPECT_THROW(update->OpenBillAttachment(nullptr, caption, QStringLiteral("RK001")), std::exception);
    const QString local = workDir + QLatin1Char('/') + key + QStringLiteral(".doc");  // no translog row: ".doc"
    const qint64 partial = QFile(local).size();
    // The 48th chunk's reply carried the bytes past the mark and was lost: the 47 before it were written.
    EXPECT_EQ(partial, 47 * 65536);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Readlog")), QStringLiteral("0"));
    // Opening it again continues the copy.
    update->OpenBillAttachment(nullptr, caption, QStringLiteral("RK001"));
    EXPECT_EQ(readAll(local), content);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], local + QLatin1Char('|') + workDir + QLatin1Char('/'));
    EXPECT_EQ(lookup(QStringLiteral("select count(*) from Readlog where billID='") + key + QStringLiteral("'")), QStringLiteral("1"));
    // 48 calls before the break, then chunks 48 to 80 and the empty one that ends the copy
    EXPECT_EQ(serverCalls("FileTransferService.DownloadSeqEx"), 82);

    // The second attachment comes back as ".pdf".
    update->OpenBillAttachment(nullptr, caption, QStringLiteral("RK002"));
    EXPECT_EQ(readAll(workDir + QLatin1Char('/') + caption + QStringLiteral("RK002.pdf")), QByteArray("%PDF small"));
}

TEST_F(AttachmentEndToEnd, AnEmptyBillIdWarnsAndStops) {
    EXPECT_THROW(update->UploadBillAttachment(nullptr, u"材料入库单"_s, QStringLiteral("  ")), SilentAbort);
    EXPECT_EQ(boxes.last().text, u"请先输入相关内容并保存数据再上传！"_s);
    EXPECT_THROW(update->OpenBillAttachment(nullptr, u"材料入库单"_s, QString()), SilentAbort);
    EXPECT_EQ(boxes.last().text, u"原始文件不存在！"_s);
    EXPECT_TRUE(host.filters.empty());
}

}  // namespace
