#pragma once
// The flow window opened as a bill window's "流程" button opens it, on the demo database.

#include "admin_forms.h"
#include "admin_support.h"
#include "flow_users.h"
#include "flows/flowlist.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::admin::test {

inline const QString kDemoBill = QStringLiteral("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}");
inline const QString kSampleCaption = QStringLiteral("示例入库单");

// Writes the module's templates into the fixture's FormList.
inline void WriteAdminForms(const QString& appDir) {
    for (const auto& [name, model] : forms::AdminForms()) {
        QString error;
        sheet::writeFileAtomically(appDir + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error);
    }
}

// The run descriptor of the sample bill window's "流程" button.
inline void FlowRunVars(const QString& key, bool audited = false, const QString& billNo = QStringLiteral("NO.RK-2024-001")) {
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = rv.ModuleName = os::toGbk(kSampleCaption);
    rv.TheType = os::toGbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = rv.Val2 = os::toGbk(key);
    rv.Val3 = audited ? "True" : "False";
    rv.BillNO = os::toGbk(billNo);
    rv.SqlVar = os::toGbk(QStringLiteral("  MachID = '") + key + QStringLiteral("'   "));
}

inline void LogInAs(const char* id, const char* name) {
    core::GVar().UserID = QString::fromLatin1(id);
    core::GVar().UserName = QString::fromUtf8(name);
}

}  // namespace veltrane::admin::test
