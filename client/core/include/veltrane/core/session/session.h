#pragma once
// The session: who is logged in, the current company and project with their flags, the system
// parameters of the project group, the accounting period, cached data packets, and the SQL filter
// texts every query appends (functions of its fields).
//
// The session is a value (TGVar): it is copied, compared and handed out const. One store
// (SessionStore) holds the current value; choosing a company or a project, the login, a new
// resource type code or a cached packet makes a new value that replaces the old one whole, and
// each replacement is announced once (SessionNotifier::changed, with the specific signals of what
// it changed). The run has one store, RunSession(); windows read its value through their context
// (Session()) and write only through the store's operations (Store()). Connect to the notifier with
// a context object so that the connection ends with the window. The main window places the display
// texts of the value's Display whenever displayChanged() fires, and re-applies its
// parameter-dependent menus on projectChanged().

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::core {

class TGVar;

// What the session store needs of the data modules: the shared datasets of the company, its
// projects and the parameters, and the few server operations of a company or project change.
// The application context implements it with TDM, TDM_Client and TDMLogin; tests with a fake.
class SessionBackend {
public:
    virtual ~SessionBackend() = default;
    virtual dataset::ClientDataSet& SysComName() = 0;   // base001 rows of the company and below
    virtual dataset::ClientDataSet& SysProjName() = 0;  // the company's projects of the group
    virtual dataset::ClientDataSet& SysParams() = 0;    // sName / sVale of the group (Sys090)
    // Opens the dataset with the SQL text, with the waits and retries of the data helpers.
    virtual void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) = 0;
    // Reloads the dictionary, the company's projects and the parameters of the project's group.
    virtual void LoadCompanyData(const QString& comId, const QString& projId) = 0;
    // Asks the server whether the session's login user may open projects of its company and the
    // group prefix.
    virtual bool CheckProjectRight(const TGVar& session, const QString& prefix) = 0;
    // Remembers the session's project as its login user's last one ("Client.ini").
    virtual void SaveLastProject(const TGVar& session) = 0;
    // The client's clock (the accounting period follows the client's date).
    virtual QDate Today() { return QDate::currentDate(); }
};

// Change notifications of the session store. Every replacement of the value emits changed() once;
// the specific signals before it say what the replacement was about (each at most once).
class SessionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void companyChanged();   // a new company was taken
    void projectChanged();   // a project was taken (or cleared), or its parameters were read again
    void displayChanged();   // a text of TGVar::Display changed (or the same project was shown again)
    void typeCodeChanged();  // a new resource type code
    void changed();          // the store holds a new value
};

// The main window's caption until the first project, and the front of it afterwards.
inline const QString kProductCaption = QStringLiteral("Dunmarel-客户端(V2019/310)");

// The texts the session shows in the main and navigation windows.
struct SessionDisplay {
    QString statusCompany;      // status panel 0: "单位：" + company name
    QString statusProject;      // status panel 1: "项目：" + name (+ "(项目已结束)"), or "项目：无"
    QString navCompany;         // navigation window's company label
    QString navProject;         // navigation window's project label ("--未选中", "--未选择项目")
    QString navCurrentProject;  // navigation window's line "当前项目：" + name, or "当前项目：无"
    QString mainCaption;        // the main window's caption; empty until the first project, then the
                                // product caption, MainCaption and the accounting period
    QString statusServer;       // status panel 3: " 服务器：" + address + ":" + port (set by the login)
    QString statusUser;         // status panel 2: " 用户：" + name + "(" + id + ")" (set after login)
    bool projectShown = false;  // a project is selected: the navigation menu panel is laid out and enabled
    bool hideZBQD = false;      // parameter "ChkZBQD": hide "中标清单计价" (and its tree twin)
    bool hideTSQD = false;      // parameter "ChkTSQD": hide "图算清单计价" (and its tree twin)
    int tipResets = 0;          // counts the resets of the navigation window's tip line (5000 ms)

    bool operator==(const SessionDisplay&) const = default;
};

// The project part of the session, as choosing a project sets it.
struct SessionProject {
    QString ProjID;
    QString ProjName;  // a unit work: parent's name + "----" + own name
    bool IsSingleProj = false;
    QString SingleProjID;  // a unit work's own id
    QString DataProjID;    // the project whose data windows use (a unit work's parent)
    bool IsLock = false;
};

// The project of the company's projects dataset whose cursor stands on it (the cursor is left there).
SessionProject ProjectOf(dataset::ClientDataSet& projects, const QString& comId, const QString& projId);

