#pragma once
// TfrmSysObject "系统对象" / "流程设置": the system objects of Sys005 as a tree, one window for both
// actions (its caption and rights those of the action that opened it). A new object is numbered
// under its parent with a random number from 1 to 998, drawn again while it hits a loaded id;
// names are unique on the server ("名称重复！"); "增下级" turns the new row into a child of the
// current object; "查找(&W)" searches forward from the current row; a bill object (IsBill = 1)
// opens its approval flow set-up. After a save the main menu takes the objects' rights again.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

class QWidget;

namespace veltrane::admin {

class TfrmSysObject : public framework::TFrmAncestorEXSingle {
public:
    explicit TfrmSysObject(const framework::AncestorEnvironment& env);

    std::function<int()> Random;  // 1 .. 998
    std::function<void(const QString& flowId, const QString& flowName)> ShowFlowSet;
    std::function<void()> ApplyMenuRights;

    void FormCreate() override;
    void BtnInsertClick() override;
    void BtnAddchildClick();
    void BtnApplyClick() override;
    void btnUnApplyClick() override;  // "审核流程" and the tree's double click
    void N1FlowSetClick();
    void AdvPopupMenuOperPopup();
    void btnOKClick() override;  // "查找(&W)"
    void SysObjectBeforePost(dataset::ClientDataSet& ds);
    // A new id below the parent that no loaded row has.
    QString NewObjectID(const QString& parent);

private:
    bool isBill() const;
    void openFlow();
};

// The rights objects' window: the objects' tree beside the panels; an object's flow set-up opens
// modally.
QWidget* NewSysObjectWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
