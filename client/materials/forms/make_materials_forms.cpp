// Writes the materials module's sheet forms into a folder: make_materials_forms <folder>.
#include "veltrane/materials/materials_forms.h"
#include "veltrane/sheet/template_file.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_materials_forms <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const QString& name : veltrane::materials::MaterialsFormFiles()) {
        QString error;
        const auto bytes = veltrane::sheet::writeTemplate(veltrane::materials::MaterialsForm(name));
        // The first failed write ends the run with exit code 1; forms already written stay in the
        // folder and the rest are not tried. A wrong argument count gives 2, so a caller can tell
        // the two apart.
        if (!veltrane::sheet::writeFileAtomically(dir.filePath(name), bytes, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
