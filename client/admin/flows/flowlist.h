#pragma once
// TFrmFlowList "流程设置" (caption: the bill window's): the approval flow of one bill. The rows of
// FlowDocAudi (the actions taken) fill the sheet's record rows; "发送" writes the next action as
// the flow engine gives it for the user, "退回" returns the flow, "删除" takes back the user's own
// last action, "流程设置" opens the set-up. Closes with 1 when a send completed the flow (the bill
// window audits the bill) and with 5 after a return (it undoes the audit).

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/workflow/flow_engine.h"

namespace veltrane::admin {

class TFrmFlowList : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmFlowList(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;       // FlowDocAudi ("DSP_FileCtl")
    dataset::ClientDataSet FlowStep;        // the definition's steps ("DSP_FlowStep")
    dataset::ClientDataSet FlowStepPerson;  // and persons ("DSP_FlowStepPerson")
    QString FlowOwner;                      // the project or the company whose flow applies
    workflow::FlowDefinition Definition;

    // The modal results of the bill windows.
    static constexpr int kCompleted = 1;
    static constexpr int kReturned = 5;

    void FormCreate() override;
    void LoadFlowSteps();
    void btnQryExClick() override;         // "发送"
    void BtnLookDetailClick();             // "退回"
    void BtnClearQryInfoClick() override;  // "删除"
    void BtnROpenClick() override;         // "刷新"
    void TB_RedoClick() override;          // "流程设置"
    void BtnApplyClick() override;
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    // The flow rows are written by whoever acts on the flow, whatever that user's rights on the
    // bill window: the ancestor's right checks on insert and edit do not apply to them.
    void DataSetBeforeEdit(dataset::ClientDataSet& ds) override;
    void DataSetBeforeInsert(dataset::ClientDataSet& ds) override;
    void DataSetBeforeDelete(dataset::ClientDataSet& ds) override;
    void FormShow() override;

    // The rows in their order, as the engine reads them.
    std::vector<workflow::FlowRow> Rows();
    QString RowsSql() const;
    QString FlowName() const { return Caption; }
    // The server's person list of a step of range "2" under an owner.
    QString ProjectPersons(const QString& owner, int step) const;
    // The set-up window (TFrmFlowSet) for this flow: shown modally by the window.
    std::function<void(const QString& flowId, const QString& flowName)> ShowFlowSet;

private:
    QString val(const QByteArray services::TRunVarStruct::*field) const;
    void showRows();
    void applyRows();
    void setRowFields(dataset::ClientDataSet& ds, const workflow::FlowRow& row);
};

}  // namespace veltrane::admin
