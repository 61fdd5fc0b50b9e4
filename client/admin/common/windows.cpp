#include "common/windows.h"

#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QCheckBox>

namespace veltrane::admin {

QWidget* WithoutFooterBox(framework::SheetFormWindow* w) {
    if (framework::BoundSheetWindow* part = w->SheetPart())
        if (QCheckBox* box = part->PrintFooterBox()) box->hide();
    return w;
}

}  // namespace veltrane::admin
