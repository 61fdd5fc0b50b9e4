// Writes the cost-control templates into a folder (the build's FormList).
//   make_costcontrol_forms <folder>
#include "forms/costforms.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_costcontrol_forms <folder>\n");
        return 2;
    }
    QString error;
    if (!veltrane::costcontrol::forms::WriteForms(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "make_costcontrol_forms: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
