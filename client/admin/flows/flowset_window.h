#pragma once
// The flow set-up on screen: the steps' grid with the ancestor's panels on the left, the check tree
// of companies and users on the right.

#include "flowset.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

class QTreeWidget;
class QTreeWidgetItem;

class QWidget;

namespace veltrane::admin {

class FlowSetWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    FlowSetWindow(std::unique_ptr<TFrmFlowSet> form, QWidget* parent);

    QTreeWidget* UserTree() const { return tree_; }
    // A click on the check image of the node of that user id (or company id), as the user does.
    bool ClickCheck(const QString& userId);

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    void showNodes();
    TFrmFlowSet* rules_;
    QTreeWidget* tree_ = nullptr;
    bool filling_ = false;
};

// The flow list's window (TFrmFlowList): no footer box; a flow's set-up opens modally.
QWidget* NewFlowListWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