// The session value. Copies are independent; the store's value is handed out const.
class TGVar {
public:
    // ---- login and company ----
    QString UserID;         // login user id
    QString UserName;       // login user's name
    QString RoleID;         // the user's role
    QString UserComID;      // the user's own company
    int UserProjLevel = 0;  // <= 77: every project change asks the server; > 87: last project without membership test
    int UserDataLevel = 0;  // < 10: the user sees only own records (OwnRecordsFilterText)
    int AudiLevel = 0;      // approval level
    int EditionID = 0;      // edition (1 once TDM exists, then the login's)
    QString ComID;          // current company (SessionStore::ChooseCompany)
    QString ComName;
    bool IsFlow = false;  // approval workflow in use
    bool IsAZ = false;    // installation mode
    QString ServerHost;   // the server host the login connected to

    // ---- current project ----
    QString ProjID;    // read through GetProjID
    QString ProjName;  // for a unit work: parent's name + "----" + own name
    bool IsSingleProj = false;
    QString SingleProjID;  // a unit work's own id, else empty
    QString DataProjID;    // the project whose data windows use (a unit work's parent)
    bool IsLock = false;   // the project is closed
    QString MainCaption;   // leading part of the main window's caption

    // ---- parameter flags ("1" = on), read on every project change ----
    bool ChkYDJQ = false, ChkYMJQ = false, chkBZBX = false, chkBWBX = false;
    bool IsMaterialPlan = false, ChkFLCL = false, chk_xyjh = false, chkclglht = false;
    bool AutoFCD = false, AutoJXD = false, AutoZCD = false, chkkzj = false, chklwglht = false;
    bool Chkclcgglht = false, Chkzjglht = false, Chkjxglht = false, Chkfbglht = false;
    QString ResSelect;
    int rgCellType = 0;                                                      // template mode of the sheet windows
    int ACBegin = 26;                                                        // first day of the accounting month
    int ACEnd = 25;                                                          // last day of the accounting month
    QTime sbksTime{3, 0}, sbjsTime{9, 0}, xbksTime{17, 0}, xbjsTime{23, 0};  // attendance windows

    // ---- accounting period ----
    int ACYear = 0;
    int ACMonth = 0;
    QDate PeriodBegin;
    QDate PeriodEnd;

    // ---- resource type code of the material windows (SessionStore::SetTypeCode) ----
    QString TypeCode;

    // ---- pending ids: what the next opened window is to show ----
    // A window still leaves these for the one it opens by writing them on the value it reads; they
    // are no part of what the session is and go once the opened windows are handed their ids.
    mutable QString CostKind;
    mutable QString CGComID;
    mutable QString LabourBillID;
    mutable QString SubcontractID;
    mutable QString MaterialBillID;
    mutable QString MaterialRequestID;
    mutable QString FundBillID;
    mutable QString ExpenseID;
    mutable QString FinaExpenseID;
    mutable QString EquipmentBillID;
    mutable QString VariationID;
    mutable QString SiteLogID;
    mutable QString ContractID;
    mutable QString ACType;
    mutable QString ContractTypeFilter;

    // ---- cached data packets (empty until a window stores one) ----
    QByteArray CGComData;        // emptied on every project change
    QByteArray FinanceData;      // emptied on every project change
    QByteArray BillListData;     // emptied on every project change
    QByteArray StockInListData;  // emptied on every project change
    QByteArray MaterialData;     // emptied when TypeCode changes
    QByteArray MaterialDirData;  // emptied when TypeCode changes

    // ---- display ----
    SessionDisplay Display;

    // ---- functions of the value ----
    QString GetProjID() const { return ProjID; }
    // ProjID up to and including its first "G"; empty when it has none.
    QString GetProjPrefix() const;
    // "Admin" or "001", letter case ignored.
    bool IsAdmin() const;
    // The companies the user may see: own company, current company and the other companies of sys001.
    QString GetComFilter() const;
    // The accounting period of a month: begin on ACBegin (of the month before when ACEnd < ACBegin),
    // end on ACEnd (lowered by up to three days to the month's last day). Raises Error("'y-m-d' is
    // not a valid date") when ACBegin gives no date.
    void GetPeriodDates(int year, int month, QDate& end, QDate& begin) const;
    // The filter texts every query appends (spaces included).
    QString ComFilterText() const;         // " ComID = '<ComID>' "
    QString ProjFilterText() const;        // "  ProjID like '<ProjID>%'  "
    QString ComProjFilterText() const;     // " ComID = '<ComID>' and ProjID = '<ProjID>'  "
    QString DataProjFilterText() const;    // unit work: GetComFilter() + " and ProjID = '<DataProjID>'  ", else ComProjFilterText()
    QString OwnRecordsFilterText() const;  // " and OperaterID like '%<UserName>%'" for data levels below 10, else empty
};

// The one store of a session value. Its value is replaced whole: an operation works on a copy and
// puts it in place when it is complete, then emits what changed and changed() once. The value's
// address stays the same for the store's life, so a reference taken from Value() always reads the
// current value. Main thread only.
class SessionStore {
public:
    explicit SessionStore(TGVar initial = {});
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    const TGVar& Value() const { return value_; }

