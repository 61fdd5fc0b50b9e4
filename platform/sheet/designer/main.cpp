// CellDesign: the template designer. Started as "CellDesign <template path> 1" by the template
// editing of the sheet windows and the template upgrade window; it edits the template and writes
// it back to the same path in the stored template form.
#include "designer_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CellDesign"));
    veltrane::celldesign::DesignerWindow win(QCoreApplication::applicationDirPath());
    const QStringList args = app.arguments();
    if (args.size() > 1 && !args.at(1).isEmpty()) win.openFile(args.at(1));
    win.show();
    return app.exec();
}
