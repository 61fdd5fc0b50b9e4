// The embedded browser (Qt WebEngine), as a plugin the program loads when the first window that
// shows web pages opens.
#include "veltrane/core/helpers/plugins.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using veltrane::core::WebViewRules;

// The page keeps to what the rules allow and sends new windows where they say.
class KeptPage : public QWebEnginePage {
public:
    KeptPage(const WebViewRules& rules, QObject* parent) : QWebEnginePage(parent), rules_(rules) {
        connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
            if (rules_.linkHovered) rules_.linkHovered(url);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || !rules_.mayNavigate || rules_.mayNavigate(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        if (rules_.newWindowTarget) setUrl(rules_.newWindowTarget());
        return nullptr;
    }

private:
    const WebViewRules& rules_;
};

class EngineView : public veltrane::core::WebView {
public:
    EngineView(QWidget* parent, WebViewRules rules) : rules_(std::move(rules)) {
        view_ = new QWebEngineView(parent);
        view_->setPage(new KeptPage(rules_, view_));
    }
    ~EngineView() override { delete view_.data(); }  // the page goes before the rules it reads
    QWidget* widget() const override { return view_; }
    void setUrl(const QUrl& url) override { view_->setUrl(url); }
    void reload() override { view_->reload(); }
    QUrl url() const override { return view_->url(); }

private:
    WebViewRules rules_;
    QPointer<QWebEngineView> view_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) veltrane::core::WebView* veltrane_create_web_view(QWidget* parent, WebViewRules* rules) {
    return new EngineView(parent, std::move(*rules));
}
