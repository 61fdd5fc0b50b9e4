/*
 * Shows the material directory as a tree and hands double clicks on its rows to the rules object.
 * The constructor names the window before Build() and takes the caption from the rules after it;
 * BuildBody() adds the input panel and the tree, which works on the data set Rules().Dir.
 * showEvent() passes the library and class on to the rules before the base class handles the
 * event.
 */
#include "veltrane/materials/materials_windows.h"

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QVBoxLayout>

namespace veltrane::materials {

using framework::PickTree;

ResInputWindow::ResInputWindow(const framework::AncestorEnvironment& env, QWidget* parent)
    : AncestorWindow(std::make_unique<TFrmResInput>(env), parent, false) {
    setObjectName(QStringLiteral("FrmResInput"));
    Build();
    setWindowTitle(Rules().Caption);
}

void ResInputWindow::BuildBody(QVBoxLayout* body) {
    body->addWidget(BuildPanel(QStringLiteral("pnlInput"), this));
    tree_ = new PickTree(this);
    tree_->setObjectName(QStringLiteral("dxDBTreeList2"));
    tree_->setSource(Rules().Dir, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(),
                     {{QStringLiteral("SName"), QStringLiteral("名称")},
                      {QStringLiteral("MaterialID"), QStringLiteral("编号")},
                      {QStringLiteral("Total"), QStringLiteral("级次")}},
                     false);
    body->addWidget(tree_, 1);
    // syncing_ is shared with the follower; what FollowDataSet returns is kept in observers_
    // beside the data set it belongs to.
    observers_.emplace_back(Rules().Dir, FollowDataSet(tree_, *Rules().Dir, syncing_, {}));
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AncestorWindow::Run([this] { Rules().TreeDblClick(); }); });
}

void ResInputWindow::showEvent(QShowEvent* e) {
    // The directory actions set the library and the class after creation.
    const QVariant com = property("DirComID"), proj = property("DirProjID"), cls = property("DirClass");
    // One property set is enough: the others reach SetLibrary as empty strings. This runs at each
    // show, not just the first.
    if (com.isValid() || proj.isValid() || cls.isValid()) Rules().SetLibrary(com.toString(), proj.toString(), cls.toString());
    AncestorWindow::showEvent(e);
}

int ResInputWindow::ShowModal() { return core::ExecModal(this); }

dataset::ClientDataSet* ResInputWindow::DataSet(const QString& name) { return name.isEmpty() ? Rules().Dir : nullptr; }

}  // namespace veltrane::materials
