// Writes the framework's sample bill form in the stored template form: make_sample_form <path>
#include "sample_form.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_form <path>\n");
        return 2;
    }
    QString error;
    const auto bytes = veltrane::sheet::writeTemplate(veltrane::framework::samples::sampleBillForm());
    if (!veltrane::sheet::writeFileAtomically(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
