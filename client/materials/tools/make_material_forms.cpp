// Writes the templates of the material plan and request windows in the stored template form:
//   make_material_forms <folder>
#include "material_forms.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// Returns 2 for a wrong call, 1 when a template can't be written and 0 when all are written.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_material_forms <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    auto specs = veltrane::materials::forms::MaterialFormSpecs();
    // The ledger specs join the same list, so both groups share one write loop.
    for (auto& spec : veltrane::materials::forms::LedgerFormSpecs()) specs.push_back(std::move(spec));
    for (const auto& spec : specs) {
        QString error;
        const auto bytes = veltrane::sheet::writeTemplate(veltrane::materials::forms::BuildForm(spec));
        // Stops at the first failure. Templates written before it stay in the folder.
        if (!veltrane::sheet::writeFileAtomically(folder.filePath(spec.file), bytes, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
