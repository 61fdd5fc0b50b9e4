// Every window as the demo administrator meets it, opened from its action in a main window of
// 1280x800: every enabled button lies on the screen (or in a part that scrolls to it), every shown
// input box has a caption, no shown column title or cell is a bare field name or a record key, and
// no entry of the main menu opens nothing and says nothing.
#include "program_harness.h"

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/sheet/sheet_widget.h"
#include "veltrane/sheet/tcellga.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include "close_shown.h"
#include "screen_picture.h"

using namespace veltrane;
using app::testing::ForEveryActionWindow;
using app::testing::Program;
using app::testing::settle;
using app::testing::WindowClassOf;

namespace {

const QRect kScreen(0, 0, 1280, 800);

// The windows are looked at on a screen of 1280x800, as the program's users have: the offscreen
// platform's one screen is given that size (its own is 800x800), before the application starts.
const bool kScreenSet = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return false;
    static QTemporaryFile config(QStringLiteral("/tmp/veltrane-sweep-screen-XXXXXX.json"));
    if (!config.open()) return false;
    config.write(QStringLiteral(R"({"screens": [{"name": "sweep", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(kScreen.width())
                     .arg(kScreen.height())
                     .toUtf8());
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}();

bool within(const QWidget* w, const std::function<bool(const QWidget*)>& kind) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (kind(p)) return true;
    return false;
}

// A part of a widget's own make (a tab bar's arrows, a spin box's line, a grid's cell editor).
bool innerPart(const QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    return within(w, [](const QWidget* p) {
        return qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
               qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QCalendarWidget*>(p) || qobject_cast<const QMenuBar*>(p) ||
               qobject_cast<const sheet::SheetWidget*>(p) || p->objectName().startsWith(QLatin1String("qt_"));
    });
}

// Whether the whole of a widget can be brought into view: clipped by no parent, except where a
// parent scrolls (the part of a scroll area that holds it), and inside `screen` in the coordinates
// of its window.
bool reachable(const QWidget* w, const QRect& screen) {
    QRect r = w->rect();
    const QWidget* at = w;
    while (!at->isWindow()) {
        const QWidget* parent = at->parentWidget();
        r.translate(at->pos());
        if (!parent->rect().contains(r)) return false;
        // the content of a scroll area: what lies in it is brought into view by scrolling
        if (auto* area = qobject_cast<const QScrollArea*>(parent->parentWidget() ? parent->parentWidget()->parentWidget() : nullptr);
            area && area->widget() == parent)
            r = QRect(QPoint(0, 0), r.size().boundedTo(area->viewport()->size()));
        at = parent;
    }
    if (at->isWindow() && at != w->window()) return false;
    return screen.contains(r);
}

// The rectangle of a widget in its window's coordinates.
QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

QString describe(const QWidget* w) {
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) name += QStringLiteral(" \"%1\"").arg(b->text());
    return name;
}

// The window's findings of the three looks, each a line "action/class: what".
struct Findings {
    QStringList buttons, captions, rawTexts, unreadTexts;
};

void lookAtButtons(QWidget* window, const QString& where, QStringList& out) {
    // a modal window on a 1280x800 screen: it fits; a tabbed child: its part of the main window
    const bool child = !window->isWindow();
    if (!child) {
        // the window with the frame a window manager draws around it, inside the screen's work area
        const QRect area = window->screen() ? window->screen()->availableGeometry() : kScreen;
        const QRect outer = window->frameGeometry();
        if (!area.contains(outer))
            out << where + QStringLiteral(": the window with its frame is %1x%2 at %3,%4 on a work area of %5x%6")
                               .arg(outer.width())
                               .arg(outer.height())
                               .arg(outer.x())
                               .arg(outer.y())
                               .arg(area.width())
                               .arg(area.height());
    }
    const QRect screen = child ? kScreen : QRect(QPoint(0, 0), window->size().boundedTo(kScreen.size()));
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
        if (!b->isVisibleTo(window) || !b->isEnabled() || innerPart(b)) continue;
        // a tool bar's buttons that do not fit go into its overflow menu
        if (within(b, [](const QWidget* p) { return qobject_cast<const QToolBar*>(p) != nullptr; })) continue;
        if (!reachable(b, screen)) out << where + QStringLiteral(": button %1 off the screen or cut").arg(describe(b));
        // a button squeezed below the height its caption needs shows a strip without a caption
        else if (b->height() < b->minimumSizeHint().height() - 2)
            out << where + QStringLiteral(": button %1 squeezed to %2 px").arg(describe(b)).arg(b->height());
    }
}

