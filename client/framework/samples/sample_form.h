#pragma once
// The sample bill form "材料入库单" of the framework: the sheet layer's sample bill template with
// the settings a bound sheet window reads (required fields, the check and after-save
// procedures, the tables), and the fields of its two server tables SampleBill and
// SampleBillDetail. forms/sample_bill.cll is written from it by make_sample_form; the build
// copies it into the program folder's FormList.

#include "veltrane/dataset/field.h"
#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <vector>

namespace veltrane::framework::samples {

inline const QString kSampleFormFile = QStringLiteral("sample_bill.cll");
inline const QString kSampleCaption = QStringLiteral("材料入库单");
inline const QString kSampleMasterTable = QStringLiteral("SampleBill");
inline const QString kSampleDetailTable = QStringLiteral("SampleBillDetail");

sheet::SheetModel sampleBillForm();

// The fields of the two tables as the server's packets give them (for datasets made locally).
std::vector<dataset::FieldDef> sampleMasterFields();
std::vector<dataset::FieldDef> sampleDetailFields();

}  // namespace veltrane::framework::samples
