/*
 * Gives typed access to two ini files beside the application, one for client preferences and one
 * for web addresses. Getters and setters are thin pairs that must agree on section and key, and
 * the getters supply the fallback for an absent entry. Lists are kept as a single comma text,
 * written and parsed by the two converters here. Fallback addresses live in process-wide variables
 * that can be replaced at run time and are consulted on each read.
 */
#include "veltrane/core/helpers/settings.h"

#include "veltrane/core/helpers/publicfun.h"

namespace veltrane::core {

namespace {
QString g_transServer = QStringLiteral("127.0.0.1");
QString g_webAddress = QStringLiteral("127.0.0.1:10008");

// Characters up to the blank, quotes and commas would end or alter an unquoted item when parsed.
// Empty strings need no quotes between commas; the lone empty item is dealt with in
// ListToCommaText().
bool needsQuotes(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c.unicode() <= ' ' || c == u'"' || c == u',') return true;
    return false;
}
}  // namespace

// The name is appended directly, so AppPath() has to end with a path separator.
QString ClientIniPath() { return AppPath() + QStringLiteral("Client.ini"); }
QString WebSiteIniPath() { return AppPath() + QStringLiteral("webSite.ini"); }

QString ListToCommaText(const QStringList& items) {
    // Joining one empty item would give an empty text, which reads back as a list without items. A
    // pair of quotes keeps the two cases apart.
    if (items.size() == 1 && items.front().isEmpty()) return QStringLiteral("\"\"");
    QStringList out;
    for (const QString& s : items) {
        if (!needsQuotes(s)) {
            out << s;
            continue;
        }
        QString q = s;
        // Inner quotes are doubled before the outer pair is added, so the items a b, c"d and e
        // become "a b","c""d",e.
        q.replace(u'"', QStringLiteral("\"\""));
        out << u'"' + q + u'"';
    }
    return out.join(u',');
}

// Reads back what ListToCommaText() writes and also accepts blanks as separators: the text a b,"c
// d" gives the three items a, b and c d. An empty text gives an empty list.
QStringList CommaTextToList(const QString& text) {
    QStringList out;
    qsizetype i = 0, n = text.size();
    auto blank = [&](qsizetype k) { return k < n && text[k].unicode() >= 1 && text[k].unicode() <= ' '; };
    while (blank(i)) ++i;
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            // Inside quotes, commas and blanks are ordinary characters and a doubled quote stands
            // for one. If the closing quote is absent, the item runs to the end of the text.
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i].unicode() > ' ' && text[i] != u',') item += text[i++];
        }
        out << item;
        while (blank(i)) ++i;
        if (i < n && text[i] == u',') {
            // A comma as the very last character means one more empty item, which the outer loop
            // would not reach: "a," gives a and an empty string.
            if (i + 1 == n) out << QString();
            do {
                ++i;
            } while (blank(i));
        }
    }
    return out;
}

// ---- Client.ini ----

ClientSettings::ClientSettings(const QString& path) : ini_(path) {}

void ClientSettings::resetAttributes() { os::makeWritable(ini_.fileName()); }

QString ClientSettings::serverHost() const { return ini_.readString("Server", "Host", "127.0.0.1"); }
QString ClientSettings::serverPort() const { return ini_.readString("Server", "Port", "10001"); }
QString ClientSettings::serverTime() const { return ini_.readString("Server", "Time", "60"); }
// Port and time are stored as text, matching the getters, which return strings without checking
// that they are numeric.
void ClientSettings::setServer(const QString& host, const QString& port, const QString& time) {
    ini_.writeString("Server", "Host", host);
    ini_.writeString("Server", "Port", port);
    ini_.writeString("Server", "Time", time);
}

QString ClientSettings::loginUserName() const { return ini_.readString("Login", "UserName"); }
void ClientSettings::setLoginUserName(const QString& userId) { ini_.writeString("Login", "UserName", userId); }
bool ClientSettings::rememberPassword() const { return ini_.readBool("Login", "ChkPass", false); }
void ClientSettings::setRememberPassword(bool on) { ini_.writeBool("Login", "ChkPass", on); }
QString ClientSettings::storedPassword() const { return ini_.readString("Login", "Password"); }
// The text is written exactly as handed over; no enciphering happens here or in storedPassword(),
// so callers do both directions.
void ClientSettings::setStoredPassword(const QString& enciphered) { ini_.writeString("Login", "Password", enciphered); }
// Comma texts are read with their quotes: a list whose first and last items are quoted would
// otherwise lose those two quotes and split a quoted item at its blanks.
QStringList ClientSettings::loginList() const { return CommaTextToList(ini_.readString("Login", "LoginList", {}, false)); }
void ClientSettings::setLoginList(const QStringList& userIds) { ini_.writeString("Login", "LoginList", ListToCommaText(userIds)); }

void ClientSettings::setDefaultServer(const QString& url) { ini_.writeString("SrvInfo", "DefServer", url); }
void ClientSettings::setDefaultUser(const QString& userId) { ini_.writeString("UserInfo", "DefUser", userId); }

// All users share one section, and the user id prefixes the key: user u1 has u1ProjID, u1ComID and
// so on. The braces fill LastProject by position, so this order must follow the order of its
// fields.
LastProject ClientSettings::lastProject(const QString& userId) const {
    return {ini_.readString("LoginUser", userId + "ParentProjID"), ini_.readString("LoginUser", userId + "SingleProjID"),
            ini_.readString("LoginUser", userId + "ProjID"), ini_.readString("LoginUser", userId + "ComID")};
}

