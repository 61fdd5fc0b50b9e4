#pragma once
// TFrmContractPersonSet "合同执行人员": the staff who execute a contract. The company's staff
// (Base006) as a tree with tick boxes under one root "全部用户 "; the chosen persons as rows of
// doc0019 (FlowStepPerson) in a grid. Ticking a node adds or removes its person; the root ticks or
// unticks everyone and shows whether some, all or none are chosen. The contract sheet reads the
// chosen rows after the window closes, saved or not.

#include "veltrane/framework/picks/staff_persons.h"

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractPersonSet : public framework::TFrmStaffPersonSet {
public:
    TFrmContractPersonSet(const framework::AncestorEnvironment& env, const QString& contractId);

    QString ContractID;

    QString PersonsSql() const override;
    QString StaffSql() const override;
    void FormCreate() override;
    void BtnApplyClick() override;

protected:
    void PersonBeforePost(ClientDataSet& ds) override;
};

// The window: the grid of chosen persons beside the staff tree.
class ContractPersonWindow : public framework::StaffPersonWindow {
    Q_OBJECT
public:
    explicit ContractPersonWindow(std::unique_ptr<TFrmContractPersonSet> form, QWidget* parent = nullptr);
};

}  // namespace veltrane::contracts
