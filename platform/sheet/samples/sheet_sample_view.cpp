// Shows the sample bill template filled with demo rows in a window.
//   SheetSampleView [--template path.cll] [--rows n] [--ready-file path] [--quit-after ms]
// With --ready-file the program writes that file once the window has been painted.
#include "sample_bill.h"
#include "veltrane/sheet/sheet_widget.h"
#include "veltrane/sheet/template_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

using namespace veltrane::sheet;

// Order matters here: the model is loaded before showBill fills it, and the selection handler is
// connected before showBill moves the current cell. Returns 1 when the template cannot be opened
// or read, otherwise the event loop's result.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser cli;
    QCommandLineOption templ("template", "template file", "path");
    QCommandLineOption rows("rows", "demo rows", "n", "12");
    QCommandLineOption ready("ready-file", "written after the first paint", "path");
    QCommandLineOption quit("quit-after", "milliseconds", "ms");
    cli.addOptions({templ, rows, ready, quit});
    cli.process(app);

    // Declared before the window, so it is destroyed after it; the sheet widget keeps working on a
    // live object until the end.
    TCellGA ga;
    if (cli.isSet(templ)) {
        QFile f(cli.value(templ));
        if (!f.open(QIODevice::ReadOnly)) {
            QMessageBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("无法打开文件：%1").arg(f.fileName()));
            return 1;
        }
        OpenResult r = ga.openTemplateBytes(f.readAll(), "");
        if (!r.ok()) {
            QMessageBox::warning(nullptr, QStringLiteral("提示"), r.message);
            return 1;
        }
    } else {
        ga.setModel(samples::sampleBillTemplate());
    }
    // the column label of the current column stands out, as the sheet windows do
    QObject::connect(&ga, &TCellGA::OnSelChanged, &ga, [&ga](int col, int, int, int) {
        const int s = ga.currentSheet();
        for (int c = 1; c <= ga.colCount(s); ++c)
            ga.model().changeStyle(c, 0, s, [c, col](CellStyle& st) { st.backColor = c == col ? qRgb(255, 168, 0) : qRgb(165, 230, 190); });
        ga.redraw();
    });

    // Text that is not a number becomes 0, which shows a bill without lines.
    samples::showBill(ga, samples::demoLines(cli.value(rows).toInt()));
    QMainWindow win;
    win.setWindowTitle(QStringLiteral("材料入库单"));
    auto* sheet = new SheetWidget(&ga, &win);
    win.setCentralWidget(sheet);
    win.statusBar()->showMessage(QStringLiteral("共 %1 行").arg(cli.value(rows)));
    // After three seconds the status bar is empty; the row count shown at the start does not come
    // back.
    QObject::connect(&ga, &TCellGA::OnButtonCellClicked, &win, [&win](int col, int row) {
        win.statusBar()->showMessage(QStringLiteral("挑选：%1").arg(cellAddress(col, row)), 3000);
    });
    win.resize(900, 640);
    win.show();
    if (cli.isSet(ready)) {
        const QString path = cli.value(ready);
        // A fixed delay, not a paint event, triggers the file. The path is captured by copy
        // because this block has ended by then.
        QTimer::singleShot(800, &win, [path] {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("ready\n");
        });
    }
    if (cli.isSet(quit)) QTimer::singleShot(cli.value(quit).toInt(), &app, &QApplication::quit);
    return app.exec();
}