bool isInputBox(QWidget* w) {
    if (innerPart(w)) return false;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->isReadOnly();
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return true;
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return !t->isReadOnly();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return !t->isReadOnly();
    return false;
}

// A text a user reads as a box's caption: a label, or a tick box's own text.
QString captionText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) return l->text().trimmed();
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->text().trimmed();
    if (auto* r = qobject_cast<QRadioButton*>(w)) return r->text().trimmed();
    return {};
}

void lookAtCaptions(QWidget* window, const QString& where, QStringList& out) {
    std::vector<QWidget*> boxes, captions;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 1 || w->height() <= 1) continue;
        if (isInputBox(w)) boxes.push_back(w);
        else if (!captionText(w).isEmpty() && !innerPart(w)) captions.push_back(w);
    }
    std::set<QWidget*> captioned;
    auto named = [&](QWidget* box) {
        for (QWidget* c : captions)
            if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy() == box) return true;
        // a tool bar's box is named by its hint, as the tool bar's buttons are
        if (within(box, [](const QWidget* p) { return qobject_cast<const QToolBar*>(p) != nullptr; }))
            return !box->toolTip().trimmed().isEmpty();
        const QRect b = inWindow(box);
        for (QWidget* c : captions) {
            const QRect l = inWindow(c);
            // beside it on the left, on its line
            if (l.right() <= b.left() + 2 && b.left() - l.right() <= 30 && l.top() <= b.center().y() && l.bottom() >= b.center().y())
                return true;
            // right above it
            if (l.bottom() <= b.top() + 2 && b.top() - l.bottom() <= 10 && l.left() < b.right() && l.right() > b.left()) return true;
        }
        // a group box that holds only this box names it
        for (QWidget* p = box->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto* g = qobject_cast<QGroupBox*>(p); g && !g->title().trimmed().isEmpty()) {
                int inputs = 0;
                for (QWidget* x : boxes) inputs += g->isAncestorOf(x);
                return inputs == 1;
            }
        return false;
    };
    for (QWidget* box : boxes)
        if (named(box)) captioned.insert(box);
    // a box right after a captioned one on its line belongs to that caption (a code and its name)
    for (bool more = true; more;) {
        more = false;
        for (QWidget* box : boxes) {
            if (captioned.count(box)) continue;
            const QRect b = inWindow(box);
            for (QWidget* other : captioned) {
                const QRect o = inWindow(other);
                if (o.right() <= b.left() + 2 && b.left() - o.right() <= 12 && o.top() <= b.center().y() && o.bottom() >= b.center().y()) {
                    captioned.insert(box);
                    more = true;
                    break;
                }
            }
        }
    }
    for (QWidget* box : boxes)
        if (!captioned.count(box)) out << where + QStringLiteral(": box %1 without a caption").arg(describe(box));
}

