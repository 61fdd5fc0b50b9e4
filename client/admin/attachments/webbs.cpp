/*
 * Shows one web address in a window that stays on that address's host, and builds the attachment
 * list window that opens it. TFrmWebBS holds the address and decides where links may lead;
 * WebBSWindow passes those decisions to the embedded view through callbacks. Where no view can be
 * created, a label and a button take its place.
 */
#include "webbs.h"
#include "attachments/filelist.h"
#include "common/windows.h"

#include "veltrane/core/helpers/plugins.h"
#include "veltrane/os/shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrane::admin {

bool TFrmWebBS::MayNavigate(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return url.host().compare(Address.host(), Qt::CaseInsensitive) == 0 && url.port(80) == Address.port(80);
}

QUrl TFrmWebBS::NewWindowTarget() const {
    // The status text may be empty or plain words, so it counts as a target only when it parses as
    // a URL and passes the host rule.
    const QUrl last(LastStatus);
    return last.isValid() && MayNavigate(last) ? last : Address;
}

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
    // The page keeps to its host and opens new windows in itself.
    core::WebViewRules pageRules;
    // The callbacks read rules_ when they run, so an address set later by Navigate applies without
    // registering them again.
    pageRules.mayNavigate = [this](const QUrl& url) { return rules_.MayNavigate(url); };
    pageRules.newWindowTarget = [this] { return rules_.NewWindowTarget(); };
    pageRules.linkHovered = [this](const QString& url) { rules_.wbsiteStatusTextChange(url); };
    view_ = core::CreateWebView(this, std::move(pageRules));
    // view_ stays null without the embedded browser, so each later use tests it; fallback_ exists
    // only in that case.
    if (view_) {
        layout->addWidget(view_->widget(), 1);
    } else {
        // without the embedded browser: the address, opened by the desktop's browser on request
        fallback_ = new QLabel(this);
        fallback_->setObjectName(QStringLiteral("AddressText"));
        fallback_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(fallback_, 1);
        auto* outside = new QPushButton(QStringLiteral("在浏览器中打开"), this);
        outside->setObjectName(QStringLiteral("btnOutside"));
        connect(outside, &QPushButton::clicked, this, [this] {
            if (rules_.MayNavigate(rules_.Address)) os::shellOpen(rules_.Address.toString());
        });
        bar->addWidget(outside);
    }
    connect(refresh, &QPushButton::clicked, this, &WebBSWindow::btnresClick);
    resize(900, 620);
}

WebBSWindow::~WebBSWindow() = default;

void WebBSWindow::Navigate(const QUrl& address) {
    // Set before the load, because MayNavigate compares the page's own request with this address.
    rules_.Address = address;
    if (view_) view_->setUrl(address);
    else fallback_->setText(address.toString());
}

void WebBSWindow::btnresClick() {
    if (view_) view_->reload();
}

QUrl WebBSWindow::CurrentUrl() const { return view_ ? view_->url() : rules_.Address; }

QWidget* NewFileListWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmFileList>(env);
    // exec() blocks until the browser window is closed, so the caller goes on only after the user
    // has finished with the page.
    rules->ShowWebPage = [parent](const QString& caption, const QString& address) {
        WebBSWindow web(parent);
        web.setWindowTitle(caption);
        web.Navigate(QUrl(address));
        web.exec();
    };
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    WithSheetMenu(w, QStringLiteral("PopupMenu1"));
    return WithoutFooterBox(w);
}

}  // namespace veltrane::admin
