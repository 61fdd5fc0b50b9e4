#pragma once
// The staff-person dialogs: the company's staff (Base006) as a tree with tick boxes under one root,
// the chosen persons as rows of a person table (FlowStepPerson, "DSP_FlowStepPerson" on RODSBase;
// the packet names its table) in the grid. Ticking a node adds or removes its person; the root
// ticks or unticks everyone and shows whether some, all or none are chosen. A descendant names the
// root, the statements of its persons and staff, and what a person row carries besides.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

namespace veltrane::framework {

class PickTree;

class TFrmStaffPersonSet : public TFrmAncestorEXSingle {
public:
    TFrmStaffPersonSet(const AncestorEnvironment& env, const QString& rootCaption);

    ClientDataSet& FlowStepPerson = CdsMaster;  // "DSP_FlowStepPerson" on RODSBase
    ClientDataSet Sys_User;                     // "DSP_PickData" on RODSC: clerkID, clerkname
    // The tree's rows: ID, ParentID, Name, Value ("1"/"0"), Image (0 unticked, 1 ticked, 2 partly);
    // the root with id "00" first, then one row per staff member.
    ClientDataSet TreeData;
    const QString RootCaption;

    // The statements of the chosen persons and of the staff (clerkID, clerkname first).
    virtual QString PersonsSql() const = 0;
    virtual QString StaffSql() const = 0;

    void FormCreate() override;
    void FormShow() override;
    void BuildStaffTree();
    // A click on the tick image of a tree row (0-based row of TreeData).
    void dxTreeListRoleClick(int row);
    void SetPersonChosen(const QString& value, const QString& userId, const QString& userName);
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    void btnAudiClick() override {}
    void BtnReAudiClick() override {}

    // The chosen persons as the rows stand.
    void ChosenPersons(QStringList* ids, QStringList* names) const;
    // The image of the root for a number of chosen persons among a number of staff.
    static int RootImage(int chosen, int staff);
    // The root's image as the tree stands.
    int RootState() const;

    // Tells the window that the tree changed.
    std::function<void()> TreeChanged;

protected:
    // Posting a person row: company and project of the session, a new key when empty, the person
    // required ("请选择用户").
    virtual void PersonBeforePost(ClientDataSet& ds);

private:
    void SetRow(int row, int image);
    int ChosenStaffCount();
    bool staffLoaded_ = false;
};

// The window: the grid of chosen persons beside the staff tree.
class StaffPersonWindow : public AncestorWindow {
    Q_OBJECT
public:
    explicit StaffPersonWindow(std::unique_ptr<TFrmStaffPersonSet> form, QWidget* parent = nullptr);
    PickTree* Tree() const { return tree_; }

private:
    PickTree* tree_ = nullptr;
};

}  // namespace veltrane::framework
