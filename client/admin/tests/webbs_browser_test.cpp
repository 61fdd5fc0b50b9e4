// The attachment page's window with the embedded browser (the plugin beside the program), in a
// program that, like the client, starts without GL: the window opens with the browser, which asks
// the page's host for its page, and the GL context the browser shares is made as it opens.
// Where an X server (Xvfb) is installed the program's offscreen windows draw with GL through it.
#include "attachments/webbs.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/plugins.h"
#include "loopback_listener.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// One page served on a loopback port to every request, the requests counted.
class PageHost {
public:
    PageHost() {
        fd_ = veltrane::testing::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                char buf[4096];
                if (::recv(c, buf, sizeof buf, 0) > 0) ++requests_;
                const char page[] = "<html><head><title>files</title></head><body>files</body></html>";
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                          std::to_string(std::strlen(page)) + "\r\n\r\n" + page;
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~PageHost() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// An X server of the test's own, where one is installed; DISPLAY names it.
class OwnDisplay {
public:
    OwnDisplay() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        server_.setChildProcessModifier([fds] { ::close(fds[0]); });
        server_.start();
        ::close(fds[1]);
        char number[16] = {};
        const ssize_t n = server_.waitForStarted(10000) ? ::read(fds[0], number, sizeof number - 1) : -1;
        ::close(fds[0]);
        if (n > 0) qputenv("DISPLAY", ":" + QByteArray(number, static_cast<int>(n)).trimmed());
    }
    ~OwnDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
};

using veltrane::admin::WebBSWindow;

QStringList g_warnings;

TEST(WebBSBrowser, OpensWithTheBrowserAndLoadsThePageFromItsHost) {
    const QString plugin = QDir(QStringLiteral(VELTRANE_PLUGIN_FOLDER)).filePath(QStringLiteral("libVeltraneWebView.so"));
    if (!QFile::exists(plugin)) GTEST_SKIP() << "this build has no embedded browser";
    OwnDisplay display;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // the tests may run as root
    static int argc = 1;
    static char name[] = "webbs_browser_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    veltrane::core::SetPluginFolder(QStringLiteral(VELTRANE_PLUGIN_FOLDER));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { g_warnings << text; });
    // the start made no GL context
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);
    const bool gl = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    PageHost host;
    {
        WebBSWindow w;
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("AddressText")), nullptr);  // the browser, not the address
        // the context the browser shares, made as it opened (valid where this display has GL)
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        ASSERT_NE(qt_gl_global_share_context(), nullptr);
        EXPECT_EQ(qt_gl_global_share_context()->isValid(), gl);
        w.resize(800, 600);
        w.show();
        const QUrl page(QStringLiteral("http://127.0.0.1:%1/Pormund/filelist.aspx?billid=7").arg(host.port()));
        w.Navigate(page);
        QDeadlineTimer limit(90000);
        while (host.requests() == 0 && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_GE(host.requests(), 1);
        EXPECT_EQ(w.CurrentUrl(), page);
    }
    qInstallMessageHandler(nullptr);
    for (const QString& text : g_warnings) EXPECT_FALSE(text.contains(QStringLiteral("initialized from a plugin"))) << text.toStdString();
}

}  // namespace
