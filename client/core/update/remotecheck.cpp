/*
 * Polls a project's folder on the server and shows each new picture as it arrives. The model must
 * be prepared by FormCreate before Start, which then loops on the window's thread: a pass fetches
 * the names not yet seen, and the wait between passes pumps messages. Stop is called from within
 * that pumping and only raises a flag that the loop tests. The dialog stays open while the loop is
 * running, because Start is still on the call stack beneath its event handlers.
 */
#include "veltrane/core/update/remotecheck.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// The downloads of the window: no progress window, only the channel's switch and the pump.
class QuietDisplay : public TransferDisplay {
public:
    // Takes the window's pump as a function, so a download can keep the window alive without
    // knowing about it.
    explicit QuietDisplay(std::function<void()> pump) : pump_(std::move(pump)) {}
    void SuppressChannelProgress(bool on) override {
        if (HasDM()) DM().SuppressChannelProgress = on;
    }
    void Pump() override {
        if (pump_) pump_();
    }

private:
    std::function<void()> pump_;
};

}  // namespace

// The defaults look at the shared connection and the running application, and do nothing harmful
// when either is absent. They can be replaced before use.
RemoteCheckModel::RemoteCheckModel() {
    channelBusy = [] { return HasDM() && DM().ROWIHTTPC->busy(); };
    sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    pump = [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    };
}

RemoteCheckModel::~RemoteCheckModel() = default;

void RemoteCheckModel::notify() {
    if (changed) changed();
}

// A proxy set beforehand is kept; otherwise one is made on the main connection, and without either
// the call throws. The transfer folder is set on the server here, before the first listing is
// requested.
void RemoteCheckModel::FormCreate() {
    if (!proxy && HasDM()) proxy = services::CoFileTranService::Create(DM().ROBM, DM().ROWIHTTPC);
    if (!proxy) throw Error(u"没有连接服务器"_s);
    chunks_ = MakeChunkService(proxy);
    proxy->SetTransDir(os::toGbk(RunSession().Value().ProjID), "0", QByteArray());
    folder = AppPath() + QStringLiteral("~temp");
}

void RemoteCheckModel::DownloadCamFile(const QString& path) {
    QuietDisplay display(pump);
    pump();
    DownloadFile(*chunks_, path, display);
    pump();
}

// Works like DownloadCamFile but goes through the resuming download; Pass uses it after a first
// attempt has failed.
void RemoteCheckModel::DownloadCamFileResume(const QString& path) {
    QuietDisplay display(pump);
    pump();
    DownloadFileResume(*chunks_, path, display);
    pump();
}

// Lists the server's folder and downloads the names not met before. An exception ends the pass but
// not the polling.
void RemoteCheckModel::Pass() {
    try {
        const QString list = os::fromGbk(proxy->GetDirList(QByteArray(), QByteArray(), 2));
        // Runs of line breaks count as one separator and empty parts are dropped: "a.jpg", a CR
        // LF, "b.jpg" and another CR LF give exactly two names.
        fileList = list.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        for (const QString& name : fileList) {
            if (fetched.contains(name)) continue;
            // Noted before the download, so a name is handled in one pass only, whatever its
            // outcome. Names after a failing one are not noted yet and come up again in the next
            // pass.
            fetched << name;
            // A name from the server becomes a file of the work folder only as a bare name.
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
                name == QLatin1String("."))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            try {
                // Up to three attempts: one from the start, then two that resume, each after 30
                // ms. A third failure leaves through the outer catch and ends this pass.
                DownloadCamFile(path);
            } catch (const std::exception&) {
                sleep(30);
                try {
                    DownloadCamFileResume(path);
                } catch (const std::exception&) {
                    sleep(30);
                    DownloadCamFileResume(path);
                }
            }
            shownFile = path;
            if (showPicture) showPicture(path);
            notify();
            pump();
            sleep(30);
        }
        pump();
        sleep(30);
    } catch (...) {
        // A failed pass shows nothing; the next one goes on.
    }
}

// Stays in this call until Stop has been requested. The buttons are switched first, so that the
// stop button is usable once messages are pumped.
void RemoteCheckModel::Start() {
    stopEnabled = true;
    startEnabled = false;
    panelVisible = false;
    notify();
    try {
        proxy->GetTransDir(os::toGbk(RunSession().Value().ProjID), "0");
    } catch (...) {
        // The answer is not used.
    }
    folder = AppPath() + QStringLiteral("~temp");
    QDir().mkpath(folder);
    while (!StopRequested) {
        // The downloads share the main connection, so no pass begins while another request is
        // using it; the loop waits 50 ms at a time and looks again.
        if (channelBusy && channelBusy()) {
            sleep(50);
            pump();
            continue;
        }
        Pass();
        // A second between passes, with the window's messages running so "停止检查" can end it.
        for (int waited = 0; waited < 1000 && !StopRequested; waited += 50) {
            sleep(50);
            pump();
        }
    }
    // Cleared on the way out, or the next Start would end before its first pass.
    StopRequested = false;
}

// Only asks for the end: the loop in Start notices the flag after the current pass or within one
// 50 ms step of its wait.
void RemoteCheckModel::Stop() {
    StopRequested = true;
    stopEnabled = false;
    startEnabled = true;
    notify();
}

// ---- TFrmRemCam ----

TFrmRemCam::TFrmRemCam(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmRemCam"));
    setWindowTitle(u"远程检查"_s);
    start_ = new QPushButton(u"开始检查"_s, this);
    start_->setObjectName(QStringLiteral("btn1"));
    stop_ = new QPushButton(u"停止检查"_s, this);
    stop_->setObjectName(QStringLiteral("btnStop"));
    panel_ = new QLabel(u"点开始检查启动远程摄像头"_s, this);
    panel_->setAlignment(Qt::AlignCenter);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("img1"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(480, 360);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(panel_);
    layout->addWidget(picture_, 1);

    model_.changed = [this] { sync(); };
    model_.showPicture = [this](const QString& path) {
        QPixmap p(path);
        // A file that cannot be read as an image clears the picture instead of leaving the
        // previous one.
        picture_->setPixmap(p.isNull() ? QPixmap() : p.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    connect(start_, &QPushButton::clicked, this, Guarded([this] {
                running_ = true;
                // The guard resets running_ even when Start throws; otherwise the window could no
                // longer be closed.
                struct Done {
                    bool& flag;
                    ~Done() { flag = false; }
                } done{running_};
                model_.Start();
            }));
    connect(stop_, &QPushButton::clicked, this, Guarded([this] { model_.Stop(); }));
    model_.FormCreate();
    sync();
}

void TFrmRemCam::sync() {
    start_->setEnabled(model_.startEnabled);
    stop_->setEnabled(model_.stopEnabled);
    panel_->setVisible(model_.panelVisible);
}

void TFrmRemCam::closeEvent(QCloseEvent* e) {
    // Closing is refused while Start is running, since its loop still uses the model and the
    // controls. The user has to stop the check first.
    if (running_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// The Escape key reaches a dialog through reject and not through a close event, so the same
// condition is needed here.
void TFrmRemCam::reject() {
    if (!running_) QDialog::reject();
}

}  // namespace veltrane::core
