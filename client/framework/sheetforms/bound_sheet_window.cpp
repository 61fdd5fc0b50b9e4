/*
 * Builds the window around a binder: a tool bar on top, the sheet with the template panel beside
 * it, and boxes floating over the sheet's right edge. The window holds little logic of its own;
 * tools, menu items and the font controls forward to the binder or its template editor through one
 * wrapper that handles exceptions. Tools are registered by caption, and the rights are applied to
 * them through that caption, so the tools must exist first. An event filter on the sheet and the
 * boxes keeps the floating widgets in place. Closing is decided by the binder.
 */
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/sheetforms/template_panel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontComboBox>
#include <QSpinBox>
#include <QVBoxLayout>

namespace veltrane::framework {

namespace {
// Qt does not support exceptions leaving a slot, so the user actions are wrapped here and a
// failure is handled before control returns to the event loop.
template <typename F>
void run(F&& f) {
    try {
        f();
    } catch (...) {
        core::HandleCurrentException();
    }
}
}  // namespace

// The binder is kept by reference and used again in the destructor, so it must outlive the window.
BoundSheetWindow::BoundSheetWindow(SheetBinder& binder, QWidget* parent) : QWidget(parent), binder_(binder) {
    setObjectName(QStringLiteral("BoundSheetWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBarCell"));
    layout->addWidget(toolBar_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    sheet_ = new sheet::SheetWidget(&binder_.CellEx(), this);
    sheet_->setObjectName(QStringLiteral("CellEx"));
    binder_.CellEx().setView(sheet_);
    body->addWidget(sheet_, 1);
    panel_ = new TemplatePanel(binder_.Editor(), this);
    body->addWidget(panel_);
    layout->addLayout(body, 1);
    // An owner set earlier is kept. The destructor clears the owner only if it is this window.
    if (!binder_.Owner) binder_.Owner = this;

    // Capturing b by reference binds to the binder itself, not to this local name, so the lambdas
    // stay valid after the constructor returns.
    SheetBinder& b = binder_;
    addTool(QStringLiteral("追加行"), [&b] { b.AddRecordRow(); });
    addTool(QStringLiteral("插入行"), [&b] { b.InsertCurrentRow(); });
    addTool(QStringLiteral("删除行"), [&b] { b.BtnDelClick(); });
    addTool(QStringLiteral("保存"), [&b] { b.BtnApplyClick(); });
    toolBar_->addSeparator();
    addTool(QStringLiteral("预览"), [&b] { b.TbtnPreviewClick(); });
    addTool(QStringLiteral("打印"), [&b] { b.TbtnPrintClick(); });
    addTool(QStringLiteral("导出"), [&b] { b.btnExportToExcelClick(); });
    addTool(QStringLiteral("暂时保存"), [&b] { b.ToolBtnSaveClick(); });
    addTool(QStringLiteral("打开暂存"), [&b] { b.ToolBtnOpenSaveClick(); });
    toolBar_->addSeparator();
    addTool(QStringLiteral("复制"), [&b] { b.btnCopyClick(); });
    addTool(QStringLiteral("粘贴"), [&b] { b.btnPasteClick(); });
    // This one captures the window because the viewport width has to be read at the click, not
    // when the tool is made.
    addTool(QStringLiteral("充满"), [this] { binder_.btnViewFullClick(sheet_->viewport()->width()); });
    addTool(QStringLiteral("行列标"), [&b] { b.btnColRowClick(); });
    addTool(QStringLiteral("折行"), [&b] { b.btnMultiLineClick(); });
    toolBar_->addSeparator();
    addTool(QStringLiteral("首笔"), [&b] { b.MoveMaster(0); });
    addTool(QStringLiteral("上一笔"), [&b] { b.MoveMaster(1); });
    addTool(QStringLiteral("下一笔"), [&b] { b.MoveMaster(2); });
    addTool(QStringLiteral("末笔"), [&b] { b.MoveMaster(3); });
    toolBar_->addSeparator();
    addTool(QStringLiteral("附件"), [&b] { b.TB_UndoClick(); });
    addTool(QStringLiteral("流程"), [&b] { b.TB_RedoClick(); });
    toolBar_->addSeparator();
    addTool(QStringLiteral("模板"), [&b] { b.TemplateButtonClick(); });
    // the alignment buttons of template editing
    TemplateEditor& e = binder_.Editor();
    // The order must match alignNames below. The naming loop runs over the actions, so a seventh
    // button needs a seventh name, or the loop reads past the array.
    alignActions_ = {addTool(QStringLiteral("左对齐"), [&e] { e.btnAlignLeftClick(); }),
                     addTool(QStringLiteral("中对齐"), [&e] { e.btnAlignCenterClick(); }),
                     addTool(QStringLiteral("右对齐"), [&e] { e.btnAlignRightClick(); }),
                     addTool(QStringLiteral("顶对齐"), [&e] { e.btnAlignTopClick(); }),
                     addTool(QStringLiteral("居中"), [&e] { e.btnAlignMiddleClick(); }),
                     addTool(QStringLiteral("底对齐"), [&e] { e.btnAlignBottomClick(); })};
    const char* alignNames[] = {"btnAlignLeft", "btnAlignCenter", "btnAlignRight", "btnAlignTop", "btnAlignMiddle", "btnAlignBottom"};
    for (size_t i = 0; i < alignActions_.size(); ++i) alignActions_[i]->setObjectName(QString::fromLatin1(alignNames[i]));
    connect(&e, &TemplateEditor::changed, this, &BoundSheetWindow::syncTemplateTools);
    // The signal reports later changes only, so the initial visibility is set by this direct call.
    syncTemplateTools();
    toolBar_->addSeparator();
    auto* font = new QFontComboBox(toolBar_);
    font->setObjectName(QStringLiteral("FontBox"));
    font->setToolTip(QStringLiteral("字体"));
    toolBar_->addWidget(font);
    connect(font, &QFontComboBox::currentFontChanged, this, [&b](const QFont& f) { run([&] { b.SetSelectionFont(f.family()); }); });
    auto* size = new QSpinBox(toolBar_);
    size->setObjectName(QStringLiteral("SizeBox"));
    size->setToolTip(QStringLiteral("字号"));
    size->setRange(5, 72);
    // The value is set before the signal is connected; otherwise opening the window would already
    // apply size 10 to the selection.
    size->setValue(10);
    toolBar_->addWidget(size);
    connect(size, &QSpinBox::valueChanged, this, [&b](int v) { run([&] { b.SetSelectionFontSize(v); }); });
    // every tool without a hint shows its caption as hint
    for (auto& [caption, action] : actions_)
        if (action->toolTip().isEmpty()) action->setToolTip(caption);

    // The check box is a child of the window but in no layout, so it can lie over the sheet;
    // placeCheckBox positions it.
    chkBW_ = new QCheckBox(QStringLiteral("每页打印表尾"), this);
    chkBW_->setObjectName(QStringLiteral("chkBWPrint"));
    chkBW_->setChecked(binder_.PrintFooterEveryPage);
    // clicked is emitted for user clicks and not for setChecked, so showing the stored state does
    // not write the setting again.
    connect(chkBW_, &QCheckBox::clicked, this, [&b](bool on) { run([&] { b.chkBWPrintClick(on); }); });
    sheet_->installEventFilter(this);

    buildMenu();
    connect(&binder_.CellEx(), &sheet::TCellGA::OnMouseRClick, this, [this](int, int, QPoint pos) { menu_->popup(pos); });
    ApplyRights();
    resize(900, 600);
}

// The child widgets are destroyed only after this body, so the control lets go of the view while
// the view still exists.
BoundSheetWindow::~BoundSheetWindow() {
    binder_.CellEx().setView(nullptr);
    if (binder_.Owner == this) binder_.Owner = nullptr;
}

// The caption is label, object name and lookup key in one. It must be unique on the tool bar,
// since a second tool with the same caption would take the first one's place in the map.
QAction* BoundSheetWindow::addTool(const QString& caption, std::function<void()> fn) {
    QAction* a = toolBar_->addAction(caption);
    a->setObjectName(caption);
    connect(a, &QAction::triggered, this, [fn = std::move(fn)] { run(fn); });
    actions_[caption] = a;
    return a;
}

QAction* BoundSheetWindow::Action(const QString& caption) const {
    auto it = actions_.find(caption);
    return it == actions_.end() ? nullptr : it->second;
}

// The rights are read at the time of the call, so a later change shows only after another call.
// Preview needs the print right, and saving follows the binder's CanSave instead of a user right.
// Captions without a tool are skipped.
void BoundSheetWindow::ApplyRights() {
    const core::TUserRights& r = binder_.Rights;
    auto enable = [this](const char* caption, bool on) {
        if (QAction* a = Action(QString::fromUtf8(caption))) a->setEnabled(on);
    };
    enable("导出", r.CanExport);
    enable("打印", r.CanPrint);
    enable("预览", r.CanPrint);
    enable("追加行", r.CanAdd);
    enable("插入行", r.CanAdd);
    enable("删除行", r.CanDel);
    enable("保存", binder_.CanSave);
}

void BoundSheetWindow::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("SheetMenu"));
    SheetBinder& b = binder_;
    // Menu items are not entered in actions_, so their captions may repeat those of tools, and
    // ApplyRights does not reach them.
    auto item = [this](const QString& caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(caption);
        a->setObjectName(caption);
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { run(fn); });
    };
    item(QStringLiteral("复制"), [&b] { b.btnCopyClick(); });
    item(QStringLiteral("粘贴"), [&b] { b.btnPasteClick(); });
    menu_->addSeparator();
    item(QStringLiteral("加大列宽"), [&b] { b.WidenColumns(15); });
    item(QStringLiteral("减小列宽"), [&b] { b.WidenColumns(-15); });
    item(QStringLiteral("加大行高"), [&b] { b.HeightenRows(15); });
    item(QStringLiteral("减小行高"), [&b] { b.HeightenRows(-15); });
    item(QStringLiteral("最佳行高"), [&b] { b.BestRowHeights(); });
    menu_->addSeparator();
    item(QStringLiteral("隐藏行"), [&b] { b.HideSelectedRows(); });
    item(QStringLiteral("隐藏列"), [&b] { b.HideSelectedColumns(); });
    item(QStringLiteral("取消隐藏"), [&b] { b.UnhideSelection(); });
    item(QStringLiteral("取消修改"), [&b] { b.CancelRowChanges(); });
    menu_->addSeparator();
    item(QStringLiteral("锁定列"), [&b] { b.LockColumns(true); });
    item(QStringLiteral("取消锁定"), [&b] { b.LockColumns(false); });
}