// Texts a user cannot read in a list: a column titled by a bare number (a year, a month), a cell
// that shows a query's placeholder ("xxxxxxx"), a yes/no column that shows its raw flag ("1"/"0").
void lookAtUnreadTexts(const QAbstractItemModel* m, int c, bool titled, const QString& where, const QString& name, QStringList& out) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression placeholder(QStringLiteral("^(x{4,}|X{4,})$"));
    static const QRegularExpression flagTitle(QStringLiteral("审核|审批|执行|锁定|是否|作废|停用|完成"));
    static const QRegularExpression amountTitle(QStringLiteral("数|量|额|价|金|率|序|号|次|天|月|年|级"));
    const QString title = m->headerData(c, Qt::Horizontal).toString().trimmed();
    if (titled && number.match(title).hasMatch()) out << where + QStringLiteral(": %1 column titled by the number \"%2\"").arg(name, title);
    const bool flag = flagTitle.match(title).hasMatch() && !amountTitle.match(title).hasMatch();
    for (int r = 0; r < std::min(m->rowCount(), 30); ++r) {
        const QString t = m->index(r, c).data().toString().trimmed();
        if (placeholder.match(t).hasMatch()) {
            out << where + QStringLiteral(": %1 column \"%2\" shows the placeholder \"%3\"").arg(name, title, t);
            break;
        }
        if (flag && (t == QLatin1String("0") || t == QLatin1String("1"))) {
            out << where + QStringLiteral(": %1 column \"%2\" shows the raw flag \"%3\"").arg(name, title, t);
            break;
        }
    }
}

// The sheet of a sheet window: its form, the sheet shown and the rows of its header (those above
// the lines); no form for any other window.
struct WindowSheet {
    framework::TFrmAncestorExCell* form = nullptr;
    int index = 0;
    int header = 0;
};
WindowSheet sheetOf(QWidget* window) {
    WindowSheet s;
    auto* a = qobject_cast<framework::AncestorWindow*>(window);
    s.form = a ? dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()) : nullptr;
    if (!s.form) return s;
    sheet::TCellGA& ga = s.form->Sheet().CellEx();
    s.index = ga.currentSheet();
    s.header = s.form->Sheet().FieldRow > 0 ? s.form->Sheet().FieldRow - 1 : ga.model().rowCount(s.index);
    return s;
}

// A caption of a sheet window's header ("核算月：") whose value cell a user cannot see: the column
// right of it hidden, or no column there at all.
void lookAtSheetCaptions(QWidget* window, const QString& where, QStringList& out) {
    const WindowSheet s = sheetOf(window);
    if (!s.form) return;
    framework::TFrmAncestorExCell* form = s.form;
    const int sheetIndex = s.index, header = s.header;
    const sheet::SheetModel& m = form->Sheet().CellEx().model();
    for (int r = 1; r < header; ++r) {
        if (m.rowHidden(r, sheetIndex)) continue;
        for (int c = 1; c <= m.colCount(sheetIndex); ++c) {
            if (m.colHidden(c, sheetIndex)) continue;
            const QString text = m.cellText(c, r, sheetIndex).trimmed();
            if (!text.endsWith(QStringLiteral("：")) || text.size() < 2) continue;
            // the value cell right of it, or a merge that starts there, shows in some column
            bool shown = false;
            sheet::CellRange merged;
            const int last = c + 1 <= m.colCount(sheetIndex) && m.mergeAt(c + 1, r, sheetIndex, &merged) ? merged.col2 : c + 1;
            for (int v = c + 1; v <= std::min(last, m.colCount(sheetIndex)); ++v) shown = shown || !m.colHidden(v, sheetIndex);
            if (!shown) out << where + QStringLiteral(": the caption \"%1\" has no value cell").arg(text);
        }
    }
    // the titles above the lines, and the lines' flags
    if (form->Sheet().FieldRow <= 1) return;
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    const int titles = form->Sheet().FieldRow - 1;
    // the days of a month (1, 2, ... 28 to 31 in a row) title an attendance sheet's columns, as users read them
    QStringList numbers;
    for (int c = 1; c <= m.colCount(sheetIndex); ++c)
        if (!m.colHidden(c, sheetIndex) && number.match(m.cellText(c, titles, sheetIndex).trimmed()).hasMatch())
            numbers << m.cellText(c, titles, sheetIndex).trimmed();
    bool days = numbers.size() >= 28 && numbers.size() <= 31;
    for (int i = 0; days && i < numbers.size(); ++i) days = numbers[i] == QString::number(i + 1);
    for (int c = 1; c <= m.colCount(sheetIndex); ++c) {
        if (m.colHidden(c, sheetIndex)) continue;
        const QString title = m.cellText(c, titles, sheetIndex).trimmed();
        if (!days && number.match(title).hasMatch())
            out << where + QStringLiteral(": a column of the lines titled by the number \"%1\"").arg(title);
        if (!title.contains(QStringLiteral("审核"))) continue;
        for (int r = form->Sheet().FieldRow; r < std::min(m.rowCount(sheetIndex), form->Sheet().FieldRow + 30); ++r) {
            const QString t = m.cellText(c, r, sheetIndex).trimmed();
            if ((t == QLatin1String("0") || t == QLatin1String("1")) && m.control(c, r, sheetIndex) != sheet::kControlCheck) {
                out << where + QStringLiteral(": the lines' column \"%1\" shows the raw flag \"%2\"").arg(title, t);
                break;
            }
        }
    }
}

