#pragma once
// The lift maintenance and installation windows:
// - TFrmARAPPlan "电梯维保计划": the month's maintenance plan (plan005), one sheet row per planned
//   visit; late rows red;
// - TFrmARAPPlanEx "计划执行": the execution of the plan (plan005, "电梯维保统计"), the fund plan
//   (plan004, "资金收付计划") and the workers' monthly performance (HR001, "维保月度绩效", prepared
//   by the server's CreateWBPlan before each query);
// - TFrmWBInfoSingle "维保记录": the maintenance reports, urgent repairs and maintenance records
//   (WB002 / WB001 / WB003 with their lines), with the workers of each record;
// - TFrmWBPersonSet "作业人员": the workers of one record and their shares (WbPerson);
// - TFrmProjGCFBHT "工程分包结算单": the installation settlement bills (oper108 / oper1081), filled
//   from the installation contract, deleted softly.

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/picks/staff_persons.h"
#include "veltrane/materials/lift_rules.h"
#include "veltrane/framework/server/server.h"

#include <functional>
#include <memory>

namespace veltrane::materials {

using dataset::ClientDataSet;

// What the two plan windows share: the query panel, the month tree, the rows of a month.
class LiftPlanSheet : public framework::TFrmAncestorExCellRow {
public:
    LiftPlanSheet(const framework::AncestorEnvironment& env, bool planWindow);

    ClientDataSet CdsMaster;  // "DSP_Plan004" on RODSMaterial
    ClientDataSet dsTree;     // "DSP_PickData" on RODSC: jsyear, jsmonth, sID
    const bool PlanWindow;
    QString Table() const;
    // The filter of the boxes; refuses a letter in the year or month box and a bad date.
    lifts::PlanFilter Filter() const;

    void FormCreate() override;
    void FormShow() override;
    void btnQryExClick() override;
    // A click on a node of the month tree (0-based row of dsTree).
    void dxDBTreeList1Click(int row);
    virtual void Plan004BeforePost(ClientDataSet& ds) = 0;
    // Tells the window that the month tree changed.
    std::function<void()> TreeChanged;

protected:
    virtual bool RequiresMonth() const = 0;
    virtual void BeforeRows() {}
    virtual void AfterRows() {}
    void CheckYearMonth(int year, int month) const;
    void selectTreeNode();
    bool queried_ = false;
};

class TFrmARAPPlan : public LiftPlanSheet {
public:
    explicit TFrmARAPPlan(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    void Plan004BeforePost(ClientDataSet& ds) override;
    void btnCLPickClick() override;  // the department
    // Late rows (flag right of "N_endTime" at least 1) red from the fourth column on.
    void ColourLateRows();
    int LateRowCount() const { return lateRows_; }

protected:
    bool RequiresMonth() const override { return true; }
    void AfterRows() override { ColourLateRows(); }

private:
    int lateRows_ = 0;
};

class TFrmARAPPlanEx : public LiftPlanSheet {
public:
    explicit TFrmARAPPlanEx(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    void Plan004BeforePost(ClientDataSet& ds) override;
    bool PerformanceMode() const;

protected:
    bool RequiresMonth() const override { return PerformanceMode(); }
    void BeforeRows() override;
};

// The workers of one record and their shares.
class TFrmWBPersonSet : public framework::TFrmStaffPersonSet {
public:
    explicit TFrmWBPersonSet(const framework::AncestorEnvironment& env);

    QString ContractID;
    QString BillMachID;
    // Set when the last save was refused (the shares) or failed.
    bool SaveRefused = false;

    QString PersonsSql() const override;
    QString StaffSql() const override;
    void FormCreate() override;
    void BtnApplyClick() override;
    void btnOKClick() override;

protected:
    void PersonBeforePost(ClientDataSet& ds) override;
};

// What the record and settlement bills share: a header table and its lines (the run descriptor's
// tables) read and saved through the generic operation providers, the bill of the session's
// pending key shown first, the lines copying the header's keys.
class LiftBill : public framework::TFrmAncestorExCellMDEx {
public:
    LiftBill(const framework::AncestorEnvironment& env, const QString& caption, const QString& masterName, const QString& defaultMaster);

    ClientDataSet Master;  // "DSP_Oper008" on RODSOper
    ClientDataSet dsDT;    // "DSP_Oper0081" on RODSOper
    QString TheType = QStringLiteral("1");
    QString MasterTable, DetailTable;

    // The lines of the bill shown, its header cells, its counterparty and project for the picks.
    void ShowBill() override;
    virtual void MasterBeforePost(ClientDataSet& ds) = 0;
    virtual void LineBeforePost(ClientDataSet& ds);

protected:
    // After the ancestor's creation: the handlers, the list of `listSql`, the bill `pendingKey`.
    void OpenBills(const QString& listSql, const QString& pendingKey);
    // A field of the bill shown ("" without one).
    QString MasterText(const char* field) const;
    // The contract pick dialog's line dataset (`own` when there is no dialog).
    ClientDataSet& ContractLines(ClientDataSet& own);
};

class TFrmWBInfoSingle : public LiftBill {
public:
    explicit TFrmWBInfoSingle(const framework::AncestorEnvironment& env);

    ClientDataSet& MDSTInfo = Master;
    // Shows the workers dialog modally and frees it; the chosen workers' ids and names as the
    // dialog's rows stood. The default runs it in its window through ExecModal.
    std::function<std::pair<QStringList, QStringList>(std::unique_ptr<TFrmWBPersonSet> dialog)> ShowWorkers;
    // The file dialog of "上传文件" (empty when cancelled).
    std::function<QString()> ChooseFile;

    void FormCreate() override;
    void MasterBeforePost(ClientDataSet& ds) override;  // MDSTInfoBeforePost
    void MDSTInfoAfterScroll() { ShowBill(); }
    void AfterPickContract() override;
    // A click on a button cell: the workers' cell opens the workers dialog.
    void CellExButtonCellClicked(int col, int row);
    void btn1Click();
    void BtnInsertClick() override;
    bool MaintenanceRecord() const { return Caption == QStringLiteral("电梯维保记录"); }
};

class TFrmProjGCFBHT : public LiftBill {
public:
    explicit TFrmProjGCFBHT(const framework::AncestorEnvironment& env);

    ClientDataSet& dsMT = Master;

    void FormCreate() override;
    void FormDestroy() override;
    void MasterBeforePost(ClientDataSet& ds) override;  // dsMTBeforePost
    void LineBeforePost(ClientDataSet& ds) override;    // dsDTBeforePost
    void dsMTAfterScroll() { ShowBill(); }
    void AfterPickContract() override;
    void BtnApplyClick() override;
    void TlbtnDelClick();
    void BtnDelClick() override { TlbtnDelClick(); }
    void BtnInsertClick() override;
    bool Deleted() const;
    // The settlement lines to insert: rows without a state that carry a cost number or name.
    int MarkContractRows();

private:
    QString previousFilter_;
};

// The installation settlement and the records in their windows; the workers dialog's window.
void RegisterLiftWindows();

}  // namespace veltrane::materials
