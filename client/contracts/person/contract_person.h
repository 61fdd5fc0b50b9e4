#pragma once
// TFrmContractPersonSet "合同执行人员": the staff who execute a contract. The company's staff
// (Base006) as a tree with tick boxes under one root "全部用户 "; the chosen persons as rows of
// doc0019 (FlowStepPerson) in a grid. Ticking a node adds or removes its person; the root ticks or
// unticks everyone and shows whether some, all or none are chosen. The contract sheet reads the
// chosen rows after the window closes, saved or not.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

namespace veltrane::framework {
class PickTree;
}

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractPersonSet : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmContractPersonSet(const QString& contractId = QString());

    QString ContractID;
    ClientDataSet& FlowStepPerson = CdsMaster;  // "DSP_FlowStepPerson" on RODSBase
    ClientDataSet Sys_User;                      // "DSP_PickData" on RODSC: clerkID, clerkname
    // The tree's rows: ID, ParentID, Name, Value ("1"/"0"), Image (0 unticked, 1 ticked, 2 partly);
    // the root "全部用户 " with id "00" first, then one row per staff member.
    ClientDataSet TreeData;

    void FormCreate() override;
    void FormShow() override;
    void BuildStaffTree();
    // A click on the tick image of a tree row (0-based row of TreeData).
    void dxTreeListRoleClick(int row);
    void SetPersonChosen(const QString& value, const QString& userId, const QString& userName);
    void BtnApplyClick() override;
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    void btnAudiClick() override {}
    void BtnReAudiClick() override {}

    // The chosen persons as the rows stand.
    void ChosenPersons(QStringList* ids, QStringList* names) const;
    // The image of the root for a number of chosen persons among a number of staff.
    static int RootImage(int chosen, int staff);

    // Tells the window that the tree changed.
    std::function<void()> TreeChanged;

private:
    void FlowStepPersonBeforePost(ClientDataSet& ds);
    void SetRow(int row, int image);
    int ChosenStaffCount();
    bool staffLoaded_ = false;
};

// The window: the grid of chosen persons beside the staff tree.
class ContractPersonWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit ContractPersonWindow(std::unique_ptr<TFrmContractPersonSet> form, QWidget* parent = nullptr);
    framework::PickTree* Tree() const { return tree_; }

private:
    framework::PickTree* tree_ = nullptr;
};

}  // namespace veltrane::contracts