void lookAtTexts(QWidget* window, const QString& where, QStringList& out, QStringList& unread) {
    static const QRegularExpression fieldName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression key(QStringLiteral("\\{DEMO|^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-"));
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(window) || !v->model() || qobject_cast<QHeaderView*>(v) || innerPart(v)) continue;
        QHeaderView* h = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v)) h = t->horizontalHeader();
        else if (auto* t = qobject_cast<QTreeView*>(v)) h = t->header();
        else continue;
        const QAbstractItemModel* m = v->model();
        const QString name = v->objectName().isEmpty() ? QString::fromLatin1(v->metaObject()->className()) : v->objectName();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h->isSectionHidden(c) || h->sectionSize(c) <= 2) continue;
            lookAtUnreadTexts(m, c, !h->isHidden(), where, name, unread);
            const QString title = m->headerData(c, Qt::Horizontal).toString().trimmed();
            // "QQ" is the caption of the QQ number, a word users know
            if (!h->isHidden() && fieldName.match(title).hasMatch() && title != QLatin1String("QQ"))
                out << where + QStringLiteral(": %1 column title \"%2\"").arg(name, title);
            for (int r = 0; r < std::min(m->rowCount(), 30); ++r) {
                const QString t = m->index(r, c).data().toString();
                if (key.match(t).hasMatch()) {
                    out << where + QStringLiteral(": %1 column \"%2\" shows the key \"%3\"").arg(name, title, t);
                    break;
                }
            }
        }
    }
}

void expectNone(const QStringList& found, const char* what) {
    EXPECT_TRUE(found.isEmpty()) << what << ":\n" << found.join(QLatin1Char('\n')).toStdString();
}

Findings sweep() {
    Findings f;
    Program p;
    EXPECT_TRUE(p.loggedIn);
    if (!p.loggedIn) return f;
    p.main()->resize(kScreen.size());
    p.main()->move(0, 0);
    settle();
    ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        settle();
        // under a window manager the frame comes after the window is shown, and the window is
        // fitted to it then
        if (w->isWindow() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWaitFor([w] { return w->frameGeometry() != w->geometry(); }, 2000);
            settle();
        }
        const QString where = action + QLatin1Char('/') + WindowClassOf(w);
        // the windows whose audit column showed its digit, for a person to look at
        static const QStringList pictured = {QStringLiteral("TFrmComClerkKQTJ"), QStringLiteral("TFrmStockRequestEx"),
                                             QStringLiteral("TFrmMaterialTotal")};
        if (pictured.contains(WindowClassOf(w))) veltrane::testsupport::ScreenPicture(action + QLatin1Char('-') + WindowClassOf(w), w);
        lookAtButtons(w, where, f.buttons);
        lookAtCaptions(w, where, f.captions);
        lookAtTexts(w, where, f.rawTexts, f.unreadTexts);
        lookAtSheetCaptions(w, where, f.unreadTexts);
    });
    return f;
}

const Findings& findings() {
    static const Findings f = sweep();
    return f;
}

TEST(WindowSweep, EveryEnabledButtonLiesOnTheScreen) { expectNone(findings().buttons, "buttons a user cannot reach at 1280x800"); }

