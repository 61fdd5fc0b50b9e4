#pragma once
// The two local settings files in the program folder, "Client.ini" and "webSite.ini", with
// every section and key the client reads or writes. Values reach the disk at once; a missing
// key gives the default shown here.

#include "veltrane/os/ini.h"

#include <QString>
#include <QStringList>

namespace veltrane::core {

QString ClientIniPath();   // AppPath() + "Client.ini"
QString WebSiteIniPath();  // AppPath() + "webSite.ini"

// A list as comma text, the way the settings keep lists: items with blanks, commas or quotes
// are quoted ("a b" -> "\"a b\""); reading splits at commas and at unquoted blanks.
QString ListToCommaText(const QStringList& items);
QStringList CommaTextToList(const QString& text);

// The last project of one user (section "LoginUser", keys user id + suffix).
struct LastProject {
    QString parentProjId;  // + "ParentProjID"
    QString singleProjId;  // + "SingleProjID"
    QString projId;        // + "ProjID"
    QString comId;         // + "ComID"
};

class ClientSettings {
public:
    explicit ClientSettings(const QString& path = ClientIniPath());
    os::IniFile& ini() { return ini_; }

    // Drops a read-only flag of the file, so that writes go through.
    void resetAttributes();

    // [Server]
    QString serverHost() const;  // "127.0.0.1"
    QString serverPort() const;  // "10001"
    QString serverTime() const;  // "60"
    void setServer(const QString& host, const QString& port, const QString& time);

    // [Login]
    QString loginUserName() const;
    void setLoginUserName(const QString& userId);
    bool rememberPassword() const;  // ChkPass, false
    void setRememberPassword(bool on);
    // The enciphered password as stored (EncipherText under RememberedPasswordKey()).
    QString storedPassword() const;
    void setStoredPassword(const QString& enciphered);
    QStringList loginList() const;
    void setLoginList(const QStringList& userIds);

    // [SrvInfo] DefServer and [UserInfo] DefUser (written, never read)
    void setDefaultServer(const QString& url);
    void setDefaultUser(const QString& userId);

    // [LoginUser]
    LastProject lastProject(const QString& userId) const;
    void setLastProject(const QString& userId, const LastProject& p);

    // [myTComboBox] / [myTDBComboBox], key form name + box name
    QStringList comboHistory(const QString& formName, const QString& boxName, bool dataAware) const;
    void setComboHistory(const QString& formName, const QString& boxName, bool dataAware, const QStringList& items);

    // [DBGRID], key form caption + grid name + field name
    int gridColumnWidth(const QString& formCaption, const QString& gridName, const QString& field, int current) const;
    void setGridColumnWidth(const QString& formCaption, const QString& gridName, const QString& field, int width);

    // [dismode] tree: 1 = start with the tree navigation
    int treeMode() const;
    void setTreeMode(int mode);
    // [dismode] width: the tree panel's width the user dragged last (0 = none yet)
    int treeWidth() const;
    void setTreeWidth(int width);

    // [Flg_Page] "Flg_PageFooter" + caption (read only)
    QString pageFooter(const QString& formCaption) const;

    // [HideQry] caption
    bool queryPanelHidden(const QString& formCaption) const;
    void setQueryPanelHidden(const QString& formCaption, bool hidden);

    // [PrintHB] BW: print the sheet footer on every page (true)
    bool printFooterOnEveryPage() const;
    void setPrintFooterOnEveryPage(bool on);

    // [<project prefix>] form name + caption: 50 digits "0"/"1", hidden sheet columns 1 to 50
    QString hiddenColumns(const QString& projPrefix, const QString& formName, const QString& formCaption) const;
    void setHiddenColumns(const QString& projPrefix, const QString& formName, const QString& formCaption, const QString& digits);

    // [Style] var, [Skin] File, [ImeName] ImeName: the parameter window's display choices
    int style() const;
    void setStyle(int style);
    QString skinFile() const;
    void setSkinFile(const QString& file);
    void setImeName(const QString& name);

    // [Trans] server and Port: the remote server of the project data transfer
    QString transServer() const;  // DefaultTransServer()
    QString transPort() const;    // "10001"
    void setTrans(const QString& server, const QString& port);

private:
    os::IniFile ini_;
};

// Installation values: the defaults of [Trans] server and of [webaddr] addr1 and addr2.
// Set at start-up from the installation; "127.0.0.1" and "127.0.0.1:10008" unless set.
QString DefaultTransServer();
void SetDefaultTransServer(const QString& server);
QString DefaultWebAddress();
void SetDefaultWebAddress(const QString& hostAndPort);

// webSite.ini, section [webaddr]; only read.
class WebSiteSettings {
public:
    explicit WebSiteSettings(const QString& path = WebSiteIniPath());
    QString addr1() const;  // DefaultWebAddress()
    QString addr2() const;  // DefaultWebAddress()
    // The attachment pages: default the session's server host + ":10008".
    QString fileAddr(const QString& serverHost) const;

private:
    os::IniFile ini_;
};

}  // namespace veltrane::core
