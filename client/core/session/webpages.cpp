/*
 * Turns a page number into a web address and opens it. OpenWebPage builds the address from the
 * site settings and the session's user id, then gives it to the installed opener or, if there is
 * none, to the system shell.
 */
#include "veltrane/core/session/webpages.h"

#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/shell.h"

#include <QUrl>

namespace veltrane::core {

namespace {
QString& makerSite() {
    static QString s = QStringLiteral("http://127.0.0.1:10008/");
    return s;
}
std::function<bool(const QString&)>& opener() {
    static std::function<bool(const QString&)> f;
    return f;
}
}  // namespace

QString MakerWebSite() { return makerSite(); }
void SetMakerWebSite(const QString& url) { makerSite() = url; }
QString FindDefaultBrowser() { return QStringLiteral("xdg-open"); }
// An empty function brings back the shell.
void SetWebPageOpener(std::function<bool(const QString&)> f) { opener() = std::move(f); }

QString WebPageAddress(int kind, const WebSiteSettings& site, const QString& userId) {
    switch (kind) {
        case 0:
            return MakerWebSite();
        case 2:
            return QStringLiteral("http://") + site.addr1() + QStringLiteral("/Sorvinet/ztb.aspx");
        // The user id is percent-encoded so that a character such as & stays inside the u
        // parameter: "a&b" is sent as "a%26b".
        case 3:
            return QStringLiteral("http://") + site.addr2() + QStringLiteral("/loginyanzheng.aspx?id=0&u=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(userId));
        case 6:
            return QStringLiteral("http://") + site.addr2() + QStringLiteral("/filemgr/fileslog1.aspx");
        default:
            return {};
    }
}

bool OpenWebPage(int kind) {
    WebSiteSettings site;
    const QString url = WebPageAddress(kind, site, RunSession().Value().UserID);
    // A number without a page counts as success, so callers get false only from the opener or the
    // shell.
    if (url.isEmpty()) return true;
    return opener() ? opener()(url) : os::shellOpen(url);
}

}  // namespace veltrane::core
