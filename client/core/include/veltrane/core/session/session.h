#pragma once
// The session record: who is logged in, the current company and project with their flags, the
// system parameters of the project group, the accounting period, ids one window leaves for the
// next one to open, cached data packets, and the SQL filter texts every query appends (functions of its fields).
//
// There is one record for the whole run, GVar(). Windows read its fields directly and subscribe to
// its changes through GVar().Notifier() (Qt signals; connect with a context object so the
// connection ends with the window). The main window places the display texts of GVar().Display
// (status panels, navigation labels, caption) whenever displayChanged() fires, and re-applies its
// parameter-dependent menus on projectChanged().

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::core {

// What the session record needs of the data modules: the shared datasets of the company, its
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
    // Asks the server whether the login user may open projects of the company/group prefix.
    virtual bool CheckProjectRight(const QString& prefix) = 0;
    // Remembers the current project as the login user's last one ("Client.ini").
    virtual void SaveLastProject() = 0;
    // The client's clock (the accounting period follows the client's date).
    virtual QDate Today() { return QDate::currentDate(); }
};

// Change notifications of the session record.
class SessionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void companyChanged();   // SetComID took a new company
    void projectChanged();   // SetProjID took (or cleared) a project: ids, flags, parameters, period
    void displayChanged();   // a text of TGVar::Display changed
    void typeCodeChanged();  // SetTypeCode took a new resource type code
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

class TGVar {
public:
    TGVar();
    ~TGVar();
    TGVar(const TGVar&) = delete;
    TGVar& operator=(const TGVar&) = delete;

    // ---- login and company ----
    QString UserID;         // login user id (SetUserID)
    QString UserName;       // login user's name
    QString RoleID;         // the user's role
    QString UserComID;      // the user's own company
    int UserProjLevel = 0;  // <= 77: every project change asks the server; > 87: last project without membership test
    int UserDataLevel = 0;  // < 10: the user sees only own records (OwnRecordsFilterText)
    int AudiLevel = 0;      // approval level
    int EditionID = 0;      // edition (1 once TDM exists, then the login's)
    QString ComID;          // current company (SetComID)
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

    // ---- pending ids: what the next opened window is to show ----
    QString CostKind;
    QString CGComID;
    QString TypeCode;  // set only through SetTypeCode
    QString LabourBillID;
    QString SubcontractID;
    QString MaterialBillID;
    QString MaterialRequestID;
    QString FundBillID;
    QString ExpenseID;
    QString FinaExpenseID;
    QString EquipmentBillID;
    QString VariationID;
    QString SiteLogID;
    QString ContractID;
    QString ACType;
    QString ContractTypeFilter;

    // ---- cached data packets (empty until a window stores one) ----
    QByteArray CGComData;        // emptied on every project change
    QByteArray FinanceData;      // emptied on every project change
    QByteArray BillListData;     // emptied on every project change
    QByteArray StockInListData;  // emptied on every project change
    QByteArray MaterialData;     // emptied when TypeCode changes
    QByteArray MaterialDirData;  // emptied when TypeCode changes

    // ---- display ----
    SessionDisplay Display;

    // ---- operations ----
    void SetBackend(SessionBackend* backend) { backend_ = backend; }
    SessionBackend* Backend() const { return backend_; }
    SessionNotifier* Notifier() { return &notifier_; }

    QString GetProjID() const { return ProjID; }
    void SetUserID(const QString& id) { UserID = id; }
    // Takes the company: loads it and the companies below it into SysComName, shows its name and
    // rebuilds the filters. Nothing happens when the id is the current one.
    void SetComID(const QString& id);
    // Takes the project: checks the right (project level <= 77), reloads the group's data when the
    // prefix changes, reads the project's row, parameters and accounting period, remembers it as the
    // last project and rebuilds the filters. Raises Error("您无权访问该项目!...") when the server
    // refuses; the project then stays as it was. An empty id, or one not among the company's
    // projects, clears the project.
    void SetProjID(const QString& id);
    // The project window's choice: the company, then the project, with one build of the filters.
    void ChooseProject(const QString& comId, const QString& projId);
    void SetTypeCode(const QString& code);
    void SetCGComData(const QByteArray& p) { CGComData = p; }
    void SetFinanceData(const QByteArray& p) { FinanceData = p; }
    void SetMaterialData(const QByteArray& p) { MaterialData = p; }
    void SetMaterialDirData(const QByteArray& p) { MaterialDirData = p; }
    void SetBillListData(const QByteArray& p) { BillListData = p; }
    void SetStockInListData(const QByteArray& p) { StockInListData = p; }

    // Value of a field of the current project's row in SysProjName (null when none).
    QVariant GetProjField(const QString& field) const;
    QString GetDekName() const;
    // ProjID up to and including its first "G"; empty when it has none.
    QString GetProjPrefix() const;
    // sVale of the parameter (exact name), empty when absent.
    QString GetParamValue(const QString& name) const;
    bool ChkSubProj() const;
    // "Admin" or "001", letter case ignored.
    bool IsAdmin() const;
    // The companies the user may see: own company, current company and the other companies of sys001.
    QString GetComFilter() const;
    // The accounting period of a month: begin on ACBegin (of the month before when ACEnd < ACBegin),
    // end on ACEnd (lowered by up to three days to the month's last day). Raises Error("'y-m-d' is
    // not a valid date") when ACBegin gives no date.
    void GetPeriodDates(int year, int month, QDate& end, QDate& begin) const;
    // The filter texts every query appends (spaces included), as functions of the current fields.
    QString ComFilterText() const;         // " ComID = '<ComID>' "
    QString ProjFilterText() const;        // "  ProjID like '<ProjID>%'  "
    QString ComProjFilterText() const;     // " ComID = '<ComID>' and ProjID = '<ProjID>'  "
    QString DataProjFilterText() const;    // unit work: GetComFilter() + " and ProjID = '<DataProjID>'  ", else ComProjFilterText()
    QString OwnRecordsFilterText() const;  // " and OperaterID like '%<UserName>%'" for data levels below 10, else empty
    // Tells the subscribers that Display changed (for code outside the record that sets a text).
    void NotifyDisplay();
    // Sets the parameter fields, the control mode, the menu switches of Display and the accounting
    // period from the backend's parameters (after a project change, or after the parameter window
    // saved the current group's rows).
    void ReadParameters();

private:
    bool TakeCompany(const QString& id);
    void ShowProject();
    void ClearProject();
    SessionBackend& backend() const;

    SessionBackend* backend_ = nullptr;
    SessionNotifier notifier_;
};

// The session record of the run.
TGVar& GVar();

// Project prefix of an id: up to and including its first "G"; empty when there is none.
QString ProjectPrefix(const QString& projId);

// The accounting month of a day: the day's month, or the next one when ACBegin >= ACEnd and the
// day is past ACEnd.
void AccountingMonth(const QDate& today, int acBegin, int acEnd, int& year, int& month);

// Parameter switches read from the current group's parameters.
bool IsQTControlOn();
// The default time of the kind (1: 3:00, 2: 9:00, 3: 17:00, 4: 23:00), replaced by the parameter's
// value read as a time when the parameter is present.
QTime GetParamTime(const QString& name, int kind);

// The own-records filter for a user name.
QString MakeOwnRecordsFilter(const QString& userName);

}  // namespace veltrane::core
