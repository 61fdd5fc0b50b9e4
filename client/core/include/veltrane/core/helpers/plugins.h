#pragma once
// Libraries that only a few windows need (the embedded browser, the charts) are not linked into
// the program: each lives in a plugin beside it ("libVeltraneWebView.so", "libVeltraneCharts.so")
// that is loaded when its first window opens, so the start-up does not pay for them and the
// program still runs where they are not installed.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace veltrane::core {

// The function `symbol` of the plugin `name` ("VeltraneCharts" for "libVeltraneCharts.so" in the
// plugin folder), loaded at the first call and kept loaded; nullptr when the plugin or a library
// it needs is missing (the reason goes to the log once).
void* PluginSymbol(const QString& name, const char* symbol);

// The folder the plugins are looked for in; the program's folder unless set (tests).
QString PluginFolder();
void SetPluginFolder(const QString& folder);

// ---- the embedded browser ----

// What the page may do: the navigations it may follow, where a new window's request goes
// instead, and the address under the mouse.
struct WebViewRules {
    std::function<bool(const QUrl&)> mayNavigate;
    std::function<QUrl()> newWindowTarget;
    std::function<void(const QString&)> linkHovered;
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual QWidget* widget() const = 0;
    virtual void setUrl(const QUrl& url) = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
};

// A browser view in `parent`; nullptr where the embedded browser is not installed. The first one
// makes the GL context the browser shares (ShareGLContextsForWebViews) before its plugin loads.
std::unique_ptr<WebView> CreateWebView(QWidget* parent, WebViewRules rules);

// Makes Qt's global share context, and has the windows made after it share their GL contexts,
// where the application did not at its start (it is not asked to: the start stays without GL).
void ShareGLContextsForWebViews();

// The plugin's entry: returns a new view (owned by the caller) or nullptr.
using CreateWebViewFunction = WebView* (*)(QWidget* parent, WebViewRules* rules);
inline constexpr const char* kWebViewPlugin = "VeltraneWebView";
inline constexpr const char* kCreateWebViewSymbol = "veltrane_create_web_view";

}  // namespace veltrane::core
