// Writes the bill form of the ancestor samples in the stored template form:
// make_ancestor_forms <path of ancestor_bill.cll>
#include "ancestor_samples.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ancestor_forms <path>\n");
        return 2;
    }
    QString error;
    const auto bytes = veltrane::sheet::writeTemplate(veltrane::framework::samples::ancestorBillForm());
    if (!veltrane::sheet::writeFileAtomically(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
