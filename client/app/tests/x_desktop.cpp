#include "x_desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace veltrane::app::testing::x {

namespace {

pid_t g_xvfb = 0;
pid_t g_wm = 0;
pid_t g_bus = 0;
QString g_noBus;  // why the desktop has no session bus
std::unique_ptr<QTemporaryDir> g_busDir;
pid_t g_im = 0;
std::unique_ptr<QTemporaryDir> g_imDir;

// Starts a program with its output thrown away; with `tied`, it ends when this process does (the
// desktop never outlives a test program that was killed).
pid_t spawn(const std::vector<std::string>& args, bool tied = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        if (tied) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    if (!pid) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void stopProcess(pid_t& pid) {
    if (!pid) return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = 0;
}

// The window manager's own settings, less its bindings of the Print key to a screenshot program:
// a desktop without that program answers the key with an error window of its own, which takes the
// focus from the client under test; elsewhere the key is the desktop's, never the client's.
std::string windowManagerSettings() {
    QFile shipped(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!shipped.open(QIODevice::ReadOnly)) return {};
    QString xml = QString::fromUtf8(shipped.readAll());
    xml.remove(
        QRegularExpression(QStringLiteral("<keybind key=\"(A-)?Print\">.*?</keybind>"), QRegularExpression::DotMatchesEverythingOption));
    const QString path = QDir::temp().filePath(QStringLiteral("openbox-rc-%1.xml").arg(getpid()));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(xml.toUtf8()) < 0) return {};
    return path.toStdString();
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The desktop's own session bus, as a desktop session has one: the program and the input method
// talk there, never on a bus of the machine's. It starts no service on demand (the machine's
// settings would start fcitx5 at the first call to it, a copy that nothing ends).
bool startSessionBus(QString* why) {
    g_busDir = std::make_unique<QTemporaryDir>();
    const QString config = g_busDir->filePath(QStringLiteral("session.conf"));
    const QByteArray text = QStringLiteral(
                                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig>\n"
                                "  <type>session</type>\n"
                                "  <listen>unix:dir=%1</listen>\n"
                                "  <policy context=\"default\">\n"
                                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n"
                                "    <allow own=\"*\"/>\n"
                                "  </policy>\n"
                                "</busconfig>\n")
                                .arg(g_busDir->path())
                                .toUtf8();
    int fds[2];
    if (!g_busDir->isValid() || !writeFile(config, text) || pipe(fds) != 0) {
        *why = QStringLiteral("no folder for the session bus's settings");
        return false;
    }
    // the bus writes its address into the pipe once it accepts clients
    g_bus = spawn({"dbus-daemon", "--config-file=" + config.toStdString(), "--nofork", "--print-address=" + std::to_string(fds[1])}, true);
    close(fds[1]);
    std::string address;
    char c = 0;
    while (g_bus && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) {
        *why = QStringLiteral("dbus-daemon could not start (scripts/deps.sh installs it)");
        stopProcess(g_bus);
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

}  // namespace

bool startDesktop(QString* why) {
    int fds[2];
    if (pipe(fds) != 0) {
        *why = QStringLiteral("no pipe");
        return false;
    }
    // Xvfb picks a free display and writes its number into the pipe once it accepts clients
    g_xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, true);
    close(fds[1]);
    if (!g_xvfb) {
        close(fds[0]);
        *why = QStringLiteral("Xvfb could not start (scripts/deps.sh installs it)");
        return false;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        *why = QStringLiteral("Xvfb gave no display");
        stopProcess(g_xvfb);
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const std::string settings = windowManagerSettings();
    g_wm = settings.empty() ? spawn({"openbox", "--sm-disable"}, true)
                            : spawn({"openbox", "--sm-disable", "--config-file", settings}, true);
    // the window manager is there once it has named itself on the root window
    const bool managed = g_wm && waitFor(
                                     [] {
                                         return run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) == 0;
                                     },
                                     std::chrono::seconds(20));
    if (!managed) {
        *why = QStringLiteral("openbox did not start (scripts/deps.sh installs it)");
        stopDesktop();
        return false;
    }
    if (!startSessionBus(&g_noBus)) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}

void stopDesktop() {
    stopInputMethod();
    stopProcess(g_wm);
    stopProcess(g_bus);
    g_busDir.reset();
    stopProcess(g_xvfb);
}

bool startInputMethod(QString* why) {
    stopInputMethod();
    if (!g_bus) {
        *why = QStringLiteral("the desktop has no session bus for fcitx5: ") + g_noBus;
        return false;
    }
    for (const QString program : {QStringLiteral("fcitx5"), QStringLiteral("fcitx5-remote")})
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            *why = program +
                   QStringLiteral(" is not installed (scripts/deps.sh installs fcitx5, its pinyin engine and its Qt 6 input context)");
            return false;
        }
    g_imDir = std::make_unique<QTemporaryDir>();
    const QString config = g_imDir->filePath(QStringLiteral("config/fcitx5"));
    // the keyboard first (the input method off), pinyin second; ctrl+space switches between them;
    // the system's keyboard layout stays as the desktop has it (the tests give keys of their own to
    // the characters they type without an input method)
    const bool written = g_imDir->isValid() && QDir().mkpath(config + QStringLiteral("/conf")) &&
                         writeFile(config + QStringLiteral("/profile"),
                                   "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                                   "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                   "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                                   "[GroupOrder]\n0=Default\n") &&
                         writeFile(config + QStringLiteral("/config"), "[Hotkey/TriggerKeys]\n0=Control+space\n") &&
                         writeFile(config + QStringLiteral("/conf/xcb.conf"), "Allow Overriding System XKB Settings=False\n");
    if (!written) {
        *why = QStringLiteral("no folder for fcitx5's settings");
        g_imDir.reset();
        return false;
    }
    // only what pinyin needs: the bus and its front end for the program's input context, the X
    // display, the keyboard, pinyin and its punctuation, and the candidate window
    g_im = spawn({"env", "XDG_CONFIG_HOME=" + g_imDir->filePath(QStringLiteral("config")).toStdString(),
                  "XDG_DATA_HOME=" + g_imDir->filePath(QStringLiteral("data")).toStdString(),
                  "XDG_CACHE_HOME=" + g_imDir->filePath(QStringLiteral("cache")).toStdString(), "fcitx5", "--disable=all",
                  "--enable=dbus,dbusfrontend,xcb,keyboard,pinyin,punctuation,classicui"},
                 true);
    bool ended = false;
    const bool up = g_im && waitFor(
                                [&ended] {
                                    int status = 0;
                                    if (waitpid(g_im, &status, WNOHANG) == g_im) {
                                        ended = true;
                                        g_im = 0;
                                        return true;
                                    }
                                    return inputMethodState() >= 0;
                                },
                                std::chrono::seconds(30));
    if (!up || ended) {
        *why = ended ? QStringLiteral("fcitx5 ended as it started") : QStringLiteral("fcitx5 did not come onto the session bus");
        stopInputMethod();
        return false;
    }
    return true;
}

void stopInputMethod() {
    stopProcess(g_im);
    g_imDir.reset();
}

void onGui(const std::function<void()>& f, std::chrono::seconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [f, done] {
            try {
                f();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "on the program's thread: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "on the program's thread: an exception";
            }
            done->set_value();
        },
        Qt::QueuedConnection);
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the program did not answer within %lld s: it hangs\n", static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
}

void postGui(std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); }

