// Writes the staff sheet's template in the stored template form: make_staff_form <path>
#include "staff_form.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <cstdio>

// Builds the staff sheet in memory and saves it at the path given as the one argument; exit code 2
// means a wrong argument count, 1 a failed write with its error on stderr, 0 success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_staff_form <path>\n");
        return 2;
    }
    QString error;
    const QByteArray bytes = veltrane::sheet::writeTemplate(veltrane::admin::StaffSheetForm());
    if (!veltrane::sheet::writeFileAtomically(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
