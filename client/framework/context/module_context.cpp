#include "veltrane/framework/context/module_context.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"

#include <QUuid>

namespace veltrane::framework {

core::TGVar& ModuleContext::Session() const { return session_ ? *session_ : core::GVar(); }

const ServerFacade& ModuleContext::Server() const { return server_ ? *server_ : framework::Server(); }

PickData& ModuleContext::Picks() const { return picks_ ? *picks_ : SessionPickData(); }

dataset::ClientDataSet* ModuleContext::SharedData(const QString& name) const {
    if (sharedData_) return sharedData_(name);
    if (!core::HasDM()) return nullptr;
    core::TDM& dm = core::DM();
    if (name == u"SysProjName") return &dm.SysProjName;
    if (name == u"CDSlj") return &dm.CDSlj;
    if (name == u"dsBase") return &dm.dsBase;
    if (name == u"SysComName") return &dm.SysComName;
    if (name == u"SysParams") return &dm.SysParams;
    return nullptr;
}

QString ModuleContext::ClientId() const {
    if (clientId_) return clientId_();
    if (!core::HasDM() || !core::DM().ROBM) return {};
    return core::DM().ROBM->clientId().toString(QUuid::WithBraces);
}

}  // namespace veltrane::framework