bool waitGui(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    return waitFor([&] { return fromGui<bool>(cond); }, limit);
}

void settleX() {
    // A round trip on the program's own connection: the server answers it after every event it
    // sent before, which the program then reads; two turns of its loop handle them.
    onGui([] {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) return;
        xcb_connection_t* c = x11->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    });
    onGui([] {});
    onGui([] {});
}

void key(const QString& name) {
    EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", name.toStdString()}), 0) << "xdotool key " << name.toStdString();
    settleX();
}

// What a command prints.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

namespace {

// Characters the keyboard has no key for (Chinese) get keys of their own before they are typed: the
// keycodes the keyboard leaves empty are given them, and the program has seen the new keyboard before
// the first key comes (mapping a key for each character as it is typed loses characters to the race
// between the new mapping and the key).
std::map<char32_t, int> g_mapped;
std::vector<int> g_spare;
size_t g_nextSpare = 0;

void mapCharacters(const QString& text) {
    if (g_spare.empty()) {
        std::istringstream lines(output("xmodmap -pke"));
        std::string line;
        while (std::getline(lines, line)) {
            int code = 0;
            char rest[8] = {};
            if (std::sscanf(line.c_str(), "keycode %d =%7s", &code, rest) == 1 && code > 8) g_spare.push_back(code);
        }
    }
    std::vector<std::string> args = {"xmodmap"};
    for (char32_t c : text.toStdU32String()) {
        if (c < 0x80 || g_mapped.count(c) || g_spare.empty()) continue;
        const int code = g_spare[g_nextSpare++ % g_spare.size()];
        for (auto it = g_mapped.begin(); it != g_mapped.end(); ++it)
            if (it->second == code) {
                g_mapped.erase(it);
                break;
            }
        g_mapped[c] = code;
        char keysym[16];
        std::snprintf(keysym, sizeof keysym, "U%04X", static_cast<unsigned>(c));
        args.push_back("-e");
        args.push_back("keycode " + std::to_string(code) + " = " + keysym);
    }
    if (args.size() == 1) return;
    EXPECT_EQ(run(args), 0) << "xmodmap";
    settleX();
}

}  // namespace