TEST(WindowSweep, EveryShownInputBoxHasACaption) { expectNone(findings().captions, "boxes without a caption"); }

TEST(WindowSweep, NoColumnShowsAFieldNameOrAKey) { expectNone(findings().rawTexts, "field names and keys shown"); }

TEST(WindowSweep, NoColumnIsTitledByANumberOrShowsAPlaceholderOrARawFlagAndNoCaptionLacksItsValue) {
    expectNone(findings().unreadTexts, "number titles, placeholders, raw flags and captions without a value shown");
}

// ---- the project of a new bill ----

// Every bill, row-entry and single-record sheet the action list opens, a new bill (record) started
// with 增加 as a user starts one: the header's 项目名称 or 工程项目 shows the current project's name.
// (The write-off sheet's header names the project of its query, not of a new record.)
TEST(NewBillSweep, EveryNewBillShowsTheCurrentProject) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    const QString project = core::GVar().ProjName;
    ASSERT_FALSE(project.isEmpty());
    QStringList empty;
    int bills = 0;
    ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        framework::TFrmAncestorExCell* form = sheetOf(w).form;
        if (!dynamic_cast<framework::TFrmAncestorExCellMDEx*>(form) && !dynamic_cast<framework::TFrmAncestorExCellRow*>(form) &&
            !dynamic_cast<framework::TFrmAncestorExCellSingle*>(form))
            return;
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        auto* insert = a ? qobject_cast<QAbstractButton*>(a->Widget(QStringLiteral("BtnInsert"))) : nullptr;
        if (!insert || !insert->isVisible() || !insert->isEnabled()) return;
        p.boxes.answers = {core::IDNO};
        insert->click();
        settle();
        p.boxes.answers.clear();
        ++bills;
        const WindowSheet s = sheetOf(w);
        const sheet::SheetModel& m = form->Sheet().CellEx().model();
        for (int r = 1; r < s.header; ++r) {
            if (m.rowHidden(r, s.index)) continue;
            for (int c = 1; c < m.colCount(s.index); ++c) {
                QString caption = m.cellText(c, r, s.index).trimmed();
                caption.remove(QStringLiteral("：")).remove(QLatin1Char(':'));
                if (m.colHidden(c, s.index) || (caption != QStringLiteral("项目名称") && caption != QStringLiteral("工程项目"))) continue;
                // the value cell after the caption (a caption merged over several columns ends later)
                sheet::CellRange merged;
                const int value = m.mergeAt(c, r, s.index, &merged) ? merged.col2 + 1 : c + 1;
                const QString shown = m.cellText(value, r, s.index).trimmed();
                if (shown != project)
                    empty << action + QLatin1Char('/') + WindowClassOf(w) + QStringLiteral(": %1 shows \"%2\"").arg(caption, shown);
            }
        }
    });
    EXPECT_EQ(bills, 137);  // the bill, row-entry and single-record windows of the demo with an 增加 the administrator may use
    expectNone(empty, "new bills whose project is not the current one");
}

// ---- the pick buttons of the sheets ----

