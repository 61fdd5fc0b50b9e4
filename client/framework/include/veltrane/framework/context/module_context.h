#pragma once
// What a window's rules work with, handed to them rather than reached through globals: the session
// (who is logged in, the company and project with their filters, the ids one window leaves for the
// next) and the store that replaces it, the one server facade (statements, look-ups, datasets, the data connections and the service
// methods), the pick lists (the queries of the pick windows), the pick windows themselves (opened by
// class name, one per class, kept until freed) and the shared datasets of the data module, and the
// opener (the other windows it opens, with what it hands them). Every ancestor window holds one in its environment
// (Env.context, read through Ctx() and Session()); a pick window holds its own (Ctx()); a rule outside a window takes it as an argument.
//
// A context holds only what it was given: a part it was not given is refused (std::logic_error
// naming the part), never taken from the running client. The running client's context is made in
// one place (RunningClient, client/running_client.h) over the run's session store; a test builds its
// own over its own session store, a server double and its own shared datasets.

#include "veltrane/core/session/session.h"
#include "veltrane/framework/context/opener.h"
#include "veltrane/framework/context/pick_data.h"
#include "veltrane/framework/server/server.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::framework {

class PickWindows;

class ModuleContext {
public:
    // An empty context: every part is refused until it is set.
    ModuleContext() = default;
    ModuleContext(core::SessionStore& store, const ServerFacade& server) : store_(&store), server_(&server) {}

    // The session value the rules read: the store's current one.
    const core::TGVar& Session() const;
    // The store the rules change the session through (a type code, a cached packet, a choice of
    // project) and the shared datasets of the session are read through (GetProjField, ChkSubProj).
    core::SessionStore& Store() const;
    // The one way to the server.
    const ServerFacade& Server() const;
    // The pick lists: what the pick windows show, and what the rules check lines against.
    PickData& Picks() const;
    // The pick windows the window opens by class name (its cell buttons, its own pick buttons).
    framework::PickWindows& PickWindows() const;
    // A shared dataset of the data module by name: "SysProjName" (the company's projects of the
    // group), "CDSlj" (scratch look-ups), "dsBase" (the dictionary), "SysComName", "SysParams";
    // nullptr when the data module has no such dataset.
    dataset::ClientDataSet* SharedData(const QString& name) const;
    // This client's id at the server, with braces ("" before a login).
    QString ClientId() const;
    // The way to the other windows: the action list, the document and contract routers.
    const framework::Opener& Opener() const;

    // ---- what the one who builds the context sets (RunningClient, a test) ----
    void SetSession(core::SessionStore* store) { store_ = store; }
    void SetServer(const ServerFacade* server) { server_ = server; }
    void SetPickData(PickData* picks) { picks_ = picks; }
    void SetPickWindows(framework::PickWindows* windows) { pickWindows_ = windows; }
    void SetSharedData(std::function<dataset::ClientDataSet*(const QString& name)> data) { sharedData_ = std::move(data); }
    void SetClientId(std::function<QString()> id) { clientId_ = std::move(id); }
    void SetOpener(const framework::Opener* opener) { opener_ = opener; }

    // Whether a part was set (a window made without a context of its own checks before it asks).
    bool HasSession() const { return store_ != nullptr; }
    bool HasServer() const { return server_ != nullptr; }
    bool HasOpener() const { return opener_ != nullptr; }
    bool HasPickWindows() const { return pickWindows_ != nullptr; }
    // Whether the context's pick windows hold an open window of the class (false without pick windows).
    bool HasPickWindow(const QString& cls) const;

private:
    // The refusal of a part that was not set.
    [[noreturn]] static void Missing(const char* part);

    core::SessionStore* store_ = nullptr;
    const ServerFacade* server_ = nullptr;
    PickData* picks_ = nullptr;
    framework::PickWindows* pickWindows_ = nullptr;
    std::function<dataset::ClientDataSet*(const QString&)> sharedData_;
    std::function<QString()> clientId_;
    const framework::Opener* opener_ = nullptr;
};

}  // namespace veltrane::framework
