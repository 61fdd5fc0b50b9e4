#include "veltrane/core/session/appcontext.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/mainwindow/mainplaceholder.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/sessionlost.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/os/process.h"
#include "veltrane/services/libraries.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QUuid>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

ClientAppContext* g_context = nullptr;

// True when something accepts connections on the loopback port.
bool portAccepts(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class AppSessionBackend : public SessionBackend {
public:
    explicit AppSessionBackend(TDM& dm) : dm_(dm) {}
    dataset::ClientDataSet& SysComName() override { return dm_.SysComName; }
    dataset::ClientDataSet& SysProjName() override { return dm_.SysProjName; }
    dataset::ClientDataSet& SysParams() override { return dm_.SysParams; }
    void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) override { core::OpenDataSetRetry(ds, sql); }
    void LoadCompanyData(const QString& comId, const QString& projId) override { dm_.LoadCompanyData(comId, projId); }
    bool CheckProjectRight(const TGVar& session, const QString& prefix) override { return core::CheckProjectRight(session, prefix); }
    void SaveLastProject(const TGVar& session) override { DMLogin().SaveLastProject(session); }
    QDate Today() override { return core::Today(); }  // the client's clock, which tests set

private:
    TDM& dm_;
};

class AppLoginBackend : public LoginBackend {
public:
    // `beforeLogin` runs as a login is sent (the windows the login's hooks live on are made then at the latest).
    AppLoginBackend(TDM& dm, TDMLogin& login, TDM_Update& update, std::function<void()> terminate, std::function<void()> navigation,
                    std::function<void()> beforeLogin)
        : dm_(dm),
          login_(login),
          update_(update),
          terminate_(std::move(terminate)),
          navigation_(std::move(navigation)),
          beforeLogin_(std::move(beforeLogin)) {}

    // A server process that does not answer on the configured port (another installation's, on
    // another port) does not count: this one is started then.
    bool IsLocalServerRunning(const QString& port) override {
        return FindProcessByExe(QStringLiteral("VeltraneSvrZ.exe")) != 0 && portAccepts(static_cast<quint16>(port.toUInt()));
    }
    void StartProgram(const QString& path) override { os::spawnProgram(path, {}, false); }
    void WaitForServer(const QString&, const QString& port, int ms) override {
        const quint16 p = static_cast<quint16>(port.trimmed().toUInt());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        QCoreApplication::processEvents();
        while (std::chrono::steady_clock::now() < end) {
            if (p != 0 && portAccepts(p)) break;
            QThread::msleep(100);
        }
        QCoreApplication::processEvents();
    }
    void AdoptServerKeys(const QString& serverIniPath) override {
        const os::IniFile server(serverIniPath);
        const QString send = server.readString(QStringLiteral("Channel"), QStringLiteral("SendKey"));
        const QString receive = server.readString(QStringLiteral("Channel"), QStringLiteral("ReceiveKey"));
        if (send.isEmpty() || receive.isEmpty()) return;
        os::IniFile& own = dm_.ClientIni().ini();
        own.writeString(QStringLiteral("Channel"), QStringLiteral("SendKey"), send);
        own.writeString(QStringLiteral("Channel"), QStringLiteral("ReceiveKey"), receive);
        dm_.SetChannelCipher();
    }
    void ConnectChannel(const QString& target, int timeoutMs) override {
        dm_.ROWIHTTPC->setTargetUrl(target);
        dm_.ROWIHTTPC->setTimeout(timeoutMs);
    }
    int GetLocalVersion() override { return update_.GetLocalVersion(); }
    void CheckNewVersion() override { update_.CheckNewVersion(); }
    bool UpdateStarted() override { return core::UpdateStarted; }
    void ClearUpdateStarted() override { core::UpdateStarted = false; }
    bool Login(const QString& userId, const QString& password, int loginType, const LoginInfoData& info, LoginReturnData& ret) override {
        if (beforeLogin_) beforeLogin_();
        return login_.Login(userId, password, loginType, info, ret);
    }
    void SetSessionId(const QString& guidText) override {
        const QUuid id = QUuid::fromString(guidText.trimmed());
        if (id.isNull()) throw Error(QStringLiteral("'%1' is not a valid GUID value").arg(guidText));
        dm_.ROBM->setClientId(id);
        // The server checks the session on every call, so the data connection of TDM_Client, which
        // has a message of its own, carries it too.
        DM_Client().ROBinMsg->setClientId(id);
    }
    void CreateNavigation() override {
        if (navigation_) navigation_();
    }
    void AfterLogin() override { dm_.AfterLogin(); }
    void Terminate() override {
        if (terminate_) terminate_();
    }
    void SetBusy(bool busy) override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    }
    QString DiskSerial() override { return GetDiskSerial().trimmed(); }
    QString ComputerName() override { return GetLocalComputerName(); }
    QString UserName() override { return GetLocalUserName(); }

