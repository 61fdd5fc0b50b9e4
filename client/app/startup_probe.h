// The start-up benchmark's probe: once the named window has painted for the first time the program
// writes "painted" and ends at once, so nothing after the first paint counts as start-up.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>

#include <unistd.h>

#include <utility>

namespace veltrane::app {

class StartupProbe : public QObject {
public:
    explicit StartupProbe(QString window) : window_(std::move(window)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched->objectName() == window_ && !seen_) {
            seen_ = true;
            // once the paint is done: nothing after it is part of the start-up
            QTimer::singleShot(0, [] {
                static const char line[] = "painted\n";
                (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    QString window_;
    bool seen_ = false;
};

}  // namespace veltrane::app
