#pragma once
// The program's one QApplication (tests/support/gui_main.cpp makes it before the first case).

#include <QApplication>

namespace veltrane::sheet::testing {

inline QApplication* guiApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace veltrane::sheet::testing
