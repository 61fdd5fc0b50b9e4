#pragma once
// Helpers the ledger, report and list windows of the materials module share.
#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/ancestors/ancestor.h"

#include <functional>

namespace veltrane::materials::ledgers {

// `warn`, then the silent abort.
[[noreturn]] inline void Refuse(const std::function<void(const QString&)>& warn, const QString& text) {
    if (warn) warn(text);
    core::Abort();
}

// A table name of the run descriptor: letters, digits and "_" only.
QString CheckedTableName(const QString& name);

// The measured-item reports' checks: year and month required when by month, the project always.
void CheckMonthAndProject(bool byMonth, const QString& year, const QString& month, const QString& projId,
                          const std::function<void(const QString&)>& warn);

// The project boxes from the session's project.
void ShowSessionProject(framework::TFrmAncestor& w);

// "审核本月" / "全部审核": the audit right, both dates, the warning; then the one audit call.
void AuditBillsOfRange(framework::TFrmAncestor& w, const QString& comId, const QString& projId);

}  // namespace veltrane::materials::ledgers
