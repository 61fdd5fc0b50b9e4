// The peer of the start-up benchmark: a bare Qt dialog, ended as soon as it has painted.
#include "startup_probe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.installEventFilter(new veltrane::app::StartupProbe(QStringLiteral("BareDialog")));
    QDialog d;
    d.setObjectName(QStringLiteral("BareDialog"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("登录"), &d));
    d.resize(400, 300);
    d.show();
    return app.exec();
}
