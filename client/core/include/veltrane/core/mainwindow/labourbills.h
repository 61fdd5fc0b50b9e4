#pragma once
// The one table from a labour bill's operation type to the action that opens it. The bill lists,
// the document router and every other window that opens a labour bill by its type read it here.

#include <QString>

namespace veltrane::core {

// The action that opens a labour bill of the operation type, or an empty text for a type no
// action opens. Type 1 (the team's quantities) opens "班组工程收方" for installation-type
// companies, "清包收方暂结" otherwise. Type 0 names "actManWorkPay", whose bill is opened by the
// handler bound to no action ("actManWorkPayExecute").
QString LabourBillAction(int operType, bool installMode);

}  // namespace veltrane::core
