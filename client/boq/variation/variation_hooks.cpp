// What the works-variation window needs of the client core.
#include "../common/projecttree.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/grid/datatree.h"
#include "veltrane/services/services.h"

namespace veltrane::boq {

VariationHooks VariationHooks::coreDefaults(const framework::ModuleContext& context) {
    VariationHooks h;
    h.pickMaterial = []() -> std::optional<QStringList> {
        return framework::RunningClient::Installed().pick(QStringLiteral("TFrmMaterialInfo"),
                                                          {QStringLiteral("MaterialID"), QStringLiteral("SName"), QStringLiteral("theType"),
                                                           QStringLiteral("theUnit"), QStringLiteral("Price")});
    };
    h.showValuationImport = [context](const QString& code, int page) { context.Opener().showValuationImport(code, page); };
    h.installMode = [context] { return context.Session().IsAZ; };
    h.runAction = [context](const QString& action) { context.Opener().run(action); };
    h.pickClerk = []() -> std::optional<QString> {
        const std::optional<QStringList> row = framework::RunningClient::Installed().pick(QStringLiteral("TfrmComClerkInfo"),
                                                                                          {QStringLiteral("ClerkName")});
        if (!row || row->isEmpty()) return std::nullopt;
        return row->front();
    };
    h.projectName = [context](const QString& projId) { return SessionProjectName(context, projId); };
    h.pickMaterialTotal = []() -> std::optional<QStringList> {
        return framework::RunningClient::Installed().pick(
            QStringLiteral("TFrmMaterialTotal"),
            {QStringLiteral("ProjID"), QStringLiteral("MaterialID"), QStringLiteral("SName"), QStringLiteral("TheType"),
             QStringLiteral("TheUnit"), QStringLiteral("ysl"), QStringLiteral("ysj"), QStringLiteral("yse"), QStringLiteral("rkl")});
    };
    return h;
}

TFrmProjBGQZQYDE::TFrmProjBGQZQYDE(QWidget* parent, std::unique_ptr<VariationPricingModel> model)
    : AncestorWindow(model ? std::move(model) : std::make_unique<VariationPricingModel>(), parent) {
    setObjectName(QStringLiteral("FrmProjBGQZQYDE"));
    setWindowTitle(Model().Caption);
    // quantities to three decimals, prices and amounts to two
    if (auto* tree = qobject_cast<framework::DataTreeView*>(Widget(QStringLiteral("dxDBTreeList1")))) {
        tree->setDisplayFormat(QStringLiteral("ysl"), QStringLiteral("#0.000"));
        tree->setDisplayFormat(QStringLiteral("ysj"), QStringLiteral("#0.00"));
        tree->setDisplayFormat(QStringLiteral("yse"), QStringLiteral("#0.00"));
    }
    // a dialog of a fixed size
    setFixedSize(1002, 881);
}

}  // namespace veltrane::boq
