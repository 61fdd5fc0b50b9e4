/*
 * Adapts factories that need the running client or its context to the core registries, looking
 * either up when an object is created, so registration itself needs no client.
 */
#include "veltrane/framework/client/window_factory.h"

#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/client/running_client.h"

namespace veltrane::framework {

void RegisterWindowClass(const QString& className, WindowFactory make) {
    core::RegisterWindowClass(className, [make = std::move(make)](QWidget* parent) { return make(RunningClient::Installed(), parent); });
}

// The name is read as Latin-1; UTF-8 bytes beyond ASCII would register a different name.
void RegisterWindowClass(const char* className, WindowFactory make) {
    RegisterWindowClass(QString::fromLatin1(className), std::move(make));
}

void RegisterDataModuleClass(const QString& className, DataModuleFactory make) {
    core::RegisterModuleClass(className, [make = std::move(make)]() -> QObject* { return make(RunningClient::InstalledContext()); });
}

}  // namespace veltrane::framework
