/*
 * Builds the modal dialogs over the sheet widget for cell format, names, formulas and text search.
 * The format dialog takes a snapshot of the current cell, lets the user edit the values, and hands
 * the old and the new state to applyFormatChanges(), which passes on just the differences. The
 * names and search dialogs work on the sheet from their button handlers while they are open, so
 * nothing is left to apply when they close. Apart from the formula prompt, the dialogs are held by
 * an OwnedDialog, because the window above them can be destroyed during exec().
 */
#include "veltrane/sheet/sheet_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veltrane::sheet {

// Reads the one current cell, even when a larger area is selected. borders is not filled in here,
// since the dialog treats it as an action to apply and not as a state to show.
CellFormat currentCellFormat(const TCellGA& ga) {
    CellFormat f;
    const int c = ga.currentCol(), r = ga.currentRow(), s = ga.currentSheet();
    f.style = ga.model().style(c, r, s);
    f.type = ga.model().cellType(c, r, s);
    f.input = ga.model().inputKind(c, r, s);
    return f;
}

// a is the state before editing and b the state after it. Only fields that differ between the two
// are written, so a mixed selection keeps what the user did not touch: with cells of size 10 and
// 12 selected, switching on bold leaves both sizes alone.
void applyFormatChanges(TCellGA& ga, const CellFormat& a, const CellFormat& b) {
    const CellStyle& x = a.style;
    const CellStyle& y = b.style;
    if (!(x == y)) {
        ga.changeSelectionStyle([&](CellStyle& s) {
            if (x.font != y.font) s.font = y.font;
            if (x.fontSize != y.fontSize) s.fontSize = y.fontSize;
            // Bold, italic and underline share styleBits, so each bit is compared and replaced
            // separately. Copying the whole field would also give the other cells the italic and
            // underline state of the current cell.
            for (int bit : {kStyleBold, kStyleItalic, kStyleUnderline})
                if ((x.styleBits & bit) != (y.styleBits & bit)) s.styleBits = (s.styleBits & ~bit) | (y.styleBits & bit);
            if (x.textColor != y.textColor) s.textColor = y.textColor;
            if (x.backColor != y.backColor) s.backColor = y.backColor;
            // Horizontal and vertical alignment are two masked parts of one field. The mask clears
            // just the part that changed before the new value is put in, so the other direction
            // survives.
            if ((x.align & kAlignHMask) != (y.align & kAlignHMask)) s.align = (s.align & ~kAlignHMask) | (y.align & kAlignHMask);
            if ((x.align & kAlignVMask) != (y.align & kAlignVMask)) s.align = (s.align & ~kAlignVMask) | (y.align & kAlignVMask);
            if (x.textStyle != y.textStyle) s.textStyle = y.textStyle;
            if (x.decimals != y.decimals) s.decimals = y.decimals;
            if (x.dateStyle != y.dateStyle) s.dateStyle = y.dateStyle;
        });
    }
    if (a.type != b.type) ga.setSelectionType(b.type);
    if (a.input != b.input) ga.setSelectionInput(b.input);
    // A negative border choice means no change, so the borders in the selection are left as they
    // are.
    if (b.borders >= 0 && a.borders != b.borders) ga.setSelectionBorders(b.borders);
}

