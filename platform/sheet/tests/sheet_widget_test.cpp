// The sheet widget, headless: painting only what is in view, the editors by input kind and cell
// type, button, check and drop-down cells, keys and sizing through the control's events.
#include "gui_app.h"
#include "veltrane/sheet/sheet_dialogs.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QInputMethodEvent>
#include <QDateEdit>
#include <QHash>
#include <QPaintEngine>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QtMath>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace veltrane::sheet;

namespace {

class SheetView : public ::testing::Test {
protected:
    void SetUp() override {
        veltrane::sheet::testing::guiApp();
        w = std::make_unique<SheetWidget>(&ga);
        w->resize(640, 420);
        w->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        w.reset();
        QCoreApplication::processEvents();
    }
    QPoint at(int col, int row) const { return w->cellRect(col, row).center(); }
    // Enter in an open editor breaks the line instead of leaving the cell, as the sheet windows have
    // it in their note (memo) cells.
    void breakLinesOnEnter() {
        QObject::connect(&ga, &TCellGA::OnKeyDown, [this](KeyDownArgs* a) {
            if (ga.editing() && a->key == Qt::Key_Return && !(a->modifiers & Qt::ControlModifier)) {
                ga.insertIntoEditor(QStringLiteral("\n"));
                a->key = 0;
            }
        });
    }
    void click(int col, int row) { QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, at(col, row)); }
    void click(const QPoint& p) { QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, p); }
    // Types into the current cell: the first key opens the editor, the rest goes into it.
    void type(const QString& text) {
        QTest::keyClick(w->viewport(), text.at(0).toLatin1());
        for (int i = 1; i < text.size(); ++i) QTest::keyClick(w->editor(), text.at(i).toLatin1());
    }
    // Types as the keyboard does: each key goes to the widget that has the focus then.
    void typeKeys(const QString& text) {
        for (QChar c : text) {
            QWidget* to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, c.toLatin1());
        }
    }
    void activate() {
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    TCellGA ga;
    std::unique_ptr<SheetWidget> w;
};

// A pinyin input method as the platform's input context runs one. It takes the keys only when the
// focus object said, as the focus came to it, that it takes input-method text (that is when Qt asks,
// not with each key); the letters typed make up a composition sent as preedit to the focus object;
// choosing the candidate commits the words of the letters composed. When the focus moves during a
// composition, the letters are committed as they are and the engine starts again (QWidget::setFocus
// has the input method commit).
class PinyinInput : public QObject {
public:
    PinyinInput() {
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &PinyinInput::focusMoved);
        focusMoved(QGuiApplication::focusObject());
    }
    void type(const QString& letters) {
        for (QChar c : letters) {
            QObject* to = QGuiApplication::focusObject();
            if (!takesKeys_) {
                QTest::keyClick(qobject_cast<QWidget*>(to), c.toLatin1());
                continue;
            }
            composing_ += c;
            QInputMethodEvent e(composing_, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, composing_.size(), 1, QVariant())});
            QCoreApplication::sendEvent(to, &e);
        }
    }
    void choose() { commit(QGuiApplication::focusObject(), words_.value(composing_, composing_)); }

private:
    void commit(QObject* to, const QString& text) {
        composing_.clear();
        if (!to) return;
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(to, &e);
    }
    void focusMoved(QObject* now) {
        if (!composing_.isEmpty()) commit(focus_, composing_);
        takesKeys_ = false;
        if (now) {
            QInputMethodQueryEvent q(Qt::ImEnabled);
            QCoreApplication::sendEvent(now, &q);
            takesKeys_ = q.value(Qt::ImEnabled).toBool();
        }
        focus_ = now;
    }
    QPointer<QObject> focus_;
    bool takesKeys_ = false;
    QString composing_;
    const QHash<QString, QString> words_{{QStringLiteral("louceng"), QStringLiteral("楼层")},
                                         {QStringLiteral("ouceng"), QStringLiteral("欧曾")}};
};

