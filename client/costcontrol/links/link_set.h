#pragma once
// The links of a control target to the items that realise it: one check-tree pick window
// (TFrmAncestorEXSingle) in two variants (link_rules.h). The target sheet sets the kind, the
// target's item id and its display text in the run descriptor (Val1, Val2, Val3) and opens the
// window modally; the user ticks items under the root "全部项次 " and saves.
//
// The tree itself is the window's: it shows Nodes and Root, and reports a tick of a node through
// SetNodeState (or TickNode, which applies the tick rules itself).

#include "links/link_rules.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <vector>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

struct LinkNode {
    QString code, name;
    QString quantity, price, amount;  // bill items: as text
    int state = 0;                    // 0 unticked, 1 ticked
};

class TLinkSetForm : public framework::TFrmAncestorEXSingle {
public:
    TLinkSetForm(const framework::AncestorEnvironment& env, const LinkVariant& variant);

    const LinkVariant& Variant;
    int Kind = 0;
    QString CtlID;
    ClientDataSet Candidates;  // Oper00X / base130 ("DSP_PickData" on RODSC)
    std::vector<LinkNode> Nodes;
    int RootState = 0;
    // The window rebuilds its tree (after LoadCandidateTree).
    std::function<void()> TreeChanged;

    void FormCreate() override;
    void FormShow() override;
    void btnQryExClick() override;
    void BtnApplyClick() override;
    void btnOKClick() override;
    void BtnClearQryInfoClick() override;
    void btnProjClick();
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void btnAudiClick() override {}
    void BtnReAudiClick() override {}

    QString LinksSql() const;
    QString CandidateSql() const;
    // Queries the candidates when they are closed and rebuilds the nodes.
    void LoadCandidateTree();
    // A click on the check image of a node (-1 the root): the tick rules, the links follow.
    void TickNode(int index);
    // The tree changed a child's state itself (core::ToggleTreeNodeCheck): the link follows and
    // the root's state is set again.
    void SetNodeState(int index, int state);
    // Adds ("1") or removes (anything else) the link of a node.
    void ApplyNodeTick(const QString& tick, const LinkNode& node);
    void LinkBeforePost(ClientDataSet& ds);

private:
    bool hasLink(const QString& code);
};

class TFrmlctlLinkSet : public TLinkSetForm {
public:
    explicit TFrmlctlLinkSet(const framework::AncestorEnvironment& env) : TLinkSetForm(env, ActualLinkVariant()) {}
};
class TFrmlctlLinkSet2 : public TLinkSetForm {
public:
    explicit TFrmlctlLinkSet2(const framework::AncestorEnvironment& env) : TLinkSetForm(env, BillLinkVariant()) {}
};

}  // namespace veltrane::costcontrol
