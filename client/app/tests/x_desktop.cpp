#include "x_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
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
    g_wm = spawn({"openbox", "--sm-disable"}, true);
    // the window manager is there once it has named itself on the root window
    const bool managed = g_wm && waitFor([] { return run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) == 0; },
                                         std::chrono::seconds(20));
    if (!managed) {
        *why = QStringLiteral("openbox did not start (scripts/deps.sh installs it)");
        stopDesktop();
        return false;
    }
    return true;
}

void stopDesktop() {
    stopProcess(g_wm);
    stopProcess(g_xvfb);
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
    std::vector<std::string> args = {"xdotool", "mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click"};
    if (twice) {
        args.push_back("--repeat");
        args.push_back("2");
        args.push_back("--delay");
        args.push_back("60");
    }
    args.push_back("1");
    EXPECT_EQ(run(args), 0) << "xdotool click";
    settleX();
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

QPoint centreOf(QWidget* w) {
    return centreOf(w, fromGui<QRect>([w] { return w->rect(); }));
}

}  // namespace veltrane::app::testing::x
