#pragma once
// One QApplication for the gui tests of a program (they run on the offscreen platform).

#include <QApplication>

namespace veltrane::sheet::testing {

inline QApplication* guiApp() {
    static int argc = 1;
    static char name[] = "sheet_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

}  // namespace veltrane::sheet::testing
