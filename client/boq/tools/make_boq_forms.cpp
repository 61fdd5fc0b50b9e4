// Writes the templates of the variation sheets in the stored template form:
//   make_boq_forms <folder>
#include "variation_forms.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_boq_forms <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto& spec : veltrane::boq::forms::VariationFormSpecs()) {
        QString error;
        const auto bytes = veltrane::sheet::writeTemplate(veltrane::boq::forms::BuildForm(spec));
        if (!veltrane::sheet::writeFileAtomically(folder.filePath(spec.file), bytes, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
