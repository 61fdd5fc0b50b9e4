#pragma once
// A window of the grid family with a tree on its left: either a data tree over a dataset of the
// rules (key and parent fields, the columns shown) or a fixed tree of texts (a root and its
// children), the data tree's nodes with their pictures when it names them. A click on a node runs the rules' handler through Run(): for a
// data tree after the dataset moved to the node's row, for a text tree with the node's text.

#include "veltrane/framework/ancestors/ancestor_window.h"

#include <QIcon>
#include <QStringList>

#include <functional>

class QTreeView;

namespace veltrane::framework {

struct DataTree {
    dataset::ClientDataSet* dataSet = nullptr;
    QString keyField, parentField;
    QStringList columns;            // the fields shown, in order
    std::function<void()> clicked;  // after the dataset moved to the node
    // The picture of a node beside its first column: the node's value of `imageField` (an image
    // index) through `image`; none when either is unset.
    QString imageField{};
    std::function<QIcon(int image)> image{};
};

struct TextTree {
    QStringList nodes;  // the root first, then its children
    std::function<void(const QString& node)> clicked;
};

class SideTreeWindow : public AncestorWindow {
    Q_OBJECT
public:
    SideTreeWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, DataTree tree);
    SideTreeWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, TextTree tree);

    QTreeView* Tree() const { return tree_; }
    // Clicks the node of a data tree by its key, or of a text tree by its text (as the user does).
    bool ClickNode(const QString& keyOrText);
    // Moves a widget of the window to the tree's left, as a list whose rows the tree serves.
    void PlaceBeforeTree(QWidget* w);

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    QWidget* buildTree();
    void fitColumns();
    DataTree data_;
    TextTree text_;
    bool isData_ = false;
    QTreeView* tree_ = nullptr;
};

}  // namespace veltrane::framework
