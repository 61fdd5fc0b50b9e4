// Writes the templates of the contract windows in the stored template form:
//   make_contract_forms <folder>
#include "contract_forms.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// Returns 2 for a wrong call and 1 for a file that could not be written. The first failed write
// ends the run, so templates written before it stay in the folder and the later ones are not
// produced.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_contract_forms <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // One list takes the specs of all four groups, moved rather than copied, so a new group needs
    // a loop here to be written at all.
    auto specs = veltrane::contracts::forms::ContractFormSpecs();
    for (auto& s : veltrane::contracts::forms::SettlementFormSpecs()) specs.push_back(std::move(s));
    for (auto& s : veltrane::contracts::forms::FinanceFormSpecs()) specs.push_back(std::move(s));
    for (auto& s : veltrane::contracts::forms::ExpenseFormSpecs()) specs.push_back(std::move(s));
    for (const auto& spec : specs) {
        QString error;
        const auto bytes = veltrane::sheet::writeTemplate(veltrane::contracts::forms::BuildForm(spec));
        if (!veltrane::sheet::writeFileAtomically(folder.filePath(spec.file), bytes, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
