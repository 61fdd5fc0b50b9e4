#include "veltrane/boq/register.h"

#include "veltrane/boq/libraries.h"
#include "veltrane/boq/monthly.h"
#include "veltrane/boq/qsjj.h"
#include "veltrane/boq/subproj.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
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

// The quota library browser for the budget tree's "增加定额": the current quota and its materials.
std::optional<std::pair<QStringList, std::vector<QStringList>>> pickFromQuotaLibrary() {
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmQDDE"));
    if (!ref) ref = core::CreateWindowOfClass(QStringLiteral("TFrmQDDE"));
    auto* browser = qobject_cast<TFrmQDDE*>(ref.data());
    if (!browser) return std::nullopt;
    browser->Model().ModalResult = 0;
    if (core::ExecModal(browser) != 1) return std::nullopt;
    std::vector<QStringList> materials;
    dataset::ClientDataSet& m = browser->Model().QryCLYL;
    if (m.active())
        for (int r = 0; r < m.rowsShown(); ++r) {
            QStringList row;
            for (const char* f : {"clbh", "clmc", "clxh", "cldw", "clyl", "cldj"}) {
                dataset::Field* field = m.findField(QString::fromLatin1(f));
                row << (field ? m.textAt(r, field->index()) : QString());
            }
            materials.push_back(row);
        }
    return std::make_pair(browser->Model().PickedQuota(), materials);
}

ValuationHooks programHooks(ValuationHooks h) {
    if (!h.pickBillItems) h.pickBillItems = pickFromBillLibrary;
    if (!h.pickQuota) h.pickQuota = pickFromQuotaLibrary;
    if (!h.pickCostAccount)
        h.pickCostAccount = []() -> std::optional<QString> {
            const auto v = framework::AncestorEnvironment::defaults().pick(QStringLiteral("TfrmFinanceLogic"), {QStringLiteral("CostID")});
            if (!v) return std::nullopt;
            return v->value(0);
        };
    if (!h.pickMaterials) h.pickMaterials = [] { return PickCatalogueMaterials(framework::pickWindows()); };
    return h;
}

// The browsers kept for a valuation window's picks go with it.
QWidget* freeingBrowsers(QWidget* w) {
    QObject::connect(w, &QObject::destroyed, [] {
        for (const char* name : {"TFrmGCLQD", "TFrmQDDE", "TFrmDRSJ"}) {
            QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(name));
            delete ref.data();
            ref = nullptr;
        }
    });
    return w;
}

}  // namespace

void RegisterBoqModule() { RegisterBoqModule(nullptr); }

void RegisterBoqModule(std::function<BoqWindowHooks()> hooks) {
    // what a window made now is handed: the given hooks of its kind, else the core's
    auto given = [hooks] { return hooks ? hooks() : BoqWindowHooks(); };
    auto valuation = [given] { return programHooks(given().valuation.value_or(ValuationHooks::coreDefaults())); };
    auto items = [given] { return given().items.value_or(SubProjHooks()); };
    core::RegisterWindowClass(QStringLiteral("TFrmDRHYQDJJ"),
                              [valuation](QWidget* p) -> QWidget* { return freeingBrowsers(new TFrmDRHYQDJJ(p, valuation())); });
    core::RegisterWindowClass(QStringLiteral("TFrmDRHYQDJJMonthEx"),
                              [valuation](QWidget* p) -> QWidget* { return freeingBrowsers(new TFrmDRHYQDJJMonthEx(p, valuation())); });
    core::RegisterWindowClass(QStringLiteral("TFrmSubProjQD"), [items](QWidget* p) -> QWidget* { return new TFrmSubProjQD(p, items()); });
    core::RegisterWindowClass(QStringLiteral("TFrmSubProjQYDE"),
                              [items](QWidget* p) -> QWidget* { return new TFrmSubProjQYDE(p, items()); });
    core::RegisterWindowClass(QStringLiteral("TFrmDRQSJJ"), [](QWidget* p) -> QWidget* { return new TFrmDRQSJJ(p); });
    core::RegisterWindowClass(QStringLiteral("TFrmQDDE"), [](QWidget* p) -> QWidget* { return new TFrmQDDE(p); });
    core::RegisterWindowClass(QStringLiteral("TFrmGCLQD"), [](QWidget* p) -> QWidget* { return new TFrmGCLQD(p); });
    core::RegisterWindowClass(QStringLiteral("TFrmProjBGQZQYDE"), [given, valuation](QWidget* p) -> QWidget* {
        auto model = std::make_unique<VariationPricingModel>();
        if (auto h = given().variation) model->Hooks = std::move(*h);
        const ValuationHooks v = valuation();
        if (!model->Hooks.pickBillItems) model->Hooks.pickBillItems = v.pickBillItems;
        if (!model->Hooks.pickQuota) model->Hooks.pickQuota = v.pickQuota;
        return freeingBrowsers(new TFrmProjBGQZQYDE(p, std::move(model)));
    });
    core::RegisterWindowClass(QStringLiteral("TFrmProjBGQZ"), [given](QWidget* p) -> QWidget* {
        auto model = std::make_unique<VariationSheetModel>();
        if (auto h = given().variation) model->Hooks = std::move(*h);
        return new framework::SheetFormWindow(std::move(model), p);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmProjBGQZCL"), [given](QWidget* p) -> QWidget* {
        auto model = std::make_unique<MaterialVariationModel>();
        if (auto h = given().variation) model->Hooks = std::move(*h);
        return new TFrmProjBGQZCL(p, std::move(model));
    });
    core::RegisterModuleClass(QStringLiteral("TDM_QDDE"), []() -> QObject* { return new TDM_QDDE(); });
}

}  // namespace veltrane::boq
