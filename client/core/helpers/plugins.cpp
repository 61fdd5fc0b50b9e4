#include "veltrane/core/helpers/plugins.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

#include <map>
#include <mutex>

namespace veltrane::core {

namespace {

struct Plugins {
    std::mutex mutex;
    QString folder;
    std::map<QString, std::unique_ptr<QLibrary>> loaded;  // by file path; a failed load stays unloaded
};

Plugins& plugins() {
    static Plugins p;
    return p;
}

}  // namespace

QString PluginFolder() {
    Plugins& p = plugins();
    std::lock_guard lock(p.mutex);
    return p.folder.isEmpty() ? QCoreApplication::applicationDirPath() : p.folder;
}

void SetPluginFolder(const QString& folder) {
    Plugins& p = plugins();
    std::lock_guard lock(p.mutex);
    p.folder = folder;
}

void* PluginSymbol(const QString& name, const char* symbol) {
    const QString path = QDir(PluginFolder()).filePath(QStringLiteral("lib%1.so").arg(name));
    Plugins& p = plugins();
    std::lock_guard lock(p.mutex);
    auto it = p.loaded.find(path);
    if (it == p.loaded.end()) {
        auto lib = std::make_unique<QLibrary>(path);
        if (!lib->load()) qWarning().noquote() << QStringLiteral("%1 is not available: %2").arg(name, lib->errorString());
        it = p.loaded.emplace(path, std::move(lib)).first;
    }
    if (!it->second->isLoaded()) return nullptr;
    return reinterpret_cast<void*>(it->second->resolve(symbol));
}

std::unique_ptr<WebView> CreateWebView(QWidget* parent, WebViewRules rules) {
    auto create = reinterpret_cast<CreateWebViewFunction>(PluginSymbol(QString::fromLatin1(kWebViewPlugin), kCreateWebViewSymbol));
    if (!create) return nullptr;
    return std::unique_ptr<WebView>(create(parent, &rules));
}

}  // namespace veltrane::core
