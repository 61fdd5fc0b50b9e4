#pragma once
// TFrmDRSJclerk "导入人员": the spreadsheet import wizard of the staff register. Only its column
// choices differ from the framework's wizard: seven of them, renamed for the staff fields they
// fill (ClerkImportChoices); the others stay hidden.

#include "veltrane/framework/import/drsjanc.h"

#include <utility>
#include <vector>

namespace veltrane::admin {

// The wizard item ("pmi" + wizard field), its caption, and the staff field it fills.
struct ClerkImportChoice {
    const char* item;
    const char* caption;
    const char* staffField;
};
const std::vector<ClerkImportChoice>& ClerkImportChoices();

class TFrmDRSJclerk : public framework::TFrmDRSJAnc {
public:
    explicit TFrmDRSJclerk(const framework::ModuleContext& context, QWidget* parent = nullptr);
};

}  // namespace veltrane::admin
