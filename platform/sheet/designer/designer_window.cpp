/*
 * Builds the designer's main window around one TCellGA and one DesignerDocument, and keeps its
 * widgets in step with them. User commands run through addAction(), which commits an open cell
 * editor first, and then go to the document, the control or the model. Changes come back through
 * the control's signals to refresh() and refreshTabs(), which set the widgets from the current
 * cell and sheet. While they do so, updating_ is true, and the handlers of the tabs, font and size
 * boxes ignore the signals this causes. Commands that would replace or close the workbook ask
 * askSave() first and stop when it returns false.
 */
#include "designer_window.h"

#include "template_password.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/sheet_dialogs.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace veltrane::celldesign {

using namespace veltrane::sheet;

// The order matters: the password goes in before a file can be opened, the workbook exists before
// the widgets show it, and the signals are connected only after buildUi() has created what
// refresh() and refreshTabs() use. The two direct calls at the end fill the widgets for the first
// time.
DesignerWindow::DesignerWindow(const QString& programDir, QWidget* parent) : QMainWindow(parent), doc_(&ga_) {
    setObjectName(QStringLiteral("CellDesign"));
    showMessage = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("提示"), text); };
    // Placed at the front of the list, where protect() takes its password from. Passwords typed
    // later are appended behind it by open().
    if (auto pw = templatePassword(programDir); pw && !pw->empty()) doc_.knownPasswords.push_back(*pw);
    doc_.askPassword = [this]() -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("打开"), QStringLiteral("文件有密码保护，请输入密码："),
                                                   QLineEdit::Password, QString(), &ok);
        // Cancel returns no value, which ends the prompt loop in open(). An empty text confirmed
        // with OK is still a value and gets tried.
        if (!ok) return std::nullopt;
        // The password is handed on as GBK bytes, so non-ASCII characters have to be converted
        // here and not passed as UTF-8.
        return os::toGbk(text).toStdString();
    };
    doc_.newWorkbook();
    buildUi();
    connect(&ga_, &TCellGA::changed, this, &DesignerWindow::refresh);
    connect(&ga_, &TCellGA::currentSheetChanged, this, [this](int) { refreshTabs(); });
    refreshTabs();
    refresh();
    resize(1100, 720);
}

// The signals are cut first, so nothing the control emits during teardown can reach refresh()
// while the widgets are going away.
DesignerWindow::~DesignerWindow() {
    // the sheet view goes before the control it shows
    disconnect(&ga_, nullptr, this, nullptr);
    // Child widgets are otherwise deleted by the QWidget base destructor, which runs after the
    // members of this class are gone. The view would then outlive ga_, to which it was given a
    // pointer.
    delete sheet_;
    sheet_ = nullptr;
}

// Relies on the object name set in addAction() and on the action being a child of this window.
// Gives null for an unknown name, and also for an action that has not been created yet.
QAction* DesignerWindow::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

// Wraps fn so that menu, shortcut, tool bar and trigger() all take the same path. The menu may be
// null; the action then exists only as a child of the window, to be found by name.
QAction* DesignerWindow::addAction(QMenu* menu, const QString& objectName, const QString& text, std::function<void()> fn,
                                   const QKeySequence& key) {
    auto* a = new QAction(text, this);
    a->setObjectName(objectName);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] {
        // The text in the cell editor has to be in the model before the command reads or changes
        // it. If the editor refuses to commit, the command is dropped and editing goes on.
        if (sheet_->isEditing() && !sheet_->commitEditor()) return;
        fn();
    });
    if (menu) menu->addAction(a);
    return a;
}