private:
    TDM& dm_;
    TDMLogin& login_;
    TDM_Update& update_;
    std::function<void()> terminate_;
    std::function<void()> navigation_;
    std::function<void()> beforeLogin_;
};

}  // namespace

QStringList StartUpWindowClasses() {
    return {QStringLiteral("TDMGlobalFun"),
            QStringLiteral("TfmFun"),
            QStringLiteral("Tfrm_cxtj_input"),
            QStringLiteral("TfrmPickContract"),
            QStringLiteral("TfrmPickProj"),
            QStringLiteral("TFrmPickCtlMaterialKCL"),
            QStringLiteral("TFrmPickCtlMaterial"),
            QStringLiteral("TFrmPickCtlMaterialPlan"),
            QStringLiteral("TFrmPickGCWCL"),
            QStringLiteral("TFrmDRQSJJ"),
            QStringLiteral("TFrmDRzjjh"),
            QStringLiteral("TfrmCalPrice"),
            QStringLiteral("TFrmTZje")};
}

ClientAppContext* AppContext() { return g_context; }

bool InstallQtTranslations() {
    static QPointer<QTranslator> installed;
    if (installed) return true;
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // The program speaks Chinese whatever the machine's locale: Qt's own catalogue of it ("qt"
    // brings "qtbase" along) makes the standard buttons and Qt's dialogs Chinese too.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* t = new QTranslator(app);
    if (!t->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), dir) &&
        !t->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    // Qt's widgets write dates, month and day names and file sizes in the default locale; numbers
    // keep the plain form the program writes everywhere (no group separators).
    QLocale widgets = chinese;
    widgets.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(widgets);
    return true;
}

QObject* ClientAppContext::module(const QString& className) const {
    for (const auto& [name, m] : modules_)
        if (name == className) return m;
    return nullptr;
}

QString ClientAppContext::PresetUserId(const QStringList& arguments) {
    QString preset;
    if (!arguments.isEmpty() && !arguments[0].isEmpty()) {
        preset = arguments[0];
        if (arguments.size() > 1 && !arguments[1].isEmpty()) preset = arguments[1];
    }
    return preset;
}

ClientAppContext::ClientAppContext(QStringList arguments) : arguments_(std::move(arguments)) {
    services::registerAllLibraries();
    g_context = this;
}

ClientAppContext::~ClientAppContext() {
    loggedIn_ = false;
    InstallSessionLostHandler({});
    Shutdown() = ShutdownHooks{};
    SetFrmCloseSys(nullptr);
    RunSession().SetBackend(nullptr);
    for (auto it = others_.rbegin(); it != others_.rend(); ++it) delete it->data();
    others_.clear();
    closeSys_.reset();
    login_.reset();
    splash_.reset();
    delete main_;
    main_ = nullptr;
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) delete it->second;
    modules_.clear();
    if (dmLogin_) dmLogin_->SetLoginModel(nullptr);
    dmUpdate_.reset();
    dmLogin_.reset();
    session_.reset();
    backend_.reset();
    dm_.reset();
    dmClient_.reset();
    if (g_context == this) g_context = nullptr;
}

void ClientAppContext::CreateModules() {
    dmClient_ = std::make_unique<TDM_Client>();
    dm_ = std::make_unique<TDM>(*dmClient_);
    session_ = std::make_unique<AppSessionBackend>(*dm_);
    RunSession().SetBackend(session_.get());
    for (const char* name : {"TDM_QDDE", "TDMC_Operation"})
        if (QObject* m = CreateRegisteredModule(QString::fromLatin1(name))) modules_.emplace_back(QString::fromLatin1(name), m);
    dmLogin_ = std::make_unique<TDMLogin>(*dm_);
    dmUpdate_ = std::make_unique<TDM_Update>();
    dmUpdate_->serverVersion = [this](QString& message) {
        QByteArray msg;
        const int v = dmLogin_->FileTransferProxy->GetFileVerMsgEx(QByteArray(TDM_Update::kSoftId), msg);
        message = os::fromGbk(msg);
        return v;
    };
    dmUpdate_->loginWindow = [this]() -> QWidget* { return login_.get(); };
}

void ClientAppContext::CreateMainWindow() {
    if (main_) return;
    main_ = CreateRegisteredForm(QStringLiteral("TFrmClientMain"), nullptr);
    if (!main_) main_ = new TFrmMainPlaceholder();
}

void ClientAppContext::CreateWindows(bool deferHidden) {
    if (!deferHidden) CreateMainWindow();
    backend_ = std::make_unique<AppLoginBackend>(
        *dm_, *dmLogin_, *dmUpdate_,
        [this] {
            terminate_ = true;
            QCoreApplication::quit();
        },
        [this] {
            CreateHiddenWindows();  // the navigation hangs on the main window
            if (createNavigation) createNavigation();
        },
        [this] { CreateHiddenWindows(); });
    login_ = std::make_unique<TFrmLogin>(*backend_, dm_->ClientIni());
    dmLogin_->SetLoginModel(&login_->model());
    closeSys_ = std::make_unique<TFrmCloseSys>();
    SetFrmCloseSys(closeSys_.get());
    if (!deferHidden) CreateHiddenWindows();
}

