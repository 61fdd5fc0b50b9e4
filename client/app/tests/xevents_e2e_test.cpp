// A bill typed into the way users type it: the client on an X server under a window manager, logged
// in through its login window, and every key and click sent through the X server (XTest). The keys
// that editors do not take (function keys, locks, Menu, the window's shortcuts) are pressed while a
// text, number, date and drop-down cell is being edited; Chinese, codes and dates are typed into
// cells; the window is closed and its question answered 取消, 是 and 否; 取消(R) puts the bill back; a
// material is picked by a double-click; Chinese words are typed as pinyin through a real input
// method (fcitx5).
#include "../modules.h"
#include "program_harness.h"
#include "server_process.h"
#include "x_desktop.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QFontMetricsF>
#include <QtMath>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QPointer>
#include <QProcess>
#include <QElapsedTimer>
#include <QImage>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <memory>
#include <thread>
#include "close_shown.h"

// Texts in test messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace veltrane::app::testing {
namespace {

using namespace std::chrono_literals;
namespace x = testing::x;

// ---------------------------------------------------------------------------------------------
// the client, logged in through its login window

struct Client {
    QTemporaryDir dir;
    std::unique_ptr<core::ClientAppContext> context;
    std::atomic<bool> loginEnded{false};
    bool loggedIn = false;
};

Client* g_client = nullptr;

// The client started on the server, its login window up, the user and password typed into it and
// Return pressed.
void typeLogin(int port, const QString& user, const QString& password) {
    g_client = new Client;
    x::onGui([port] {
        Client& c = *g_client;
        core::SetAppPath(c.dir.path());
        const QDir forms(QStringLiteral(VELTRANE_BIN_DIR "/FormList"));
        QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
        for (const QString& f : forms.entryList(QDir::Files))
            QFile::copy(forms.filePath(f), c.dir.filePath(QStringLiteral("FormList/") + f));
        core::ClientSettings(c.dir.filePath(QStringLiteral("Client.ini")))
            .setServer(QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("30"));
        app::RegisterAllWindows();
        c.context = std::make_unique<core::ClientAppContext>(QStringList{});
        c.context->StartUp();
        // what the program shows modally after a login (notices) is closed, as a user would
        core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
    });
    x::postGui([] {
        g_client->loggedIn = g_client->context->RunLogin();
        g_client->loginEnded = true;
    });
    core::TFrmLogin* login = x::fromGui<core::TFrmLogin*>([] { return &g_client->context->loginWindow(); });
    ASSERT_TRUE(x::waitGui([login] { return login->isVisible(); })) << "the login window did not come up";
    QWidget* userEdit = x::fromGui<QWidget*>([login] { return login->ComboBoxUserID->lineEdit(); });
    // a click into it makes it the active window, whatever the window manager gave the focus to
    ASSERT_TRUE(x::activate(userEdit)) << "the login window took no focus";
    x::key(QStringLiteral("ctrl+a"));
    x::type(user);
    const bool pwd = x::activate(login->MaskEditPwd);
    if (!pwd) {
        x::picture(QStringLiteral("login-password"));
        // the class (and name) of the widgets that hold the keys, as the program saw them
        auto named = [](QWidget* w, bool withName) {
            if (!w) return QByteArray("none");
            QByteArray text = w->metaObject()->className();
            if (withName) text += ' ' + w->objectName().toUtf8();
            return text;
        };
        const QByteArray focus = x::fromGui<QByteArray>([&] { return named(QApplication::focusWidget(), true); });
        const QByteArray popup = x::fromGui<QByteArray>([&] { return named(QApplication::activePopupWidget(), false); });
        const QByteArray modal = x::fromGui<QByteArray>([&] { return named(QApplication::activeModalWidget(), false); });
        std::fprintf(stderr, "focus: %s popup: %s modal: %s\n", focus.constData(), popup.constData(), modal.constData());
    }
    ASSERT_TRUE(pwd);
    x::key(QStringLiteral("ctrl+a"));
    x::type(password);
    x::picture(QStringLiteral("login-typed"));
    x::key(QStringLiteral("Return"));
}

void startClient(const QString& user, const QString& password) {
    typeLogin(testserver::demoServer().port(), user, password);
    if (::testing::Test::HasFatalFailure()) return;
    const bool ended = x::waitGui([] { return g_client->loginEnded.load(); }, 60s);
    if (!ended) x::picture(QStringLiteral("login-not-ended"));
    ASSERT_TRUE(ended) << "the login did not end";
    ASSERT_TRUE(g_client->loggedIn);
    x::onGui([] {
        auto* main = qobject_cast<core::TFrmClientMain*>(g_client->context->mainWindow());
        if (main && main->navRun()) main->navRun()->moveTimer()->stop();
        core::RunSession().ChooseProject(QStringLiteral("01001G"));
        core::SetModalShowHook(nullptr);
    });
}

void stopClient() {
    if (!g_client) return;
    if (!g_client->loginEnded) {
        x::onGui([] { static_cast<QDialog&>(g_client->context->loginWindow()).done(QDialog::Rejected); });
        x::waitGui([] { return g_client->loginEnded.load(); });
    }
    x::onGui([] {
        core::SetModalShowHook(nullptr);
        core::Shutdown().showCloseWindow = [](core::TFrmCloseSys&) { return int(QDialog::Accepted); };
        if (auto* main = qobject_cast<core::TFrmClientMain*>(g_client->context->mainWindow())) core::QueryMainWindowClose(main);
        g_client->context.reset();
        core::SetAppPath(QString());
        delete g_client;
        g_client = nullptr;
    });
}

// ---------------------------------------------------------------------------------------------
// a bill window and its cells

struct Bill {
    QWidget* window = nullptr;
    framework::TFrmAncestorExCell* form = nullptr;
    sheet::SheetWidget* view = nullptr;

