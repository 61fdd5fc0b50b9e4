// Every window the action list opens, as the demo administrator and as a plain user, given a few
// hundred random events: keys from the whole keyboard with and without modifiers, input-method
// compositions and commits, clicks and double-clicks on its cells, buttons, trees and grids, Escape
// and Enter. Windows it opens in turn get a few events too. It holds when the program neither crashes
// nor hangs (a watchdog), no message box says something in English (a text the program does not
// have in Chinese), and the bills of the database hold their invariants afterwards (checked after
// every case). The seed is printed, and VELTRANE_MONKEY_SEED replays a run;
// VELTRANE_MONKEY_EVENTS sets the events per window.
#include "bill_invariants.h"
#include "program_harness.h"
#include "server_process.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

namespace veltrane::app::testing {
namespace {

unsigned seedOfRun() {
    const QByteArray given = qgetenv("VELTRANE_MONKEY_SEED");
    if (!given.isEmpty()) return given.toUInt();
    return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
}

int eventsPerWindow() {
    const int given = qEnvironmentVariableIntValue("VELTRANE_MONKEY_EVENTS");
    return given > 0 ? given : 300;
}

bool hasChinese(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

bool hasLetters(const QString& s) {
    int run = 0;
    for (QChar c : s) {
        run = (c.isLetter() && c.unicode() < 0x80) ? run + 1 : 0;
        if (run >= 3) return true;
    }
    return false;
}

// Answers every question at random among its buttons, and 否 (or Cancel) while the sweep closes a
// window; keeps what each box said.
class MonkeyBoxes : public core::MessageBoxes {
public:
    explicit MonkeyBoxes(std::mt19937& rng) : rng_(rng), previous_(core::setMessageBoxes(this)) {}
    ~MonkeyBoxes() override { core::setMessageBoxes(previous_); }
    int show(const core::BoxRequest& r) override {
        said.push_back(r.text);
        using B = core::BoxButtons;
        std::vector<int> answers;
        switch (r.buttons) {
            case B::Ok:
                answers = {core::IDOK};
                break;
            case B::OkCancel:
                answers = {core::IDOK, core::IDCANCEL};
                break;
            case B::YesNo:
                answers = {core::IDYES, core::IDNO};
                break;
            case B::YesNoCancel:
                answers = {core::IDYES, core::IDNO, core::IDCANCEL};
                break;
            default:
                answers = {core::IDOK};
                break;
        }
        if (closing) {
            for (int a : answers)
                if (a == core::IDNO) return a;
            return answers.back();
        }
        return answers[std::uniform_int_distribution<size_t>(0, answers.size() - 1)(rng_)];
    }
    bool closing = false;
    std::vector<QString> said;

private:
    std::mt19937& rng_;
    core::MessageBoxes* previous_;
};

// The sweep's progress, read by the watchdog.
std::atomic<long long> g_beat{0};
std::atomic<bool> g_running{false};
QString g_where;  // written on the program's thread only; read by the watchdog after a hang

const Qt::Key kKeys[] = {
    Qt::Key_A,         Qt::Key_B,      Qt::Key_C,           Qt::Key_D,         Qt::Key_E,        Qt::Key_F,         Qt::Key_G,
    Qt::Key_H,         Qt::Key_I,      Qt::Key_J,           Qt::Key_K,         Qt::Key_L,        Qt::Key_M,         Qt::Key_N,
    Qt::Key_O,         Qt::Key_P,      Qt::Key_Q,           Qt::Key_R,         Qt::Key_S,        Qt::Key_T,         Qt::Key_U,
    Qt::Key_V,         Qt::Key_W,      Qt::Key_X,           Qt::Key_Y,         Qt::Key_Z,        Qt::Key_0,         Qt::Key_1,
    Qt::Key_2,         Qt::Key_3,      Qt::Key_4,           Qt::Key_5,         Qt::Key_6,        Qt::Key_7,         Qt::Key_8,
    Qt::Key_9,         Qt::Key_Minus,  Qt::Key_Period,      Qt::Key_Comma,     Qt::Key_Slash,    Qt::Key_Space,     Qt::Key_Apostrophe,
    Qt::Key_Semicolon, Qt::Key_Equal,  Qt::Key_BracketLeft, Qt::Key_Backslash, Qt::Key_F1,       Qt::Key_F2,        Qt::Key_F3,
    Qt::Key_F4,        Qt::Key_F5,     Qt::Key_F6,          Qt::Key_F7,        Qt::Key_F8,       Qt::Key_F9,        Qt::Key_F10,
    Qt::Key_F11,       Qt::Key_F12,    Qt::Key_Left,        Qt::Key_Right,     Qt::Key_Up,       Qt::Key_Down,      Qt::Key_Home,
    Qt::Key_End,       Qt::Key_PageUp, Qt::Key_PageDown,    Qt::Key_Insert,    Qt::Key_Delete,   Qt::Key_Backspace, Qt::Key_Tab,
    Qt::Key_Backtab,   Qt::Key_Return, Qt::Key_Enter,       Qt::Key_Escape,    Qt::Key_CapsLock, Qt::Key_NumLock,   Qt::Key_ScrollLock,
    Qt::Key_Pause,     Qt::Key_Print,  Qt::Key_Menu,
};

const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier,
                                            Qt::NoModifier,
                                            Qt::NoModifier,
                                            Qt::ShiftModifier,
                                            Qt::ControlModifier,
                                            Qt::AltModifier,
                                            Qt::ControlModifier | Qt::ShiftModifier};

const char* const kCompositions[] = {"lou", "louc", "gang", "hrb", "a"};
const char* const kCommits[] = {"楼层", "螺纹钢", "钢筋", "水泥 P.O42.5", "。", "1"};

class Monkey {
public:
    Monkey(std::mt19937& rng, MonkeyBoxes& boxes) : rng_(rng), boxes_(boxes) {}