// Creates the widgets, then the actions, then the tool bars. The tool bars reuse the actions,
// partly through local pointers and partly by name, so the menus have to be built before them.
void DesignerWindow::buildUi() {
    sheet_ = new SheetWidget(&ga_, this);

    // formula bar
    address_ = new QLabel(this);
    address_->setMinimumWidth(180);
    content_ = new QLineEdit(this);
    content_->setObjectName(QStringLiteral("ContentEdit"));
    // Enter writes the field to the current cell and recalculates. The focus then returns to the
    // sheet, because refresh() leaves this field alone for as long as it has the focus.
    connect(content_, &QLineEdit::returnPressed, this, [this] {
        ga_.commitEdit(ga_.currentCol(), ga_.currentRow(), content_->text());
        ga_.recalculateAll();
        sheet_->setFocus();
    });
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(address_);
    bar->addWidget(new QLabel(QStringLiteral("内容/公式："), this));
    bar->addWidget(content_, 1);

    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        // updating_ filters out changes made by refreshTabs() itself, so only a tab chosen by the
        // user switches the sheet. Qt reports -1 when no tab is left.
        if (!updating_ && i >= 0) ga_.setCurrentSheet(i);
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(sheet_, 1);
    layout->addWidget(tabs_);
    setCentralWidget(central);

    // menus
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    addAction(
        file, "actNew", QStringLiteral("新建"),
        [this] {
            // askSave() is false when the user cancels or the save fails; the present workbook
            // then stays open.
            if (!askSave()) return;
            doc_.newWorkbook();
            refreshTabs();
            refreshTitle();
        },
        QKeySequence::New);
    addAction(
        file, "actOpen", QStringLiteral("打开..."),
        [this] {
            if (!askSave()) return;
            const QString p = QFileDialog::getOpenFileName(this, QStringLiteral("打开"), QString(),
                                                           QStringLiteral("表格文件 (*.cll);;所有文件 (*)"));
            if (!p.isEmpty()) openFile(p);
        },
        QKeySequence::Open);
    addAction(
        file, "actSave", QStringLiteral("保存"), [this] { saveFile(); }, QKeySequence::Save);
    addAction(file, "actSaveAs", QStringLiteral("另存为..."), [this] {
        QString p = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), doc_.path(), QStringLiteral("表格文件 (*.cll)"));
        if (p.isEmpty()) return;
        // The comparison ignores case: "a.CLL" is kept, while "a" becomes "a.cll" and "a.xls"
        // becomes "a.xls.cll".
        if (QFileInfo(p).suffix().toUpper() != u"CLL") p += QStringLiteral(".cll");
        QString error;
        if (!doc_.saveAs(p, &error)) showMessage(error);
        // Needed on both outcomes: after success the title shows the new name, after failure the
        // path that saveAs() put back.
        refreshTitle();
    });
    file->addSeparator();
    addAction(file, "actPageSetup", QStringLiteral("页面设置..."), [this] { pageSetup(); });
    addAction(file, "actPreview", QStringLiteral("打印预览"), [this] { ga_.printPreview(1, ga_.currentSheet()); });
    addAction(file, "actExportXlsx", QStringLiteral("导出Excel..."), [this] {
        const QString p = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(), QStringLiteral("Excel (*.xlsx)"));
        if (!p.isEmpty() && !ga_.exportExcelFile(p)) showMessage(ga_.lastError());
    });
    addAction(file, "actExportPdf", QStringLiteral("导出PDF..."), [this] {
        const QString p = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(), QStringLiteral("PDF (*.pdf)"));
        if (!p.isEmpty() && !ga_.exportPdfFile(p, ga_.currentSheet(), 1, 0)) showMessage(ga_.lastError());
    });
    QAction* protect = addAction(file, "actProtect", QStringLiteral("模板密码保护"), [this] {
        // The new state is worked out from the document, not from the check mark, which Qt has
        // already flipped by the time this runs. refresh() then sets the mark to the real state,
        // also when protect() refused.
        if (!doc_.protect(!doc_.isProtected())) showMessage(QStringLiteral("没有设定模板密码。"));
        refresh();
    });
    protect->setCheckable(true);
    file->addSeparator();
    addAction(file, "actQuit", QStringLiteral("退出"), [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    addAction(edit, "actInsertRows", QStringLiteral("插入行"), [this] { doc_.insertRowsAtSelection(); });
    addAction(edit, "actDeleteRows", QStringLiteral("删除行"), [this] { doc_.deleteSelectedRows(); });
    addAction(edit, "actInsertCol", QStringLiteral("插入列"), [this] { doc_.insertColumn(); });
    addAction(edit, "actDeleteCols", QStringLiteral("删除列"), [this] { doc_.deleteSelectedColumns(); });
    edit->addSeparator();
    addAction(edit, "actHideRows", QStringLiteral("隐藏行"), [this] { doc_.hideSelectedRows(); });
    addAction(edit, "actHideCols", QStringLiteral("隐藏列"), [this] { doc_.hideSelectedColumns(); });
    addAction(edit, "actShowAll", QStringLiteral("取消隐藏"), [this] { doc_.showAllRowsAndColumns(); });
    addAction(edit, "actRowHeight", QStringLiteral("行高..."), [this] {
        bool ok = false;
        int h = QInputDialog::getInt(this, QStringLiteral("行高"), QStringLiteral("行高（像素）："), ga_.getRowHeight(ga_.currentRow()), 0,
                                     4096, 1, &ok);
        // The prompt starts with the height of the current row, but the answer goes to each row of
        // the selection.
        if (ok) doc_.setSelectionRowHeight(h);
    });
    addAction(edit, "actColWidth", QStringLiteral("列宽..."), [this] {
        bool ok = false;
        int w = QInputDialog::getInt(this, QStringLiteral("列宽"), QStringLiteral("列宽（像素）："),
                                     ga_.getColWidth(1, ga_.currentCol(), ga_.currentSheet()), 0, 4096, 1, &ok);
        if (ok) doc_.setSelectionColumnWidth(w);
    });
    addAction(edit, "actFixedRows", QStringLiteral("锁定行（至当前行）"), [this] {
        const int s = ga_.currentSheet();
        // Acts as a toggle on the current row: at row 3 with nothing fixed it fixes 3 rows, and a
        // second call there gives 0. Moving to row 5 in between changes the count to 5 instead.
        ga_.setFixedRows(1, ga_.model().fixedRows(s) == ga_.currentRow() ? 0 : ga_.currentRow());
    });
    addAction(edit, "actSheetSize", QStringLiteral("表页大小..."), [this] {
        const int s = ga_.currentSheet();
        bool ok = false;
        // Both numbers are asked for before either is applied, so cancelling the second prompt
        // leaves the row count as it was too.
        int rows = QInputDialog::getInt(this, QStringLiteral("表页大小"), QStringLiteral("行数："), ga_.rowCount(s), 1, kMaxRows, 1, &ok);
        if (!ok) return;
        int cols = QInputDialog::getInt(this, QStringLiteral("表页大小"), QStringLiteral("列数："), ga_.colCount(s), 1, 1024, 1, &ok);
        if (!ok) return;
        ga_.model().setRowCount(s, rows);
        ga_.model().setColCount(s, cols);
        ga_.settle();
    });
    edit->addSeparator();
    addAction(edit, "actAddSheet", QStringLiteral("插入表页"), [this] {
        // Starts at the sheet count plus one and moves up until the label is free: with three
        // sheets, one of them named Sheet4, the new one becomes Sheet5.
        int n = ga_.sheetCount() + 1;
        while (ga_.model().sheetIndex(QStringLiteral("Sheet%1").arg(n)) >= 0) ++n;
        int s = ga_.model().addSheet(QStringLiteral("Sheet%1").arg(n), 40, 12);
        // A negative index means no sheet was added, and the current sheet stays. The tabs are
        // refreshed here because the sheet was added on the model directly.
        if (s >= 0) ga_.setCurrentSheet(s);
        refreshTabs();
    });
    addAction(edit, "actRenameSheet", QStringLiteral("重命名表页..."), [this] {
        bool ok = false;
        const QString l = askText(QStringLiteral("表页"), QStringLiteral("表页标签："), ga_.sheetLabel(ga_.currentSheet()), &ok);
        // The label is refused by the model, not checked here. A refusal leaves the old label,
        // which refreshTabs() then shows again.
        if (ok && !ga_.model().setSheetLabel(ga_.currentSheet(), l)) showMessage(QStringLiteral("表页标签不能为空或重复。"));
        refreshTabs();
    });
    addAction(edit, "actDeleteSheet", QStringLiteral("删除表页"), [this] {
        const int s = ga_.currentSheet();
        // The last remaining sheet is never removed. After a removal the left neighbour becomes
        // current: removing index 2 selects 1, and removing index 0 selects the new index 0.
        if (ga_.sheetCount() > 1 && ga_.model().removeSheet(s)) {
            ga_.setModel(ga_.model(), std::max(0, s - 1));
            refreshTabs();
        }
    });

    QMenu* format = menuBar()->addMenu(QStringLiteral("格式(&O)"));
    addAction(format, "actFormat", QStringLiteral("单元格格式..."), [this] { ga_.openDialog(SheetDialog::CellFormat); });
    QAction* bold = addAction(
        format, "actBold", QStringLiteral("粗体"),
        [this] {
            // The current cell decides and the whole selection follows, so a mixed selection
            // becomes uniform. If the current cell is not bold, all selected cells turn bold. Only
            // the bold bit is touched; the other style bits of each cell survive.
            const bool on = !ga_.model().style(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet()).bold();
            ga_.changeSelectionStyle([on](CellStyle& s) { s.styleBits = on ? (s.styleBits | kStyleBold) : (s.styleBits & ~kStyleBold); });
        },
        QKeySequence::Bold);
    QAction* italic = addAction(
        format, "actItalic", QStringLiteral("斜体"),
        [this] {
            const bool on = !ga_.model().style(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet()).italic();
            ga_.changeSelectionStyle(
                [on](CellStyle& s) { s.styleBits = on ? (s.styleBits | kStyleItalic) : (s.styleBits & ~kStyleItalic); });
        },
        QKeySequence::Italic);
    QAction* underline = addAction(
        format, "actUnderline", QStringLiteral("下划线"),
        [this] {
            const bool on = !ga_.model().style(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet()).underline();
            ga_.changeSelectionStyle(
                [on](CellStyle& s) { s.styleBits = on ? (s.styleBits | kStyleUnderline) : (s.styleBits & ~kStyleUnderline); });
        },
        QKeySequence::Underline);
    format->addSeparator();
    // The mask clears one axis before the new bits go in, so centring horizontally keeps a cell's
    // top or bottom alignment. bits has to lie within mask, or it would leak into the other axis.
    auto align = [this](int bits, int mask) {
        ga_.changeSelectionStyle([bits, mask](CellStyle& s) { s.align = (s.align & ~mask) | bits; });
    };
    QAction* left = addAction(format, "actAlignLeft", QStringLiteral("左对齐"), [align] { align(kAlignLeft, kAlignHMask); });
    QAction* center = addAction(format, "actAlignCenter", QStringLiteral("中对齐"), [align] { align(kAlignCenter, kAlignHMask); });
    QAction* right = addAction(format, "actAlignRight", QStringLiteral("右对齐"), [align] { align(kAlignRight, kAlignHMask); });
    addAction(format, "actAlignTop", QStringLiteral("顶对齐"), [align] { align(kAlignTop, kAlignVMask); });
    addAction(format, "actAlignMiddle", QStringLiteral("居中"), [align] { align(kAlignMiddle, kAlignVMask); });
    addAction(format, "actAlignBottom", QStringLiteral("底对齐"), [align] { align(kAlignBottom, kAlignVMask); });
    QAction* wrap = addAction(format, "actWrap", QStringLiteral("折行"), [this] {
        const bool on = !ga_.model().style(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet()).wrap();
        // Unlike the bold, italic and underline bits, textStyle is replaced as a whole.
        ga_.changeSelectionStyle([on](CellStyle& s) { s.textStyle = on ? kTextWrap : kTextSingleLine; });
    });
    format->addSeparator();
    QAction* merge = addAction(format, "actMerge", QStringLiteral("合并"), [this] { doc_.mergeSelection(); });
    QAction* unmerge = addAction(format, "actUnmerge", QStringLiteral("取消合并"), [this] { doc_.unmergeSelection(); });
    // The first argument picks the edges: 1 for all lines, 2 for the outline, 3 for the bottom
    // line and 0 to clear them.
    QAction* borders = addAction(format, "actBorderAll", QStringLiteral("划边线"), [this] { ga_.setSelectionBorders(1, kBorderThin); });
    addAction(format, "actBorderBottom", QStringLiteral("划下线"), [this] { ga_.setSelectionBorders(3, kBorderThin); });
    addAction(format, "actBorderOutline", QStringLiteral("外框"), [this] { ga_.setSelectionBorders(2, kBorderMedium); });
    addAction(format, "actBorderNone", QStringLiteral("清除边线"), [this] { ga_.setSelectionBorders(0); });
    addAction(format, "actTextColor", QStringLiteral("文字颜色..."), [this] { chooseColor(false); });
    addAction(format, "actBackColor", QStringLiteral("背景颜色..."), [this] { chooseColor(true); });
    // A back colour of 0 stands for no fill, and chooseColor() reads it that way too.
    addAction(format, "actNoFill", QStringLiteral("无填充"), [this] { ga_.changeSelectionStyle([](CellStyle& s) { s.backColor = 0; }); });
    format->addSeparator();
    QAction* readOnly = addAction(format, "actReadOnly", QStringLiteral("只读或去只读"), [this] { doc_.toggleReadOnly(); });
    addAction(format, "actCheckCell", QStringLiteral("复选框"), [this] {
        int c1, r1, c2, r2;
        ga_.getSelection(&c1, &r1, &c2, &r2);
        const int s = ga_.currentSheet();
        // The top-left cell of the selection decides: if it is not a check box yet, all selected
        // cells become one, otherwise all lose it.
        const bool on = ga_.model().control(c1, r1, s) != kControlCheck;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) ga_.setCheckCell(c, r, s, on);
    });
    addAction(format, "actDropCell", QStringLiteral("下拉列表..."), [this] {
        const int s = ga_.currentSheet();
        bool ok = false;
        // The prompt is filled from the current cell alone, while the result replaces the lists of
        // all selected cells.
        const QString items = askText(QStringLiteral("下拉列表"), QStringLiteral("选项（以分号分隔，留空取消）："),
                                      ga_.model().dropItems(ga_.currentCol(), ga_.currentRow(), s).join(u';'), &ok);
        if (!ok) return;
        int c1, r1, c2, r2;
        ga_.getSelection(&c1, &r1, &c2, &r2);
        // Empty parts are dropped, so "A;;B;" gives the two items A and B. A blank answer gives an
        // empty list, which is how the prompt offers to remove the drop-down.
        const QStringList list = items.split(u';', Qt::SkipEmptyParts);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) ga_.setDropCell(c, r, s, list);
    });
    QAction* note = addAction(format, "actNote", QStringLiteral("设置标注..."), [this] {
        bool ok = false;
        const QString n = askText(QStringLiteral("设置信息挑选"), QStringLiteral("挑选内容:"),
                                  ga_.getCellNote(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet()), &ok);
        // Trimming turns a note of blanks into an empty one, and setNoteWithButton() then removes
        // the note and its button.
        if (ok) doc_.setNoteWithButton(n.trimmed());
    });
    QAction* formula = addAction(format, "actFormula", QStringLiteral("设置公式..."),
                                 [this] { ga_.openDialog(SheetDialog::Formula, ga_.currentCol(), ga_.currentRow()); });

    QMenu* names = menuBar()->addMenu(QStringLiteral("名称(&N)"));
    addAction(names, "actNames", QStringLiteral("名称..."), [this] { ga_.openDialog(SheetDialog::Names); });

    // tool bars
    QToolBar* tb = addToolBar(QStringLiteral("常用"));
    tb->setObjectName(QStringLiteral("MainTools"));
    // The tool bar shows the same QAction objects as the menu, so text, shortcut and handler exist
    // once. A name listed here has to match one given to addAction() above.
    for (const char* n : {"actNew", "actOpen", "actSave"}) tb->addAction(action(QString::fromLatin1(n)));
    tb->addSeparator();
    for (const char* n : {"actInsertRows", "actDeleteRows", "actInsertCol", "actDeleteCols"}) tb->addAction(action(QString::fromLatin1(n)));
    tb->addSeparator();
    tb->addAction(merge);
    tb->addAction(unmerge);
    tb->addAction(borders);
    tb->addAction(readOnly);
    tb->addAction(note);
    tb->addAction(formula);

    QToolBar* fb = addToolBar(QStringLiteral("格式"));
    fb->setObjectName(QStringLiteral("FormatTools"));
    font_ = new QFontComboBox(this);
    font_->setMaximumWidth(160);
    connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        // refresh() sets this box to the font of the current cell. Without the guard, merely
        // moving to another cell would write that font into the selection.
        if (updating_) return;
        const QString family = f.family();
        // family is captured by reference, so the function has to run before changeSelectionStyle
        // returns.
        ga_.changeSelectionStyle([&family](CellStyle& s) { s.font = family; });
    });
    size_ = new QSpinBox(this);
    size_->setRange(1, 409);
    connect(size_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        // Same guard as for the font: only a size entered by the user may reach the cells.
        if (updating_) return;
        ga_.changeSelectionStyle([v](CellStyle& s) { s.fontSize = v; });
    });
    fb->addWidget(font_);
    fb->addWidget(size_);
    for (QAction* a : {bold, italic, underline, left, center, right, wrap}) fb->addAction(a);

    addToolBarBreak();
    QToolBar* nb = addToolBar(QStringLiteral("名称"));
    nb->setObjectName(QStringLiteral("NameTools"));
    prefix_ = new QComboBox(this);
    prefix_->setObjectName(QStringLiteral("edtQZ"));
    prefix_->addItems({QString(), QStringLiteral("M_"), QStringLiteral("N_"), QStringLiteral("X_"), QStringLiteral("Y_"),
                       QStringLiteral("Z_"), QStringLiteral("sys_")});
    prefix_->setCurrentIndex(1);
    name_ = new QComboBox(this);
    name_->setObjectName(QStringLiteral("edtName"));
    name_->setEditable(true);
    name_->setMinimumWidth(200);
    // These are only suggestions. The box is editable, and the handler of the define button takes
    // whatever text stands in it.
    for (const char* n : {"sys_RecordBeg_N",
                          "sys_FldDef_R",
                          "sys_FldDisp_R",
                          "sys_JSGSDef_R",
                          "_RecordEnd_",
                          "_FieldName_Begin_",
                          "_FieldName_End_",
                          "_CellEnd_",
                          "_FieldName_BeginEx_",
                          "M_Audi_1",
                          "M_ComName",
                          "M_DeptName",
                          "N_RecNO",
                          "sys_AfterSaveLogicProc",
                          "sys_AfterSaveLogicProcType",
                          "sys_ChkLogicProc_",
                          "sys_ChkLogicProcType",
                          "Flg_AllowEmptDetail",
                          "sys_ChkLogicProcRow",
                          "sys_ChkLogicProcRowType",
                          "sys_sqlvar",
                          "sys_sqlvarord",
                          "sys_sqlval1",
                          "sys_NotNullDetail",
                          "sys_NotNullMaster",
                          "sys_MasterTableName",
                          "sys_DetailTableName",
                          "sys_PrintTop_Begin"})
        name_->addItem(QString::fromLatin1(n));
    // Adding items to the empty box selects the first one. Clearing the text avoids defining that
    // name by accident.
    name_->setCurrentText(QString());
    auto* define = new QPushButton(QStringLiteral("设定"), this);
    define->setObjectName(QStringLiteral("btnDefVar"));
    connect(define, &QPushButton::clicked, this, [this] {
        const QString n = name_->currentText().trimmed();
        // Adds the chosen prefix unless the name already has it or starts with "_", "sys_" or
        // "Flg_". With prefix "M_", "ComName" becomes "M_ComName", while "M_ComName" and
        // "_CellEnd_" stay as they are. With the empty prefix the first test is true for any typed
        // name, which is then used unchanged.
        const QString full = n.startsWith(prefix_->currentText()) || n.startsWith(u'_') || n.startsWith(QLatin1String("sys_")) ||
                                     n.startsWith(QLatin1String("Flg_"))
                                 ? n
                                 : prefix_->currentText() + n;
        // The typed part is tested, not the full name: with nothing typed and prefix "M_", full
        // would be "M_" and not empty.
        if (n.isEmpty() || !doc_.defineNameAtSelection(full)) showMessage(QStringLiteral("名称不正确：%1").arg(full));
        refresh();
    });
    nb->addWidget(new QLabel(QStringLiteral(" 前缀 "), this));
    nb->addWidget(prefix_);
    nb->addWidget(new QLabel(QStringLiteral(" 名称 "), this));
    nb->addWidget(name_);
    nb->addWidget(define);
    nb->addAction(action(QStringLiteral("actNames")));
}

