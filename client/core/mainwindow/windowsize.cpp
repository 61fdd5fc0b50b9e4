// A window's size on the screen: kept inside the screen, remembered in Client.ini.
#include "veltrane/core/mainwindow/windowsize.h"

#include "veltrane/core/helpers/settings.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace veltrane::core {

namespace {

// Fits a window to its screen each time it is shown.
class ScreenFitter : public QObject {
public:
    explicit ScreenFitter(QWidget* w) : QObject(w) {
        setObjectName(QStringLiteral("screenFitter"));
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        // at once, and again once the window has shown (it may grow to hold what it shows)
        if (e->type() == QEvent::Show) {
            shown_.start();
            FitWindowToScreen(w);
            QTimer::singleShot(0, w, [w] { FitWindowToScreen(w); });
            // the frame may come without moving the window: it is looked for until it is there
            frame_ = w->frameGeometry().size() - w->size();
            if (!watch_) {
                watch_ = new QTimer(this);
                watch_->setInterval(kFrameWatch);
                connect(watch_, &QTimer::timeout, this, [this, w] {
                    const QSize frame = w->frameGeometry().size() - w->size();
                    if (frame != frame_) {
                        frame_ = frame;
                        FitWindowToScreen(w);
                    }
                    if (!w->isVisible() || shown_.elapsed() >= kFrameSettles) watch_->stop();
                });
            }
            watch_->start();
        }
        // A window manager puts its frame (the title bar) around the window only after it is
        // shown, and moves it then: the window is fitted again with the frame it now has.
        if (e->type() == QEvent::Move && w->isVisible() && shown_.isValid() && shown_.elapsed() < kFrameSettles && !fitting_) {
            fitting_ = true;
            FitWindowToScreen(w);
            fitting_ = false;
        }
        return false;
    }

private:
    static constexpr int kFrameSettles = 2000;  // ms after showing
    static constexpr int kFrameWatch = 50;      // ms between looks at the frame
    QElapsedTimer shown_;
    QTimer* watch_ = nullptr;
    QSize frame_;
    bool fitting_ = false;
};

bool hasFixedSize(const QWidget* w) { return w->minimumSize() == w->maximumSize(); }

QString sizeName(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// [FormSize] (the key: window name + caption)
const char* const kSection = "FormSize";

}  // namespace

void FitWindowToScreen(QWidget* w) {
    if (!w || !w->isWindow() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty()) return;
    // the room inside the frame the window manager draws around the window
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    if (w->width() > room.width() || w->height() > room.height()) {
        const QSize fits = w->size().boundedTo(room);
        if (hasFixedSize(w)) {
            w->setFixedSize(fits);
        } else {
            w->setMinimumSize(w->minimumSize().boundedTo(room));
            w->resize(fits);
        }
    }
    const QRect outer = w->frameGeometry();
    QPoint at = outer.topLeft();
    if (outer.right() > area.right()) at.setX(area.right() - outer.width() + 1);
    if (outer.bottom() > area.bottom()) at.setY(area.bottom() - outer.height() + 1);
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    if (at != outer.topLeft()) w->move(at);
}

void KeepWindowOnScreen(QWidget* w) {
    if (w && !w->findChild<QObject*>(QStringLiteral("screenFitter"), Qt::FindDirectChildrenOnly)) new ScreenFitter(w);
}

void RememberWindowSize(QWidget* w, const QString& caption) {
    if (!w || hasFixedSize(w)) return;
    const QString size = w->isMaximized() ? QStringLiteral("max") : QStringLiteral("%1,%2").arg(w->width()).arg(w->height());
    ClientSettings settings;
    if (settings.ini().readString(kSection, sizeName(w) + caption) != size)
        settings.ini().writeString(kSection, sizeName(w) + caption, size);
}

bool HasRememberedSize(const QWidget* w, const QString& caption) {
    return w && !hasFixedSize(w) && !ClientSettings().ini().readString(kSection, sizeName(w) + caption).isEmpty();
}

bool RestoreWindowSize(QWidget* w, const QString& caption) {
    if (!w || hasFixedSize(w)) return false;
    const QString size = ClientSettings().ini().readString(kSection, sizeName(w) + caption);
    if (size == QLatin1String("max")) return true;
    const QStringList parts = size.split(QLatin1Char(','));
    if (parts.size() != 2) return false;
    bool okW = false, okH = false;
    const int width = parts[0].toInt(&okW), height = parts[1].toInt(&okH);
    if (okW && okH && width > 0 && height > 0) w->resize(QSize(width, height).expandedTo(w->minimumSize()).boundedTo(w->maximumSize()));
    return false;
}

}  // namespace veltrane::core
