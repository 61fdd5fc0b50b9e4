// A stand-in for the client program in the end-to-end tests of the software update: it runs the
// real TDM_Update (version check, download, digest checks, apply, hand-over to the updater) against
// the server named in "standin.ini" of its folder ([Server] url) and reports what it is and what
// happened, one line each, in "standin.log" of its folder:
//   started <version>                    at once
//   uptodate <version> local=<n>         the check found nothing newer
//   handover <version>                   the update started the updater and ends the client
//   updated <version> local=<n>          an update ran without a hand-over
//   error <version> <message>            the update failed
// Message boxes answer with their first button, the replacement dialog with "继续..". Built twice,
// as two versions (STANDIN_VERSION).
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/os/ini.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/libraries.h"

#include <QCoreApplication>
#include <QFile>

using namespace veltrane;
using namespace veltrane::core;

namespace {

void report(const QString& line) {
    QFile f(AppPath() + QStringLiteral("standin.log"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

class AnsweringBoxes : public MessageBoxes {
public:
    int show(const BoxRequest& r) override {
        report(QStringLiteral("box ") + r.text.simplified());
        return r.buttons == BoxButtons::YesNo || r.buttons == BoxButtons::YesNoCancel ? IDYES : IDOK;
    }
};

class HeadlessHost : public UpdateHost {
public:
    int ShowInfoDialog(const QString& text) override {
        report(QStringLiteral("dialog ") + text.simplified());
        TFrmInfoModel model(*this, AppPath());
        return model.Button1Click();  // "继续.."
    }
    void Terminate() override { terminated = true; }
    bool terminated = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString version = QString::number(STANDIN_VERSION);
    report(QStringLiteral("started ") + version);
    services::registerAllLibraries();
    AnsweringBoxes boxes;
    setMessageBoxes(&boxes);
    HeadlessHost host;

    os::IniFile ini(AppPath() + QStringLiteral("standin.ini"));
    auto channel = std::make_shared<remoting::TROHttpChannel>();
    channel->setTargetUrl(ini.readString(QStringLiteral("Server"), QStringLiteral("url")));
    channel->setTimeout(30000);

    TDM_Update update;
    update.SetConnection(std::make_shared<remoting::BinMessage>(), channel);
    update.SetHost(&host);
    try {
        const bool newer = update.CheckNewVersion();
        const QString local = QStringLiteral(" local=") + QString::number(update.GetLocalVersion());
        if (!UpdateStarted) report(QStringLiteral("uptodate ") + version + local + (newer ? QStringLiteral(" newer") : QString()));
        else if (host.terminated) report(QStringLiteral("handover ") + version);
        else report(QStringLiteral("updated ") + version + local);
    } catch (const std::exception& e) {
        report(QStringLiteral("error ") + version + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        return 3;
    }
    return 0;
}