// Every ">>" of the header of every sheet window opened from its action, clicked as a user clicks
// it: it opens a window (its pick, a calendar) or says why it does not. A ">>" that does nothing at
// all is a finding.
TEST(PickSweep, EveryPickButtonOfEverySheetOpensItsPickOrSaysWhy) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    p.main()->resize(kScreen.size());
    settle();
    // the pick windows the clicks open are this test's, freed with it while the program still runs:
    // the windows the actions open start with them in their context
    framework::RegistryPickWindows picks;
    const framework::AncestorEnvironment program = framework::RunningClient::Installed();
    framework::AncestorEnvironment sweep = program;
    sweep.context.SetPickWindows(&picks);
    framework::RunningClient::Install(sweep);
    int opened = 0;
    bool clicking = false;
    QPointer<QWidget> swept;  // the window whose buttons are clicked (a modal bill window stays open)
    // a pick shown by its own exec is seen and closed (cancelled) as well
    QTimer modalWatch;
    QString clicked;                 // the button being clicked, "action/class label"
    QStringList fieldNames, unread;  // what the picks it opens show
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget(); m && clicking && m != swept) {
            ++opened;
            lookAtTexts(m, clicked + QLatin1Char('/') + WindowClassOf(m), fieldNames, unread);
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
            else veltrane::testsupport::CloseShown(m);
        }
    });
    modalWatch.start(20);
    QStringList silent, said;
    int buttons = 0;
    ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        if (clicking) {
            ++opened;  // a pick shown through the program's modal opener, closed by the sweep's opener
            lookAtTexts(w, clicked + QLatin1Char('/') + WindowClassOf(w), fieldNames, unread);
            return;
        }
        const WindowSheet s = sheetOf(w);
        if (!s.form) return;
        framework::TFrmAncestorExCell* form = s.form;
        swept = w->window();
        sheet::TCellGA& ga = form->Sheet().CellEx();
        const int sheetIndex = s.index;
        const sheet::SheetModel& m = ga.model();
        // the header's buttons: the rows above the lines
        const int header = s.header;
        for (int r = 1; r < header; ++r) {
            if (m.rowHidden(r, sheetIndex)) continue;
            for (int c = 1; c <= m.colCount(sheetIndex); ++c) {
                if (m.colHidden(c, sheetIndex) || m.control(c, r, sheetIndex) != sheet::kControlButton || !ga.canEdit(c, r)) continue;
                ++buttons;
                const int openedBefore = opened;
                const std::size_t shownBefore = p.boxes.shown.size();
                // the caption left of a header cell, or the column's title above the lines
                QString label = m.cellText(c - 1, r, sheetIndex).trimmed();
                if (label.isEmpty() || label == QLatin1String(">>")) label = QStringLiteral("(%1,%2)").arg(c).arg(r);
                const QString where = action + QLatin1Char('/') + WindowClassOf(w) + QLatin1Char(' ') + label;
                clicked = where;
                clicking = true;
                p.boxes.answers = {core::IDNO};
                ga.clickButton(c, r);
                settle();
                clicking = false;
                p.boxes.answers.clear();
                if (opened > openedBefore) continue;
                // the workers of a lift record are chosen for its contract: without one the button
                // opens nothing, by the window's rule
                if (label.contains(QStringLiteral("维保员工")) &&
                    form->Sheet().GetNamedCellText(QStringLiteral("M_ContractID")).trimmed().isEmpty())
                    continue;
                if (p.boxes.shown.size() > shownBefore) said << where + QStringLiteral(": ") + p.boxes.shown.back().text;
                else silent << where;
            }
        }
    });
    framework::RunningClient::Install(program);
    // the header pick buttons of the demo's sheet windows, each bill window on the bill it opens on by itself
    // (no list leaves it the row it was scrolled to)
    EXPECT_EQ(buttons, 88);
    for (const QString& s : said) std::cout << "said: " << s.toStdString() << std::endl;
    EXPECT_TRUE(silent.isEmpty()) << "pick buttons that open nothing and say nothing:\n" << silent.join(QLatin1Char('\n')).toStdString();
    unread.removeDuplicates();
    expectNone(unread, "number titles, placeholders and raw flags the picks show");
}

// ---- the main menu ----

// The entries of a menu with the actions they are bound to, walked with the menu's model (one
// menu item for each entry, in order). Left out: the main window's own commands and the actions
// with their own logic (password, project choice, user change, quitting, data transfer), which open
// no module window.
void collectEntries(QMenu* menu, const core::MenuEntry& entry, const QString& path,
                    std::vector<std::pair<QString, QPointer<QAction>>>& out) {
    const QList<QAction*> items = menu->actions();
    for (std::size_t i = 0; i < entry.children.size() && i < static_cast<std::size_t>(items.size()); ++i) {
        const core::MenuEntry& child = entry.children[i];
        QAction* a = items[static_cast<int>(i)];
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
        const QString here = path + QLatin1Char('/') + a->text();
        if (a->menu()) {
            collectEntries(a->menu(), child, here, out);
            continue;
        }
        if (child.action.isEmpty()) continue;
        const core::ActionDef* def = core::FindActionDef(child.action);
        if (def && def->kind == core::HandlerKind::Own && def->own != core::OwnLogic::Directory) continue;
        out.emplace_back(here, a);
    }
}

