#pragma once
// TDM, the connection module: the one binary message (ROBM, which carries the session id after
// login) and the HTTP channel (ROWIHTTPC) of every remote call of the session, one data connection
// per server service, the shared datasets of the current company, projects and parameters, the
// program's local folders and settings files, and the idle count.
//
// A window's client dataset reaches a service through a data connection:
//   ds.setRemoteServer(&DM().RODSOper.server());
//   OpenDataSetSql(ds, "select ... where " + session.ComProjFilterText());

#include "veltrane/core/helpers/settings.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace veltrane::core {

class TDM_Client;

// A data connection on the shared message and channel, and the client datasets' server over it.
class DataConnection {
public:
    DataConnection(const char* componentName, const char* serviceName);
    ~DataConnection();
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    const QString& name() const { return name_; }
    remoting::TRODataSnapConnection& connection() { return connection_; }
    dataset::RemoteServer& server() { return *server_; }

private:
    QString name_;
    remoting::TRODataSnapConnection connection_;
    std::unique_ptr<dataset::RemoteServer> server_;
};

class TDM : public QObject {
    Q_OBJECT
public:
    // The channel's keys, its default target and time-out.
    static constexpr const char* kSendKey = "3B7E0A58C1F4962DE8A0B35C7F1D2A94";
    static constexpr const char* kReceiveKey = "A5F1C83E07B29D4618E3F0A7C5B6D219";
    static constexpr int kDefaultTimeout = 300000;

    // DataModuleCreate: the program's formats, AppPath, the work folder "~temp", "Client.ini" and
    // "webSite.ini", EditionID 1, the channel cipher. Binds TDM_Client's connection to the channel.
    explicit TDM(TDM_Client& dmClient, QObject* parent = nullptr);
    // DataModuleDestroy: deletes the work folder.
    ~TDM() override;

    std::shared_ptr<remoting::BinMessage> ROBM;
    std::shared_ptr<remoting::TROHttpChannel> ROWIHTTPC;

    DataConnection RODSC{"RODSC", "OAService"};
    DataConnection RODSOper{"RODSOper", "OperService"};
    DataConnection RODSBase{"RODSBase", "BaseService"};
    DataConnection RODSBase2{"RODSBase2", "BaseService2"};
    DataConnection RODSCost{"RODSCost", "CostService"};
    DataConnection RODSProdVal{"RODSProdVal", "CostService"};
    DataConnection RODSMaterial{"RODSMaterial", "MaterialService"};
    DataConnection RODSRep{"RODSRep", "RepService"};
    DataConnection RODSdrsj{"RODSdrsj", "DRSJService"};
    DataConnection RODS_LWFB{"RODS_LWFB", "LWFBService"};
    DataConnection RODSaccs{"RODSaccs", "accsService"};
    DataConnection RODSGCZ{"RODSGCZ", "sgczService"};
    DataConnection GclService{"GclService", "GclService"};

    // Remote services on the shared message and channel.
    remoting::TRORemoteService NetService;
    remoting::TRORemoteService BaseService;
    remoting::TRORemoteService accsSvr;

    // Shared datasets.
    dataset::ClientDataSet SysComName;      // base001 of the company and below ("DSP_SysComName", RODSC)
    dataset::ClientDataSet dsBase;          // the dictionary Sys007 ("DSP_SysBaseInfo", RODSC)
    dataset::ClientDataSet SysProjName;     // the company's projects of the group (DM_Client.RODataSnapCnt)
    dataset::ClientDataSet SysParams;       // Sys090 sVale, sName (DM_Client.RODataSnapCnt)
    dataset::ClientDataSet CDSlj;           // scratch look-ups ("DSP_PickData", RODSBase)
    dataset::ClientDataSet FlowStep;        // approval flow steps ("DSP_FlowStep", RODSBase)
    dataset::ClientDataSet FlowStepPerson;  // approval flow persons ("DSP_FlowStepPerson", RODSBase)

    // The settings files of the program folder.
    ClientSettings& ClientIni() { return *clientIni_; }
    WebSiteSettings& WebSiteIni() { return *webSiteIni_; }

    // Idle count of the main window: reset whenever a request leaves or a reply arrives.
    int IdleCount = 0;
    // While true the channel's transfer progress does not drive the progress window.
    bool SuppressChannelProgress = false;
    // Called with (done, total) bytes of the channel's transfers (the progress window's gauge).
    std::function<void(qint64 done, qint64 total)> onChannelProgress;

    // Blowfish with the two keys on the channel.
    void SetChannelCipher();
    // One BaseService.GetProviderData call with the dictionary, the company's projects of the
    // group and the group's parameters, filling dsBase, SysProjName and SysParams.
    void LoadCompanyData(const QString& comId, const QString& projId);
    // The three SQL texts of LoadCompanyData.
    static QStringList CompanyDataSql(const QString& comId, const QString& projId);
    // After a successful login: the session record (TDMLogin.TakeLoginResult), then the hook the
    // action list installs (menu rights and installation menus), and the main window's idle timer.
    void AfterLogin();
    std::function<void()> afterLoginHook;
    // Opens the dictionary when it is closed.
    void OpenDictionary();

private:
    TDM_Client& dmClient_;
    std::unique_ptr<ClientSettings> clientIni_;
    std::unique_ptr<WebSiteSettings> webSiteIni_;
};

// The module of the run (created second at start-up); raises when it does not exist.
TDM& DM();
bool HasDM();
// AppPath() + "~temp/".
QString TempPath();

}  // namespace veltrane::core
