#pragma once
// TFrmClerkKQGZ "项目考勤工资" (actxmkq "考勤月报"): the monthly attendance rows (base0066) of a
// year and month as the record rows of "HR考勤表.cll", one cell per day, a live count of the "√"
// days right of N_D31, audit of all rows, and the save ("工资表(&S)") that afterwards asks the
// server for the team's wage sheet of the month (kqjzgzb).

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::admin {

inline const QString kAttendanceSheetFile = QStringLiteral("HR考勤表.cll");

// The present days of a monthly row: its fields, but the first, whose text is "√".
int PresentDays(const dataset::ClientDataSet& ds);

class TFrmClerkKQGZ : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmClerkKQGZ(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;  // base0066, "DSP_CostPlanDetail" on RODSOper
    dataset::ClientDataSet dsBase;     // the teams: distinct projid, deptname of base006

    QString QueryCondition();  // checks the year and month boxes first
    QString QueryOrder() const;
    QString WageSheetSql() const;  // "exec kqjzgzb ..."
    void FormCreate() override;
    void btnQryExClick() override;
    void BtnApplyClick() override;   // "工资表(&S)"
    void btnCLPickClick() override;  // the labour team
    void btnProjClick() override;
    void BtnClearQryInfoClick() override;
    void CheckBox2xmClick();
    void AfterBindTemplate() override;
    bool PickMaterial() override { return true; }
    void CellExChangeCell(int col, int row) override;
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    // The count formulas of the record rows (right of N_D31).
    void WriteCountFormulas();

private:
    QString recordType() const;
    void fillTeams();
};

}  // namespace veltrane::admin
