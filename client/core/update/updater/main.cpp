// Trevask, the updater program of the client. The client starts it (without arguments, in the
// program folder) when the software update has to replace files that are in use, the running client
// program among them, and then ends. The updater:
//   1. waits until no process runs from the program folder's client programs ([Update] ExeFile and
//      ExeFile2 of "Update.ini"), at most two minutes;
//   2. applies what the update left pending (ApplyPendingUpdate: every file checked against its
//      digest before the first is replaced; a failure puts every replaced file back);
//   3. starts the client again (the new version, or the old one when the update failed).
// Every step writes a line to the day log ("log/log" + yyyymmdd + ".txt").

#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/update/updateapply.h"
#include "veltrane/os/ini.h"
#include "veltrane/os/process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace veltrane;

namespace {

// True while a process runs from one of the program files (its executable, by full path).
bool anyRunning(const QStringList& programs) {
    for (const QString& program : programs)
        for (const pid_t pid : os::findProcessesByExePath(program))
            if (pid != QCoreApplication::applicationPid()) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The client that started the updater may be gone with the pipes it left us.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    core::SetAppPath(folder);
    os::IniFile ini(folder + QStringLiteral("Update.ini"));
    const QString exe = ini.readString(QStringLiteral("Update"), QStringLiteral("ExeFile"));
    const QString exe2 = ini.readString(QStringLiteral("Update"), QStringLiteral("ExeFile2"), exe);
    QStringList programs;
    for (const QString& name : {exe, exe2})
        if (!name.isEmpty()) programs << QFileInfo(folder + name).absoluteFilePath();
    core::WriteDayLog(u"升级程序启动，等待客户端退出"_s);

    QDeadlineTimer deadline(120000);
    while (anyRunning(programs)) {
        if (deadline.hasExpired()) {
            core::WriteDayLog(u"客户端没有退出，升级程序结束，没有替换任何文件"_s);
            std::fprintf(stderr, "the client did not end\n");
            return 2;
        }
        QThread::msleep(100);
    }

    core::UpdaterResult result;
    try {
        result = core::ApplyPendingUpdate(folder);
    } catch (const std::exception& e) {
        result.message = u"升级失败："_s + QString::fromUtf8(e.what());
        core::WriteDayLog(result.message);
    }
    std::fprintf(stderr, "%s\n", result.message.toLocal8Bit().constData());

    if (!exe.isEmpty() && QFileInfo(folder + exe).isFile()) {
        if (QProcess::startDetached(folder + exe, {}, folder)) core::WriteDayLog(u"重新启动"_s + exe);
        else core::WriteDayLog(u"无法启动"_s + exe);
    }
    return result.ok ? 0 : 1;
}
