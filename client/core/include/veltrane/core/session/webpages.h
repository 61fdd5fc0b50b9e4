#pragma once
// The server's web pages, opened in the desktop's default browser (TDM.OpenWebPage).
//
// kind 0: the maker's web site (a setting with a default); 2: "http://" + webSite.ini addr1 +
// "/Sorvinet/ztb.aspx"; 3: "http://" + addr2 + "/loginyanzheng.aspx?id=0&u=" + the user id;
// 6: "http://" + addr2 + "/filemgr/fileslog1.aspx". Kind 3 never carries the password: the page
// asks for it itself, so no password ends up in the browser's history or the server's logs.

#include <QString>

#include <functional>

namespace veltrane::core {

class WebSiteSettings;

// The address of a page kind; empty for a kind without a page.
QString WebPageAddress(int kind, const WebSiteSettings& site, const QString& userId);
// Opens the page of the kind with the default browser (no-op for a kind without a page).
// False when the browser cannot be started.
bool OpenWebPage(int kind);
// The program that opens addresses: the desktop's opener "xdg-open".
QString FindDefaultBrowser();

// The maker's web site (kind 0): an installation value.
QString MakerWebSite();
void SetMakerWebSite(const QString& url);

// Replaces the opener (tests); an empty function restores the desktop's.
void SetWebPageOpener(std::function<bool(const QString& url)> opener);

}  // namespace veltrane::core
