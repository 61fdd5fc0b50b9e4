#pragma once
// The budget check of a purchase contract's line in control mode, without windows: the line's
// material must stand among the project's controlled materials; its quantity is limited to the
// material's control quantity (kzl, when one is set) and, unless prices may float, its price to the
// purchase control price (cgxj).

#include "veltrane/framework/context/module_context.h"

#include <QString>
#include <vector>

namespace veltrane::contracts {

// What the check reads of a contract line.
struct BudgetLine {
    QString materialId;   // sID
    QString name;         // sName
    QString type;         // TheType
    double quantity = 0;  // Total
    double price = 0;     // Price
};

// A row of the controlled materials (the category rows of the list included).
struct BudgetControl {
    QString materialId;   // MaterialID
    double quantity = 0;  // kzl, the control quantity (0: none)
    double price = 0;     // cgxj, the purchase control price
};

// The refusal the window shows, or an empty text when the line keeps to the budget. `pricesFloat`:
// the parameter "允许价格任意浮动（控制模式）" (chkkzj).
QString BudgetRefusal(const BudgetLine& line, const std::vector<BudgetControl>& controls, bool pricesFloat);

// The condition the purchase contracts put on the controlled materials they pick and check against:
// materials whose budget was audited.
inline const QString kAuditedControls = QStringLiteral(" and isaudi2=1");

// The controlled materials of the session's project the purchase contracts work with: the list the
// material pick shows them (GetCtlMaterialEx, audited materials, no category, no search text), read
// through the context's pick data.
std::vector<BudgetControl> BudgetControls(const framework::ModuleContext& context);

}  // namespace veltrane::contracts
