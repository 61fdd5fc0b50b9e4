#include "veltrane/framework/client/window_factory.h"

#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/client/running_client.h"

namespace veltrane::framework {

void RegisterWindowClass(const QString& className, WindowFactory make) {
    core::RegisterWindowClass(className, [make = std::move(make)](QWidget* parent) { return make(RunningClient::Installed(), parent); });
}

void RegisterWindowClass(const char* className, WindowFactory make) {
    RegisterWindowClass(QString::fromLatin1(className), std::move(make));
}

}  // namespace veltrane::framework
