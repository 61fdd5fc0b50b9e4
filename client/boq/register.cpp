#include "veltrane/boq/register.h"

#include "veltrane/boq/libraries.h"
#include "veltrane/boq/qsjj.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/environment.h"

#include <QPointer>

namespace veltrane::boq {

namespace {

// The BOQ library browser as the valuation window's pick source: kept in its global reference
// while the valuation window lives.
std::optional<std::vector<QStringList>> pickFromBillLibrary() {
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmGCLQD"));
    if (!ref) ref = core::CreateWindowOfClass(QStringLiteral("TFrmGCLQD"));
    auto* browser = qobject_cast<TFrmGCLQD*>(ref.data());
    if (!browser) return std::nullopt;
    browser->Model().ModalResult = 0;
    if (core::ExecModal(browser) != 1) return std::nullopt;
    return browser->Model().PickedRows();
}

ValuationHooks programHooks() {
    ValuationHooks h = ValuationHooks::defaults();
    if (!h.pickBillItems) h.pickBillItems = pickFromBillLibrary;
    if (!h.pickCostAccount) h.pickCostAccount = []() -> std::optional<QString> {
        const auto v = framework::AncestorEnvironment::defaults().pick(QStringLiteral("TfrmFinanceLogic"), {QStringLiteral("CostID")});
        if (!v) return std::nullopt;
        return v->value(0);
    };
    if (!h.pickMaterials) h.pickMaterials = [] { return PickCatalogueMaterials(framework::pickWindows()); };
    return h;
}

}  // namespace

void RegisterBoqModule() {
    core::RegisterWindowClass(QStringLiteral("TFrmDRHYQDJJ"), [](QWidget* p) -> QWidget* {
        auto* w = new TFrmDRHYQDJJ(p, programHooks());
        // the browsers kept for its picks go with it
        QObject::connect(w, &QObject::destroyed, [] {
            for (const char* name : {"TFrmGCLQD", "TFrmQDDE", "TFrmDRSJ"}) {
                QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(name));
                delete ref.data();
                ref = nullptr;
            }
        });
        return w;
    });
    core::RegisterWindowClass(QStringLiteral("TFrmDRQSJJ"), [](QWidget* p) -> QWidget* { return new TFrmDRQSJJ(p); });
    core::RegisterWindowClass(QStringLiteral("TFrmQDDE"), [](QWidget* p) -> QWidget* { return new TFrmQDDE(p); });
    core::RegisterWindowClass(QStringLiteral("TFrmGCLQD"), [](QWidget* p) -> QWidget* { return new TFrmGCLQD(p); });
    core::RegisterModuleClass(QStringLiteral("TDM_QDDE"), []() -> QObject* { return new TDM_QDDE(); });
}

}  // namespace veltrane::boq