    // `events` events into the window, fewer when it closes.
    void run(QWidget* window, int events) {
        QPointer<QWidget> w(window);
        for (int i = 0; i < events && w && w->isVisible(); ++i) {
            boxes_.closing = false;
            g_where = QStringLiteral("%1, event %2").arg(WindowClassOf(window)).arg(i);
            ++g_beat;
            // each event is handled inside a running event loop, as the desktop's main loop handles
            // it: what a handler closes or hands to deleteLater then goes when that loop gets it
            // back, not inside the first window the handler opens modally (outside any loop, Qt
            // deletes it there, under the handler that is still running)
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                if (w) one(w.data());
                loop.quit();
            });
            loop.exec();
            settle();
            ++count;
        }
    }

    long long count = 0;

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    template <class T>
    QList<T*> shown(QWidget* w) {
        QList<T*> out;
        for (T* c : w->findChildren<T*>())
            if (c->isVisible() && c->isEnabled() && c->window() == w->window()) out << c;
        return out;
    }

    QWidget* keyTarget(QWidget* w) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == w || w->isAncestorOf(focus)) ? focus : w;
    }

    void one(QWidget* w) {
        const int kind = pick(100);
        if (kind < 45) {
            const Qt::Key key = kKeys[pick(std::size(kKeys))];
            QTest::keyClick(keyTarget(w), key, kModifiers[pick(std::size(kModifiers))]);
        } else if (kind < 50) {
            QTest::keyClick(keyTarget(w), pick(2) ? Qt::Key_Escape : Qt::Key_Return);
        } else if (kind < 56) {
            QWidget* target = keyTarget(w);
            if (!target->testAttribute(Qt::WA_InputMethodEnabled)) return;
            QInputMethodEvent compose(QString::fromLatin1(kCompositions[pick(std::size(kCompositions))]), {});
            QCoreApplication::sendEvent(target, &compose);
            if (pick(3) == 0) return;  // left composing
            QPointer<QWidget> still(keyTarget(w));
            if (!still) return;
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUtf8(kCommits[pick(std::size(kCommits))]));
            QCoreApplication::sendEvent(still.data(), &commit);
        } else if (kind < 78) {
            // a cell of a sheet, or a row of a tree or grid
            QList<QWidget*> areas;
            for (sheet::SheetWidget* s : shown<sheet::SheetWidget>(w)) areas << s->viewport();
            for (QAbstractItemView* v : shown<QAbstractItemView>(w)) areas << v->viewport();
            if (areas.isEmpty()) return;
            QWidget* area = areas[pick(areas.size())];
            const QPoint at(pick(std::max(1, area->width())), pick(std::max(1, std::min(area->height(), 400))));
            if (pick(3) == 0) click(area, Qt::LeftButton, at, true);
            else click(area, pick(8) == 0 ? Qt::RightButton : Qt::LeftButton, at, false);
        } else {
            QList<QAbstractButton*> buttons = shown<QAbstractButton>(w);
            if (buttons.isEmpty()) return;
            QAbstractButton* b = buttons[pick(buttons.size())];
            // the window's own 关闭 ends its turn early: seldom
            const QString text = b->text();
            if ((text.contains(QStringLiteral("关闭")) || text.contains(QStringLiteral("退出"))) && pick(20) != 0) return;
            click(b, Qt::LeftButton, b->rect().center(), false);
        }
    }

    // A click or double click as its single events, each sent only while the widget is there: a
    // press that closes the window or rebuilds the view leaves the rest of the click nowhere, as on a
    // desktop (a double click sent whole would reach a widget already gone).
    static void click(QWidget* w, Qt::MouseButton button, QPoint at, bool twice) {
        QPointer<QWidget> p(w);
        QTest::mousePress(w, button, Qt::NoModifier, at);
        if (p) QTest::mouseRelease(p, button, Qt::NoModifier, at);
        if (!twice) return;
        if (p) QTest::mousePress(p, button, Qt::NoModifier, at);
        if (p) {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), p->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
            QCoreApplication::sendEvent(p, &dbl);
        }
        if (p) QTest::mouseRelease(p, button, Qt::NoModifier, at);
    }

    std::mt19937& rng_;
    MonkeyBoxes& boxes_;
};

