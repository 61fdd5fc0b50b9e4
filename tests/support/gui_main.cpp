// The one application object of a test program that shows windows, made before its first case and
// kept to its end. The client's programs (VELTRANE_CLIENT_APPLICATION) get the client's own: an
// exception escaping an event handler goes to the client's handler, and boxes carry the program's
// name, as in the program. The layers below the client get a plain QApplication.
#ifdef VELTRANE_CLIENT_APPLICATION
#include "veltrane/core/helpers/errors.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        // run directly, a program shows nothing unless the environment names a platform
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELTRANE_CLIENT_APPLICATION
        app_ = new veltrane::core::ClientApplication(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("VeltraneClientZ"));
#else
        app_ = new QApplication(argc, argv);
#endif
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
