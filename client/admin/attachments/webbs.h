#pragma once
// TFrmWebBS "浏览": the embedded browser of the attachment upload page. It shows one address and
// stays on that page's host: links elsewhere are not followed, and a page that asks for a new window
// gets the address last shown in the status text (when it is on the host) in the same view.
// Where the embedded browser is not installed, the window shows the address and a button that
// opens it in the desktop's browser.

#include "veltrane/framework/ancestors/environment.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

class QLabel;

namespace veltrane::core {
class WebView;
}

namespace veltrane::admin {

class TFrmWebBS {
public:
    QString Caption = QStringLiteral("浏览");
    QUrl Address;
    QString LastStatus;

    // Links of the page's own host (and port) over http or https only.
    bool MayNavigate(const QUrl& url) const;
    // wbsiteStatusTextChange: the status text (a hovered link) is remembered.
    void wbsiteStatusTextChange(const QString& text) { LastStatus = text; }
    // wbsiteNewWindow2: where a new window's page is shown instead (in the same view).
    QUrl NewWindowTarget() const;
};

class WebBSWindow : public QDialog {
    Q_OBJECT
public:
    explicit WebBSWindow(QWidget* parent = nullptr);
    ~WebBSWindow() override;
    TFrmWebBS& Rules() { return rules_; }
    // Shows the page of the address.
    void Navigate(const QUrl& address);
    // "刷新"
    void btnresClick();
    QUrl CurrentUrl() const;

private:
    TFrmWebBS rules_;
    // The embedded browser, loaded with the first window; without it the address is shown and
    // opened by the desktop's browser on request.
    std::unique_ptr<core::WebView> view_;
    QLabel* fallback_ = nullptr;
};

// The attachment list's window (TFrmFileList): no footer box; a web page opens in TFrmWebBS.
QWidget* NewFileListWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
