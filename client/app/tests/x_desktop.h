#pragma once
// The program on a desktop as users have it: an X server (Xvfb, 1280x800) with a window manager
// (openbox), the client's windows on it through Qt's xcb platform, and the keyboard and mouse
// driven through the X server itself (the XTest extension, by xdotool), so that the focus, the
// window manager's keys and Qt's routing of keys between widgets are those of a desktop.
//
// The test cases run on a thread of their own while the program's thread runs the message loop,
// as a user's session does: a modal window or a question box runs its own loop on that thread and
// the cases go on meanwhile. Everything that touches a widget goes through onGui.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QWidget;

namespace veltrane::app::testing::x {

// Starts Xvfb on a free display and openbox on it, and points DISPLAY there (before the
// application object is made). False, with the reason, when either cannot start. The desktop's
// session bus (a dbus-daemon of its own, which starts no service on demand) is there too when
// dbus-daemon can start; without it only the input method cannot run.
bool startDesktop(QString* why);
void stopDesktop();

// An input method as Chinese users have one: fcitx5 with its pinyin engine on the desktop's display
// and session bus, with settings of its own (keyboard-us and pinyin, ctrl+space switching between
// them, the system's keyboard layout left alone) in a temporary folder. The program reaches it
// through Qt's fcitx input context, which main asks for (QT_IM_MODULE) before the application object
// is made; while fcitx5 is not running that context passes keys on as Qt's own does. False, with
// the reason, when fcitx5 cannot start or does not come onto the bus.
bool startInputMethod(QString* why);
void stopInputMethod();
// What fcitx5 says of the window that has the focus (fcitx5-remote): 0 no input context there,
// 1 the keyboard (the input method off), 2 the input method on; -1 when it cannot be asked.
int inputMethodState();
// Waits, on the caller's thread, until fcitx5 says the state, or the limit passes.
bool waitInputMethod(int state, std::chrono::milliseconds limit);

// Runs f on the program's thread and waits for it. A call that does not come back within the
// limit (three minutes: a loaded machine logs in slowly) means the program hangs: the case fails
// and the process ends with the reason.
void onGui(const std::function<void()>& f, std::chrono::seconds limit = std::chrono::seconds(180));
// Posts f to the program's thread without waiting (what opens a modal window runs its loop there).
void postGui(std::function<void()> f);
template <class T>
T fromGui(const std::function<T()>& f) {
    T value{};
    onGui([&] { value = f(); });
    return value;
}
// Polls cond on the program's thread until it holds or the limit passes.
bool waitGui(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
// Waits until the program has handled what the X server has sent it so far.
void settleX();

// The keyboard and mouse, through the X server. Keys are xdotool's names ("F2", "ctrl+s", "Caps_Lock").
void key(const QString& name);
void type(const QString& text);
void click(const QPoint& global, bool twice = false);
// Clicks into the widget until its window is the active one and the widget has the focus (a click that
// only closed a list is clicked again); a window
// the window manager leaves unfocused (a frameless one mapped while it started) is asked to activate.
bool activate(QWidget* w);
// A property of the widget's window as the X server has it ("_NET_FRAME_EXTENTS"): xprop's line, as
// "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", or its "not found".
QString windowProperty(QWidget* w, const QString& atom);
// A picture of the whole screen into VELTRANE_X_PICTURES/<name>.png, when that folder is set.
void picture(const QString& name);
// The centre of a widget, or of a rectangle of it, on the screen (read on the program's thread).
QPoint centreOf(QWidget* w);
QPoint centreOf(QWidget* w, const QRect& inside);

}  // namespace veltrane::app::testing::x
