#pragma once
// Driving a sheet window as a person does, through its real widgets: mouse clicks on cells and on
// their ">>" buttons, keys typed into the cell editor that has the focus, an input method's text
// for Chinese, and the window's buttons. Nothing here calls the window's rules directly.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

namespace veltrane::framework::test {

class SheetDriver {
public:
    explicit SheetDriver(QWidget* w) : window(qobject_cast<AncestorWindow*>(w)) {
        if (!window) return;
        form = dynamic_cast<TFrmAncestorExCell*>(&window->Form());
        view = window->findChild<sheet::SheetWidget*>();
        activate();
    }
    // A click into the window makes it the active one (after a pick window closed, for one).
    void activate() {
        if (QApplication::activeWindow() == window) return;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
    }
    bool ok() const { return window && form && view; }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    SheetBinder& sheet() { return form->Sheet(); }
    // Row n of the record area (1 = the first line).
    int row(int n) {
        sheet().LocateRecordEnd();
        return sheet().FieldRow + n;
    }
    int col(const QString& name) { return sheet().NameColumn(name); }
    bool named(const QString& name, int* c, int* r) { return sheet().LocateName(name, c, r); }
    QString cell(const QString& name) { return sheet().GetNamedCellText(name); }
    QString line(const QString& name, int n) { return sheet().GetColumnCellText(name, row(n)); }
    QString shown(int c, int r) { return sheet().CellEx().model().cellText(c, r, sheet().CellEx().currentSheet()); }

    QPoint at(int c, int r) {
        view->ensureVisible(c, r);
        return view->cellRect(c, r).center();
    }
    void clickCell(int c, int r) {
        activate();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(c, r));
        settle();
    }
    // The ">>" button at the right of a cell.
    void clickCellButton(int c, int r) {
        activate();
        view->ensureVisible(c, r);
        const QRect rect = view->cellRect(c, r);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 6, rect.center().y()));
        settle();
    }
    void clickLineButton(const QString& name, int n) { clickCellButton(col(name), row(n)); }
    // What has the keyboard now (the cell editor, the sheet, or whatever took the focus).
    QWidget* keyboard() {
        QWidget* f = QApplication::focusWidget();
        return f ? f : view->viewport();
    }
    // Keys typed where the focus is, then Enter.
    void keys(const QString& text, bool enter = true) {
        for (const QChar ch : text) {
            QTest::keyClick(keyboard(), ch.toLatin1());
            settle();
        }
        if (enter) {
            QTest::keyClick(keyboard(), Qt::Key_Return);
            settle();
        }
    }
    // One key (arrows, Tab, Enter ...) where the focus is.
    void press(Qt::Key key) {
        QTest::keyClick(keyboard(), key);
        settle();
    }
    // A click on the cell, then the keys.
    void type(int c, int r, const QString& text) {
        clickCell(c, r);
        keys(text);
    }
    void typeLine(const QString& name, int n, const QString& text) { type(col(name), row(n), text); }
    // Chinese through an input method: a composition, then the committed text, then Tab (Enter
    // breaks the line of a memo cell).
    void compose(int c, int r, const QString& pinyin, const QString& text) {
        clickCell(c, r);
        QInputMethodEvent preedit(pinyin, {});
        QApplication::sendEvent(keyboard(), &preedit);
        settle();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(keyboard(), &commit);
        settle();
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        settle();
    }
    void composeNamed(const QString& name, const QString& pinyin, const QString& text) {
        int c = 0, r = 0;
        if (named(name, &c, &r)) compose(c, r, pinyin, text);
    }
    // A button of the window by its control name ("BtnInsert", "BtnApply" ...).
    bool click(const QString& control) {
        auto* b = qobject_cast<QAbstractButton*>(window->Widget(control));
        if (!b || !b->isVisible() || !b->isEnabled()) return false;
        activate();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return true;
    }

    AncestorWindow* window = nullptr;
    TFrmAncestorExCell* form = nullptr;
    sheet::SheetWidget* view = nullptr;
};

}  // namespace veltrane::framework::test
