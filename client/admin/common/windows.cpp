/*
 * Adjusts sheet windows and their menus before they are shown. AddFileMenu declares menu items in
 * a form's control set, and WithSheetMenu copies the items under a given menu name into the
 * sheet's own popup. The two functions that take a window return the same pointer, so they can
 * wrap the expression that creates it.
 */
#include "common/windows.h"

#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QCheckBox>
#include <QMenu>

namespace veltrane::admin {

QWidget* WithoutFooterBox(framework::SheetFormWindow* w) {
    if (framework::BoundSheetWindow* part = w->SheetPart())
        if (QCheckBox* box = part->PrintFooterBox()) box->hide();
    return w;
}

void AddFileMenu(framework::ControlSet& c, std::function<void()> upload, std::function<void()> download) {
    const QString menu = QStringLiteral("PopupMenu1");
    c.add(QStringLiteral("mniN16upex"), framework::ControlKind::MenuItem, menu, QStringLiteral("上传文件")).onClick = std::move(upload);
    c.add(QStringLiteral("mniN16down"), framework::ControlKind::MenuItem, menu, QStringLiteral("下载文件")).onClick = std::move(download);
    c.add(QStringLiteral("mniN16up"), framework::ControlKind::MenuItem, menu, QStringLiteral("上传文本(word)"));
    c.add(QStringLiteral("mniN16del"), framework::ControlKind::MenuItem, menu, QStringLiteral("删除文本"));
    // This item and the next are disabled because they only display a note.
    c.add(QStringLiteral("mniN16note"), framework::ControlKind::MenuItem, menu, QStringLiteral("上传完成请保存")).enabled = false;
    c.add(QStringLiteral("mniN16audited"), framework::ControlKind::MenuItem, menu, QStringLiteral("审核后不能覆盖")).enabled = false;
}

// Captions and enabled states are copied once, so the items must be in the control set before this
// call. A window without a sheet part or sheet menu is returned unchanged.
QWidget* WithSheetMenu(framework::SheetFormWindow* w, const QString& menu) {
    framework::BoundSheetWindow* part = w->SheetPart();
    QMenu* sheetMenu = part ? part->SheetMenu() : nullptr;
    if (!sheetMenu) return w;
    sheetMenu->addSeparator();
    for (const framework::ControlState* item : w->Form().Controls.childrenOf(menu)) {
        QAction* a = sheetMenu->addAction(item->caption);
        a->setObjectName(item->name);
        a->setEnabled(item->enabled);
        // The name is captured by value, so the action does not depend on the item pointer; using
        // w as context drops the connection when the window is destroyed.
        QObject::connect(a, &QAction::triggered, w, [w, name = item->name] { w->Click(name); });
    }
    return w;
}

}  // namespace veltrane::admin
