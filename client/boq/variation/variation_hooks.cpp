// What the works-variation window needs of the client core.
#include "../common/projecttree.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/grid/datatree.h"
#include "veltrane/services/services.h"

namespace veltrane::boq {

// Builds the default callbacks. The lambdas capture copies of the context and the pick function,
// not the env reference, so they can be called after this function has returned.
VariationHooks VariationHooks::coreDefaults(const framework::AncestorEnvironment& env) {
    VariationHooks h;
    const framework::ModuleContext& context = env.context;
    // the pick windows of the window's own environment
    auto pick = [pick = env.pick](const char* cls, const QStringList& fields) -> std::optional<QStringList> {
        // An environment without pick windows looks to callers like a cancelled choice.
        if (!pick) return std::nullopt;
        return pick(QString::fromLatin1(cls), fields);
    };
    h.pickMaterial = [pick]() -> std::optional<QStringList> {
        // PickForCurrent reads the result by position: 0 code, 1 name, 2 specification, 3 unit, 4
        // price. Keep this order.
        return pick("TFrmMaterialInfo", {QStringLiteral("MaterialID"), QStringLiteral("SName"), QStringLiteral("theType"),
                                         QStringLiteral("theUnit"), QStringLiteral("Price")});
    };
    h.showValuationImport = [context](const QString& code, int page) { context.Opener().showValuationImport(code, page); };
    // Asked of the session at each call, not fixed when the hooks are built.
    h.installMode = [context] { return context.Session().IsAZ; };
    h.runAction = [context](const QString& action) { context.Opener().run(action); };
    h.pickClerk = [pick]() -> std::optional<QString> {
        const std::optional<QStringList> row = pick("TfrmComClerkInfo", {QStringLiteral("ClerkName")});
        // A row without columns counts as cancelled, which also keeps front() from being called on
        // an empty list.
        if (!row || row->isEmpty()) return std::nullopt;
        return row->front();
    };
    h.projectName = [context](const QString& projId) { return SessionProjectName(context, projId); };
    h.pickMaterialTotal = [pick]() -> std::optional<QStringList> {
        // PickMaterial relies on this order too; rkl must stay ninth, at index 8.
        return pick("TFrmMaterialTotal", {QStringLiteral("ProjID"), QStringLiteral("MaterialID"), QStringLiteral("SName"),
                                          QStringLiteral("TheType"), QStringLiteral("TheUnit"), QStringLiteral("ysl"),
                                          QStringLiteral("ysj"), QStringLiteral("yse"), QStringLiteral("rkl")});
    };
    return h;
}

TFrmProjBGQZQYDE::TFrmProjBGQZQYDE(const framework::AncestorEnvironment& env, QWidget* parent)
    : TFrmProjBGQZQYDE(std::make_unique<VariationPricingModel>(env), parent) {}

TFrmProjBGQZQYDE::TFrmProjBGQZQYDE(std::unique_ptr<VariationPricingModel> model, QWidget* parent)
    : AncestorWindow(std::move(model), parent) {
    setObjectName(QStringLiteral("FrmProjBGQZQYDE"));
    setWindowTitle(Model().Caption);
    // quantities to three decimals, prices and amounts to two
    if (auto* tree = qobject_cast<framework::DataTreeView*>(Widget(QStringLiteral("dxDBTreeList1")))) {
        // This affects display only: 1.5 shows as 1.500, while the model goes on calculating with
        // values rounded to four decimals.
        tree->setDisplayFormat(QStringLiteral("ysl"), QStringLiteral("#0.000"));
        tree->setDisplayFormat(QStringLiteral("ysj"), QStringLiteral("#0.00"));
        tree->setDisplayFormat(QStringLiteral("yse"), QStringLiteral("#0.00"));
    }
    // a dialog of a fixed size
    setFixedSize(1002, 881);
}

}  // namespace veltrane::boq
