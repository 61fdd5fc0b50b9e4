#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/session/rights.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/shell.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/services.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace veltrane::framework {

namespace {

remoting::Variant deltaVariant(const Delta& d) { return d ? remoting::Variant::fromBytes(*d) : remoting::Variant::null(); }

dataset::ReconcileAction toDataSetAction(core::ReconcileAction a) {
    switch (a) {
        case core::ReconcileAction::Skip:
            return dataset::ReconcileAction::Skip;
        case core::ReconcileAction::Merge:
        case core::ReconcileAction::Correct:
            return dataset::ReconcileAction::Merge;
        case core::ReconcileAction::Cancel:
        case core::ReconcileAction::Refresh:
            return dataset::ReconcileAction::Cancel;
        case core::ReconcileAction::Abort:
            break;
    }
    return dataset::ReconcileAction::Abort;
}

}  // namespace

QString ServiceWebPage() { return QStringLiteral("http://www.dunmarel.com/service.html"); }

namespace {
std::optional<AncestorEnvironment>& replacement() {
    static std::optional<AncestorEnvironment> env;
    return env;
}
}  // namespace

void SetDefaultAncestorEnvironment(const AncestorEnvironment* env) {
    if (env) replacement() = *env;
    else replacement().reset();
}

AncestorEnvironment AncestorEnvironment::defaults() { return replacement() ? *replacement() : coreDefaults(); }

AncestorEnvironment AncestorEnvironment::coreDefaults() {
    AncestorEnvironment e;
    e.userRights = [](const QString& key) { return core::GetUserObjectRights(key); };
    e.execSql = [](const QString& sql) { core::RemoteExecSql(sql); };
    e.billNumber = [](const QString& com, const QString& proj, const QString& kind) {
        remoting::Variant v;
        core::GetBillID(com, proj, kind, v);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    e.saveMasterDetail = [](const QString& mp, const Delta& m, const QString& dp, const Delta& d) {
        core::TDM& dm = core::DM();
        return services::CoOperService::Create(dm.ROBM, dm.ROWIHTTPC)
            ->SaveMasterDetail(os::toGbk(mp), deltaVariant(m), os::toGbk(dp), deltaVariant(d));
    };
    e.recordPage = [](const QString& sql, int size, int index) {
        core::TDM& dm = core::DM();
        auto sp = remoting::TRORemoteService(dm.ROBM, dm.ROWIHTTPC, "SPService").as<services::ISPService>();
        std::int32_t total = 0;
        const remoting::Binary b = sp->GetRecordFromPage(os::toGbk(sql), size, index, total);
        RecordPage page;
        page.total = total;
        if (b && !b->isEmpty()) {
            const remoting::Variant v = remoting::variantFromStream(*b);
            if (!v.isNull() && !v.isEmpty()) page.packet = v.bytes();
        }
        return page;
    };
    e.channelBusy = [] { return core::HasDM() && core::DM().ROWIHTTPC && core::DM().ROWIHTTPC->busy(); };
    e.now = [] { return core::Now(); };
    e.newGuid = [] { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); };
    e.beginProgress = [] { core::BeginProgress(); };
    e.endProgress = [] { core::EndProgress(); };
    e.progressSteps = [](int steps) { core::Progress().setSteps(steps); };
    e.stepProgress = [] { core::Progress().step(); };
    e.progressAborted = [] { return core::ProgressAborted(); };
    e.endProgressBy = [](int n) { core::EndProgressBy(n); };
    e.reconcile = [](const core::ReconcileErrorInfo& info, QWidget* owner) {
        return toDataSetAction(core::ShowReconcileError(info, owner));
    };
    e.showModalForm = [](const QString& className) { return core::ShowModalForm(className); };
    e.pick = [](const QString& className, const QStringList& fields) -> std::optional<QStringList> {
        QPointer<QWidget>& ref = core::FormRef(className);
        if (!ref) {
            const OwnCaptionScope own;
            ref = core::CreateWindowOfClass(className);
        }
        struct Free {
            QPointer<QWidget>& ref;
            ~Free() {
                delete ref.data();
                ref = nullptr;
            }
        } free{ref};
        auto* window = dynamic_cast<PickWindow*>(ref.data());
        const int result = window ? window->ShowModal() : core::ExecModal(ref.data());
        if (result != 1) return std::nullopt;
        QStringList values;
        if (const auto* source = dynamic_cast<const core::PickSource*>(ref.data())) {
            for (const QString& f : fields) values << source->pickedValue(f).toString();
            return values;
        }
        if (window) {
            dataset::ClientDataSet* ds = window->DataSet(QString());
            for (const QString& f : fields) {
                dataset::Field* field = ds && ds->active() ? ds->findField(f) : nullptr;
                values << (field ? field->asString() : QString());
            }
            return values;
        }
        return std::nullopt;
    };
    e.fileExists = [](const QString& path) { return QFileInfo::exists(path); };
    e.shellOpen = [](const QString& target) { os::shellOpen(target); };
    return e;
}

}  // namespace veltrane::framework