void ClientAppContext::CreateHiddenWindows() {
    if (hiddenWindowsMade_) return;
    hiddenWindowsMade_ = true;
    CreateMainWindow();
    if (QWidget* progress = CreateRegisteredForm(QStringLiteral("TFrmProgress"), nullptr)) others_.push_back(progress);
    for (const QString& cls : StartUpWindowClasses())
        if (QWidget* w = CreateRegisteredForm(cls, nullptr)) others_.push_back(w);
}

void ClientAppContext::InstallShutdown() {
    ShutdownHooks& h = Shutdown();
    h.logout = [this] {
        loggedIn_ = false;  // the session is given up: a refusal of the logout asks for no login again
        dmLogin_->Logout();
    };
    h.terminate = [this] {
        terminate_ = true;
        // Qt ends the loop only when every window agrees to close: the main window must not ask.
        Shutdown().ending = true;
        QCoreApplication::quit();
    };
    h.restart = [this] {
        if (restart) {
            restart();
            return;
        }
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, AppPath());
    };
}

void ClientAppContext::StartUp() { StartUpWith(false); }

void ClientAppContext::StartUpToLogin() { StartUpWith(true); }

void ClientAppContext::StartUpWith(bool deferHidden) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Arrow {
        ~Arrow() { QGuiApplication::restoreOverrideCursor(); }
    } arrow;
    ForceDateFormat();
    // The application's title (message boxes without a caption of their own show it). Set as its
    // name, not as its display name, which Qt would append to the caption of every window.
    QApplication::setApplicationName(u"Dunmarel-客户端"_s);
    InstallQtTranslations();
    splash_ = std::make_unique<TFrmSplash>();
    // A splash screen shown before the event loop runs is painted as it shows (Qt delivers the
    // window's exposure there and then). A second paint would only wait for the display server to
    // take the first one; it is painted here only when the showing did not paint it.
    splash_->show();
    if (!splash_->painted()) splash_->repaint();
    QCoreApplication::processEvents();

    CreateModules();
    CreateWindows(deferHidden);
    InstallShutdown();
    InstallSessionLostHandler([this] { ReLogin(); }, [this] { return loggedIn_ && !terminate_ && !Shutdown().ending; });

    preset_ = PresetUserId(arguments_);
    if (!preset_.isEmpty()) login_->presetUserId(preset_);

    splash_->hide();
    // Freeing the hidden splash waits for the display server to let go of its window's pixels:
    // when the login window is to show at once, that is left until the login window has painted.
    if (!deferHidden) splash_.reset();
}

namespace {
// Makes the hidden windows after the login window's first paint (the event loop's next turn, so
// that the paint reaches the screen first).
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                then_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
};
}  // namespace

bool ClientAppContext::RunLogin() {
    if (!hiddenWindowsMade_ || splash_)
        new AfterFirstPaint(login_.get(), [this] {
            splash_.reset();
            CreateHiddenWindows();
        });
    if (onLoginShown) QTimer::singleShot(0, login_.get(), [this] { onLoginShown(*login_); });
    const int result = login_->exec();
    splash_.reset();
    CreateHiddenWindows();
    if (result != QDialog::Accepted || terminate_) {
        terminate_ = true;
        return false;
    }
    loggedIn_ = true;
    main_->showMaximized();
    return true;
}

bool ClientAppContext::ReLogin() {
    if (!login_ || !loggedIn_ || terminate_ || Shutdown().ending) return false;
    TFrmLoginModel& m = login_->model();
    // The same user: the open windows hold his rows and rights. The password is typed again unless
    // it is remembered.
    const QString user = m.userId;
    m.password.clear();
    m.modalResult = TFrmLoginModel::ModalResult::None;
    m.CanClose = false;
    login_->presetUserId(user);
    login_->ComboBoxUserID->setEnabled(false);
    if (onLoginShown) QTimer::singleShot(0, login_.get(), [this] { onLoginShown(*login_); });
    const int result = login_->exec();
    login_->ComboBoxUserID->setEnabled(true);
    if (result == QDialog::Accepted && !terminate_) return true;
    // Without a session no window can go on: the program ends, as the exit button ends it at start.
    loggedIn_ = false;
    if (!terminate_)
        ShowBox(main_, u"提示"_s, u"没有重新登录，程序将关闭，未保存的数据不能再保存！"_s, BoxIcon::Information, BoxButtons::Ok);
    if (Shutdown().terminate) Shutdown().terminate();
    return false;
}

int ClientAppContext::Run() {
    try {
        StartUpToLogin();
        if (!RunLogin()) return 0;
    } catch (...) {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        HandleCurrentException();
        return 1;
    }
    if (terminate_) return 0;
    return QApplication::exec();
}

}  // namespace veltrane::core
