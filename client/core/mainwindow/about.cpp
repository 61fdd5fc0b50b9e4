// The About box.
#include "veltrane/core/mainwindow/about.h"

#include "veltrane/buildinfo.h"

#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace veltrane::core {

namespace {
// Holds the function that supplies the installed version number for the window caption. It is a
// static inside the function, so it is ready whenever SetAboutVersionSource is first called, even
// during start-up.
std::function<QString()>& versionSource() {
    static std::function<QString()> s;
    return s;
}
}  // namespace

// An empty function is allowed: showEvent then falls back to the build number.
void SetAboutVersionSource(std::function<QString()> source) { versionSource() = std::move(source); }

QString ProgramVersion() { return QString::fromLatin1(buildinfo::kVersionText); }
QString ProgramBuildDate() { return QString::fromLatin1(buildinfo::kBuildDate); }
int ProgramBuildNumber() { return buildinfo::kBuildNumber; }

QString AboutVersionLine(const QString& programVersion, const QString& buildDate) {
    return QStringLiteral("版本 ") + programVersion + QStringLiteral("    编译日期 ") + buildDate;
}

QString AboutCaption(const QString& softVer, const QString& programVersion) {
    QStringList parts = programVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (parts.size() < 4) parts << QStringLiteral("0");
    int n[4];
    for (int i = 0; i < 4; ++i) n[i] = parts[i].toInt();
    return QStringLiteral("内部版本：(V") + softVer + QStringLiteral(") ") +
           QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

TFrmAboutX::TFrmAboutX(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmAboutX"));
    setWindowTitle(QStringLiteral("关于"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Image1"));
    QImage img;
    const QString file = AppPath() + QStringLiteral("pic/splash.JPG");
    if (QFileInfo::exists(file)) img.load(file);
    // A null image covers both a missing picture file and one that cannot be decoded; the box then
    // draws its own 480 by 280 banner.
    if (img.isNull()) img = NavBannerPicture(480, 280);
    picture_->setPixmap(QPixmap::fromImage(img));
    picture_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the clicks on the picture are caught in eventFilter.
    picture_->installEventFilter(this);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("lblVersion"));
    version_->setAlignment(Qt::AlignCenter);
    version_->setContentsMargins(8, 6, 8, 8);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(picture_);
    lay->addWidget(version_);
}

// The texts are filled in at each show rather than in the constructor, so a version source set
// after the window was built still counts. The application version, when set, wins over the
// built-in one.
void TFrmAboutX::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    const QString soft = versionSource() ? versionSource()() : QString::number(ProgramBuildNumber());
    QString program = QCoreApplication::applicationVersion();
    if (program.isEmpty()) program = ProgramVersion();
    setWindowTitle(AboutCaption(soft, program));
    version_->setText(AboutVersionLine(program, ProgramBuildDate()));
}

bool TFrmAboutX::eventFilter(QObject* watched, QEvent* e) {
    if (watched == picture_ && e->type() == QEvent::MouseButtonRelease) {
        accept();
        // The release is consumed here, as the dialog is already closing.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void RegisterCoreWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    RegisterWindowClass<TFrmAboutX>(QStringLiteral("TFrmAboutX"));
}

}  // namespace veltrane::core
