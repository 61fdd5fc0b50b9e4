#pragma once
// BoundSheetWindow: the sheet part of a sheet window on screen: the sheet tool bar, the check box
// "每页打印表尾" at the sheet's top right, the sheet itself and its context menu, and the template
// editor's design panel at the sheet's right (hidden until "模板") with its alignment buttons. It shows a
// SheetBinder and forwards every command to it; the binder holds the rules. The ancestor windows
// place it in their layout; it also stands alone as a window.

#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <map>
#include <vector>

class QAction;

namespace veltrane::framework {

class TemplatePanel;

class BoundSheetWindow : public QWidget {
    Q_OBJECT
public:
    // The binder must be created (FormCreate) or be created later through Create().
    explicit BoundSheetWindow(SheetBinder& binder, QWidget* parent = nullptr);
    ~BoundSheetWindow() override;

    SheetBinder& Binder() { return binder_; }
    sheet::SheetWidget* Sheet() { return sheet_; }
    QToolBar* ToolBarCell() { return toolBar_; }
    QCheckBox* PrintFooterBox() { return chkBW_; }
    // A further box of the window at the sheet's top right (the bills' "复制表头表尾"): right-aligned
    // with the sheet, below "每页打印表尾" and the boxes added before, following the sheet's size.
    void AddSheetBox(QWidget* box);
    QMenu* SheetMenu() { return menu_; }
    // The template editor's design panel (hidden until "模板").
    TemplatePanel* Panel() { return panel_; }
    // The tool bar action of a caption ("保存", "删除行", ...); nullptr when none.
    QAction* Action(const QString& caption) const;
    // Enables the tool bar by the binder's rights ("导出" export, "打印"/"预览" print, "追加行" and
    // "插入行" add, "删除行" delete, "保存" save).
    void ApplyRights();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    SheetBinder& binder_;
    QToolBar* toolBar_ = nullptr;
    sheet::SheetWidget* sheet_ = nullptr;
    QCheckBox* chkBW_ = nullptr;
    std::vector<QPointer<QWidget>> boxes_;
    QMenu* menu_ = nullptr;
    std::map<QString, QAction*> actions_;
    TemplatePanel* panel_ = nullptr;
    std::vector<QAction*> alignActions_;

    QAction* addTool(const QString& caption, std::function<void()> fn);
    void buildMenu();
    void placeCheckBox();
    void syncTemplateTools();
};

}  // namespace veltrane::framework