void type(const QString& text) {
    mapCharacters(text);
    EXPECT_EQ(run({"xdotool", "type", "--delay", "15", "--", text.toStdString()}), 0) << "xdotool type";
    settleX();
}

void click(const QPoint& global, bool twice) {
    // a click soon after another one at the same place is a double click to the program: a single
    // click waits until the program's double-click time has passed since the last one there
    static QPoint lastAt;
    static std::chrono::steady_clock::time_point lastTime;
    if (!twice && global == lastAt) {
        const auto interval = std::chrono::milliseconds(
            fromGui<int>([] { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }) + 50);
        waitFor([&] { return std::chrono::steady_clock::now() - lastTime > interval; }, interval);
    }
    // one connection sends the move and the click, so the server takes them in that order (a move's
    // --sync would wait, for some seconds, for a pointer that is already where it is sent)
    std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(global.x()), std::to_string(global.y()), "click"};
    if (twice) {
        args.push_back("--repeat");
        args.push_back("2");
        args.push_back("--delay");
        args.push_back("60");
    }
    args.push_back("1");
    EXPECT_EQ(run(args), 0) << "xdotool click";
    lastAt = global;
    lastTime = std::chrono::steady_clock::now();
    settleX();
}

int inputMethodState() {
    const std::string said = output("fcitx5-remote 2>/dev/null");
    if (said == "0\n" || said == "1\n" || said == "2\n") return said[0] - '0';
    return -1;
}

bool waitInputMethod(int state, std::chrono::milliseconds limit) {
    return waitFor([state] { return inputMethodState() == state; }, limit);
}

bool activate(QWidget* w) {
    // a click that only closes a list still open (a completer's) is followed by another
    auto focused = [w] { return w->isActiveWindow() && (w->hasFocus() || w->focusPolicy() == Qt::NoFocus); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(centreOf(w));
        if (waitGui(focused, std::chrono::milliseconds(2000))) return true;
        onGui([w] { w->window()->activateWindow(); });
        if (waitGui([w] { return w->isActiveWindow(); }, std::chrono::milliseconds(3000))) continue;
    }
    return waitGui(focused, std::chrono::milliseconds(100));
}

void picture(const QString& name) {
    const QByteArray folder = qgetenv("VELTRANE_X_PICTURES");
    if (folder.isEmpty()) return;
    settleX();
    run({"import", "-window", "root", (QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png")).toStdString()});
}

// Where the X server has the window: Qt learns where a window manager placed a window some time after
// it shows, and a point computed from Qt's idea of it before then misses.
QPoint centreOf(QWidget* w, const QRect& inside) {
    WId id = 0;
    const QPoint offset = fromGui<QPoint>([w, inside, &id] {
        id = w->window()->winId();
        return w->mapTo(w->window(), inside.center());
    });
    const std::string info = output("xwininfo -id " + std::to_string(id));
    int x0 = 0, y0 = 0;
    const auto ax = info.find("Absolute upper-left X:");
    const auto ay = info.find("Absolute upper-left Y:");
    if (ax == std::string::npos || ay == std::string::npos || std::sscanf(info.c_str() + ax, "Absolute upper-left X: %d", &x0) != 1 ||
        std::sscanf(info.c_str() + ay, "Absolute upper-left Y: %d", &y0) != 1) {
        ADD_FAILURE() << "no position of the window: " << info;
        return offset;
    }
    return QPoint(x0, y0) + offset;
}

QString windowProperty(QWidget* w, const QString& atom) {
    const WId id = fromGui<WId>([w] { return w->window()->winId(); });
    return QString::fromStdString(output("xprop -id " + std::to_string(id) + " " + atom.toStdString() + " 2>&1")).trimmed();
}

QPoint centreOf(QWidget* w) {
    return centreOf(w, fromGui<QRect>([w] { return w->rect(); }));
}

}  // namespace veltrane::app::testing::x