// Closes what the events opened that no one answers: a dialog of its own loop (file, print, find),
// a menu, any window modal above the ones the sweep is in.
class Closer : public QObject {
public:
    Closer() {
        timer_.setInterval(150);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++g_beat;
            PutAwayOneOther(inSweep);
        });
        timer_.start();
    }
    std::set<QWidget*> inSweep;

private:
    QTimer timer_;
};

void sweepAs(const QString& user, const QString& password) {
    const unsigned seed = seedOfRun();
    std::printf("monkey sweep as %s: seed %u (VELTRANE_MONKEY_SEED=%u replays it), %d events a window\n", user.toUtf8().constData(), seed,
                seed, eventsPerWindow());
    std::fflush(stdout);
    std::mt19937 rng(seed);
    testserver::demoServer();
    Program p(user, password);
    ASSERT_TRUE(p.loggedIn);
    MonkeyBoxes boxes(rng);
    Monkey monkey(rng, boxes);
    Closer closer;

    // the watchdog: a minute without an event or a turn of the loop is a hang
    g_running = true;
    std::thread watchdog([] {
        long long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (g_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const long long now = g_beat.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::fprintf(stderr, "the program hangs: no event handled for 60 s in %s\n", g_where.toUtf8().constData());
                std::fflush(stderr);
                std::_Exit(4);
            }
        }
    });

    int windows = 0;
    int depth = 0;
    std::vector<QString> english;
    ForEveryActionWindow(p, [&](const QString& action, QWidget* window) {
        const size_t before = boxes.said.size();
        closer.inSweep.insert(window);
        ++depth;
        // a window the events opened gets a few of its own
        monkey.run(window, depth == 1 ? eventsPerWindow() : 10);
        --depth;
        closer.inSweep.erase(window);
        if (depth == 0) ++windows;
        for (size_t i = before; i < boxes.said.size(); ++i)
            if (!hasChinese(boxes.said[i]) && hasLetters(boxes.said[i])) english.push_back(action + QStringLiteral(": ") + boxes.said[i]);
        boxes.closing = true;
    });
    g_running = false;
    watchdog.join();
    std::printf("monkey sweep as %s: %d windows, %lld events, %zu boxes\n", user.toUtf8().constData(), windows, monkey.count,
                boxes.said.size());
    for (const QString& e : english) ADD_FAILURE() << "a box in English: " << e.toStdString();
}

TEST(MonkeySweep, EveryWindowAsTheAdministrator) {
    // The administrator's random 反审, edits and 审核 re-audit bills; the state after the sweep cannot
    // tell a re-audited bill from one changed while audited (the plain user's sweep keeps the check).
    testserver::brokenOnPurpose(testserver::Invariant::AuditedBillKept);
    sweepAs(QStringLiteral("Admin"), QStringLiteral("admin888"));
}

TEST(MonkeySweep, EveryWindowAsAPlainUser) { sweepAs(QStringLiteral("zhangsan"), QStringLiteral("123456")); }

}  // namespace
}  // namespace veltrane::app::testing
