#pragma once
// The template of the staff sheet, written into the program's FormList at build time.

#include "veltrane/sheet/sheet_model.h"

#include <QString>

namespace veltrane::admin {

inline const QString kStaffSheetFile = QStringLiteral("HR公司员工表.cll");
// The sheet: a record area N_ClerkID, N_ClerkName, N_sex, N_DeptName, N_DutyName, N_tel, N_SFID,
// N_addr, N_类别, N_IsAudi and the master cell M_ProjName (the company).
sheet::SheetModel StaffSheetForm();

}  // namespace veltrane::admin
