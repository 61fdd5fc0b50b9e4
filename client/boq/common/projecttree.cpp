/*
 * Builds a tree widget from the flat project rows of a shared dataset, and looks up a single
 * project's name in the same rows. Nodes carry their project id in UserRole and their company id
 * in UserRole + 1; the initial selection and the click callback read these roles, not the dataset.
 * The tree is thus a copy taken at build time, and later changes to the dataset do not reach it.
 */
#include "projecttree.h"

#include "veltrane/core/session/session.h"
#include "veltrane/dataset/clientdataset.h"

#include <QTreeWidgetItemIterator>

#include <map>

namespace veltrane::boq {

QTreeWidget* BuildProjectTree(QWidget* parent, const QString& name, const framework::ModuleContext& context, const QString& currentProjId,
                              std::function<void(const QString& comId, const QString& projId)> clicked) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setToolTip(QStringLiteral("快速切换项目下单位工程"));
    // Without the dataset the caller still gets a tree, empty but with its handlers connected.
    if (dataset::ClientDataSet* projects = context.SharedData(QStringLiteral("SysProjName"))) {
        dataset::ClientDataSet& p = *projects;
        // Nodes are created in one pass and linked in a second, so a child row may come before its
        // parent row.
        std::map<QString, QTreeWidgetItem*> items;
        if (p.active() && p.findField(QStringLiteral("ProjID"))) {
            const int id = p.fieldByName(QStringLiteral("ProjID")).index(), up = p.fieldByName(QStringLiteral("ParentID")).index();
            const int name = p.fieldByName(QStringLiteral("ProjName")).index(), com = p.fieldByName(QStringLiteral("ComID")).index();
            for (int r = 0; r < p.rowsShown(); ++r) {
                auto* it = new QTreeWidgetItem(QStringList{p.textAt(r, name)});
                it->setData(0, Qt::UserRole, p.textAt(r, id));
                it->setData(0, Qt::UserRole + 1, p.textAt(r, com));
                items[p.textAt(r, id)] = it;
            }
            for (int r = 0; r < p.rowsShown(); ++r) {
                QTreeWidgetItem* it = items[p.textAt(r, id)];
                auto above = items.find(p.textAt(r, up));
                // A row whose parent is not in the list, or which names itself as parent, becomes
                // a top-level node.
                if (above != items.end() && above->second != it) above->second->addChild(it);
                else tree->addTopLevelItem(it);
            }
        }
        tree->expandAll();
        const QString proj = currentProjId.isEmpty() ? context.Session().GetProjID() : currentProjId;
        // This match is exact, case included, unlike the one in SessionProjectName; without a
        // match the loop selects nothing.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == proj) tree->setCurrentItem(*it);
    }
    // moving in the list opens the node
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [](QTreeWidgetItem* now) {
        // The new item is null when the tree loses its current item, for example on being cleared.
        if (now) now->setExpanded(true);
    });
    QObject::connect(tree, &QTreeWidget::itemClicked, tree, [clicked](QTreeWidgetItem* it) {
        if (clicked) clicked(it->data(0, Qt::UserRole + 1).toString(), it->data(0, Qt::UserRole).toString());
    });
    return tree;
}

QString SessionProjectName(const framework::ModuleContext& context, const QString& projId) {
    dataset::ClientDataSet* projects = context.SharedData(QStringLiteral("SysProjName"));
    if (!projects) return {};
    dataset::ClientDataSet& p = *projects;
    if (!p.active() || !p.findField(QStringLiteral("ProjID")) || !p.findField(QStringLiteral("ProjName"))) return {};
    const int id = p.fieldByName(QStringLiteral("ProjID")).index(), name = p.fieldByName(QStringLiteral("ProjName")).index();
    // The first row that matches wins, and ids that differ only in case count as equal.
    for (int r = 0; r < p.rowsShown(); ++r)
        if (p.textAt(r, id).compare(projId, Qt::CaseInsensitive) == 0) return p.textAt(r, name);
    return {};
}

}  // namespace veltrane::boq
