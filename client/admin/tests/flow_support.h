#pragma once
// The flow window opened as a bill window's "流程" button opens it, on the demo database.

#include "admin_forms.h"
#include "admin_support.h"
#include "flow_users.h"
#include "flows/flowlist.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::admin::test {

// Writes the module's templates into the fixture's FormList.
inline void WriteAdminForms(const QString& appDir) {
    for (const auto& [name, model] : forms::AdminForms()) {
        QString error;
        sheet::writeFileAtomically(appDir + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error);
    }
}

inline void LogInAs(core::SessionStore& session, const char* id, const char* name) {
    session.Record().UserID = QString::fromLatin1(id);
    session.Record().UserName = QString::fromUtf8(name);
}

}  // namespace veltrane::admin::test
