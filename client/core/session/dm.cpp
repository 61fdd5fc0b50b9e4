/*
 * Builds the client's data module and keeps it reachable through one global pointer. A shared
 * message and HTTP channel carry the calls of its data connections and remote services, so a
 * session id, address or cipher set once reaches them all. Datasets are bound to those connections
 * or to the one of TDM_Client, which must exist first. After construction, LoadCompanyData fills
 * three datasets from one batch, and AfterLogin passes the login's result on and runs the hook.
 */
#include "veltrane/core/session/dm.h"

#include "veltrane/services/datasnapserver.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/global_reads.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {
// Not owning: the constructor sets it, the destructor clears it, and DM() and HasDM() read it.
TDM* g_dm = nullptr;
}  // namespace

DataConnection::DataConnection(const char* componentName, const char* serviceName) : name_(QString::fromLatin1(componentName)) {
    connection_.setServiceName(serviceName);
    server_ = std::make_unique<services::DataSnapRemoteServer>(connection_);
}

// Defined here because deleting server_ needs the complete DataSnapRemoteServer type.
DataConnection::~DataConnection() = default;

TDM::TDM(TDM_Client& dmClient, QObject* parent)
    : QObject(parent),
      ROBM(std::make_shared<remoting::BinMessage>()),
      ROWIHTTPC(std::make_shared<remoting::TROHttpChannel>()),
      dmClient_(dmClient) {
    setObjectName(QStringLiteral("DM"));
    ForceDateFormat();
    SuppressChannelProgress = false;
    IdleCount = 0;
    QDir().mkpath(TempPath());
    clientIni_ = std::make_unique<ClientSettings>(ClientIniPath());
    clientIni_->resetAttributes();
    webSiteIni_ = std::make_unique<WebSiteSettings>(WebSiteIniPath());
    RunSession().Update([](TGVar& s) { s.EditionID = 1; });

    // Only a starting address: ConnectChannel in the login backend replaces the target and
    // timeout.
    ROWIHTTPC->setTargetUrl(QStringLiteral("http://127.0.0.1:10001/BIN"));
    ROWIHTTPC->setTimeout(kDefaultTimeout);
    // Reads the keys through clientIni_, so the settings must have been created by now.
    SetChannelCipher();
    // Traffic in either direction restarts the idle count.
    ROWIHTTPC->onSend = [this] { IdleCount = 0; };
    ROWIHTTPC->onReceive = [this] { IdleCount = 0; };
    ROWIHTTPC->onProgress = [this](const remoting::TransferProgress& p) {
        if (!SuppressChannelProgress && onChannelProgress) onChannelProgress(p.done, p.total);
    };

    for (DataConnection* c : {&RODSC, &RODSOper, &RODSBase, &RODSBase2, &RODSCost, &RODSProdVal, &RODSMaterial, &RODSRep, &RODSdrsj,
                              &RODS_LWFB, &RODSaccs, &RODSGCZ, &GclService}) {
        c->connection().setMessage(ROBM);
        c->connection().setChannel(ROWIHTTPC);
    }
    NetService = remoting::TRORemoteService(ROBM, ROWIHTTPC, "NetService");
    BaseService = remoting::TRORemoteService(ROBM, ROWIHTTPC, "BaseService");
    accsSvr = remoting::TRORemoteService(ROBM, ROWIHTTPC, "accsService");

    auto bind = [](dataset::ClientDataSet& ds, const char* name, const char* provider, dataset::RemoteServer& server) {
        ds.setName(QString::fromLatin1(name));
        ds.setProviderName(QString::fromLatin1(provider));
        ds.setRemoteServer(&server);
    };
    bind(SysComName, "SysComName", "DSP_SysComName", RODSC.server());
    bind(dsBase, "dsBase", "DSP_SysBaseInfo", RODSC.server());
    // These two go through TDM_Client's connection, which has its own message; that is why the
    // session id is set there as well as on ROBM.
    bind(SysProjName, "SysProjName", "DSP_SysProjName", dmClient.RODataSnapServer());
    bind(SysParams, "SysParams", "DSP_SysParams", dmClient.RODataSnapServer());
    bind(CDSlj, "CDSlj", "DSP_PickData", RODSBase.server());
    bind(FlowStep, "FlowStep", "DSP_FlowStep", RODSBase.server());
    bind(FlowStepPerson, "FlowStepPerson", "DSP_FlowStepPerson", RODSBase.server());
    // The company name of a project, and the kind of its row (4: a unit work).
    SysProjName.addLookupField(QStringLiteral("sComName"), dataset::DataType::String, 255, QStringLiteral("ComID"), &SysComName,
                               QStringLiteral("ComID"), QStringLiteral("ComName"));
    SysProjName.addCalculatedField(QStringLiteral("IDX"), dataset::DataType::Integer);
    SysProjName.onCalcFields = [](dataset::ClientDataSet& ds) {
        // IsSingleProj = 1 gives IDX 4; another value, or a row set without that field, gives 0.
        dataset::Field* single = ds.findField(QStringLiteral("IsSingleProj"));
        ds.fieldByName(QStringLiteral("IDX")).setAsInteger(single && single->asInteger() == 1 ? 4 : 0);
    };

    // Published only once the datasets are bound, so an exception earlier in the constructor
    // leaves no dangling pointer behind.
    g_dm = this;
    dmClient.Attach(*this);
}

