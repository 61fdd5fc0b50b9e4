// The materials module's window classes and what its windows ask of the client core.
#include "veltrane/materials/register.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/materials/hire_windows.h"
#include "veltrane/materials/materials_server.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/plan_windows.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_request.h"
#include "veltrane/materials/stock_windows.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::materials {

namespace {
const MaterialsServer* g_server = nullptr;

// The import wizard in resource mode; its result list as a data packet.
std::optional<QByteArray> runImportWizard() {
    framework::TFrmDRSJ wizard;
    wizard.SetImportMode(2);
    if (core::ExecModal(&wizard) != 1) return std::nullopt;
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    if (!rows.active() || rows.isEmpty()) return std::nullopt;
    return rows.data();
}
}  // namespace

MaterialsServer MaterialsServer::coreDefaults() {
    MaterialsServer s;
    s.lookup = [](const QString& sql) -> QVariant {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        if (v.isNull() || v.isEmpty()) return {};
        return v.toString();
    };
    s.nextIdEx = [](const QString& type, int length) {
        remoting::Variant v;
        core::GetBillIDExLen(type, length, v);
        return v.toString();
    };
    s.importResources = runImportWizard;
    s.providerData = [](const std::vector<std::pair<QString, QString>>& items) {
        std::vector<core::ProviderSql> request;
        for (const auto& [provider, sql] : items) request.push_back({provider, sql});
        std::vector<QByteArray> out = core::GetProviderData(core::BatchService::Oper, request);
        if (out.size() < items.size()) throw core::Error(QStringLiteral("服务器没有返回数据"));
        return out;
    };
    s.serverTime = [] { return core::GetServerTime(); };
    s.checkStorage = [](qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId,
                        const QString& materialId, double total, QString& memo) {
        core::TDMC_Operation* op = core::DMC_Operation();
        return op && op->CheckMaterialStorage(aid, comId, projId, storeRoomId, materialId, total, memo);
    };
    return s;
}

MaterialsServer MaterialsServer::defaults() { return g_server ? *g_server : coreDefaults(); }

void SetDefaultMaterialsServer(const MaterialsServer* server) { g_server = server; }

void RegisterMaterialsWindows() {
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialInfo"), [](QWidget* parent) { return new MaterialInfoWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmResInput"), [](QWidget* parent) { return new ResInputWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialPlan"), [](QWidget* parent) { return new MaterialPlanWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialTotal"), [](QWidget* parent) { return new MaterialTotalWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequestEx"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequestEx>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequest"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequest>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmPlanList"), [](QWidget* parent) -> QWidget* {
        return new framework::AncestorWindow(std::make_unique<TFrmPlanList>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequestList"), [](QWidget* parent) -> QWidget* {
        return new framework::AncestorWindow(std::make_unique<TFrmStockRequestList>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmQryMaterialDetail"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmQryMaterialDetail>(), parent);
    });
    RegisterStockWindows();
    RegisterLiftWindows();
    RegisterHireWindows();
    RegisterLedgerWindows();
    RegisterBillListWindows();
}

}  // namespace veltrane::materials
