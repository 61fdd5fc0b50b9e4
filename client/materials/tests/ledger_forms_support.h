#pragma once
// The templates of the ledger and stock balance reports written into a program folder's FormList,
// as the build copies them.
#include "material_forms.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::materials::test {

inline void WriteLedgerForms(const QString& folder) {
    for (const auto& spec : forms::LedgerFormSpecs()) {
        QString error;
        sheet::writeFileAtomically(folder + QStringLiteral("/FormList/") + spec.file, sheet::writeTemplate(forms::BuildForm(spec)), &error);
    }
}

}  // namespace veltrane::materials::test