TDM::~TDM() {
    // Another TDM may have taken the pointer over since; its registration must stay.
    if (g_dm == this) g_dm = nullptr;
    DeleteFolder(AppPath() + QStringLiteral("~temp"));
}

// Keys missing from the ini fall back to the built-in ones. Runs again after AdoptServerKeys has
// written new keys, since the channel keeps the old ones until setKeys.
void TDM::SetChannelCipher() {
    remoting::ChannelKeys keys;
    os::IniFile& ini = clientIni_->ini();
    keys.sendKey = ini.readString(QStringLiteral("Channel"), QStringLiteral("SendKey"), QString::fromLatin1(kSendKey)).toLatin1();
    keys.receiveKey = ini.readString(QStringLiteral("Channel"), QStringLiteral("ReceiveKey"), QString::fromLatin1(kReceiveKey)).toLatin1();
    ROWIHTTPC->setKeys(keys);
    ROWIHTTPC->setEncryption(true);
}

// The order of the three statements is a contract with LoadCompanyData, which pairs them by index
// with providers and datasets. Projects match on either of two patterns: for projId 0203 these are
// 0203% and the ProjectPrefix result followed by %. A null isdelete counts as not deleted.
QStringList TDM::CompanyDataSql(const QString& comId, const QString& projId) {
    const QString prefix = ProjectPrefix(projId);
    return {
        QStringLiteral("select * from Sys007   order by stype,sno "),
        QStringLiteral("select ComID+ProjID as ID,* from base002  where isnull(isdelete,0)=0 and comID=") + QuotedStr(comId) +
            QStringLiteral("  and (ProjID like ") + QuotedStr(projId + QLatin1Char('%')) + QStringLiteral(" or ProjID like ") +
            QuotedStr(prefix + QLatin1Char('%')) + QLatin1Char(')'),
        QStringLiteral("select svale,sName  from Sys090 where comid=") + QuotedStr(comId) + QStringLiteral(" and Projid=") +
            QuotedStr(prefix) + QStringLiteral("  "),
    };
}

void TDM::LoadCompanyData(const QString& comId, const QString& projId) {
    const QStringList sql = CompanyDataSql(comId, projId);
    const char* providers[3] = {"DSP_SysBaseInfo", "DSP_SysProjName", "DSP_PickData"};
    std::vector<ProviderSql> items;
    for (int i = 0; i < 3; ++i) items.push_back({QString::fromLatin1(providers[i]), sql[i]});
    const std::vector<QByteArray> packets = GetProviderData(*this, BatchService::Base, items);
    // Checked before any dataset is touched, so a short reply leaves all three with their former
    // rows.
    if (packets.size() < 3) throw Error(u"服务器没有返回单位数据"_s);
    dataset::ClientDataSet* targets[3] = {&dsBase, &SysProjName, &SysParams};
    for (int i = 0; i < 3; ++i) {
        // Keeps each dataset's command in step with the rows it now holds.
        targets[i]->setCommandText(sql[i]);
        targets[i]->setData(packets[i]);
    }
}

void TDM::AfterLogin() {
    BeginProgress();
    // Ends the progress display on every way out, including an exception from the hook.
    struct End {
        ~End() { EndProgress(); }
    } end;
    const TFrmLoginModel* login = DMLogin().LoginModel();
    if (login && login->LoginReturn) DMLogin().TakeLoginResult(*login->LoginReturn);
    RunSession().Update(
        [](TGVar& s) { s.Display.statusUser = u" 用户："_s + s.UserName + QLatin1Char('(') + s.UserID + QLatin1Char(')'); });
    if (afterLoginHook) afterLoginHook();
}

void TDM::OpenDictionary() {
    // An active dsBase keeps its rows, such as those from LoadCompanyData.
    if (!dsBase.active()) OpenDataSetRetry(dsBase, QStringLiteral("select * from sys007"));
}

TDM& DM() {
    // Counted before the check, so a read that throws is counted too.
    CountGlobalRead();
    if (!g_dm) throw Error(u"数据模块DM尚未建立"_s);
    return *g_dm;
}
bool HasDM() {
    CountGlobalRead();
    return g_dm != nullptr;
}

// Ends in a slash so that a file name can be appended directly; the folder is deleted with the
// TDM.
QString TempPath() { return AppPath() + QStringLiteral("~temp/"); }

}  // namespace veltrane::core