void BoundSheetWindow::syncTemplateTools() {
    for (QAction* a : alignActions_) a->setVisible(binder_.Editor().AlignButtonsVisible);
}

// Stacks the visible boxes downwards from the sheet's top right. With the sheet at (0,30), 800 by
// 500, right() is 799; a check box 100 wide and 20 high goes to (679,45) and ends at 64. The first
// box then starts at max(60, 67) = 67, and if it is 40 high, the next one starts at 109.
void BoundSheetWindow::placeCheckBox() {
    // at the sheet's top right, 15 pixels below the sheet's top
    chkBW_->adjustSize();
    const QRect r = sheet_->geometry();
    chkBW_->move(r.right() - chkBW_->width() - 20, r.top() + 15);
    chkBW_->raise();
    // the window's boxes: 30 pixels below the sheet's top, and under the ones above them
    int top = r.top() + 30;
    if (chkBW_->isVisibleTo(this)) top = std::max(top, chkBW_->geometry().bottom() + 3);
    for (QWidget* box : boxes_) {
        // isVisibleTo ignores whether the window itself is shown, so the places are right before
        // the first show. Hidden boxes take up no room.
        if (!box || !box->isVisibleTo(this)) continue;
        box->adjustSize();
        box->move(r.right() - box->width() - 20, top);
        box->raise();
        top = box->geometry().bottom() + 3;
    }
}

void BoundSheetWindow::AddSheetBox(QWidget* box) {
    if (!box) return;
    // Positions are computed in this window's coordinates, so the box must be its direct child.
    // setParent hides a widget; once the box is shown, the event filter places it.
    if (box->parentWidget() != this) box->setParent(this);
    boxes_.emplace_back(box);
    box->installEventFilter(this);
    placeCheckBox();
}

// The box follows the sheet, whose size changes with the window and with the design panel.
bool BoundSheetWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == sheet_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) placeCheckBox();
    // a box shown or hidden later moves the ones under it
    if (watched != sheet_ && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) placeCheckBox();
    return QWidget::eventFilter(watched, e);
}

void BoundSheetWindow::closeEvent(QCloseEvent* e) {
    try {
        if (binder_.FormClose() == SheetBinder::CloseAction::Keep) {
            e->ignore();
            return;
        }
    } catch (...) {
        // A failure while closing keeps the window open, as Keep does, so the sheet is not lost
        // with it.
        e->ignore();
        core::HandleCurrentException();
        return;
    }
    e->accept();
}

}  // namespace veltrane::framework
