// floor_dialog: the peer of the client's start, written apart from the project (no header and no
// library of it; only Qt Widgets): a bare dialog with a label, which writes "painted" and ends as
// soon as it has painted for the first time. Timed under the same display as the client (Xvfb in
// bench/run_table.sh), from the start of the process to its end.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("BareDialog") && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                static const char line[] = "painted\n";
                (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.installEventFilter(new FirstPaint);
    QDialog d;
    d.setObjectName(QStringLiteral("BareDialog"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("登录"), &d));
    d.resize(400, 300);
    d.show();
    return app.exec();
}
