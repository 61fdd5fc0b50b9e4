#pragma once
// A picture of what a test shows, for a person to look at: into VELTRANE_X_PICTURES/<name>.png when
// that folder is set. On an X server the whole screen is taken (the window manager's frames with the
// windows); on another platform the window given is drawn by Qt.

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QWidget>

namespace veltrane::testsupport {

inline void ScreenPicture(const QString& name, QWidget* window = nullptr) {
    const QString folder = qEnvironmentVariable("VELTRANE_X_PICTURES");
    if (folder.isEmpty()) return;
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // the window drawn first: shown by the window system and painted (a limit, not a pause)
    QElapsedTimer waited;
    waited.start();
    while (window && window->window()->windowHandle() && !window->window()->windowHandle()->isExposed() && waited.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window) window->window()->repaint();
    QApplication::processEvents();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // ImageMagick's import where there is one, else the screen as Qt reads it (the root window)
        if (!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        else if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(file);
    }
    // the window as Qt draws it, beside the screen (a modal window may not be on the screen yet)
    if (window) window->window()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral("-window.png"));
}

}  // namespace veltrane::testsupport
