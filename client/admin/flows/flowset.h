#pragma once
// TFrmFlowSet "流程设置" (title "审批流程设置"): the approval flow of one bill window under an
// owner (a company, a project, or the current project): its numbered steps in the grid, and the
// persons of the current step ticked in the user tree of the companies and their users. Opened by
// the flow window and the system objects, which set FlowID and FlowName first.
//
// Step numbers: a new step, and a step saved with an empty or "0" number, gets the highest number
// of the flow plus one; numbers below 1 and numbers another step has are refused.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>
#include <optional>
#include <vector>

namespace veltrane::admin {

// A node of the user tree: a company (type 1, a top node) or a user (type 5, below the company
// before it). State: 0 not ticked, 1 ticked, 2 partly ticked (a company with some users ticked).
struct FlowUserNode {
    QString userId, userName;
    int type = 0;
    int state = 0;
    int parent = -1;  // index of the company node
    std::vector<int> children;
};

class TFrmFlowSet : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmFlowSet(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet FlowStepPerson;  // the persons of the current step
    dataset::ClientDataSet Users;           // the companies and users of the tree
    QString FlowID, FlowName;               // set by the opener
    QString FlowOwner;                      // the company or project whose flow is shown
    std::vector<FlowUserNode> Nodes;

    // The company picker ("组织机构") for "公司" and "复制流程到": id and name; the project pick.
    std::function<std::optional<std::pair<QString, QString>>()> PickCompany;
    std::function<std::optional<std::pair<QString, QString>>()> PickProject;
    // The tree changed (the window shows Nodes again).
    std::function<void()> TreeChanged;

    QString StepsSql() const;
    QString UsersSql() const;
    int NextStepNumber();

    void FormCreate() override;
    void FormShow() override;
    void btnQryExClick() override;
    void BtnComClick() override;
    void btnProjClick();
    void ChkCurrentProjectClick();
    void btnCopyClick();
    void BtnClearQryInfoClick() override;  // "清除人员"
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void FlowStepBeforePost(dataset::ClientDataSet& ds);
    void FlowStepAfterScroll();
    void FlowStepPersonBeforePost(dataset::ClientDataSet& ds);
    // A click on the check image of a node: ticks or unticks it (a company: all its users) and adds
    // or removes the persons.
    void dxTreeListRoleClick(int node);

private:
    void applyNode(int node);
    void rebuildStates();
    int stepOfCurrent() const;
};

}  // namespace veltrane::admin
