// Shows the main window with the navigation window as it stands after a login, for a look or a
// screenshot: mainwin_preview [output.png [page]]. With an output file the window is grabbed once
// it is laid out, and the program ends.
#include "veltrane/core/about.h"
#include "veltrane/core/clientmain.h"
#include "veltrane/core/errors.h"
#include "veltrane/core/navrun.h"
#include "veltrane/core/operationwindows.h"
#include "veltrane/core/progress.h"

#include <QLabel>
#include <QTimer>

using namespace veltrane::core;

int main(int argc, char** argv) {
    ClientApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Dunmarel-客户端"));
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int page = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

    SimpleRunDescriptor run;
    SimpleSession session;
    session.user = QStringLiteral("Admin");
    session.name = QStringLiteral("系统管理员");
    session.com = QStringLiteral("01");
    session.proj = QStringLiteral("01001G");
    QtOperationWindows windows;
    TDMC_Operation op(run, session, windows);
    SetDMC_Operation(&op);
    RegisterCoreWindows();

    TFrmClientMain main(&op);
    main.model().setPanel(0, QStringLiteral("单位：示范建设集团有限公司"));
    main.model().setPanel(1, QStringLiteral("项目：示范大厦工程"));
    main.model().setPanel(2, QStringLiteral(" 用户：系统管理员(Admin)"));
    main.model().setPanel(3, QStringLiteral(" 服务器：127.0.0.1:10001"));
    main.setWindowTitle(QStringLiteral("           当前记帐年月:2024-6(2024-05-26~2024-06-25)"));
    main.syncMenus();
    main.BuildTreeNavigation();
    main.showMaximized();
    TfrmNavRun* nav = main.createNavRun();
    nav->projectLabel()->setText(QStringLiteral("  -- 示范大厦工程"));
    nav->projectLine()->setText(QStringLiteral("当前项目：示范大厦工程"));
    nav->tipLine()->setText(QStringLiteral("合同到期提醒：3份合同将在30天内到期"));
    nav->moveTimer()->stop();
    nav->setPage(page);

    if (!output.isEmpty()) {
        QTimer::singleShot(800, &app, [&] {
            main.grab().save(output);
            app.quit();
        });
    }
    return app.exec();
}