// Reuses the tabs that exist instead of rebuilding them: with five tabs and three sheets it
// removes the last two, then relabels the rest. Has to be called after a change to the sheets that
// is made on the model directly.
void DesignerWindow::refreshTabs() {
    updating_ = true;
    while (tabs_->count() > ga_.sheetCount()) tabs_->removeTab(tabs_->count() - 1);
    for (int i = 0; i < ga_.sheetCount(); ++i) {
        if (i < tabs_->count()) tabs_->setTabText(i, ga_.sheetLabel(i));
        else tabs_->addTab(ga_.sheetLabel(i));
    }
    tabs_->setCurrentIndex(ga_.currentSheet());
    // updating_ is a plain flag, not a counter, and refresh() clears it at its end. So refresh()
    // comes last here and must not be called in the middle of the update.
    updating_ = false;
    refresh();
}

// The star comes from isModified(), so the title is right only if this runs after the saved
// revision or the model has changed.
void DesignerWindow::refreshTitle() {
    const QString name = doc_.path().isEmpty() ? QStringLiteral("新模板") : QFileInfo(doc_.path()).fileName();
    setWindowTitle(QStringLiteral("%1%2 - 模板设计").arg(name, doc_.isModified() ? QStringLiteral(" *") : QString()));
}

// Shows the current cell in the address label, formula bar, font and size boxes and status bar. It
// does nothing until address_ exists.
void DesignerWindow::refresh() {
    if (!address_) return;
    updating_ = true;
    const int c = ga_.currentCol(), r = ga_.currentRow(), s = ga_.currentSheet();
    QStringList names;
    for (int i = 0; i < ga_.nameCount(); ++i) {
        const NamedRange& n = ga_.model().nameAt(i);
        // Collects the names on this sheet whose range contains the cell, bounds included: a name
        // over columns 2 to 4 and rows 2 to 4 is listed for column 3, row 3. Several names are
        // joined by commas.
        if (n.sheet == s && c >= n.col1 && c <= n.col2 && r >= n.row1 && r <= n.row2) names << n.name;
    }
    address_->setText(cellAddress(c, r) + (names.isEmpty() ? QString() : u' ' + names.join(u',')));
    // A refresh during typing in the formula bar must not overwrite the unfinished text.
    if (!content_->hasFocus()) content_->setText(ga_.editText(c, r));
    const CellStyle& st = ga_.model().style(c, r, s);
    // A cell without a font name shows the application's default font.
    font_->setCurrentFont(st.font.isEmpty() ? QFont() : QFont(st.font));
    size_->setValue(st.fontSize);
    // setChecked() emits toggled but not triggered, so updating the mark does not run the protect
    // command again.
    if (QAction* a = action(QStringLiteral("actProtect"))) a->setChecked(doc_.isProtected());
    const QString note = ga_.getCellNote(c, r, s);
    // An empty message clears the note of the cell shown before.
    statusBar()->showMessage(note.isEmpty() ? QString() : QStringLiteral("标注：%1").arg(note));
    updating_ = false;
    refreshTitle();
}