// A paint device that keeps the texts drawn on it.
class DrawnTexts : public QPaintDevice {
public:
    explicit DrawnTexts(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    QSize size_;
    mutable Engine engine_;
};

TEST_F(SheetView, PaintsOnlyTheCellsInView) {
    ga.setModel(SheetModel(10000, 60));
    for (int r = 1; r <= 10000; r += 7) ga.model().setCellNumber(1, r, 0, r);
    w->grab();
    const int visible = w->lastPaintedCells();
    // bounds: the viewport's size follows the style's frame and scroll bars; far fewer than the sheet's 600000 cells
    EXPECT_GT(visible, 20);
    EXPECT_LT(visible, 300);
    w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
    w->horizontalScrollBar()->setValue(w->horizontalScrollBar()->maximum());
    w->grab();
    EXPECT_LT(w->lastPaintedCells(), 300);
    int col, row;
    ASSERT_TRUE(w->cellAt(QPoint(w->viewport()->width() - 5, w->viewport()->height() - 5), &col, &row));
    EXPECT_EQ(row, 10000);
    EXPECT_EQ(col, 60);
}

TEST_F(SheetView, TypingEditsATextCellAndEnterMovesDown) {
    std::vector<std::pair<int, int>> changes;
    QObject::connect(&ga, &TCellGA::OnChangeCell, [&](int c, int r) { changes.push_back({c, r}); });
    click(2, 2);
    type("abc");
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(w->editor()), nullptr);
    QTest::keyClick(w->editor(), Qt::Key_Return);
    EXPECT_FALSE(w->isEditing());
    EXPECT_EQ(ga.getCellString(2, 2, 0), "abc");
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(ga.currentRow(), 3);
    // Escape leaves the cell as it was
    type("zz");
    QTest::keyClick(w->editor(), Qt::Key_Escape);
    EXPECT_EQ(ga.getCellString(2, 3, 0), "");
    EXPECT_EQ(changes.size(), 1u);
}

// An input method's composition and committed text reach a cell that is not being edited, as
// keys do: the editor opens on the first composition, takes the committed text, Enter stores it.
TEST_F(SheetView, InputMethodTextEditsACellWithoutF2) {
    std::vector<std::pair<int, int>> changes;
    QObject::connect(&ga, &TCellGA::OnChangeCell, [&](int c, int r) { changes.push_back({c, r}); });
    ga.setCellString(2, 2, 0, QStringLiteral("旧"));
    click(2, 2);
    ASSERT_FALSE(w->isEditing());
    EXPECT_TRUE(w->viewport()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(w->inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent compose(QStringLiteral("ru"), {});
    QApplication::sendEvent(w->viewport(), &compose);
    ASSERT_TRUE(w->isEditing());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("乳胶漆"));
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w->editor(), &commit);
    auto* edit = qobject_cast<QPlainTextEdit*>(w->editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("乳胶漆"));
    QTest::keyClick(w->editor(), Qt::Key_Return);
    EXPECT_EQ(ga.getCellString(2, 2, 0), QStringLiteral("乳胶漆"));
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{2, 2}}));
    // a committed text alone, on the area itself, opens and fills the editor too
    click(3, 3);
    QInputMethodEvent direct;
    direct.setCommitString(QStringLiteral("钢"));
    QApplication::sendEvent(w.get(), &direct);
    ASSERT_TRUE(w->isEditing());
    QTest::keyClick(w->editor(), Qt::Key_Tab);
    EXPECT_EQ(ga.getCellString(3, 3, 0), QStringLiteral("钢"));
    // a read-only cell ignores it
    ga.setCellInput(4, 4, 0, kInputReadOnly);
    click(4, 4);
    QInputMethodEvent refused;
    refused.setCommitString(QStringLiteral("字"));
    QApplication::sendEvent(w->viewport(), &refused);
    EXPECT_FALSE(w->isEditing());
    EXPECT_EQ(ga.getCellString(4, 4, 0), QString());
}

TEST_F(SheetView, ANumericCellTakesOnlyANumber) {
    ga.setCellInput(3, 2, 0, kInputNumber);
    ga.setCellType(3, 2, 0, kTypeCurrency);
    click(3, 2);
    type("12a.5");  // the editor lets no letter in
    auto* edit = qobject_cast<QLineEdit*>(w->editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "12.5");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(ga.model().value(3, 2, 0), Value::num(12.5));
    EXPECT_EQ(ga.getCellString(3, 2, 0), "12.50");
    EXPECT_EQ(ga.currentCol(), 4);
}

