#pragma once
// The bills-of-quantities windows headless as the running client opens them: the module
// registered with the valuation window's and item windows' hooks over the demo database in
// process (and the variation windows' when a test sets them), the action list with its run
// descriptor and session, and the modal opener.
#include "boq_support.h"
#include "register_support.h"

#include "veltrane/boq/libraries.h"
#include "veltrane/boq/subproj.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "close_shown.h"

namespace veltrane::boq::test {

struct Windows : BoqFixture {
    ValuationHooks valuationHooks = hooks();
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{session};
    core::QtOperationWindows windows;
    std::unique_ptr<core::TDMC_Operation> op;
    std::unique_ptr<TDM_QDDE> module;

    SubProjHooks subProjHooks;
    std::optional<VariationHooks> variationHooks;  // none: the client core's
    QStringList actionsRun;
    // the module's windows get the hooks above while the fixture lives
    std::shared_ptr<void> registered;

    explicit Windows(const QDateTime& demoNow = QDateTime()) : BoqFixture(demoNow) {
        subProjHooks.pickResources = [] { return std::optional<std::vector<QStringList>>(); };
        subProjHooks.windowOpen = [](const QString& cls) { return !core::FormRef(cls).isNull(); };
        subProjHooks.windowType = [](const QString&) { return QString(); };
        subProjHooks.runAction = [this](const QString& a) { actionsRun << a; };
        subProjHooks.chkSubProj = [] { return false; };
        registered = RegisterBoqModuleFor(env, [this] { return BoqWindowHooks{valuationHooks, subProjHooks, variationHooks}; });
        module = std::make_unique<TDM_QDDE>(env.context);
        op = std::make_unique<core::TDMC_Operation>(run, actionSession, windows);
    }
    ~Windows() { core::SetModalShowHook(nullptr); }
    // Runs the action; `drive` gets the modal window once it shows, which is closed afterwards.
    template <class W>
    void openFromAction(const QString& action, const std::function<void(W&)>& drive) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            auto* window = qobject_cast<W*>(w);
            ASSERT_NE(window, nullptr) << action.toStdString();
            seen = true;
            drive(*window);
            veltrane::testsupport::CloseShown(w);
        });
        op->execute(action);
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << action.toStdString();
    }
};

}  // namespace veltrane::boq::test