TEST(MenuSweep, NoEntryOpensNothingSilently) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    p.main()->resize(kScreen.size());
    settle();
    std::vector<std::pair<QString, QPointer<QAction>>> entries;
    const QList<QAction*> tops = p.main()->menuBar()->actions();
    const std::vector<core::MenuEntry>& model = p.main()->model().mainMenu().top();
    for (std::size_t i = 0; i < model.size() && i < static_cast<std::size_t>(tops.size()); ++i)
        if (QAction* top = tops[static_cast<int>(i)]; top->menu() && top->isVisible())
            collectEntries(top->menu(), model[i], top->text(), entries);
    ASSERT_FALSE(entries.empty());
    int modals = 0;
    // a window that opens is closed again, whatever it asks on closing
    auto closeShown = [](QWidget* w) {
        w->close();
        if (!w->isVisible()) return;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->hide();
    };
    core::SetModalShowHook([&](QWidget* w) {
        ++modals;
        closeShown(w);
    });
    // a window shown modally some other way (a dialog's own exec) is seen and closed as well
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ++modals;
            closeShown(m);
        }
    });
    modalWatch.start(50);
    // What the user sees of the tabbed windows: which are open, which one is in front, its caption and
    // the tab it shows. The windows stay open from entry to entry, as a user leaves them: an entry
    // whose window is open already must still show what it stands for.
    struct Seen {
        QList<QMdiSubWindow*> open;
        QMdiSubWindow* front = nullptr;
        QString caption;
        int tab = -1;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&p] {
        Seen s;
        s.open = p.main()->mdiArea()->subWindowList();
        s.front = p.main()->mdiArea()->activeSubWindow();
        if (s.front && s.front->widget()) {
            s.caption = s.front->widget()->windowTitle();
            if (auto* tabs = s.front->widget()->findChild<QTabBar*>(QStringLiteral("TBCList"))) s.tab = tabs->currentIndex();
        }
        return s;
    };
    QStringList silent;
    for (auto& [path, action] : entries) {
        if (!action) continue;
        const int shownBefore = static_cast<int>(p.boxes.shown.size()), modalsBefore = modals;
        std::set<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) before.insert(t);
        const Seen was = seen();
        action->trigger();
        settle();
        bool opened = modals > modalsBefore || static_cast<int>(p.boxes.shown.size()) > shownBefore || !(seen() == was);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.count(t) && !qobject_cast<QMenu*>(t)) {
                opened = true;
                t->close();
            }
        if (!opened) silent << path;
        settle();
    }
    core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
    EXPECT_TRUE(silent.isEmpty()) << "menu entries that open nothing and say nothing:\n" << silent.join(QLatin1Char('\n')).toStdString();
}

// The menu entry at a path of captions ("成本分析/人工成本分析").
QAction* menuEntry(core::TFrmClientMain* main, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QAction*> level = main->menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* a : level)
            if (a->text().remove(QLatin1Char('&')).startsWith(part) &&
                a->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0) == part)
                found = a;
        if (!found) return nullptr;
        level = found->menu() ? found->menu()->actions() : QList<QAction*>{};
    }
    return found;
}

// The shown amount of the total row of the window's sheet in the column of that named cell.
QString totalShown(QWidget* window, const char* column) {
    auto* a = qobject_cast<framework::AncestorWindow*>(window);
    auto* form = a ? dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()) : nullptr;
    if (!form) return QStringLiteral("(no sheet)");
    framework::SheetBinder& b = form->Sheet();
    b.LocateRecordEnd();
    const int col = b.NameColumn(QString::fromLatin1(column));
    if (col <= 0) return QStringLiteral("(no column)");
    return b.CellEx().model().cellText(col, b.RecordEndRow, b.ActiveSheet).trimmed();
}