// Tab on a cell that is only selected (no editor open) moves to the next cell, Shift+Tab back,
// and the focus stays in the sheet although other boxes stand beside it in the window.
TEST(SheetTabs, TabFromASelectedCellMovesToTheNextCellAndKeepsTheFocus) {
    veltrane::sheet::testing::guiApp();
    TCellGA cells;
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* sheet = new SheetWidget(&cells, &window);
    auto* after = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 24);
    sheet->setGeometry(0, 30, 640, 400);
    after->setGeometry(0, 440, 100, 24);
    window.resize(660, 480);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->cellRect(2, 2).center());
    ASSERT_FALSE(sheet->isEditing());
    ASSERT_EQ(cells.currentCol(), 2);
    const struct {
        Qt::KeyboardModifiers mods;
        int col;
    } steps[] = {{Qt::NoModifier, 3}, {Qt::NoModifier, 4}, {Qt::ShiftModifier, 3}};
    for (const auto& step : steps) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Tab, step.mods);
        EXPECT_EQ(cells.currentCol(), step.col);
        EXPECT_EQ(cells.currentRow(), 2);
        EXPECT_TRUE(QApplication::focusWidget() == sheet || sheet->isAncestorOf(QApplication::focusWidget()));
    }
    EXPECT_FALSE(sheet->isEditing());
    // from an open drop-down, Tab keeps the shown item and moves on as well
    cells.setDropCell(4, 3, 0, {"甲", "乙", "丙"});
    cells.setCellString(4, 3, 0, "乙");
    const QRect r = sheet->cellRect(4, 3);
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));  // the arrow
    auto* combo = qobject_cast<QComboBox*>(sheet->editor());
    ASSERT_NE(combo, nullptr);
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_FALSE(sheet->isEditing());
    EXPECT_EQ(cells.getCellString(4, 3, 0), "乙");
    EXPECT_EQ(cells.currentCol(), 5);
    EXPECT_EQ(cells.currentRow(), 3);
    EXPECT_TRUE(QApplication::focusWidget() == sheet || sheet->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SheetView, AReadOnlyCellOpensNoEditor) {
    ga.setCellString(2, 2, 0, "locked");
    ga.setCellInput(2, 2, 0, kInputReadOnly);
    click(2, 2);
    QTest::keyClick(w->viewport(), 'x');
    QTest::keyClick(w->viewport(), Qt::Key_F2);
    QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, at(2, 2));
    EXPECT_FALSE(w->isEditing());
    EXPECT_EQ(ga.getCellString(2, 2, 0), "locked");
}

TEST_F(SheetView, ADateCellGetsADateEditor) {
    ga.setCellType(2, 4, 0, kTypeDate);
    click(2, 4);
    QTest::keyClick(w->viewport(), Qt::Key_F2);
    auto* edit = qobject_cast<QDateEdit*>(w->editor());
    ASSERT_NE(edit, nullptr);
    edit->setDate(QDate(2024, 3, 15));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ga.getCellDouble(2, 4, 0), dateToNumber(2024, 3, 15));
    EXPECT_EQ(ga.getCellString(2, 4, 0), "2024-03-15");
}

