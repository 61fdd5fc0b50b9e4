#include "veltrane/core/helpers/plugins.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>

#include <map>
#include <mutex>

#if QT_CONFIG(opengl)
// Qt's global share context, as Qt's own modules reach it (exported by QtGui).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE
#endif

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

void ShareGLContextsForWebViews() {
#if QT_CONFIG(opengl)
    // What the application makes at its start when told to share GL contexts, made here instead:
    // the start then opens no GL driver (under X more than 100 ms) for a browser few users open.
    // The browser's engine finds the context when its library loads; the windows made from now on
    // share with it.
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // As the application does: the context is set even where it cannot be made (no GL on this
    // display); the browser's engine then sees an invalid one and draws without GL.
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });  // with the application
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
}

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
    ShareGLContextsForWebViews();
    auto create = reinterpret_cast<CreateWebViewFunction>(PluginSymbol(QString::fromLatin1(kWebViewPlugin), kCreateWebViewSymbol));
    if (!create) return nullptr;
    return std::unique_ptr<WebView>(create(parent, &rules));
}

}  // namespace veltrane::core
