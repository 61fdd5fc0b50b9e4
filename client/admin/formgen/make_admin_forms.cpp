// Writes the administration module's templates in the stored template form: make_admin_forms <folder>
#include "admin_forms.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// Returns 2 for a wrong argument count, 1 at the first template that cannot be written and 0 when
// all are. A failure stops the loop, but the files written before it stay in the folder.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_admin_forms <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    for (const auto& [name, model] : veltrane::admin::forms::AdminForms()) {
        QString error;
        if (!veltrane::sheet::writeFileAtomically(dir + QLatin1Char('/') + name, veltrane::sheet::writeTemplate(model), &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