TEST_F(SheetView, ADateTypedIntoADateCellIsTheDateItTakes) {
    ga.setCellType(2, 4, 0, kTypeDate);
    for (int row : {5, 6}) {
        ga.setCellString(2, row, 0, "2023-07-09");
        ga.setCellType(2, row, 0, kTypeDate);
    }
    const struct {
        int row;
        const char* typed;
        const char* stored;
    } cases[] = {{4, "2024-01-01", "2024-01-01"}, {5, "2024-12-31", "2024-12-31"}, {6, "", "2023-07-09"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        click(2, k.row);
        ASSERT_TRUE(w->startEdit(QString::fromLatin1(k.typed), true));
        auto* edit = qobject_cast<QDateEdit*>(w->editor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->date().toString("yyyy-MM-dd"), QString::fromLatin1(k.stored));
        ASSERT_TRUE(w->commitEditor());
        EXPECT_EQ(ga.getCellString(2, k.row, 0), QString::fromLatin1(k.stored));
    }
}

TEST_F(SheetView, ADropDownCellTakesTheChosenItem) {
    ga.setDropCell(2, 2, 0, {"甲", "乙", "丙"});
    int dropped = 0;
    QObject::connect(&ga, &TCellGA::OnDropCellSelected, [&](int, int) { ++dropped; });
    const QRect r = w->cellRect(2, 2);
    click(QPoint(r.right() - 4, r.center().y()));  // the arrow
    auto* combo = qobject_cast<QComboBox*>(w->editor());
    ASSERT_NE(combo, nullptr);
    combo->hidePopup();
    emit combo->activated(2);
    EXPECT_EQ(ga.getCellString(2, 2, 0), "丙");
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(w->isEditing());
}

TEST_F(SheetView, ACheckCellTogglesOnClickAndSpace) {
    ga.setCheckCell(2, 2, 0, true);
    int checks = 0;
    QObject::connect(&ga, &TCellGA::OnCheckCellChanged, [&](int, int) { ++checks; });
    click(2, 2);
    EXPECT_EQ(ga.getCellDouble(2, 2, 0), 1);
    QTest::keyClick(w->viewport(), Qt::Key_Space);
    EXPECT_EQ(ga.getCellDouble(2, 2, 0), 0);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(w->isEditing());
}

TEST_F(SheetView, AButtonFiresOnlyFromItsButton) {
    ga.setCellButton(2, 2, 0, ">>", 0, QString(), 7);
    ga.setCellString(2, 2, 0, "单位");
    std::vector<std::pair<int, int>> buttons;
    QObject::connect(&ga, &TCellGA::OnButtonCellClicked, [&](int c, int r) { buttons.push_back({c, r}); });
    const QRect r = w->cellRect(2, 2);
    click(QPoint(r.left() + 4, r.center().y()));  // the text part
    EXPECT_TRUE(buttons.empty());
    click(QPoint(r.right() - 5, r.center().y()));  // the button
    EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(SheetView, AKeyHandlerCanBreakTheLineInsteadOfLeavingTheCell) {
    breakLinesOnEnter();  // as the sheet windows do in memo cells
    click(2, 2);
    type("ab");
    QTest::keyClick(w->editor(), Qt::Key_Return);
    ASSERT_TRUE(w->isEditing());
    QTest::keyClicks(w->editor(), "cd");
    ga.endEdit();
    EXPECT_FALSE(w->isEditing());
    EXPECT_EQ(ga.getCellString(2, 2, 0), "ab\ncd");
    EXPECT_EQ(ga.currentRow(), 2);
}

// In a cell whose Enter breaks the line (a note), Escape after the break ends the edit keeping
// what the lines hold; before any break it drops the typing as in every cell.
TEST_F(SheetView, EscapeAfterALineBreakKeepsTheLines) {
    breakLinesOnEnter();
    struct Case {
        const char* what;
        Qt::KeyboardModifiers breakWith;  // the modifiers of the Enter, or no Enter at all
        bool breaks;
        QString kept;
    };
    const Case cases[] = {
        {"Enter of the note", Qt::NoModifier, true, QStringLiteral("ab\ncd")},
        {"Alt+Enter", Qt::AltModifier, true, QStringLiteral("ab\ncd")},
        {"no break", Qt::NoModifier, false, QStringLiteral("stored")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ga.setCellString(2, 2, 0, "stored");
        click(2, 2);
        type("ab");
        if (c.breaks) QTest::keyClick(w->editor(), Qt::Key_Return, c.breakWith);
        ASSERT_TRUE(w->isEditing());
        QTest::keyClicks(w->editor(), "cd");
        QTest::keyClick(w->editor(), Qt::Key_Escape);
        EXPECT_FALSE(w->isEditing());
        EXPECT_EQ(ga.getCellString(2, 2, 0), c.kept);
        EXPECT_EQ(ga.currentRow(), 2);
    }
}

// A note typed on two lines into a row of one line: its editor is as tall as its lines in the
// cell's font (its first line stays in view, not scrolled away by the second), and the stored text
// shows its first line from the top of the cell, its characters whole.
TEST_F(SheetView, ANoteOfTwoLinesShowsItsFirstLineWhole) {
    breakLinesOnEnter();
    ga.setRowHeight(1, 18, 2, 0);
    ga.setColWidth(1, 120, 2, 0);
    click(2, 2);
    type("Hb");
    auto* editor = qobject_cast<QPlainTextEdit*>(w->editor());
    ASSERT_NE(editor, nullptr);
    const QFontMetricsF metrics(editor->font());
    const int margins = qCeil(2 * editor->document()->documentMargin());
    EXPECT_GE(editor->viewport()->height(), qCeil(metrics.lineSpacing()) + margins);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "Hb");
    QCoreApplication::processEvents();
    EXPECT_GE(editor->viewport()->height(), qCeil(2 * metrics.lineSpacing()) + margins);
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);  // the first line in view
    ga.endEdit();
    ASSERT_EQ(ga.getCellString(2, 2, 0), "Hb\nHb");
    // the first ink of the text lies below the cell's top edge (a centred pair of lines would be cut there)
    ga.moveToCell(5, 6);  // the cursor's frame away from the cell
    w->viewport()->update();
    QCoreApplication::processEvents();
    const QImage shot = w->viewport()->grab().toImage();
    const QRect cell = w->cellRect(2, 2);
    int firstInk = -1;
    for (int y = cell.top() + 1; y < cell.bottom() && firstInk < 0; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
            if (qGray(shot.pixel(x, y)) < 100) {
                firstInk = y;
                break;
            }
    ASSERT_GE(firstInk, 0) << "no text drawn";
    EXPECT_GE(firstInk, cell.top() + 2);
}

TEST_F(SheetView, SizingAsksTheControl) {
    QObject::connect(&ga, &TCellGA::OnAllowSizeCol, [](int col, bool* allow) { *allow = col > 3; });
    const int hh = w->cellRect(1, 1).top() - 1;
    auto dragBorder = [&](int col) {
        const QRect r = w->cellRect(col, 1);
        const QPoint from(r.right() + 1, hh / 2);
        QTest::mousePress(w->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), w->viewport()->mapToGlobal(QPointF(from + QPoint(30, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->viewport(), &move);
        QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, from + QPoint(30, 0));
    };
    dragBorder(2);
    EXPECT_EQ(ga.getColWidth(0, 2, 0), kDefaultColWidth);
    dragBorder(4);
    EXPECT_EQ(ga.getColWidth(0, 4, 0), kDefaultColWidth + 30);
}

TEST_F(SheetView, FixedRowsStayAndZoomScales) {
    ga.setModel(SheetModel(500, 10));
    ga.setFixedRows(1, 2);
    const QRect before = w->cellRect(1, 1);
    w->verticalScrollBar()->setValue(2000);
    EXPECT_EQ(w->cellRect(1, 1), before);
    // below the two fixed rows, row 50 moved up by the 2000 pixels scrolled
    EXPECT_EQ(w->cellRect(1, 50).top(), before.top() + 49 * kDefaultRowHeight - 2000);
    ga.setZoom(0, 2.0);
    EXPECT_EQ(w->cellRect(3, 1).width(), 2 * kDefaultColWidth);
    EXPECT_EQ(w->cellRect(3, 1).height(), 2 * kDefaultRowHeight);
}

// A title merged across more columns than the window shows is centred over the part in view
// (else its text sits off screen); a merge that fits keeps its whole area, as before.
TEST_F(SheetView, AWideMergedTitleIsCentredInTheVisiblePart) {
    SheetModel m(20, 30);
    m.setCellText(1, 1, 0, QStringLiteral("变更工程量"));
    m.changeStyle(1, 1, 0, [](CellStyle& st) {
        st.fontSize = 18;
        st.styleBits = kStyleBold;
        st.align = kAlignCenter | kAlignMiddle;
    });
    m.setRowHeight(1, 0, 40);
    ASSERT_TRUE(m.merge(1, 1, 30, 1, 0));
    m.setCellText(2, 3, 0, QStringLiteral("序号"));
    ASSERT_TRUE(m.merge(2, 3, 4, 3, 0));
    ga.setModel(std::move(m));
    QCoreApplication::processEvents();
    const QRect vp = w->viewport()->rect();
    const QRect whole = w->cellRect(1, 1);
    ASSERT_EQ(whole.width(), 30 * kDefaultColWidth);
    // the text area ends at the viewport's right edge
    EXPECT_EQ(w->textRect(1, 1), QRect(whole.left(), whole.top(), vp.right() - whole.left() + 1, 40));
    // a merge that fits is laid out over its whole area
    EXPECT_EQ(w->textRect(2, 3), w->cellRect(2, 3));
    EXPECT_EQ(w->textRect(2, 3).width(), 3 * kDefaultColWidth);
    // scrolled to the right: the text area starts after the row header
    w->horizontalScrollBar()->setValue(700);
    const QRect scrolled = w->cellRect(1, 1);
    EXPECT_EQ(scrolled.left(), whole.left() - 700);
    EXPECT_EQ(w->textRect(1, 1), QRect(whole.left(), whole.top(), vp.right() - whole.left() + 1, 40));
    w->horizontalScrollBar()->setValue(0);

    // and the title is drawn there: dark pixels in the title row, around the middle of the view
    // (the cursor elsewhere, so that its frame is not counted)
    ga.moveToCell(2, 6);
    const QImage shot = w->viewport()->grab().toImage();
    const int mid = (whole.left() + vp.right()) / 2;
    int dark = 0, darkLeft = vp.right(), darkRight = 0;
    for (int y = whole.top() + 2; y < whole.bottom() - 2; ++y)
        for (int x = whole.left() + 2; x < vp.right() - 2; ++x)
            if (qGray(shot.pixel(x, y)) < 100) {
                ++dark;
                darkLeft = std::min(darkLeft, x);
                darkRight = std::max(darkRight, x);
            }
    ASSERT_NE(dark, 0);
    // centred within a few pixels (the glyphs' side bearings)
    EXPECT_NEAR((darkLeft + darkRight) / 2, mid, 4);
}

TEST_F(SheetView, ClicksReachTheControl) {
    std::vector<std::string> events;
    QObject::connect(&ga, &TCellGA::OnMouseLClick, [&](int c, int r) { events.push_back("L" + std::to_string(c) + std::to_string(r)); });
    QObject::connect(&ga, &TCellGA::OnMouseRClick,
                     [&](int c, int r, QPoint) { events.push_back("R" + std::to_string(c) + std::to_string(r)); });
    QObject::connect(&ga, &TCellGA::OnSelChanged,
                     [&](int c, int r, int, int) { events.push_back("S" + std::to_string(c) + std::to_string(r)); });
    click(3, 4);
    QTest::mouseClick(w->viewport(), Qt::RightButton, {}, at(5, 6));
    EXPECT_EQ(events, (std::vector<std::string>{"S34", "L34", "S56", "R56"}));
}

// Every key typed into a cell reaches it, the first one too, whatever the cell's editor: each key
// goes where the focus is, as from the keyboard.
TEST_F(SheetView, EveryKeyTypedIntoACellReachesIt) {
    activate();
    ga.setCellInput(3, 2, 0, kInputNumber);
    ga.setCellType(4, 2, 0, kTypeDate);
    ga.setCellString(4, 3, 0, QStringLiteral("2024-03-15"));
    ga.setCellType(4, 3, 0, kTypeDate);
    ga.setCellType(4, 4, 0, kTypeDate);
    ga.setCellType(4, 5, 0, kTypeDate);
    ga.setDropCell(5, 2, 0, {QStringLiteral("Q235"), QStringLiteral("HRB400"), QStringLiteral("HPB300")});
    ga.setCellButton(6, 2, 0, ">>", 0, QString(), 7);
    const struct {
        int col, row;
        const char* typed;
        const char* stored;
    } cases[] = {
        {2, 2, "abc", "abc"},                // text
        {3, 2, "1234.5", "1234.5"},          // number
        {4, 2, "2026-12-10", "2026-12-10"},  // an empty date cell (its editor starts on today)
        {4, 3, "2026-12-10", "2026-12-10"},  // a date cell with a date
        {4, 4, "2026-3-5", "2026-03-05"},    // parts typed short
        {4, 5, "2026-1-5", "2026-01-05"},
        {5, 2, "h", "HRB400"},   // a drop-down: the key picks the first item it starts
        {6, 2, "L-25", "L-25"},  // a cell with a pick button
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        click(k.col, k.row);
        ASSERT_FALSE(w->isEditing());
        typeKeys(QString::fromLatin1(k.typed));
        if (w->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(w->isEditing());
        EXPECT_EQ(ga.getCellString(k.col, k.row, 0), QString::fromUtf8(k.stored));
    }
}

// "louceng" typed through a pinyin input method gives 楼层: the composition runs from the first key,
// in the view, and the editor it opened takes the focus only with the committed words; whether the
// focus came to the sheet on a cell that takes no text (a label) or on the one typed into.
TEST_F(SheetView, AnInputMethodComposesFromTheFirstKey) {
    ga.setCellString(1, 1, 0, QStringLiteral("楼层"));
    ga.setCellInput(1, 1, 0, kInputReadOnly);
    for (const bool fromLabel : {true, false}) {
        SCOPED_TRACE(fromLabel ? "focus came on a label" : "focus came on the cell");
        const int row = fromLabel ? 2 : 3;
        w->clearFocus();
        ga.moveToCell(fromLabel ? 1 : 2, fromLabel ? 1 : row);
        activate();
        w->setFocus(Qt::OtherFocusReason);
        PinyinInput pinyin;
        click(2, row);
        pinyin.type(QStringLiteral("louceng"));
        ASSERT_TRUE(w->isEditing());
        auto* edit = qobject_cast<QPlainTextEdit*>(w->editor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->toPlainText(), QString());  // the composition is no text yet
        pinyin.choose();
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("楼层"));
        EXPECT_EQ(QApplication::focusWidget(), edit);  // the words are in: typing goes on in the editor
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(w->isEditing());
        EXPECT_EQ(ga.getCellString(2, row, 0), QStringLiteral("楼层"));
    }
}

// A note typed into a wrapped cell that is too low for all its lines is drawn from the cell's top, in
// whole lines: as the same note in a cell aligned to the top, whatever the cell's own vertical
// alignment (centred, its first line lost its upper half). A note that fits keeps the alignment.
TEST_F(SheetView, AWrappedNoteTallerThanItsCellIsDrawnFromTheTopInWholeLines) {
    struct Case {
        const char* name;
        int valign;
        const char* note;
        bool sameAsTop;
    };
    const Case cases[] = {
        {"long, centred", kAlignMiddle, "the wall on the second floor moved half a metre to the north", true},
        {"long, at the bottom", kAlignBottom, "the wall on the second floor moved half a metre to the north", true},
        {"short, centred", kAlignMiddle, "moved", false},
    };
    activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ga.setModel(SheetModel(20, 20));
        for (const int row : {2, 4}) {
            ga.setCellTextStyle(2, row, 0, kTextWrap);
            ga.setRowHeight(1, 40, row, 0);
        }
        ga.setColWidth(1, 90, 2, 0);
        ga.setCellAlign(2, 2, 0, kAlignLeft | c.valign);
        ga.setCellAlign(2, 4, 0, kAlignLeft | kAlignTop);
        // typed into the first cell, set into the second
        click(2, 2);
        type(QString::fromLatin1(c.note));
        QTest::keyClick(w->editor(), Qt::Key_Return);
        ASSERT_FALSE(w->isEditing());
        ASSERT_EQ(ga.getCellString(2, 2, 0), QString::fromLatin1(c.note));
        ga.setCellString(2, 4, 0, QString::fromLatin1(c.note));
        ga.moveToCell(6, 8);  // the cursor's frame elsewhere
        QCoreApplication::processEvents();
        const QImage shot = w->viewport()->grab().toImage();
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR"))  // a picture when asked for one
            shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/wrapped-note-%1.png").arg(&c - cases + 1));
        const QRect typed = w->cellRect(2, 2), set = w->cellRect(2, 4);
        ASSERT_EQ(typed.size(), QSize(90, 40));
        ASSERT_EQ(set.size(), typed.size());
        const QImage typedCell = shot.copy(typed), topCell = shot.copy(set);
        EXPECT_EQ(typedCell == topCell, c.sameAsTop);
        // drawn at all, and (too tall) no line cut across at the bottom: below the last whole line
        // the cell is blank
        int dark = 0;
        for (int y = 0; y < typedCell.height(); ++y)
            for (int x = 0; x < typedCell.width(); ++x) dark += qGray(typedCell.pixel(x, y)) < 128;
        EXPECT_GT(dark, 0);
        if (c.sameAsTop) {
            const QFontMetricsF metrics(w->shownFont(2, 2));
            const double textHeight = 40 - 2;  // the cell less its top and bottom margin
            const int lines = static_cast<int>(std::floor((textHeight - metrics.leading()) / metrics.lineSpacing()));
            ASSERT_GE(lines, 1);
            const int below = static_cast<int>(std::ceil(1 + metrics.leading() + lines * metrics.lineSpacing()));
            int cut = 0;
            for (int y = below; y < topCell.height() - 1; ++y)
                for (int x = 1; x < topCell.width() - 1; ++x) cut += qGray(topCell.pixel(x, y)) < 128;
            EXPECT_EQ(cut, 0);
        }
    }
}

// A figure too wide for its cell is drawn whole or as "#" across the cell, never with digits cut off;
// a text is drawn as it is (cut at the edge).
TEST_F(SheetView, AFigureTooWideForItsCellIsNeverDrawnCut) {
    ga.setCellDouble(2, 2, 0, 86000000);
    ga.setCellType(2, 2, 0, kTypeCurrency);
    ga.setCellString(3, 2, 0, QStringLiteral("86000000.00 元整"));
    ASSERT_EQ(ga.getCellString(2, 2, 0), QStringLiteral("86000000.00"));
    const auto drawn = [&] {
        ga.moveToCell(5, 5);
        DrawnTexts device(w->viewport()->size());
        w->viewport()->render(&device);
        return device.texts();
    };
    const auto onlyHashes = [](const QString& t) { return !t.isEmpty() && t.count(QLatin1Char('#')) == t.size(); };
    // wide enough
    ga.setColWidth(1, 160, 2, 0);
    ga.setColWidth(1, 40, 3, 0);
    EXPECT_EQ(w->shownText(2, 2), QStringLiteral("86000000.00"));
    EXPECT_TRUE(drawn().contains(QStringLiteral("86000000.00")));
    // a little too narrow: drawn whole in a smaller font (the figure's width in its own font, less a tenth)
    ga.setColWidth(1, 160, 2, 0);
    const QFont own = w->shownFont(2, 2);
    const int full = static_cast<int>(std::ceil(QFontMetricsF(own).horizontalAdvance(QStringLiteral("86000000.00"))));
    ga.setColWidth(1, full * 9 / 10 + 4, 2, 0);
    EXPECT_EQ(w->shownText(2, 2), QStringLiteral("86000000.00"));
    const auto size = [](const QFont& f) { return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize(); };
    EXPECT_LT(size(w->shownFont(2, 2)), size(own));
    EXPECT_TRUE(drawn().contains(QStringLiteral("86000000.00")));
    // far too narrow: '#' across the cell
    for (const int width : {40, 10}) {
        SCOPED_TRACE(width);
        ga.setColWidth(1, width, 2, 0);
        const QString shown = w->shownText(2, 2);
        EXPECT_TRUE(onlyHashes(shown)) << shown.toStdString();
        const QStringList texts = drawn();
        EXPECT_TRUE(texts.contains(shown));
        EXPECT_FALSE(texts.contains(QStringLiteral("86000000.00")));
        EXPECT_EQ(w->shownText(3, 2), QStringLiteral("86000000.00 元整"));
        EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("86000000.00 元整")));
    }
    // widened again, it shows whole again
    ga.setColWidth(1, 160, 2, 0);
    EXPECT_EQ(w->shownText(2, 2), QStringLiteral("86000000.00"));
}

// A sheet dialog open while the window it belongs to is destroyed (a window closed by the program
// while the user looks at its find or format dialog) goes with it: the call returns and nothing of
// the window is used afterwards.
TEST(SheetDialogs, ADialogWhoseWindowIsDestroyedWhileItIsOpenGoesWithIt) {
    veltrane::sheet::testing::guiApp();
    using Show = void (*)(TCellGA*, QWidget*);
    const std::vector<std::pair<const char*, Show>> dialogs = {
        {"find", &showFindDialog},
        {"names", &showNamesDialog},
        {"cell format", &showCellFormatDialog},
        {"formula", [](TCellGA* ga, QWidget* parent) { showFormulaDialog(ga, 1, 1, parent); }}};
    for (const auto& [name, show] : dialogs) {
        SCOPED_TRACE(name);
        TCellGA ga;
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QPointer<QWidget> alive(window);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget() != nullptr;
            window->close();
        });
        show(&ga, window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