// A prompt given up in open() arrives here as a failure as well, and its message is shown. The
// tabs are rebuilt only on success, as the new workbook may have other sheets.
bool DesignerWindow::openFile(const QString& path) {
    OpenResult r = doc_.open(path);
    if (!r.ok()) {
        showMessage(r.message);
        refreshTitle();
        return false;
    }
    refreshTabs();
    return true;
}

// Returns true only when the workbook has really been written; askSave() relies on this before it
// lets the caller go on.
bool DesignerWindow::saveFile() {
    if (doc_.path().isEmpty()) {
        // trigger() runs the save-as command before it returns, and that command reports its own
        // errors. Its outcome is read from the document instead: after a cancelled dialog the path
        // is still empty, so the result is false.
        action(QStringLiteral("actSaveAs"))->trigger();
        return !doc_.path().isEmpty() && !doc_.isModified();
    }
    QString error;
    if (!doc_.save(&error)) {
        showMessage(error);
        return false;
    }
    refreshTitle();
    return true;
}

// True means the caller may discard the present workbook: nothing was changed, the changes were
// saved, or the user answered No. Cancel and a failed save both give false.
bool DesignerWindow::askSave() {
    if (!doc_.isModified()) return true;
    const auto answer = QMessageBox::question(this, QStringLiteral("提示"), QStringLiteral("是否保存对模板的修改？"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) return saveFile();
    return true;
}

void DesignerWindow::closeEvent(QCloseEvent* e) {
    // Has to come before askSave(), so that text still in the cell editor counts as a modification
    // and is part of what gets saved.
    if (sheet_->isEditing()) sheet_->commitEditor();
    if (askSave()) e->accept();
    else e->ignore();
}

QString DesignerWindow::askText(const QString& title, const QString& label, const QString& value, bool* ok) {
    return QInputDialog::getText(this, title, label, QLineEdit::Normal, value, ok);
}

void DesignerWindow::chooseColor(bool back) {
    const CellStyle& st = ga_.model().style(ga_.currentCol(), ga_.currentRow(), ga_.currentSheet());
    // Without a fill the dialog starts at opaque white, because 0 taken as a colour would be
    // transparent black.
    const QColor c = QColorDialog::getColor(QColor::fromRgba(back ? (st.backColor ? st.backColor : 0xFFFFFFFF) : st.textColor), this);
    // A cancelled dialog returns an invalid colour, and the selection stays as it was.
    if (!c.isValid()) return;
    // rgba() includes the alpha part, so opaque black is 0xFF000000 and stays distinct from 0,
    // which means no fill.
    const QRgb rgb = c.rgba();
    ga_.changeSelectionStyle([back, rgb](CellStyle& s) { (back ? s.backColor : s.textColor) = rgb; });
}

// Works on a copy of the sheet's page settings and writes it back only after OK. Fields of
// PageSetup that have no control in the dialog therefore keep their values.
void DesignerWindow::pageSetup() {
    const int s = ga_.currentSheet();
    PageSetup p = ga_.model().page(s);
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("PageSetupDialog"));
    dlg.setWindowTitle(QStringLiteral("页面设置"));
    auto* form = new QFormLayout;
    auto* paper = new QComboBox(&dlg);
    for (auto id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::B5, QPageSize::Letter, QPageSize::Legal})
        paper->addItem(QPageSize::name(id), static_cast<int>(id));
    // findData() gives -1 for a paper that is not in the list, and max() turns that into 0, the A4
    // entry.
    paper->setCurrentIndex(std::max(0, paper->findData(p.paper)));
    auto* orient = new QComboBox(&dlg);
    orient->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    orient->setCurrentIndex(p.landscape ? 1 : 0);
    QDoubleSpinBox* margins[4];
    // The order has to match the indexes of p.margins: 0 left, 1 top, 2 right, 3 bottom.
    const char* sides[] = {"左边距（毫米）", "上边距（毫米）", "右边距（毫米）", "下边距（毫米）"};
    form->addRow(QStringLiteral("纸张"), paper);
    form->addRow(QStringLiteral("方向"), orient);
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QDoubleSpinBox(&dlg);
        margins[i]->setRange(0, 200);
        margins[i]->setValue(p.margins[i]);
        form->addRow(QString::fromUtf8(sides[i]), margins[i]);
    }
    // Builds one "from - to" row and returns the layout with both boxes, so the values can be read
    // after the dialog closes. The range starts at 0, which means no title rows.
    auto pair = [&dlg](int a, int b) {
        auto* row = new QHBoxLayout;
        auto* x = new QSpinBox(&dlg);
        auto* y = new QSpinBox(&dlg);
        x->setRange(0, kMaxRows);
        y->setRange(0, kMaxRows);
        x->setValue(a);
        y->setValue(b);
        row->addWidget(x);
        row->addWidget(new QLabel(QStringLiteral("至"), &dlg));
        row->addWidget(y);
        return std::make_tuple(row, x, y);
    };
    auto [topRow, topFirst, topLast] = pair(p.topTitleFirst, p.topTitleLast);
    auto [bottomRow, bottomFirst, bottomLast] = pair(p.bottomTitleFirst, p.bottomTitleLast);
    form->addRow(QStringLiteral("顶端标题行"), topRow);
    form->addRow(QStringLiteral("底端标题行"), bottomRow);
    auto* scale = new QSpinBox(&dlg);
    scale->setRange(10, 400);
    scale->setSuffix(QStringLiteral("%"));
    scale->setValue(p.scale);
    form->addRow(QStringLiteral("缩放"), scale);
    auto* fit = new QComboBox(&dlg);
    fit->addItems({QStringLiteral("按缩放比例"), QStringLiteral("宽度适合纸张")});
    fit->setCurrentIndex(p.fitWidth ? 1 : 0);
    form->addRow(QStringLiteral("调整"), fit);
    auto* center = new QComboBox(&dlg);
    center->addItems({QStringLiteral("靠左"), QStringLiteral("水平居中")});
    center->setCurrentIndex(p.centerHorizontally ? 1 : 0);
    form->addRow(QStringLiteral("位置"), center);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Cancel leaves before p is changed or stored.
    if (dlg.exec() != QDialog::Accepted) return;
    p.paper = paper->currentData().toInt();
    p.landscape = orient->currentIndex() == 1;
    for (int i = 0; i < 4; ++i) p.margins[i] = margins[i]->value();
    p.topTitleFirst = topFirst->value();
    // The last row is raised to the first if it is smaller: 3 to 1 is stored as 3 to 3.
    p.topTitleLast = std::max(topFirst->value(), topLast->value());
    p.bottomTitleFirst = bottomFirst->value();
    p.bottomTitleLast = std::max(bottomFirst->value(), bottomLast->value());
    // A first row of 0 switches the title rows off, so the last one is reset as well: 0 to 5
    // becomes 0 to 0. This has to follow the max() above, which would otherwise leave the 5.
    if (!p.topTitleFirst) p.topTitleLast = 0;
    if (!p.bottomTitleFirst) p.bottomTitleLast = 0;
    p.scale = scale->value();
    p.fitWidth = fit->currentIndex() == 1;
    p.centerHorizontally = center->currentIndex() == 1;
    ga_.model().setPage(s, p);
    // The page settings were set on the model directly, so the control is asked to redraw.
    ga_.redraw();
}

}  // namespace veltrane::celldesign
