#pragma once
// TFrmComClerkExt "员工报表" (actGsZY, hidden in the menu): the staff records (base006) as the
// record rows of the sheet "HR公司员工表.cll", for printing a staff list and quick row edits. The
// query by company, name or number, department or team and category; posting checks the number
// against every record, deleted ones included; the spreadsheet import in resource mode with the
// captions "姓名", "员工编号", "部门/班组", "性别" (rows without a name are skipped).

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

class QWidget;

namespace veltrane::admin {

// The template (made with the module's other templates, formgen/admin_forms.cpp).
inline const QString kStaffSheetFile = QStringLiteral("HR公司员工表.cll");

class TFrmComClerkExt : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmComClerkExt(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;  // base006, "DSP_ComClerkInfo" on RODSBase
    // The wizard in resource mode: on OK `rows` gets its result.
    std::function<bool(const std::function<void(dataset::ClientDataSet& rows)>& rows)> ShowImportWizard;
    // The pause after each imported row, in milliseconds.
    int ImportPauseMs = 100;

    QString QueryCondition() const;
    QString QueryOrder() const;
    void FormCreate() override;
    void btnQryExClick() override;
    void btnProjClick() override;  // the company pick
    void BtnLookDetailClick();     // "导入"
    void ImportRows(dataset::ClientDataSet& rows);
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
};

// The staff sheet's window: "导入" stands in the sheet's tool bar as well as in the query panel.
QWidget* NewClerkExtWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