    framework::SheetBinder& binder() const { return form->Sheet(); }
    sheet::TCellGA& cells() const { return form->Sheet().CellEx(); }
};

struct Cell {
    int col = 0, row = 0;
    bool found() const { return col > 0; }
};

// Opens a window from its action (a modal one runs its loop on the program's thread meanwhile).
Bill openBill(const QString& action, const QString& cls) {
    Bill b;
    x::postGui([action] {
        try {
            core::DMC_Operation()->execute(action);
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    EXPECT_TRUE(x::waitGui([&] { return (b.window = VisibleWindowOfClass(cls)) != nullptr; }, 60s)) << cls.toStdString() << " did not open";
    if (!b.window) return b;
    EXPECT_TRUE(x::waitGui([&b] { return b.window->isActiveWindow(); }, 5s) || x::activate(b.window))
        << cls.toStdString() << " took no focus";
    x::onGui([&b] {
        auto* w = qobject_cast<framework::SheetFormWindow*>(b.window);
        if (!w) return;
        b.form = &w->SheetForm();
        b.view = qobject_cast<sheet::SheetWidget*>(b.form->Sheet().CellEx().view());
    });
    EXPECT_TRUE(b.form && b.view);
    return b;
}

// The first cell of a line (else of the header) whose editor is of the kind.
Cell cellOfKind(const Bill& b, sheet::EditorKind kind, int fromRow) {
    return x::fromGui<Cell>([&b, kind, fromRow] {
        sheet::TCellGA& ga = b.cells();
        const int s = ga.currentSheet();
        for (int r = fromRow; r <= ga.rowCount(s); ++r)
            for (int c = 1; c <= ga.colCount(s); ++c) {
                if (ga.editorKind(c, r) != kind) continue;
                const QRect rect = b.view->cellRect(c, r);
                // a merged area is reached through its first cell
                sheet::CellRange merged;
                if (ga.model().mergeAt(c, r, s, &merged) && (merged.col1 != c || merged.row1 != r)) continue;
                // a cell wide enough to click (the view is scrolled to it when it is clicked)
                if (rect.width() >= 20 && rect.height() >= 8) return Cell{c, r};
            }
        return Cell{};
    });
}

// A click on the cell (on its right edge: where a cell's ">>" button is).
void clickCell(const Bill& b, Cell cell, bool twice = false, bool rightEdge = false) {
    const QRect rect = x::fromGui<QRect>([&b, cell] {
        b.view->ensureVisible(cell.col, cell.row);
        return b.view->cellRect(cell.col, cell.row);
    });
    const QRect at = rightEdge ? QRect(rect.right() - 7, rect.center().y() - 1, 3, 3) : rect;
    auto reachedCell = [&b, cell] { return b.cells().currentCol() == cell.col && b.cells().currentRow() == cell.row; };
    x::click(x::centreOf(b.view->viewport(), at), twice);
    // the first click into a window the window manager has just given the focus may only activate it
    if (!x::waitGui(reachedCell, 3s)) x::click(x::centreOf(b.view->viewport(), at), twice);
    const bool reached = x::waitGui(reachedCell);
    if (!reached) x::picture(QStringLiteral("click-missed-%1-%2").arg(cell.col).arg(cell.row));
    EXPECT_TRUE(reached) << "the click did not reach the cell " << cell.col << "," << cell.row;
}

// What the cell's open editor shows, or nothing when none is open (on the program's thread).
std::optional<QString> editorTextNow(const Bill& b) {
    QWidget* ed = b.view->editor();
    if (!ed) return std::nullopt;
    if (auto* t = qobject_cast<QPlainTextEdit*>(ed)) return t->toPlainText();
    if (auto* l = qobject_cast<QLineEdit*>(ed)) return l->text();
    if (auto* d = qobject_cast<QDateEdit*>(ed)) return d->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (auto* c = qobject_cast<QComboBox*>(ed)) return c->currentText();
    return QString();
}

std::optional<QString> editorText(const Bill& b) {
    return x::fromGui<std::optional<QString>>([&b] { return editorTextNow(b); });
}

QString cellText(const Bill& b, Cell cell) {
    return x::fromGui<QString>([&b, cell] { return b.cells().editText(cell.col, cell.row); });
}

// Closes what a key opened beside the bill (menus, print and find dialogs, help, message boxes) and
// tells what the boxes said.
QStringList dismissOthers(QWidget* keep) {
    return x::fromGui<QStringList>([keep] {
        QStringList said;
        for (int i = 0; i < 10 && PutAwayOneOther({keep}, &said); ++i) {
        }
        return said;
    });
}

bool same(sheet::EditorKind kind, const QString& shown, const QString& typed) {
    if (kind == sheet::EditorKind::Number) return shown.toDouble() == typed.toDouble();
    return shown == typed;
}

sqlite3* openDatabase() {
    sqlite3* db = nullptr;
    sqlite3_open_v2((testserver::demoServer().dataDir() / "veltrane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

int countRows(const std::string& sql) {
    sqlite3* db = openDatabase();
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The question box shown now, and its button of the role.
QPoint boxButton(QMessageBox::StandardButton which, QString* text) {
    QAbstractButton* button = nullptr;
    EXPECT_TRUE(x::waitGui([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->button(which)) return false;
        *text = box->text();
        button = box->button(which);
        return box->isActiveWindow();
    })) << "no question box";
    return button ? x::centreOf(button) : QPoint();
}

class XEvents : public ::testing::Test {
public:
    static void SetUpTestSuite() { startClient(QStringLiteral("Admin"), QStringLiteral("admin888")); }
    static void TearDownTestSuite() { stopClient(); }

protected:
    void SetUp() override {
        ASSERT_TRUE(g_client && g_client->loggedIn);
        testserver::demoServer();  // the demo database as the scripts made it
    }
    void TearDown() override {
        // a window a failed case left open goes, its question answered 否
        for (int i = 0; i < 3; ++i) {
            QWidget* open = x::fromGui<QWidget*>([] { return VisibleWindowOfClass(QStringLiteral("TFrmStockInInfo")); });
            if (!open) break;
            x::postGui([open] { open->close(); });
            x::waitGui([] { return QApplication::activeModalWidget() && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                       3s);
            x::onGui([] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::No);
            });
            x::waitGui([open] { return !open->isVisible(); }, 10s);
        }
        dismissOthers(nullptr);
    }
};

const sheet::EditorKind kKinds[] = {sheet::EditorKind::DropDown, sheet::EditorKind::Text, sheet::EditorKind::Number,
                                    sheet::EditorKind::Date};

const char* kindName(sheet::EditorKind k) {
    switch (k) {
        case sheet::EditorKind::Text:
            return "text";
        case sheet::EditorKind::Number:
            return "number";
        case sheet::EditorKind::Date:
            return "date";
        case sheet::EditorKind::DropDown:
            return "drop-down";
        default:
            return "none";
    }
}

// Keys that the cell editors do not take, pressed all day by people who fill sheets.
const char* const kForeignKeys[] = {"F1",        "F2",       "F3",          "F5",       "F10",      "F12",  "Insert",
                                    "Caps_Lock", "Num_Lock", "Scroll_Lock", "Pause",    "Print",    "Menu", "ctrl+s",
                                    "ctrl+p",    "ctrl+z",   "ctrl+f",      "alt+Down", "shift+F10"};

TEST_F(XEvents, KeysTheEditorDoesNotTakeLeaveTheCellAsTyped) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const int firstLine = x::fromGui<int>([&b] { return b.binder().FieldRow + 1; });
    // the stock bill's template has no drop-down cell: the second line's name cell offers a list
    // (the sheet's drop-down editor is the same in every template)
    if (!cellOfKind(b, sheet::EditorKind::DropDown, 1).found()) {
        const Cell name = cellOfKind(b, sheet::EditorKind::Text, firstLine);
        ASSERT_TRUE(name.found());
        x::onGui([&b, name] {
            b.cells().setDropCell(name.col, name.row + 1, b.cells().currentSheet(), {QStringLiteral("螺纹钢"), QStringLiteral("圆钢")});
        });
    }
    for (sheet::EditorKind kind : kKinds) {
        Cell cell = cellOfKind(b, kind, kind == sheet::EditorKind::Text || kind == sheet::EditorKind::Number ? firstLine : 1);
        ASSERT_TRUE(cell.found()) << "no " << kindName(kind) << " cell";
        for (const char* k : kForeignKeys) {
            SCOPED_TRACE(std::string(kindName(kind)) + " cell, key " + k);
            const QString keyName = QString::fromLatin1(k);
            clickCell(b, cell);
            QString typed;
            switch (kind) {
                case sheet::EditorKind::Text:
                    // two characters and more: the second one ended the program once
                    typed = QStringLiteral("AB-12");
                    x::type(typed);
                    break;
                case sheet::EditorKind::Number:
                    typed = QStringLiteral("123.5");
                    x::type(typed);
                    break;
                case sheet::EditorKind::Date:
                    typed = QStringLiteral("2026-12-10");
                    x::type(typed);
                    break;
                default:
                    x::key(QStringLiteral("F2"));
                    typed = editorText(b).value_or(QString());
                    break;
            }
            EXPECT_EQ(editorText(b).value_or(QStringLiteral("<no editor>")), typed) << "typing did not reach the editor";
            x::key(keyName);
            if (keyName == QLatin1String("Caps_Lock") || keyName == QLatin1String("Num_Lock")) x::key(keyName);  // and off again
            dismissOthers(b.window);
            ASSERT_TRUE(x::fromGui<bool>([&b] { return b.window->isVisible(); })) << "the bill window went";
            if (keyName == QLatin1String("ctrl+z")) {
                // the editor's own undo: what it undoes is the user's to undo
            } else if (const std::optional<QString> shown = editorText(b)) {
                EXPECT_TRUE(same(kind, *shown, typed)) << "the editor shows " << shown->toStdString();
            } else {
                const QString stored = cellText(b, cell);
                EXPECT_TRUE(same(kind, stored, typed)) << "the cell holds " << stored.toStdString();
            }
            if (editorText(b)) x::key(QStringLiteral("Escape"));
            dismissOthers(b.window);
            EXPECT_FALSE(editorText(b)) << "Escape did not end the edit";
            x::onGui([&b] { b.view->cancelEditor(); });
        }
    }
}

TEST_F(XEvents, ChineseCodesAndDatesTypedIntoCellsHold) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const int firstLine = x::fromGui<int>([&b] { return b.binder().FieldRow + 1; });
    Cell text = cellOfKind(b, sheet::EditorKind::Text, firstLine);
    ASSERT_TRUE(text.found());
    const struct {
        Cell cell;
        QString typed;
    } cases[] = {
        {text, QStringLiteral("螺纹钢 HRB400")},
        {Cell{text.col, text.row + 1}, QStringLiteral("HT-2026-01a")},
        {cellOfKind(b, sheet::EditorKind::Date, 1), QStringLiteral("2026-12-10")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(c.cell.found());
        clickCell(b, c.cell);
        x::type(c.typed);
        x::key(QStringLiteral("Return"));
        EXPECT_EQ(cellText(b, c.cell), c.typed);
    }
}

// The 材料名称 cell of the bill's first empty line.
Cell emptyNameCell(const Bill& b) {
    return x::fromGui<Cell>([&b] {
        framework::SheetBinder& s = b.binder();
        const int col = s.NameColumn(QStringLiteral("N_MaterialName"));
        for (int r = s.FieldRow + 1; r <= s.LastRecordRow; ++r)
            if (s.CellEx().editText(col, r).isEmpty()) return Cell{col, r};
        return Cell{};
    });
}

// Types a line's name into the bill and leaves the cell.
Cell typeLine(const Bill& b, const QString& name) {
    const Cell cell = emptyNameCell(b);
    EXPECT_TRUE(cell.found());
    clickCell(b, cell);
    x::type(name);
    x::key(QStringLiteral("Return"));
    EXPECT_EQ(cellText(b, cell), name);
    return cell;
}

// A note typed on two lines into a line's 备注 (Enter breaks the line there) is kept by Escape, and
// its lines are drawn whole while typed: the editor as tall as its lines in the cell's font, its
// first line in view.
TEST_F(XEvents, EscapeAfterEnterInANoteKeepsItsLines) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const Cell memo = x::fromGui<Cell>([&b] {
        int c = 0, r = 0;
        if (!b.binder().LocateName(QStringLiteral("N_sMemo"), &c, &r)) return Cell{};
        return Cell{c, b.binder().FieldRow + 1};
    });
    ASSERT_TRUE(memo.found());
    clickCell(b, memo);
    x::type(QStringLiteral("ab"));
    x::key(QStringLiteral("Return"));
    x::type(QStringLiteral("cd"));
    EXPECT_EQ(editorText(b).value_or(QStringLiteral("<no editor>")), QStringLiteral("ab\ncd"));
    x::picture(QStringLiteral("memo-two-lines-typed"));
    x::onGui([&b] {
        auto* t = qobject_cast<QPlainTextEdit*>(b.view->editor());
        ASSERT_NE(t, nullptr);
        EXPECT_GE(t->viewport()->height(), qCeil(2 * QFontMetricsF(t->font()).lineSpacing()));
        EXPECT_EQ(t->verticalScrollBar()->value(), 0);  // the first line in view
    });
    x::key(QStringLiteral("Escape"));
    EXPECT_FALSE(editorText(b)) << "Escape did not end the edit";
    EXPECT_EQ(cellText(b, memo), QStringLiteral("ab\ncd"));
    x::picture(QStringLiteral("memo-two-lines-kept"));
}

TEST_F(XEvents, ClosingAsksAndOnly否DropsWhatWasTyped) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const QString name = QStringLiteral("螺纹钢 HRB400");
    const Cell cell = typeLine(b, name);

    // 取消: the window stays with what was typed
    x::key(QStringLiteral("alt+F4"));
    QString question;
    x::click(boxButton(QMessageBox::Cancel, &question));
    EXPECT_EQ(question, QStringLiteral("数据已经修改，是否保存？"));
    x::settleX();
    EXPECT_TRUE(x::waitGui([&b] { return !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
    EXPECT_TRUE(x::fromGui<bool>([&b] { return b.window->isVisible(); })) << "取消 closed the window";
    EXPECT_EQ(cellText(b, cell), name);

    // 是 with a save the bill refuses (a line without its material): the refusal is shown and the
    // window stays with what was typed
    x::key(QStringLiteral("alt+F4"));
    x::click(boxButton(QMessageBox::Yes, &question));
    QString refusal;
    x::click(boxButton(QMessageBox::Ok, &refusal));
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_TRUE(x::fromGui<bool>([&b] { return b.window->isVisible(); })) << "a refused save closed the window";
    EXPECT_EQ(cellText(b, cell), name);
    EXPECT_EQ(countRows("select count(*) from Oper0021 where sName = '螺纹钢 HRB400'"), 0);

    // 否: the window closes and nothing of it is stored
    x::key(QStringLiteral("alt+F4"));
    x::click(boxButton(QMessageBox::No, &question));
    EXPECT_TRUE(x::waitGui([&b] { return !b.window->isVisible(); })) << "否 left the window open";
    EXPECT_EQ(countRows("select count(*) from Oper0021 where sName = '螺纹钢 HRB400'"), 0);
}

TEST_F(XEvents, CancelPutsTheBillBackAsLastSaved) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const Cell cell = typeLine(b, QStringLiteral("HT-2026-01a"));
    QPushButton* roll = x::fromGui<QPushButton*>([&b] {
        for (QPushButton* p : b.window->findChildren<QPushButton*>())
            if (p->isVisible() && p->text() == QStringLiteral("取消(&R)")) return p;
        return static_cast<QPushButton*>(nullptr);
    });
    ASSERT_TRUE(roll);
    x::click(x::centreOf(roll));
    QString question;
    x::click(boxButton(QMessageBox::Ok, &question));
    EXPECT_EQ(question, QStringLiteral("确定要取消全部修改吗？"));
    EXPECT_TRUE(x::waitGui([&b, cell] { return b.cells().editText(cell.col, cell.row).isEmpty(); })) << "the typed line stayed";
    EXPECT_FALSE(x::fromGui<bool>([&b] { return b.binder().HasChangedRows(true); }));
    // nothing is asked on closing now
    x::key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(x::waitGui([&b] { return !b.window->isVisible(); }));
}

TEST_F(XEvents, ADoubleClickOnAPickRowTakesItIntoTheLine) {
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const int nameCol = x::fromGui<int>([&b] { return b.binder().NameColumn(QStringLiteral("N_MaterialName")); });
    const int idCol = x::fromGui<int>([&b] { return b.binder().NameColumn(QStringLiteral("N_MaterialID")); });
    ASSERT_EQ(nameCol, 5);  // the stock bill template's material name column
    // the line's ">>": the button at the right of an empty line's 材料名称 cell
    const Cell name = emptyNameCell(b);
    ASSERT_TRUE(name.found());
    clickCell(b, name, false, true);
    QWidget* pick = nullptr;
    // the pick: the window modal above the bill now
    const bool opened = x::waitGui(
        [&pick, &b] {
            pick = QApplication::activeModalWidget();
            return pick && pick != b.window && pick->isVisible() && !qobject_cast<QMessageBox*>(pick);
        },
        30s);
    if (!opened) x::picture(QStringLiteral("pick-not-open"));
    ASSERT_TRUE(opened) << "the material pick did not open";
    x::waitGui([&pick] { return pick->isActiveWindow(); }, 5s);
    // a material of the catalogue: a row without rows under it
    QString chosen;
    QWidget* rows = nullptr;
    const QRect row = x::fromGui<QRect>([pick, &chosen, &rows] {
        // the list of materials (the directory tree beside it has two columns)
        for (QTreeWidget* tree : pick->findChildren<QTreeWidget*>()) {
            if (!tree->isVisible() || tree->columnCount() < 4) continue;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                QTreeWidgetItem* item = *it;
                if (item->childCount() > 0 || item->isHidden()) continue;
                tree->scrollToItem(item);
                const QRect r = tree->visualItemRect(item);
                if (r.isEmpty()) continue;
                chosen = item->text(1).isEmpty() ? item->text(0) : item->text(1);
                rows = tree->viewport();
                return QRect(r.left() + std::min(r.width() / 2, 200) - 1, r.center().y() - 1, 3, 3);
            }
        }
        return QRect();
    });
    ASSERT_TRUE(rows) << "no material row in the pick";
    // the pick goes once it has closed
    const QPointer<QWidget> shown = x::fromGui<QPointer<QWidget>>([pick] { return QPointer<QWidget>(pick); });
    x::click(x::centreOf(rows, row), true);
    EXPECT_TRUE(x::waitGui([shown] { return !shown || !shown->isVisible(); }, 20s)) << "the pick stayed open";
    EXPECT_TRUE(x::waitGui([&b, name] { return !b.cells().editText(name.col, name.row).isEmpty(); })) << "the line stayed empty";
    if (idCol > 0) {
        EXPECT_FALSE(cellText(b, Cell{idCol, name.row}).isEmpty());
    }
}

// The works variation window, taller than the screen's work area, opened under the window manager:
// once the manager's frame (its title bar) is around it, the window with its frame lies inside the
// work area and its bottom buttons are whole, their captions shown.
TEST_F(XEvents, ATallWindowFitsTheWorkAreaWithTheWindowManagersFrame) {
    const QString cls = QStringLiteral("TFrmProjBGQZQYDE");
    x::postGui([] {
        try {
            core::DMC_Operation()->execute(QStringLiteral("ActiBGQZQY"));
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    QWidget* w = nullptr;
    ASSERT_TRUE(x::waitGui([&] { return (w = VisibleWindowOfClass(cls)) != nullptr; }, 60s)) << "the works variation window did not open";
    // the frame is the window manager's, put around the window after it is shown
    ASSERT_TRUE(x::waitGui([w] { return w->frameGeometry() != w->geometry(); }, 5s)) << "no frame came";
    x::settleX();
    // the window is fitted again when its frame comes: the frame must stay where it is from then on
    QRect outer;
    ASSERT_TRUE(x::waitGui(
        [w, &outer] {
            const QRect now = w->frameGeometry();
            const bool still = now == outer;
            outer = now;
            return still && w->screen()->availableGeometry().contains(now);
        },
        5s))
        << "the window with its frame did not come to rest inside the work area";
    x::picture(QStringLiteral("works-variation-framed"));
    x::onGui([w, &outer] {
        const QRect area = w->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        for (const char* name : {"btnAudi", "BtnReAudi", "BtnApply"}) {
            SCOPED_TRACE(name);
            auto* a = qobject_cast<framework::AncestorWindow*>(w);
            ASSERT_NE(a, nullptr);
            auto* button = qobject_cast<QPushButton*>(a->Widget(QString::fromLatin1(name)));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
            EXPECT_GE(button->height(), button->minimumSizeHint().height());
        }
    });
    x::postGui([w] { veltrane::testsupport::CloseShown(w); });
    EXPECT_TRUE(x::waitGui([w] { return !w->isVisible(); }, 10s));
}

// The progress window shown while a call waits carries no border icons under the window manager:
// it gets no title bar from it (where the manager would draw minimise, maximise and close) and
// shows its caption on a bar of its own.
TEST_F(XEvents, TheProgressWindowCarriesNoBorderIcons) {
    core::TFrmProgress* w = x::fromGui<core::TFrmProgress*>([] {
        core::BeginProgress();
        return core::FrmProgress();
    });
    ASSERT_NE(w, nullptr);
    struct End {
        ~End() {
            x::onGui([] { core::EndProgress(); });
        }
    } end;
    ASSERT_TRUE(x::waitGui([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }, 10s));
    // the window manager says what it put around the window once it manages it
    QString extents;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!(extents = x::windowProperty(w, QStringLiteral("_NET_FRAME_EXTENTS"))).contains(QLatin1Char('=')) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(extents.contains(QLatin1Char('='))) << extents.toStdString();
    x::picture(QStringLiteral("progress-window"));
    EXPECT_EQ(extents, QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"));
    x::onGui([w] {
        EXPECT_EQ(w->frameGeometry(), w->geometry());
        ASSERT_NE(w->caption(), nullptr);
        EXPECT_TRUE(w->caption()->isVisible());
        EXPECT_EQ(w->caption()->text(), QStringLiteral("正在处理..."));
        EXPECT_TRUE(w->cancelButton()->isVisible());
        EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
    });
}

// A picture of the whole screen taken from the cases' thread without a turn of the program's loop
// (x::picture waits for one): for what is on the screen while the program is busy in a call.
void pictureWhileBusy(const QString& name) {
    const QByteArray folder = qgetenv("VELTRANE_X_PICTURES");
    if (folder.isEmpty()) return;
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Counts the paints of a widget (on the program's thread) for the cases' thread to read.
class PaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    std::atomic<int> count{0};
};

// A call that keeps the server busy for seconds: the count of nine copies of the eight regions
// joined (8^9 rows).
const QString kSlowCount = QStringLiteral(
    "select count(*) from sys008 a, sys008 b, sys008 c, sys008 d, sys008 e, sys008 f, sys008 g, sys008 h, sys008 i");

// The progress window is drawn while a slow call keeps the program waiting (its loop does not run
// then): once it has painted, the screen taken while the call still runs shows it whole.
TEST_F(XEvents, TheProgressWindowIsDrawnWhileASlowCallWaits) {
    // what the call leaves, kept until it ends whatever becomes of the case
    struct Call {
        PaintCount* paints = nullptr;  // lives on the program's thread
        std::atomic<bool> ended{false};
        QString counted, failed;
        qint64 ms = 0;
    };
    auto call = std::make_shared<Call>();
    core::TFrmProgress* w = x::fromGui<core::TFrmProgress*>([call] {
        core::TFrmProgress* p = core::FrmProgress();
        call->paints = new PaintCount;
        if (p) p->installEventFilter(call->paints);
        return p;
    });
    ASSERT_NE(w, nullptr);
    x::postGui([call] {
        QElapsedTimer took;
        took.start();
        core::BeginProgress();
        try {
            call->counted = core::RemoteSqlLookup(kSlowCount).toString();
        } catch (const std::exception& e) {
            call->failed = QString::fromUtf8(e.what());
        }
        core::EndProgress();
        call->ms = took.elapsed();
        call->ended = true;
    });
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (call->paints->count.load() == 0 && !call->ended && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    EXPECT_GE(call->paints->count.load(), 1) << "the progress window was not drawn";
    pictureWhileBusy(QStringLiteral("progress-window-during-a-slow-call"));
    // the picture was taken while the call still ran
    EXPECT_FALSE(call->ended.load()) << "the call ended before the picture: it is not slow enough to show the window";
    const auto callLimit = std::chrono::steady_clock::now() + 90s;
    while (!call->ended && std::chrono::steady_clock::now() < callLimit) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(call->ended.load()) << "the slow call did not end";
    std::printf("the slow call took %lld ms; the progress window painted %d times\n", static_cast<long long>(call->ms),
                call->paints->count.load());
    EXPECT_EQ(call->failed, QString());
    EXPECT_EQ(call->counted, QStringLiteral("134217728"));
    x::onGui([w, call] {
        w->removeEventFilter(call->paints);
        delete call->paints;
        call->paints = nullptr;
        EXPECT_FALSE(w->isVisible());
    });
}

// The preedit the input method shows in the cell's text editor now (on the program's thread).
QString editorPreeditNow(const Bill& b) {
    auto* t = qobject_cast<QPlainTextEdit*>(b.view->editor());
    if (!t) return QString();
    const QTextBlock block = t->textCursor().block();
    return block.layout() ? block.layout()->preeditAreaText() : QString();
}

// Pinyin typed as Chinese users type: fcitx5 switched on by its key in a line's 材料名称 cell, the
// syllables composed in the cell and each word taken by space, its first candidate.
TEST_F(XEvents, PinyinThroughTheInputMethodPutsEachWordIntoTheCellOnce) {
    QString why;
    ASSERT_TRUE(x::startInputMethod(&why)) << why.toStdString();
    struct Stop {
        ~Stop() { x::stopInputMethod(); }
    } stopIt;
    Bill b = openBill(QStringLiteral("actMaterialIn"), QStringLiteral("TFrmStockInInfo"));
    ASSERT_TRUE(b.view);
    const Cell cell = emptyNameCell(b);
    ASSERT_TRUE(cell.found());
    clickCell(b, cell);
    // the program's input context has reached fcitx5 for the bill's window
    ASSERT_TRUE(x::waitInputMethod(1, 20s)) << "fcitx5 has no input context of the bill (it says " << x::inputMethodState()
                                            << "): is Qt's fcitx input context (fcitx5-frontend-qt6) installed?";
    x::key(QStringLiteral("ctrl+space"));
    ASSERT_TRUE(x::waitInputMethod(2, 10s)) << "ctrl+space did not switch pinyin on";
    auto shows = [&b](const QString& text, const QString& preedit) {
        return x::waitGui(
            [&b, text, preedit] { return editorTextNow(b) == std::optional<QString>(text) && editorPreeditNow(b) == preedit; });
    };
    auto state = [&b] {
        return x::fromGui<std::string>([&b] {
            return "the editor holds \"" + editorTextNow(b).value_or(QStringLiteral("<no editor>")).toStdString() + "\", preedit \"" +
                   editorPreeditNow(b).toStdString() + "\"";
        });
    };

    // the composition shows in the cell, in an editor its first syllable opened, and none of it is text yet
    x::type(QStringLiteral("gangjin"));
    EXPECT_TRUE(shows(QString(), QStringLiteral("gang jin"))) << state();
    x::picture(QStringLiteral("pinyin-composing"));

    // space takes the first candidate: the word, once, and nothing of the pinyin
    x::key(QStringLiteral("space"));
    EXPECT_TRUE(shows(QStringLiteral("钢筋"), QString())) << state();

    // a second word goes on after it
    x::type(QStringLiteral("shuini"));
    EXPECT_TRUE(shows(QStringLiteral("钢筋"), QStringLiteral("shui ni"))) << state();
    x::key(QStringLiteral("space"));
    EXPECT_TRUE(shows(QStringLiteral("钢筋水泥"), QString())) << state();

    // Return ends the edit with the two words in the cell
    x::key(QStringLiteral("Return"));
    EXPECT_TRUE(x::waitGui([&b] { return !b.view->editor(); })) << "Return did not end the edit: " << state();
    EXPECT_EQ(cellText(b, cell), QStringLiteral("钢筋水泥"));
    x::key(QStringLiteral("ctrl+space"));
    EXPECT_TRUE(x::waitInputMethod(1, 10s)) << "ctrl+space did not switch pinyin off";
}

// ---------------------------------------------------------------------------------------------
// the plain user (the material clerk zhangsan), logged in through the login window

class XEventsPlainUser : public ::testing::Test {
public:
    static void SetUpTestSuite() { startClient(QStringLiteral("zhangsan"), QStringLiteral("123456")); }
    static void TearDownTestSuite() { stopClient(); }

protected:
    void SetUp() override { ASSERT_TRUE(g_client && g_client->loggedIn); }
};

// Pixels of the picture near a colour (each channel within 48).
int pixelsNear(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x0 = 0; x0 < image.width(); ++x0) {
            const QColor c = image.pixelColor(x0, y);
            if (std::abs(c.red() - colour.red()) <= 48 && std::abs(c.green() - colour.green()) <= 48 &&
                std::abs(c.blue() - colour.blue()) <= 48)
                ++n;
        }
    return n;
}

// The clerk may not audit his stock issues (no audit right, no approval flow step): the bill's 审核
// button is there, disabled, and looks it: its caption is drawn in the greyed text colour, with no
// pixel in the dark colour of a live caption.
TEST_F(XEventsPlainUser, TheAuditButtonHeMayNotUseLooksDisabled) {
    Bill b = openBill(QStringLiteral("actMaterialOut"), QStringLiteral("TFrmMaterialOut"));
    ASSERT_TRUE(b.window);
    QPushButton* audit = x::fromGui<QPushButton*>([&b] {
        auto* a = qobject_cast<framework::AncestorWindow*>(b.window);
        return a ? qobject_cast<QPushButton*>(a->Widget(QStringLiteral("btnAudi"))) : nullptr;
    });
    ASSERT_NE(audit, nullptr);
    x::settleX();
    x::picture(QStringLiteral("audit-button-disabled-for-zhangsan"));
    x::onGui([audit] {
        EXPECT_TRUE(audit->isVisible());
        EXPECT_FALSE(audit->isEnabled());
        EXPECT_EQ(audit->text(), QStringLiteral("审核"));
        const QColor live = audit->palette().color(QPalette::Active, QPalette::ButtonText);
        const QColor greyed = audit->palette().color(QPalette::Disabled, QPalette::ButtonText);
        EXPECT_NE(live, greyed);
        const QImage drawn = audit->grab().toImage();
        EXPECT_EQ(pixelsNear(drawn, live), 0) << "a live caption's colour on the disabled button";
        EXPECT_GT(pixelsNear(drawn, greyed), 0) << "no greyed caption on the disabled button";
    });
    x::key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(x::waitGui([&b] { return !b.window->isVisible(); })) << "the bill stayed open";
}

// ---------------------------------------------------------------------------------------------
// the login window against a server whose channel keys are not the program's

// The box that says so stands over the login window, which stays open after it.
TEST(XLogin, AWrongChannelKeyIsSaidOverTheLoginWindow) {
    // The program shows its login window before its event loop runs; here the loop runs already
    // (the cases' harness), where closing the box would end it as the last window closed.
    x::onGui([] { QGuiApplication::setQuitOnLastWindowClosed(false); });
    struct Restore {
        ~Restore() {
            x::onGui([] { QGuiApplication::setQuitOnLastWindowClosed(true); });
        }
    } restore;
    const std::string keys = "[Channel]\r\nSendKey=3B7E0A58C1F4962DE8A0B35C7F1D2A94\r\nReceiveKey=FFEEDDCCBBAA99887766554433221100\r\n";
    testserver::ServerProcess other({}, keys);
    struct Stop {
        ~Stop() { stopClient(); }
    } stop;
    typeLogin(other.port(), QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_FALSE(HasFatalFailure());
    QString said;
    const QPoint ok = boxButton(QMessageBox::Ok, &said);
    EXPECT_EQ(
        said,
        QStringLiteral(
            "本机与服务器的通信密钥不一致，无法登录！\r\n"
            "请把服务器数据目录中 VeltraneSvrZ.ini 的[Channel]节的 SendKey、ReceiveKey 两行复制到本程序目录 Client.ini 的[Channel]节，"
            "然后重新登录；或请系统管理员检查服务器的设置。"));
    x::picture(QStringLiteral("login-wrong-channel-key"));
    // the box stands over the login window, which stays open after it
    EXPECT_TRUE(x::fromGui<bool>([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QWidget* login = &g_client->context->loginWindow();
        return box && login->isVisible() && box->frameGeometry().intersects(login->frameGeometry());
    }));
    x::click(ok);
    EXPECT_TRUE(x::waitGui([] { return !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); })) << "the box stayed";
    EXPECT_TRUE(x::fromGui<bool>([] { return g_client->context->loginWindow().isVisible(); })) << "the login window went with the box";
    EXPECT_FALSE(g_client->loginEnded.load());
}

}  // namespace
}  // namespace veltrane::app::testing

// The desktop first, then the application object on it; the cases run on a thread of their own
// while this one runs the program's message loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QString why;
    if (!veltrane::app::testing::x::startDesktop(&why)) {
        std::fprintf(stderr, "no desktop: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's fcitx input context, for the case that types through fcitx5; until fcitx5 runs (and where
    // the context is not installed) keys reach the program as through Qt's own context
    qputenv("QT_IM_MODULE", "fcitx");
    static int qargc = 1;
    static char name[] = "xevents_e2e_tests";
    static char* qargv[] = {name, nullptr};
    auto* app = new veltrane::core::ClientApplication(qargc, qargv);
    QApplication::setApplicationDisplayName(QStringLiteral("VeltraneClientZ"));
    int rc = 1;
    std::thread cases([&rc] {
        rc = RUN_ALL_TESTS();
        veltrane::app::testing::x::postGui([] { QCoreApplication::exit(0); });
    });
    app->exec();
    cases.join();
    delete app;
    veltrane::app::testing::x::stopDesktop();
    return rc;
}
