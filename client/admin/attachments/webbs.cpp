#include "webbs.h"

#include "veltrane/os/shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef VELTRANE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace veltrane::admin {

bool TFrmWebBS::MayNavigate(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return url.host().compare(Address.host(), Qt::CaseInsensitive) == 0 && url.port(80) == Address.port(80);
}

QUrl TFrmWebBS::NewWindowTarget() const {
    const QUrl last(LastStatus);
    return last.isValid() && MayNavigate(last) ? last : Address;
}

#ifdef VELTRANE_WEBENGINE
namespace {
// The page keeps to its host and opens new windows in itself.
class KeptPage : public QWebEnginePage {
public:
    KeptPage(TFrmWebBS& rules, QObject* parent) : QWebEnginePage(parent), rules_(rules) {
        connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) { rules_.wbsiteStatusTextChange(url); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || rules_.MayNavigate(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        const QUrl target = rules_.NewWindowTarget();
        setUrl(target);
        return nullptr;
    }

private:
    TFrmWebBS& rules_;
};
}  // namespace
#endif

WebBSWindow::WebBSWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmWebBS"));
    setWindowTitle(rules_.Caption);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("btnres"));
    bar->addWidget(refresh);
    bar->addStretch(1);
    layout->addLayout(bar);
#ifdef VELTRANE_WEBENGINE
    auto* view = new QWebEngineView(this);
    view->setPage(new KeptPage(rules_, view));
    view_ = view;
    layout->addWidget(view, 1);
#else
    // without the embedded browser: the address, opened by the desktop's browser on request
    fallback_ = new QLabel(this);
    fallback_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fallback_, 1);
    auto* outside = new QPushButton(QStringLiteral("在浏览器中打开"), this);
    connect(outside, &QPushButton::clicked, this, [this] {
        if (rules_.MayNavigate(rules_.Address)) os::shellOpen(rules_.Address.toString());
    });
    bar->addWidget(outside);
#endif
    connect(refresh, &QPushButton::clicked, this, &WebBSWindow::btnresClick);
    resize(900, 620);
}

void WebBSWindow::Navigate(const QUrl& address) {
    rules_.Address = address;
#ifdef VELTRANE_WEBENGINE
    static_cast<QWebEngineView*>(view_)->setUrl(address);
#else
    fallback_->setText(address.toString());
#endif
}

void WebBSWindow::btnresClick() {
#ifdef VELTRANE_WEBENGINE
    static_cast<QWebEngineView*>(view_)->reload();
#endif
}

QUrl WebBSWindow::CurrentUrl() const {
#ifdef VELTRANE_WEBENGINE
    return static_cast<QWebEngineView*>(view_)->url();
#else
    return rules_.Address;
#endif
}

}  // namespace veltrane::admin
