/*
 * Builds the window around a clearing sheet's rules object and wires its widgets back to that
 * object. NewClearingWindow hands the rules to a SheetFormWindow, lets SetUpClearingWindow adapt
 * the tabs, menu and commands, then adds the side tree. The callbacks hold plain pointers to the
 * rules, so the rules must live as long as the widgets that call them.
 */
#include "clearing/clearing_window.h"

#include "targets/target_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>

namespace veltrane::costcontrol {

QStringList ClearingEditingActions() {
    return {QStringLiteral("追加行"), QStringLiteral("插入行"), QStringLiteral("删除行"),
            QStringLiteral("保存"),   QStringLiteral("粘贴"),   QStringLiteral("打开暂存")};
}

void SetUpClearingWindow(framework::SheetFormWindow* w, TProjClearingSheet& r) {
    QStringList tabs;
    for (const ClearingTab& t : r.Variant.tabs) tabs << QString::fromUtf8(t.caption);
    TProjClearingSheet* rules = &r;
    if (QTabBar* bar = AddTabBar(w, tabs, [rules](int tab) { rules->TabChange(tab); })) {
        // Disabling the current tab or selecting another emits a change signal; blocked here, it
        // cannot run TabChange while the window is still being set up.
        const QSignalBlocker block(bar);
        if (r.Variant.spacerTab) bar->setTabEnabled(0, false);
        bar->setCurrentIndex(r.ActiveTab);
    }
    // the generate button drops down its menu (its face carries no kind)
    auto* button = qobject_cast<QPushButton*>(w->Widget(QStringLiteral("BtnImpSub")));
    auto* menu = w->findChild<QMenu*>(QStringLiteral("PM1"));
    if (button && menu && !menu->actions().isEmpty()) {
        // Drops every earlier clicked connection to the window, so a click opens the menu without
        // also running a previous handler.
        QObject::disconnect(button, &QPushButton::clicked, w, nullptr);
        QObject::connect(button, &QPushButton::clicked, w,
                         [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    }
    if (QAction* imp = w->Action(QStringLiteral("TlbtnImp")); imp && menu && !menu->actions().isEmpty()) {
        QObject::disconnect(imp, &QAction::triggered, w, nullptr);
        QObject::connect(imp, &QAction::triggered, w, [imp, menu] {
            // The menu opens under the tool button that shows the action; when no tool bar shows
            // it, the cursor position is used.
            QWidget* at = nullptr;
            for (QObject* o : imp->associatedObjects())
                if (auto* bar = qobject_cast<QToolBar*>(o)) at = bar->widgetForAction(imp);
            menu->popup(at ? at->mapToGlobal(QPoint(0, at->height())) : QCursor::pos());
        });
    }
    if (r.ViewOnly() && w->SheetPart())
        for (const QString& caption : ClearingEditingActions())
            if (QAction* a = w->SheetPart()->Action(caption)) a->setVisible(false);
}

QWidget* NewClearingWindow(std::unique_ptr<TProjClearingSheet> rules, QWidget* parent) {
    // Taken before the move below, which leaves the unique_ptr empty.
    TProjClearingSheet* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    SetUpClearingWindow(w, *r);
    SideTree tree = ProjectTreeOf(w, r);
    // The other tree kinds replace the default source with dsProjList, nested by ParentID to
    // ProjID, and send clicks to TreeClicked.
    if (r->Variant.tree != ClearingTree::SysProjName) {
        tree.dataSet = &r->dsProjList;
        tree.keyField = QStringLiteral("ProjID");
        tree.parentField = QStringLiteral("ParentID");
        tree.columns = {{QStringLiteral("ProjName"), QStringLiteral("项目/月份")}};
        tree.clicked = [r] { r->TreeClicked(); };
    }
    AddSideTree(w, tree);
    return w;
}

}  // namespace veltrane::costcontrol