// 人工成本分析 and 材料成本分析 share their window with 综合成本分析: picked from the menu while one
// of them is open, the open window turns to the class asked for (its tab) and shows its rows, instead
// of staying as it was.
TEST(MenuEntries, CostAnalysisEntriesTurnTheOpenAnalysisToTheirClass) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    p.main()->resize(kScreen.size());
    settle();
    struct Step {
        const char* entry;
        int tab;
        const char* total;  // the 实际金额 of the total row
    };
    const Step steps[] = {
        {"成本分析/综合成本分析", 0, nullptr},
        {"成本分析/人工成本分析", 1, "233300.00"},
        {"成本分析/材料成本分析", 2, "269654.00"},
        {"成本分析/综合成本分析", 0, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.entry);
        QAction* entry = menuEntry(p.main(), QString::fromUtf8(s.entry));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled() && entry->isVisible());
        entry->trigger();
        settle();
        int analyses = 0;
        for (QMdiSubWindow* sub : p.main()->mdiArea()->subWindowList())
            analyses += sub->widget() && WindowClassOf(sub->widget()) == QLatin1String("TFrmProjCostingAnalyseCell");
        EXPECT_EQ(analyses, 1);
        QMdiSubWindow* shown = p.main()->mdiArea()->activeSubWindow();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(WindowClassOf(shown->widget()), QStringLiteral("TFrmProjCostingAnalyseCell"));
        auto* tabs = shown->widget()->findChild<QTabBar*>(QStringLiteral("TBCList"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentIndex(), s.tab);
        if (s.total) EXPECT_EQ(totalShown(shown->widget(), "N_sje").toStdString(), s.total);
    }
    EXPECT_TRUE(p.boxes.shown.empty());
}

// The texts of a shown grid's column of that title in the front window, sorted.
QStringList columnShown(core::TFrmClientMain* main, const QString& title) {
    QMdiSubWindow* front = main->mdiArea()->activeSubWindow();
    if (!front || !front->widget()) return {QStringLiteral("(no window)")};
    for (QTableView* v : front->widget()->findChildren<QTableView*>()) {
        if (!v->isVisibleTo(front->widget()) || !v->model()) continue;
        const QAbstractItemModel* m = v->model();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (m->headerData(c, Qt::Horizontal).toString() != title) continue;
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
            out.sort();
            return out;
        }
    }
    return {QStringLiteral("(no column)")};
}

// The two 变更单据列表 entries list the variations of two tables in one list window: picked while
// the other one's list is open, an entry shows its own bills.
TEST(MenuEntries, EachVariationListShowsItsOwnBills) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    p.main()->resize(kScreen.size());
    settle();
    QAction* site = menuEntry(p.main(), QStringLiteral("成本预算/变更签证/变更单据列表"));
    QAction* bid = menuEntry(p.main(), QStringLiteral("成本预算/变更签证/中标变更/变更单据列表"));
    ASSERT_NE(site, nullptr);
    ASSERT_NE(bid, nullptr);
    bid->trigger();
    settle();
    const QStringList bidBills = columnShown(p.main(), QStringLiteral("流水号"));
    EXPECT_EQ(bidBills, (QStringList{QStringLiteral("BGL.004"), QStringLiteral("BGL.005")}));
    site->trigger();
    settle();
    const QStringList siteBills = columnShown(p.main(), QStringLiteral("流水号"));
    EXPECT_FALSE(siteBills.isEmpty());
    EXPECT_NE(siteBills, bidBills);
    bid->trigger();
    settle();
    EXPECT_EQ(columnShown(p.main(), QStringLiteral("流水号")), bidBills);
    site->trigger();
    settle();
    EXPECT_EQ(columnShown(p.main(), QStringLiteral("流水号")), siteBills);
    int lists = 0;
    for (QMdiSubWindow* sub : p.main()->mdiArea()->subWindowList())
        lists += sub->widget() && WindowClassOf(sub->widget()) == QLatin1String("TFrmBGDList");
    EXPECT_EQ(lists, 1);
}

}  // namespace
