#pragma once
// The window of the target links: the candidate tree (a check tree, the framework's PickTree) at
// the left of the links grid. Only a click on a node's check image ticks it.

#include "links/link_set.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/picks/pickdlg.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane::costcontrol {

class LinkSetWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit LinkSetWindow(std::unique_ptr<TLinkSetForm> form, QWidget* parent = nullptr);

    TLinkSetForm& Rules() { return FormAs<TLinkSetForm>(); }
    framework::PickTree* Tree() const { return tree_; }
    // The tree again from the rules' nodes and states.
    void RebuildTree();
    // A click at a point of the tree's viewport: the node under it is ticked only when the point
    // lies on its check image. True when it ticked.
    bool ClickAt(const QPoint& viewportPos);
    // The check image of a node, in viewport coordinates.
    QRect CheckImageRect(QTreeWidgetItem* item) const;

protected:
    void BuildBody(QVBoxLayout* body) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showStates();
    framework::PickTree* tree_ = nullptr;
    dataset::ClientDataSet nodes_;
};

}  // namespace veltrane::costcontrol
