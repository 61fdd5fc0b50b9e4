#pragma once
// Helpers of the materials window tests without a display: the posted events run out, and the
// client's operation object running the menu actions, whose modal window a test inspects.

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/materials/register.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include "close_shown.h"

namespace veltrane::materials::test {

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The module's windows registered and the actions run through a TDMC_Operation over the run
// descriptor `Run` (SimpleRunDescriptor keeps the fields to itself, GlobalRunDescriptor fills RunVars).
template <typename Run>
struct ActionRunner {
    Run run;
    core::SimpleSession session;
    core::QtOperationWindows windows;
    std::unique_ptr<core::TDMC_Operation> op;

    ActionRunner() {
        RegisterMaterialsWindows();
        op = std::make_unique<core::TDMC_Operation>(run, session, windows);
        core::SetDMC_Operation(op.get());
    }
    ~ActionRunner() {
        core::SetModalShowHook(nullptr);
        core::SetDMC_Operation(nullptr);
        op.reset();
        settle();
    }
    // Runs the action; `inspect` sees the modal window it shows, which is closed afterwards.
    void runAction(const char* action, const std::function<void(QWidget*)>& inspect) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            seen = true;
            inspect(w);
            veltrane::testsupport::CloseShown(w);
        });
        op->execute(QString::fromLatin1(action));
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << action;
    }
    // The same for the ancestor windows: `inspect` sees the window (a failure for another kind).
    void runWindow(const char* action, const std::function<void(framework::AncestorWindow*)>& inspect) {
        runAction(action, [&](QWidget* w) {
            auto* window = qobject_cast<framework::AncestorWindow*>(w);
            EXPECT_NE(window, nullptr) << action << ' ' << w->metaObject()->className();
            if (window) inspect(window);
        });
    }
};

}  // namespace veltrane::materials::test