    void SetBackend(SessionBackend* backend) { backend_ = backend; }
    SessionBackend* Backend() const { return backend_; }
    SessionNotifier* Notifier() { return &notifier_; }

    // ---- replacements ----
    // Takes `next` as the value; the specific signals follow what differs from the old one.
    void Replace(const TGVar& next);
    // A copy of the value changed by `change`, taken as the value (Replace).
    template <typename Change>
    void Update(Change&& change) {
        TGVar next = value_;
        std::forward<Change>(change)(next);
        Replace(next);
    }
    // The login's answer: the user, then the user's company (ChooseCompany).
    void Login(const QString& userId, const QString& userName, const QString& roleId, const QString& comId);
    // Takes the company: loads it and the companies below it into SysComName and shows its name.
    // Nothing happens when the id is the current one, or when the load fails.
    void ChooseCompany(const QString& id);
    // Takes the project: checks the right (project level <= 77), reloads the group's data when the
    // prefix changes, reads the project's row, parameters and accounting period and remembers it as
    // the last project. Raises Error("您无权访问该项目!请管理员给您授予访问权限!") when the server
    // refuses; the project then stays as it was (the project's packets are emptied). An empty id,
    // or one not among the company's projects, clears the project. The current project again only
    // shows it again (displayChanged).
    void ChooseProject(const QString& projId);
    // The project window's choice: the company, then the project, as one new value.
    void ChooseProject(const QString& comId, const QString& projId);
    // The last project of the login user: its data and unit-work ids as remembered, then the project.
    void RestoreProject(const QString& dataProjId, const QString& singleProjId, const QString& projId);
    // A new resource type code empties the material packets.
    void SetTypeCode(const QString& code);
    void SetCGComData(const QByteArray& p);
    void SetFinanceData(const QByteArray& p);
    void SetMaterialData(const QByteArray& p);
    void SetMaterialDirData(const QByteArray& p);
    void SetBillListData(const QByteArray& p);
    void SetStockInListData(const QByteArray& p);
    // Reads the parameter fields, the control mode, the menu switches of Display and the accounting
    // period from the backend's parameters again (after the parameter window saved the current
    // group's rows): projectChanged and displayChanged.
    void ReadParameters();

    // ---- the shared datasets of the session ----
    // Value of a field of the current project's row in SysProjName (null when none).
    QVariant GetProjField(const QString& field) const;
    QString GetDekName() const;
    // sVale of the parameter (exact name), empty when absent.
    QString GetParamValue(const QString& name) const;
    bool ChkSubProj() const;

    // The value for the tests that still fill its fields in place (no signal).
    TGVar& Record() { return value_; }

private:
    enum Change : unsigned { kCompany = 1, kProject = 2, kDisplay = 4, kTypeCode = 8 };
    // Puts `next` in place and emits the specific signals of `changes`, then changed().
    void Commit(TGVar next, unsigned changes);
    // The company's part of a choice on `next`; false when it is the current one.
    bool TakeCompany(TGVar& next, const QString& id);
    // The project's part of a choice on `next`; the changes it makes are added to `changes`.
    void TakeProject(TGVar& next, const QString& id, unsigned& changes);
    // TakeProject on `next`, then Commit; a refused project is committed as far as it came (the
    // project as it was, its packets emptied) and the refusal goes on.
    void CommitProject(TGVar next, const QString& id, unsigned changes);
    void ReadParameters(TGVar& next);
    static void ShowProject(TGVar& next);
    void ClearProject(TGVar& next);
    SessionBackend& backend() const;

    TGVar value_;
    SessionBackend* backend_ = nullptr;
    SessionNotifier notifier_;
};

// The session store of the run.
SessionStore& RunSession();
// The run's session value, writable in place for the tests that fill it (RunSession().Record()).
TGVar& GVar();

// Project prefix of an id: up to and including its first "G"; empty when there is none.
QString ProjectPrefix(const QString& projId);

// The accounting month of a day: the day's month, or the next one when ACBegin >= ACEnd and the
// day is past ACEnd.
void AccountingMonth(const QDate& today, int acBegin, int acEnd, int& year, int& month);

// Parameter switches read from the current group's parameters of a session's store.
bool IsQTControlOn(const SessionStore& store);
// The default time of the kind (1: 3:00, 2: 9:00, 3: 17:00, 4: 23:00), replaced by the parameter's
// value read as a time when the store's parameters hold it.
QTime GetParamTime(const SessionStore& store, const QString& name, int kind);

// The own-records filter for a user name.
QString MakeOwnRecordsFilter(const QString& userName);

}  // namespace veltrane::core