void ClientSettings::setLastProject(const QString& userId, const LastProject& p) {
    ini_.writeString("LoginUser", userId + "ParentProjID", p.parentProjId);
    ini_.writeString("LoginUser", userId + "SingleProjID", p.singleProjId);
    ini_.writeString("LoginUser", userId + "ProjID", p.projId);
    ini_.writeString("LoginUser", userId + "ComID", p.comId);
}

// dataAware selects the section, so the same form and box names can hold two separate histories.
// Reader and writer must be given the same flag.
QStringList ClientSettings::comboHistory(const QString& formName, const QString& boxName, bool dataAware) const {
    return CommaTextToList(ini_.readString(dataAware ? "myTDBComboBox" : "myTComboBox", formName + boxName, {}, false));
}

void ClientSettings::setComboHistory(const QString& formName, const QString& boxName, bool dataAware, const QStringList& items) {
    ini_.writeString(dataAware ? "myTDBComboBox" : "myTComboBox", formName + boxName, ListToCommaText(items));
}

// The caller's current width is the fallback, so a column without a stored width stays as it is.
// The key contains the form caption, so a changed caption no longer finds the old widths.
int ClientSettings::gridColumnWidth(const QString& formCaption, const QString& gridName, const QString& field, int current) const {
    return ini_.readInteger("DBGRID", formCaption + gridName + field, current);
}

void ClientSettings::setGridColumnWidth(const QString& formCaption, const QString& gridName, const QString& field, int width) {
    ini_.writeInteger("DBGRID", formCaption + gridName + field, width);
}

int ClientSettings::treeMode() const { return ini_.readInteger("dismode", "tree", 0); }
void ClientSettings::setTreeMode(int mode) { ini_.writeInteger("dismode", "tree", mode); }
int ClientSettings::treeWidth() const { return ini_.readInteger("dismode", "width", 0); }
void ClientSettings::setTreeWidth(int width) { ini_.writeInteger("dismode", "width", width); }

QString ClientSettings::pageFooter(const QString& formCaption) const { return ini_.readString("Flg_Page", "Flg_PageFooter" + formCaption); }

bool ClientSettings::queryPanelHidden(const QString& formCaption) const { return ini_.readBool("HideQry", formCaption, false); }
void ClientSettings::setQueryPanelHidden(const QString& formCaption, bool hidden) { ini_.writeBool("HideQry", formCaption, hidden); }

// Defaults to on, unlike the other switches here, which default to off.
bool ClientSettings::printFooterOnEveryPage() const { return ini_.readBool("PrintHB", "BW", true); }
void ClientSettings::setPrintFooterOnEveryPage(bool on) { ini_.writeBool("PrintHB", "BW", on); }

// Here the section name itself comes from the caller, so each project prefix has its own set of
// entries. The digits pass through as plain text without being interpreted.
QString ClientSettings::hiddenColumns(const QString& projPrefix, const QString& formName, const QString& formCaption) const {
    return ini_.readString(projPrefix, formName + formCaption);
}

void ClientSettings::setHiddenColumns(const QString& projPrefix, const QString& formName, const QString& formCaption,
                                      const QString& digits) {
    ini_.writeString(projPrefix, formName + formCaption, digits);
}

int ClientSettings::style() const { return ini_.readInteger("Style", "var", 0); }
void ClientSettings::setStyle(int style) { ini_.writeInteger("Style", "var", style); }
QString ClientSettings::skinFile() const { return ini_.readString("Skin", "File"); }
void ClientSettings::setSkinFile(const QString& file) { ini_.writeString("Skin", "File", file); }
void ClientSettings::setImeName(const QString& name) { ini_.writeString("ImeName", "ImeName", name); }

// The fallback is fetched at each call, so a later SetDefaultTransServer() also affects settings
// objects that already exist.
QString ClientSettings::transServer() const { return ini_.readString("Trans", "server", DefaultTransServer()); }
QString ClientSettings::transPort() const { return ini_.readString("Trans", "Port", "10001"); }
void ClientSettings::setTrans(const QString& server, const QString& port) {
    ini_.writeString("Trans", "server", server);
    ini_.writeString("Trans", "Port", port);
}

QString DefaultTransServer() { return g_transServer; }
// Changes only the value in memory; nothing is written to Client.ini, and a server stored there
// still takes precedence.
void SetDefaultTransServer(const QString& server) { g_transServer = server; }
QString DefaultWebAddress() { return g_webAddress; }
void SetDefaultWebAddress(const QString& hostAndPort) { g_webAddress = hostAndPort; }

// ---- webSite.ini ----

WebSiteSettings::WebSiteSettings(const QString& path) : ini_(path) {}
// Both addresses share one fallback, so they are equal until at least one is stored in the file.
QString WebSiteSettings::addr1() const { return ini_.readString("webaddr", "addr1", DefaultWebAddress()); }
QString WebSiteSettings::addr2() const { return ini_.readString("webaddr", "addr2", DefaultWebAddress()); }
// Unlike the other two, the fallback is built from the given host and ignores the default web
// address: host srv gives srv:10008. A stored entry replaces the whole text, port included.
QString WebSiteSettings::fileAddr(const QString& serverHost) const {
    return ini_.readString("webaddr", "FileAddr", serverHost + QStringLiteral(":10008"));
}

}  // namespace veltrane::core