namespace {

// A button that holds a colour and shows it as its own background and caption. An alpha of 0
// stands for no colour, and refresh() has to run after each change of color_ to keep the look in
// step.
class ColorButton : public QPushButton {
public:
    ColorButton(QRgb color, bool allowNone, QWidget* parent) : QPushButton(parent), color_(color), allowNone_(allowNone) {
        update();
        connect(this, &QPushButton::clicked, this, [this] {
            // With no colour set, the picker starts from white, since a fully transparent start
            // colour would show nothing useful.
            QColor c = QColorDialog::getColor(qAlpha(color_) ? QColor::fromRgba(color_) : QColor(Qt::white), this,
                                              QStringLiteral("选择颜色"));
            // Cancelling the picker returns an invalid colour, and the old one is then kept.
            if (c.isValid()) {
                color_ = c.rgba();
                refresh();
            }
        });
        refresh();
    }
    QRgb color() const { return color_; }
    // Does nothing on a button built without allowNone, so a colour that must exist can't be
    // removed this way.
    void clearColor() {
        if (allowNone_) {
            color_ = 0;
            refresh();
        }
    }

private:
    QRgb color_;
    bool allowNone_;
    void refresh() {
        if (qAlpha(color_) == 0) {
            setText(QStringLiteral("无"));
            setStyleSheet(QString());
        } else {
            setText(QColor::fromRgba(color_).name().toUpper());
            setStyleSheet(QStringLiteral("background:%1").arg(QColor::fromRgba(color_).name()));
        }
    }
};

// A dialog of the sheet, made on the heap under its window: a window destroyed while its dialog
// is open (closed by the program behind the user's back) takes the dialog with it, and the caller
// sees `gone()` and stops without touching either.
class OwnedDialog {
public:
    explicit OwnedDialog(QWidget* parent) : dialog_(new QDialog(parent)) {}
    // The QPointer turns null when Qt deletes the dialog together with its parent, so this deletes
    // a dialog that still exists and otherwise deletes null, which has no effect.
    ~OwnedDialog() { delete dialog_.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;
    // Must not be used once gone() is true, as there is no dialog left to refer to.
    QDialog& operator*() const { return *dialog_; }
    bool gone() const { return dialog_.isNull(); }

private:
    QPointer<QDialog> dialog_;
};

}  // namespace

// Shows the format of the current cell and applies the edits after OK. initial stays unchanged
// throughout, because the comparison at the end needs the state from before the dialog.
void showCellFormatDialog(TCellGA* ga, QWidget* parent) {
    const CellFormat initial = currentCellFormat(*ga);
    CellFormat f = initial;
    OwnedDialog owned(parent);
    QDialog& dlg = *owned;
    dlg.setObjectName(QStringLiteral("CellFormatDialog"));
    dlg.setWindowTitle(QStringLiteral("单元格格式"));
    auto* form = new QFormLayout;
    auto* font = new QFontComboBox(&dlg);
    if (!f.style.font.isEmpty()) font->setCurrentFont(QFont(f.style.font));
    bool fontTouched = false;
    // The combo box shows some font even when the cell names none or names one that is not
    // installed. The flag records a real choice by the user, and it is connected after
    // setCurrentFont() so that filling in the start value does not count as one.
    QObject::connect(font, &QFontComboBox::currentFontChanged, &dlg, [&fontTouched] { fontTouched = true; });
    auto* size = new QSpinBox(&dlg);
    size->setRange(1, 409);
    size->setValue(f.style.fontSize);
    auto* bold = new QCheckBox(QStringLiteral("粗体"), &dlg);
    bold->setChecked(f.style.bold());
    auto* italic = new QCheckBox(QStringLiteral("斜体"), &dlg);
    italic->setChecked(f.style.italic());
    auto* underline = new QCheckBox(QStringLiteral("下划线"), &dlg);
    underline->setChecked(f.style.underline());
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(bold);
    styleRow->addWidget(italic);
    styleRow->addWidget(underline);
    auto* textColor = new ColorButton(f.style.textColor, false, &dlg);
    auto* backColor = new ColorButton(f.style.backColor, true, &dlg);
    auto* noFill = new QPushButton(QStringLiteral("无填充"), &dlg);
    QObject::connect(noFill, &QPushButton::clicked, backColor, [backColor] { backColor->clearColor(); });
    auto* backRow = new QHBoxLayout;
    backRow->addWidget(backColor);
    backRow->addWidget(noFill);
    auto* hAlign = new QComboBox(&dlg);
    hAlign->addItem(QStringLiteral("常规"), 0);
    hAlign->addItem(QStringLiteral("左对齐"), kAlignLeft);
    hAlign->addItem(QStringLiteral("居中"), kAlignCenter);
    hAlign->addItem(QStringLiteral("右对齐"), kAlignRight);
    // findData() gives -1 for a value without an entry, and max() turns that into the first entry
    // so that the box is not left without a selection. The other boxes below do the same.
    hAlign->setCurrentIndex(std::max(0, hAlign->findData(f.style.align & kAlignHMask)));
    auto* vAlign = new QComboBox(&dlg);
    vAlign->addItem(QStringLiteral("居中"), 0);
    vAlign->addItem(QStringLiteral("顶端"), kAlignTop);
    vAlign->addItem(QStringLiteral("垂直居中"), kAlignMiddle);
    vAlign->addItem(QStringLiteral("底端"), kAlignBottom);
    vAlign->setCurrentIndex(std::max(0, vAlign->findData(f.style.align & kAlignVMask)));
    auto* wrap = new QCheckBox(QStringLiteral("自动换行"), &dlg);
    wrap->setChecked(f.style.wrap());
    auto* type = new QComboBox(&dlg);
    const char* typeNames[] = {"常规", "数值", "货币", "日期", "时间", "百分比", "科学计数", "文本"};
    // The position in the list is also the type code stored in the cell, so the order of the names
    // must not change.
    for (int i = 0; i < 8; ++i) type->addItem(QString::fromUtf8(typeNames[i]), i);
    type->setCurrentIndex(std::max(0, type->findData(f.type)));
    auto* decimals = new QSpinBox(&dlg);
    decimals->setRange(-1, 15);
    // Qt shows the special text in place of the minimum, so -1, the value for general format,
    // appears as a word and not as a number.
    decimals->setSpecialValueText(QStringLiteral("常规"));
    decimals->setValue(f.style.decimals);
    auto* dateStyle = new QComboBox(&dlg);
    // The index is the date style that the model's formatDate() understands. Styles 0 and 1 look
    // the same there, and both have an entry so that a cell with style 1 finds its own value again
    // and is not reported as changed.
    const char* dateNames[] = {"yyyy-mm-dd", "yyyy-mm-dd", "yyyy年m月d日", "yyyy-mm-dd hh:mm:ss", "yyyy-mm", "yyyy年m月", "m月d日"};
    for (int i = 0; i < 7; ++i) dateStyle->addItem(QString::fromUtf8(dateNames[i]), i);
    dateStyle->setCurrentIndex(std::max(0, dateStyle->findData(f.style.dateStyle)));
    auto* input = new QComboBox(&dlg);
    input->addItem(QStringLiteral("可输入"), kInputAny);
    input->addItem(QStringLiteral("可输入(1)"), kInputAny1);
    input->addItem(QStringLiteral("数值"), kInputNumber);
    input->addItem(QStringLiteral("数值(3)"), kInputNumber3);
    input->addItem(QStringLiteral("只读"), kInputReadOnly);
    input->setCurrentIndex(std::max(0, input->findData(f.input)));
    auto* borders = new QComboBox(&dlg);
    // This entry is the default and carries -1, so pressing OK without choosing borders does not
    // alter them.
    borders->addItem(QStringLiteral("不变"), -1);
    borders->addItem(QStringLiteral("无边线"), 0);
    borders->addItem(QStringLiteral("全部边线"), 1);
    borders->addItem(QStringLiteral("外框"), 2);
    borders->addItem(QStringLiteral("下边线"), 3);

    form->addRow(QStringLiteral("字体"), font);
    form->addRow(QStringLiteral("字号"), size);
    form->addRow(QString(), styleRow);
    form->addRow(QStringLiteral("文字颜色"), textColor);
    form->addRow(QStringLiteral("背景颜色"), backRow);
    form->addRow(QStringLiteral("水平对齐"), hAlign);
    form->addRow(QStringLiteral("垂直对齐"), vAlign);
    form->addRow(QString(), wrap);
    form->addRow(QStringLiteral("类型"), type);
    form->addRow(QStringLiteral("小数位数"), decimals);
    form->addRow(QStringLiteral("日期格式"), dateStyle);
    form->addRow(QStringLiteral("输入方式"), input);
    form->addRow(QStringLiteral("边线"), borders);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // exec() runs its own event loop, in which the window and this dialog can be destroyed. gone()
    // is therefore asked before the widgets or ga are used again.
    if (dlg.exec() != QDialog::Accepted || owned.gone()) return;

    // Without a choice by the user the font name of the cell stays as it was, even if the box
    // showed a substitute.
    if (fontTouched) f.style.font = font->currentFont().family();
    f.style.fontSize = size->value();
    f.style.styleBits = (bold->isChecked() ? kStyleBold : 0) | (italic->isChecked() ? kStyleItalic : 0) |
                        (underline->isChecked() ? kStyleUnderline : 0);
    f.style.textColor = textColor->color();
    f.style.backColor = backColor->color();
    // The two boxes hold values from separate bit ranges of align, so they can be joined with an
    // or.
    f.style.align = hAlign->currentData().toInt() | vAlign->currentData().toInt();
    f.style.textStyle = wrap->isChecked() ? kTextWrap : kTextSingleLine;
    f.style.decimals = decimals->value();
    f.style.dateStyle = dateStyle->currentData().toInt();
    f.type = type->currentData().toInt();
    f.input = input->currentData().toInt();
    f.borders = borders->currentData().toInt();
    applyFormatChanges(*ga, initial, f);
}

// Lists the defined names and lets the user define, delete or jump to one. The handlers capture
// local variables by reference, which works because exec() does not return until the dialog is
// closed.
void showNamesDialog(TCellGA* ga, QWidget* parent) {
    OwnedDialog owned(parent);
    QDialog& dlg = *owned;
    dlg.setObjectName(QStringLiteral("NamesDialog"));
    dlg.setWindowTitle(QStringLiteral("名称"));
    auto* table = new QTableWidget(&dlg);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("位置")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rebuilds the table from the sheet. It runs after each define and remove, so the rows do not
    // show names that are gone. The table takes ownership of the items.
    auto fill = [ga, table] {
        table->setRowCount(ga->nameCount());
        for (int i = 0; i < ga->nameCount(); ++i) {
            QString name, ref;
            ga->nameByIndex(i, &name, &ref);
            table->setItem(i, 0, new QTableWidgetItem(name));
            table->setItem(i, 1, new QTableWidgetItem(ref));
        }
    };
    fill();
    auto* nameEdit = new QLineEdit(&dlg);
    nameEdit->setPlaceholderText(QStringLiteral("新名称"));
    auto* define = new QPushButton(QStringLiteral("定义"), &dlg);
    auto* remove = new QPushButton(QStringLiteral("删除"), &dlg);
    auto* go = new QPushButton(QStringLiteral("转到"), &dlg);
    QObject::connect(define, &QPushButton::clicked, &dlg, [&] {
        int c1, r1, c2, r2;
        ga->getSelection(&c1, &r1, &c2, &r2);
        const QString n = nameEdit->text().trimmed();
        // A single selected cell becomes a cell name and a larger area a range name. The model
        // keeps the two kinds apart and adjusts them differently when rows are inserted. A name
        // that already exists is replaced.
        bool ok = (c1 == c2 && r1 == r2) ? ga->defineName(n, c1, r1, ga->currentSheet())
                                         : ga->model().defineRangeName(n, c1, r1, c2, r2, ga->currentSheet());
        if (!ok) QMessageBox::warning(&dlg, QStringLiteral("提示"), QStringLiteral("名称不正确：%1").arg(n));
        ga->redraw();
        fill();
    });
    QObject::connect(remove, &QPushButton::clicked, &dlg, [&] {
        // currentRow() is -1 while no row is chosen, and item() would then return null.
        if (table->currentRow() < 0) return;
        ga->model().removeName(table->item(table->currentRow(), 0)->text());
        ga->redraw();
        fill();
    });
    QObject::connect(go, &QPushButton::clicked, &dlg, [&] {
        if (table->currentRow() < 0) return;
        const NamedRange* n = ga->model().findName(table->item(table->currentRow(), 0)->text());
        if (!n) return;
        // The sheet is switched first, because setSelection() takes no sheet.
        ga->setCurrentSheet(n->sheet);
        ga->setSelection(n->col1, n->row1, n->col2, n->row2);
        dlg.accept();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(nameEdit);
    row->addWidget(define);
    row->addWidget(remove);
    row->addWidget(go);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    QObject::connect(close, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(table);
    layout->addLayout(row);
    layout->addWidget(close);
    dlg.resize(460, 360);
    // Nothing is read from the dialog or the sheet after this call, so no gone() check is needed.
    dlg.exec();
}

// A column or row of 0 or less asks for the current cell. The sheet index is taken before the
// prompt opens, so the formula goes to the sheet it was opened for.
void showFormulaDialog(TCellGA* ga, int col, int row, QWidget* parent) {
    const int s = ga->currentSheet();
    if (col <= 0 || row <= 0) {
        col = ga->currentCol();
        row = ga->currentRow();
    }
    bool ok = false;
    const QString f = QInputDialog::getText(parent, QStringLiteral("公式"), QStringLiteral("%1 的公式：").arg(cellAddress(col, row)),
                                            QLineEdit::Normal, ga->getFormula(col, row, s), &ok);
    // ok tells a cancelled prompt from an empty text, and only the first leaves the cell alone.
    if (!ok) return;
    ga->setFormula(col, row, s, f);
    ga->recalculateAll();
}

void showFindDialog(TCellGA* ga, QWidget* parent) {
    OwnedDialog owned(parent);
    QDialog& dlg = *owned;
    dlg.setObjectName(QStringLiteral("FindDialog"));
    dlg.setWindowTitle(QStringLiteral("查找"));
    auto* text = new QLineEdit(&dlg);
    auto* next = new QPushButton(QStringLiteral("查找下一个"), &dlg);
    next->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dlg);
    auto* status = new QLabel(&dlg);
    QObject::connect(next, &QPushButton::clicked, &dlg, [&] {
        // c and r go in as the current cell and come back as the place of the match. Moving there
        // makes the match the current cell, so the next click carries on from it.
        int c = ga->currentCol(), r = ga->currentRow();
        if (ga->findText(text->text(), ga->currentSheet(), &c, &r)) {
            ga->moveToCell(c, r);
            status->clear();
        } else {
            status->setText(QStringLiteral("没有找到。"));
        }
    });
    QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("查找内容："), &dlg));
    row->addWidget(text, 1);
    row->addWidget(next);
    row->addWidget(close);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(row);
    layout->addWidget(status);
    dlg.exec();
}

}  // namespace veltrane::sheet
