#pragma once
// The templates of the cost-control sheets, each generated from one short description: a file
// name, a title and a layout (the record's columns). Every template has the markers
// (_FieldName_Begin_, _FieldName_End_, _RecordEnd_, _CellEnd_), the key in column 1, the row state in
// column 2, the running number in column 4, "M_ProjName" and the names the windows look for
// ("N_SubProjName", "link_OperName", "link_qdxc", "link_tsxc", "N_IsAudi" and the level columns,
// "N_TotalMoney", "N_jdxz", "N_sLevel", "N_CtlMoney", "zjgcfy", "zjgcfy1".."zjgcfy4"); names a
// layout does not use sit in hidden columns and rows.

#include "veltrane/framework/formgen/form_files.h"
#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <vector>

namespace veltrane::costcontrol::forms {

enum class Layout {
    Material,  // materials, machinery, turnover and auxiliary materials (Ctl0011 / Ctl011)
    Labour,    // labour and subcontract targets by bill item, with the link columns
    Class,     // the material class window (prices, classes, review levels)
    Total,     // the cost accounts as total cost sheets (Fina002)
    Quota,     // labour and subcontract quota lines (base331)
    Stage,     // stage targets (ctl911jd)
    // measured output: the month's rows by quota (owner's Total or works' CurTotal as the month's
    // quantity), against the bill, the bill comparison, by enterprise quota (all, labour,
    // auxiliary material, machinery), the fees and taxes tab and the output cover tab
    ClearingOwner,
    ClearingWorks,
    BillOwner,
    BillWorks,
    BillCompare,
    QydeAll,
    QydeRG,
    QydeFC,
    QydeJX,
    FeesOwner,
    FeesWorks,
    Cover,
    MonthCost,     // the monthly total cost report: a row per month, the amounts by cost class
    Income,        // the income report: the monthly output rows of the owner's bill (Cost010 kind 5)
    LabourDetail,  // the labour measurement detail: the lines of the labour-team bills
    OutputReport,  // the output value reports: per project the month's and the year's output
    Output,        // the output value entry (SG010): a row per month, the owner in the header
    Analysis,      // the cost analysis: the kind (column 5), the name or total text (column 8), the
                   // target quantity (column 13), the actual amount "N_sje" and its two differences
};

struct FormDef {
    const char* file;
    const char* title;
    Layout layout;
};

// Every template of the module's run descriptors.
const std::vector<FormDef>& Forms();
const FormDef* FindForm(const QString& file);
sheet::SheetModel MakeForm(const FormDef& def);
// Every template the module delivers in forms/.
std::vector<framework::formgen::NamedForm> CostControlForms();
// Writes every template (scrambled template files) into the folder; false with the error text.
bool WriteForms(const QString& folder, QString* error);

}  // namespace veltrane::costcontrol::forms
