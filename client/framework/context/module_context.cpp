/*
 * Hands out the parts a context was built with, each accessor testing its own member before using
 * it. An absent part ends in a std::logic_error at the call that needs it.
 */
#include "veltrane/framework/context/module_context.h"

#include "veltrane/framework/sheetforms/pick_windows.h"

#include <string>

namespace veltrane::framework {

// Must not return: the accessors dereference or call the member right after it.
void ModuleContext::Missing(const char* part) {
    throw std::logic_error(std::string("ModuleContext: no ") + part +
                           " was given to this context (a context reaches only what it was built with, never the running client's)");
}

// Goes through Store(), so without a store this throws the "session" error too.
const core::TGVar& ModuleContext::Session() const { return Store().Value(); }

core::SessionStore& ModuleContext::Store() const {
    if (!store_) Missing("session");
    return *store_;
}

const ServerFacade& ModuleContext::Server() const {
    if (!server_) Missing("server");
    return *server_;
}

PickData& ModuleContext::Picks() const {
    if (!picks_) Missing("pick data");
    return *picks_;
}

PickWindows& ModuleContext::PickWindows() const {
    if (!pickWindows_) Missing("pick windows");
    return *pickWindows_;
}

// Answers false instead of throwing when there are no pick windows, so it can be asked before
// PickWindows().
bool ModuleContext::HasPickWindow(const QString& cls) const { return pickWindows_ && pickWindows_->Exists(cls); }

dataset::ClientDataSet* ModuleContext::SharedData(const QString& name) const {
    if (!sharedData_) Missing("shared datasets");
    return sharedData_(name);
}

QString ModuleContext::ClientId() const {
    if (!clientId_) Missing("client id");
    return clientId_();
}

const Opener& ModuleContext::Opener() const {
    if (!opener_) Missing("opener");
    return *opener_;
}

}  // namespace veltrane::framework
