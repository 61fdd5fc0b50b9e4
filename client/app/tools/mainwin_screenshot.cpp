// Screenshots of the program after a login, for anyone to look at: starts the stand-in server on a
// free port with its demo database, starts the client in a fresh program folder that points at it,
// logs in as the demo administrator through the login window (his last project is the demo
// project), waits for the navigation window's first tips and saves
//   main-window.png        the main window after login (navigation page 0)
//   main-window-page2.png  the page "现场施工"
//   main-window-page8.png  the page "合同管理"
//   main-window-tab.png    a module window opened as a tab (the placeholder of a class not built yet)
//   main-window-tab-closed.png  the same after its own "关闭": no tab, no empty frame
//   main-window-tree.png   the tree navigation instead of the tool bar
//   project-chooser.png    the project selection window
//   about.png              the About box with the build's version and date
//   message-box.png        a question box with Qt's standard buttons (in Chinese)
//   close-window.png       the close window ("退出系统" or "切换用户")
//   file-dialog.png        Qt's own file dialog (in Chinese)
//   main-screen.png        the whole X screen (ImageMagick's import), when DISPLAY is set
// into the folder given as the first argument. tools/screenshot-main.sh runs it under Xvfb.
#include "../modules.h"
#include "demo_session.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace veltrane::core;
using veltrane::app::wait;

namespace {

bool save(QWidget* w, const QString& file) {
    wait(300);
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    ClientApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);

    veltrane::app::DemoSession session(false);
    RegisterClientWindows();
    veltrane::framework::RegisterFrameworkPickWindows();
    veltrane::framework::InstallRunningClient();
    // the program's whole action list; the modules' windows stay out (their actions open placeholders)
    veltrane::app::RegisterAllActions();
    TFrmClientMain* main = session.login();
    if (!main || !main->navRun()) return 1;
    // The navigation window asks the server for its first tips 5 s after the project was chosen.
    QDeadlineTimer tips(9000);
    while (main->navRun()->tipLine()->text().isEmpty() && !tips.hasExpired()) wait(100);

    bool ok = save(main, out + QStringLiteral("/main-window.png"));
    // Without a window manager the caption is not drawn: it is printed.
    std::printf("caption: %s\n", main->windowTitle().toUtf8().constData());
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        const int rc = QProcess::execute(QStringLiteral("import"),
                                         {QStringLiteral("-window"), QStringLiteral("root"), out + QStringLiteral("/main-screen.png")});
        std::printf("%s %s\n", rc == 0 ? "saved" : "could not save", qPrintable(out + QStringLiteral("/main-screen.png")));
    }
    main->showNavPage(2);
    ok &= save(main, out + QStringLiteral("/main-window-page2.png"));
    main->showNavPage(8);
    ok &= save(main, out + QStringLiteral("/main-window-page8.png"));
    DMC_Operation()->execute(QStringLiteral("actRepTotalCost"));
    ok &= save(main, out + QStringLiteral("/main-window-tab.png"));
    // Closed by its own button: no tab and no empty frame stay behind.
    if (QWidget* tab = FormRef(QStringLiteral("TFrmRepTotalCost")).data())
        if (auto* close = tab->findChild<QPushButton*>(QStringLiteral("btnClose"))) close->click();
    ok &= save(main, out + QStringLiteral("/main-window-tab-closed.png"));
    std::printf("caption after closing the tab: %s\n", main->windowTitle().toUtf8().constData());
    main->CloseAllChildren();

    // The tree navigation instead of the tool bar.
    main->showNavPage(0);
    main->model().setTreeMode(true);
    main->applyMode();
    ok &= save(main, out + QStringLiteral("/main-window-tree.png"));
    main->model().setTreeMode(false);
    main->applyMode();

    // Modal windows, each saved while it shows: the project selection and the About box.
    QString modalFile;
    SetModalShowHook([&](QWidget* w) {
        ok &= save(w, modalFile);
        w->close();
    });
    modalFile = out + QStringLiteral("/project-chooser.png");
    DMC_Operation()->execute(QStringLiteral("OtherProjBaseInfo"));
    modalFile = out + QStringLiteral("/about.png");
    DMC_Operation()->execute(QStringLiteral("DM.actAbout"));
    SetModalShowHook(nullptr);

    // A message box with Qt's standard buttons ("切换用户" asks first; Escape answers No) and the
    // close window.
    QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ok &= save(box, out + QStringLiteral("/message-box.png"));
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    DMC_Operation()->execute(QStringLiteral("OtherLoginOut"));
    Shutdown().showCloseWindow = [&](TFrmCloseSys& w) {
        QTimer::singleShot(300, &w, [&] {
            ok &= save(&w, out + QStringLiteral("/close-window.png"));
            w.reject();
        });
        return w.exec();
    };
    QueryMainWindowClose(main);

    // Qt's own file dialog, in the program's language.
    {
        QFileDialog files(main, QStringLiteral("选择文件"), AppPath());
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        ok &= save(&files, out + QStringLiteral("/file-dialog.png"));
    }

    // The way out: through the close window, which logs out.
    Shutdown().showCloseWindow = [](TFrmCloseSys&) { return int(QDialog::Accepted); };
    QueryMainWindowClose(main);
    return ok ? 0 : 1;
}
