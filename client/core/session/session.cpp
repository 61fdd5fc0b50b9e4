/*
 * Keeps the session record, TGVar, and changes it when the user logs in or picks a company,
 * project or type code. A change works on a copy: the Take methods fill it from the backend's
 * datasets, then Commit stores it and emits the signals named by the change bits. Taking a new
 * project also rereads the group's parameters, from which the accounting period and the main
 * caption are worked out. The company has to be in the copy before the project, because projects
 * are looked up by company and project together. The rest reads single project fields or
 * parameters and builds SQL conditions from the record.
 */
#include "veltrane/core/session/session.h"
#include "veltrane/core/session/global_reads.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"

#include <QHash>

#include <atomic>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// The parameters of the group as name -> value; the first row of a name wins, as a locate would.
QHash<QString, QString> readParams(dataset::ClientDataSet& ds) {
    QHash<QString, QString> out;
    if (!ds.active()) return out;
    dataset::Field* name = ds.findField(QStringLiteral("sName"));
    dataset::Field* value = ds.findField(QStringLiteral("sVale"));
    // An empty result makes paramOn answer false for each switch, so a closed dataset reads like a
    // group without parameters.
    if (!name || !value) return out;
    for (int row = 0; row < ds.rowsShown(); ++row) {
        QString n = ds.textAt(row, name->index());
        if (!out.contains(n)) out.insert(n, ds.textAt(row, value->index()));
    }
    return out;
}

bool paramOn(const QHash<QString, QString>& p, const char* name) {
    auto it = p.find(QString::fromLatin1(name));
    return it != p.end() && *it == QLatin1String("1");
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

QString ProjectPrefix(const QString& projId) {
    // The prefix includes the G: "12G345" gives "12G", and an id without a G gives an empty
    // prefix.
    qsizetype g = projId.indexOf(QLatin1Char('G'));
    return g < 0 ? QString() : projId.left(g + 1);
}

void AccountingMonth(const QDate& today, int acBegin, int acEnd, int& year, int& month) {
    year = today.year();
    month = today.month();
    // Only a period that runs over the month's end moves on. With 26 to 25, 25 December 2023 still
    // belongs to 2023-12, while 26 December belongs to 2024-1.
    if (acBegin >= acEnd && today.day() > acEnd) {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}

// Starts with " and", so it has to follow an existing condition.
QString MakeOwnRecordsFilter(const QString& userName) { return QStringLiteral(" and OperaterID like ") + QuotedLike(userName); }

namespace {
std::atomic<std::uint64_t> g_globalReads{0};
}  // namespace

// Relaxed order is enough because the number stands alone and guards no other data.
std::uint64_t CountedGlobalReads() { return g_globalReads.load(std::memory_order_relaxed); }
void CountGlobalRead() { g_globalReads.fetch_add(1, std::memory_order_relaxed); }

SessionStore& RunSession() {
    CountGlobalRead();
    static SessionStore instance;
    return instance;
}

// Goes through RunSession, so each call here adds to the global read count too.
TGVar& GVar() { return RunSession().Record(); }

SessionStore::SessionStore(TGVar initial) : value_(std::move(initial)) {}
SessionStore::~SessionStore() = default;

// Expects the cursor to stand on the chosen project already, as it does after the locate in
// TakeProject. For a single project the parent supplies the lock and the data id, and the name
// becomes parent, "----", own name: "Tower" under "Harbour" shows as "Harbour----Tower".
SessionProject ProjectOf(dataset::ClientDataSet& projects, const QString& comId, const QString& projId) {
    SessionProject p;
    dataset::ClientDataSet& proj = projects;
    p.ProjID = projId;
    p.ProjName = proj.fieldByName(QStringLiteral("ProjName")).asString();
    if (proj.fieldByName(QStringLiteral("IsSingleProj")).asInteger() == 1) {
        p.IsSingleProj = true;
        const QString parent = proj.fieldByName(QStringLiteral("ParentID")).asString();
        // The project's own name and lock must be read before the locate below moves the cursor to
        // the parent; the lock serves when the parent has no row.
        const QString own = p.ProjName;
        const bool ownLock = proj.fieldByName(QStringLiteral("IsLock")).asBoolean();
        p.DataProjID = parent;
        p.SingleProjID = proj.fieldByName(QStringLiteral("ProjID")).asString();
        if (proj.locate(QStringLiteral("ComID;ProjID"), QVariantList{comId, parent})) {
            p.IsLock = proj.fieldByName(QStringLiteral("IsLock")).asBoolean();
            p.ProjName = proj.fieldByName(QStringLiteral("ProjName")).asString() + QStringLiteral("----") + own;
        } else {
            p.IsLock = ownLock;
        }
        // Leave the cursor on the chosen project, where GetProjField reads.
        proj.locate(QStringLiteral("ComID;ProjID"), QVariantList{comId, projId});
    } else {
        p.IsLock = proj.fieldByName(QStringLiteral("IsLock")).asBoolean();
        p.DataProjID = proj.fieldByName(QStringLiteral("ProjID")).asString();
    }
    return p;
}

SessionBackend& SessionStore::backend() const {
    // Loading cannot go on without a backend, so this throws, whereas GetProjField and
    // GetParamValue test backend_ themselves and return an empty value.
    if (!backend_) throw Error(u"会话没有连接到数据模块"_s);
    return *backend_;
}

void SessionStore::Commit(TGVar next, unsigned changes) {
    // The record is stored before the first signal, so a slot that reads the session sees the new
    // values. The general changed() comes last, and also when no change bit is set.
    value_ = std::move(next);
    if (changes & kCompany) emit notifier_.companyChanged();
    if (changes & kProject) emit notifier_.projectChanged();
    if (changes & kDisplay) emit notifier_.displayChanged();
    if (changes & kTypeCode) emit notifier_.typeCodeChanged();
    emit notifier_.changed();
}

void SessionStore::Replace(const TGVar& next) {
    // The bits have to be worked out while value_ still holds the old record.
    unsigned changes = 0;
    if (next.ComID != value_.ComID) changes |= kCompany;
    if (next.ProjID != value_.ProjID || next.DataProjID != value_.DataProjID || next.SingleProjID != value_.SingleProjID)
        changes |= kProject;
    if (!(next.Display == value_.Display)) changes |= kDisplay;
    if (next.TypeCode != value_.TypeCode) changes |= kTypeCode;
    Commit(next, changes);
}

void SessionStore::Login(const QString& userId, const QString& userName, const QString& roleId, const QString& comId) {
    TGVar next = value_;
    next.UserID = userId;
    next.UserName = userName;
    next.RoleID = roleId;
    unsigned changes = 0;
    try {
        // TakeCompany writes into next after its query has succeeded, so a failed query commits
        // the new user together with the previous company.
        if (TakeCompany(next, comId)) changes = kCompany | kDisplay;
    } catch (...) {
        // The user is logged in even when the company's rows cannot be loaded.
        Commit(std::move(next), changes);
        throw;
    }
    Commit(std::move(next), changes);
}

void SessionStore::ChooseCompany(const QString& id) {
    TGVar next = value_;
    if (TakeCompany(next, id)) Commit(std::move(next), kCompany | kDisplay);
}

// Returns false, without touching the backend, when the company is already the current one;
// callers then leave out the company signals.
bool SessionStore::TakeCompany(TGVar& next, const QString& id) {
    if (id == next.ComID) return false;
    SessionBackend& b = backend();
    dataset::ClientDataSet& com = b.SysComName();
    // The pattern loads the company along with those whose ids begin with its own: "01" also
    // brings "0101".
    b.OpenDataSetRetry(com, QStringLiteral("select ComID,ComName,ComSimName,ParentID,IsAZ,IsFLow,isygyb from base001 "
                                           "where ComID like ") +
                                QuotedStr(id + QLatin1Char('%')));
    next.ComID = id;
    if (com.locate(QStringLiteral("ComID"), id)) {
        next.ComName = com.fieldByName(QStringLiteral("ComName")).asString();
        next.IsFlow = com.fieldByName(QStringLiteral("IsFlow")).asBoolean();
    } else {
        // An id without a row is still taken, with a blank name and the flow switch off.
        next.ComName.clear();
        next.IsFlow = false;
    }
    next.Display.statusCompany = u"单位："_s + next.ComName;
    next.Display.navCompany = u"    ——"_s + next.ComName;
    return true;
}

void SessionStore::ChooseProject(const QString& projId) {
    if (projId == value_.ComID) return;
    // Passes a copy of the current record, so value_ stays as it was until Commit.
    CommitProject(value_, projId, 0);
}

void SessionStore::ChooseProject(const QString& comId, const QString& projId) {
    TGVar next = value_;
    unsigned changes = 0;
    // The company goes first, since the project is then checked and looked up with next.ComID.
    if (TakeCompany(next, comId)) changes |= kCompany | kDisplay;
    if (projId == next.ComID) {
        if (changes) Commit(std::move(next), changes);
        return;
    }
    // a refused project leaves the company taken
    CommitProject(std::move(next), projId, changes);
}

void SessionStore::RestoreProject(const QString& dataProjId, const QString& singleProjId, const QString& projId) {
    if (projId == value_.ComID) return;
    TGVar next = value_;
    // These two ids last when projId is already the current project, as TakeProject then leaves
    // them alone. For another project that is found, ProjectOf supplies them instead.
    next.DataProjID = dataProjId;
    next.SingleProjID = singleProjId;
    CommitProject(std::move(next), projId, 0);
}

void SessionStore::CommitProject(TGVar next, const QString& id, unsigned changes) {
    try {
        TakeProject(next, id, changes);
    } catch (...) {
        // What TakeProject wrote before it threw is kept, and so are the bits gathered so far,
        // including those of a company taken just before.
        Commit(std::move(next), changes);
        throw;
    }
    Commit(std::move(next), changes);
}

void SessionStore::TakeProject(TGVar& next, const QString& id, unsigned& changes) {
    SessionBackend& b = backend();
    // Choosing the current project again only refreshes the display, loading the project rows
    // first if they are closed. The rights check, the parameters and the saving of the last
    // project are left out.
    if (id == next.ProjID && !next.ProjID.isEmpty()) {
        dataset::ClientDataSet& proj = b.SysProjName();
        if (!proj.active()) b.LoadCompanyData(next.ComID, id);
        ShowProject(next);
        changes |= kDisplay;
        return;
    }
    // These lists are dropped before the rights check, so they are gone after a refusal as well.
    next.CGComData.clear();
    next.FinanceData.clear();
    next.StockInListData.clear();
    next.BillListData.clear();

    const QString prefix = ProjectPrefix(id);
    // Levels above 77 skip the check, and so does an empty id, which deselects the project.
    if (!id.isEmpty() && next.UserProjLevel <= 77 && !b.CheckProjectRight(next, prefix))
        throw Error(u"您无权访问该项目!请管理员给您授予访问权限!"_s);
    // Rows are loaded by prefix: going from "12G1" to "12G2" keeps those already there, going to
    // "13G1" loads anew. This must come before the locate below, which searches the loaded rows.
    if (prefix != ProjectPrefix(next.ProjID)) b.LoadCompanyData(next.ComID, id);

    dataset::ClientDataSet& proj = b.SysProjName();
    // The locate does double duty: it tells whether the project exists and puts the cursor where
    // ProjectOf reads.
    if (id.isEmpty() || !proj.active() || !proj.locate(QStringLiteral("ComID;ProjID"), QVariantList{next.ComID, id})) {
        next.ProjID.clear();
        ClearProject(next);
        changes |= kProject | kDisplay;
        return;
    }

    const SessionProject p = ProjectOf(proj, next.ComID, id);
    next.ProjID = p.ProjID;
    next.ProjName = p.ProjName;
    next.IsSingleProj = p.IsSingleProj;
    next.SingleProjID = p.SingleProjID;
    next.DataProjID = p.DataProjID;
    next.IsLock = p.IsLock;
    // Needs the name and lock set just above, as the display texts are built from them.
    ShowProject(next);
    try {
        ReadParameters(next);
    } catch (...) {
        // A parameter that cannot be read leaves the remaining ones as they were.
    }
    b.SaveLastProject(next);
    changes |= kProject | kDisplay;
}

void SessionStore::ShowProject(TGVar& next) {
    const QString suffix = next.IsLock ? u"(项目已结束)"_s : QString();
    SessionDisplay& d = next.Display;
    // A count rather than a flag, so that showing the same project again still changes the value.
    ++d.tipResets;
    d.navCompany = next.ComName;
    d.navProject = u"  -- "_s + next.ProjName;
    d.statusProject = u"项目："_s + next.ProjName + suffix;
    d.navCurrentProject = u"当前项目："_s + next.ProjName + suffix;
    d.projectShown = true;
}

void SessionStore::ClearProject(TGVar& next) {
    next.ProjName.clear();
    // A company load that found no project of the company and group says so in the navigation.
    const dataset::ClientDataSet& projects = backend().SysProjName();
    next.Display.navProject = projects.active() && projects.isEmpty() ? u"--未选择项目"_s : u"--未选中"_s;
    next.Display.statusProject = u"项目：无"_s;
    next.Display.navCurrentProject = u"当前项目：无"_s;
}

// Rereads the parameters for the current project. Unlike the call in TakeProject, which drops the
// error, this one passes it on after committing.
void SessionStore::ReadParameters() {
    TGVar next = value_;
    try {
        ReadParameters(next);
    } catch (...) {
        // Those read before the one that cannot be read are taken, as on a project change.
        Commit(std::move(next), kProject | kDisplay);
        throw;
    }
    Commit(std::move(next), kProject | kDisplay);
}

// Fills the record in a fixed order, and the first unreadable value ends the run: a bad sbksTime
// leaves the switches above it updated, but the remaining times, the accounting period and the
// caption as they were.
void SessionStore::ReadParameters(TGVar& v) {
    SessionBackend& b = backend();
    const QHash<QString, QString> p = readParams(b.SysParams());
    auto present = [&](const char* n) { return p.contains(QString::fromLatin1(n)); };
    auto value = [&](const char* n) { return p.value(QString::fromLatin1(n)); };

    // A missing ResSelect keeps its former value, whereas the switches below turn off when their
    // parameter is missing.
    if (present("ResSelect")) v.ResSelect = value("ResSelect");
    v.ChkYDJQ = paramOn(p, "ChkYDJQ");
    v.ChkYMJQ = paramOn(p, "ChkYMJQ");
    v.chkBZBX = paramOn(p, "chkBZBX");
    v.chkBWBX = paramOn(p, "chkBWBX");
    v.IsMaterialPlan = paramOn(p, "IsMaterialPlan");
    v.ChkFLCL = paramOn(p, "ChkFLCL");
    v.IsFlow = paramOn(p, "Chk_isFlow");
    v.chk_xyjh = paramOn(p, "chk_xyjh");
    v.chkclglht = paramOn(p, "chkclglht");
    v.AutoFCD = paramOn(p, "AutoFCD");
    v.AutoJXD = paramOn(p, "AutoJXD");
    v.AutoZCD = paramOn(p, "AutoZCD");
    v.chkkzj = paramOn(p, "chkkzj");
    v.chklwglht = paramOn(p, "chklwglht");
    v.Chkclcgglht = paramOn(p, "Chkclcgglht");
    v.Chkzjglht = paramOn(p, "Chkzjglht");
    v.Chkjxglht = paramOn(p, "Chkjxglht");
    v.Chkfbglht = paramOn(p, "Chkfbglht");
    v.rgCellType = value("rgCellType").trimmed().toInt();
    auto timeOf = [&](const char* n, QTime def) {
        // The default is for a missing parameter only; one that is there but blank or unreadable
        // throws. Both "7:30" and "7:30:15" are accepted.
        if (!present(n)) return def;
        QTime t = QTime::fromString(value(n).trimmed(), QStringLiteral("H:mm"));
        if (!t.isValid()) t = QTime::fromString(value(n).trimmed(), QStringLiteral("H:mm:ss"));
        if (!t.isValid()) throw Error(QStringLiteral("'%1' is not a valid time").arg(value(n)));
        return t;
    };
    v.sbksTime = timeOf("sbksTime", QTime(3, 0));
    v.sbjsTime = timeOf("sbjsTime", QTime(9, 0));
    v.xbksTime = timeOf("xbksTime", QTime(17, 0));
    v.xbjsTime = timeOf("xbjsTime", QTime(23, 0));

    // Installation mode: the company's switch, replaced by the group's parameter when it has one.
    dataset::ClientDataSet& com = b.SysComName();
    v.IsAZ = com.active() && com.locate(QStringLiteral("ComID"), v.ComID) && com.fieldByName(QStringLiteral("IsAZ")).asBoolean();
    if (present("chkIsAZNot")) v.IsAZ = value("chkIsAZNot") == QLatin1String("1");
    // Must follow both sources of IsAZ, as it overrules the ResSelect read at the top.
    if (v.IsAZ) v.ResSelect = QStringLiteral("0");

    // The defaults run from the 26th to the 25th. A parameter that is missing, zero or not a
    // number leaves them in place.
    v.ACBegin = 26;
    v.ACEnd = 25;
    if (int n = value("ACBegin").trimmed().toInt(); present("ACBegin") && n != 0) v.ACBegin = n;
    if (int n = value("ACEnd").trimmed().toInt(); present("ACEnd") && n != 0) v.ACEnd = n;

    v.Display.hideZBQD = paramOn(p, "ChkZBQD");
    v.Display.hideTSQD = paramOn(p, "ChkTSQD");

    // Both steps depend on ACBegin and ACEnd being set in the record. With the defaults, 10
    // January 2024 gives the month 2024-1 and the period 2023-12-26 to 2024-01-25.
    AccountingMonth(b.Today(), v.ACBegin, v.ACEnd, v.ACYear, v.ACMonth);
    v.GetPeriodDates(v.ACYear, v.ACMonth, v.PeriodEnd, v.PeriodBegin);
    // The product name stays in front; the parts are set apart by two blanks, not a run of them.
    QString lead = kProductCaption;
    if (!v.MainCaption.trimmed().isEmpty()) lead += QStringLiteral("  ") + v.MainCaption.trimmed();
    v.Display.mainCaption = lead + u"  当前记帐年月:"_s + QString::number(v.ACYear) + QLatin1Char('-') + QString::number(v.ACMonth) +
                            QLatin1Char('(') + dateText(v.PeriodBegin) + QLatin1Char('~') + dateText(v.PeriodEnd) + QLatin1Char(')');
}

// The end comes before the begin in the parameter list; both are QDate, so the compiler won't
// notice a swap.
void TGVar::GetPeriodDates(int year, int month, QDate& end, QDate& begin) const {
    auto text = [](int y, int m, int d) { return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d); };
    QDate b(year, month, ACBegin);
    if (!b.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(text(year, month, ACBegin)));
    // Steps back up to three days to meet a short month: an ACEnd of 31 tries 31, 30, 29 and lands
    // on 28 in February 2023.
    for (int cut = 0; cut <= 3; ++cut) {
        QDate e(year, month, ACEnd - cut);
        if (e.isValid()) {
            end = e;
            break;
        }
    }
    // An end day smaller than the begin day means the period started in the previous month, which
    // for January is December of the year before.
    if (ACEnd < ACBegin) {
        int y = month == 1 ? year - 1 : year;
        int m = month == 1 ? 12 : month - 1;
        b = QDate(y, m, ACBegin);
        if (!b.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(text(y, m, ACBegin)));
    }
    begin = b;
}

void SessionStore::SetTypeCode(const QString& code) {
    // The same code again returns early, so the material lists are kept and no signal goes out.
    if (code == value_.TypeCode) return;
    TGVar next = value_;
    next.TypeCode = code;
    // Both lists belong to the former type code and have to go with it.
    next.MaterialDirData.clear();
    next.MaterialData.clear();
    Commit(std::move(next), kTypeCode);
}

// TakeProject empties this list and those for finance, stock-in and bills when it moves to another
// project; the two material lists are emptied by SetTypeCode.
void SessionStore::SetCGComData(const QByteArray& p) {
    Update([&](TGVar& v) { v.CGComData = p; });
}
void SessionStore::SetFinanceData(const QByteArray& p) {
    Update([&](TGVar& v) { v.FinanceData = p; });
}
void SessionStore::SetMaterialData(const QByteArray& p) {
    Update([&](TGVar& v) { v.MaterialData = p; });
}
void SessionStore::SetMaterialDirData(const QByteArray& p) {
    Update([&](TGVar& v) { v.MaterialDirData = p; });
}
void SessionStore::SetBillListData(const QByteArray& p) {
    Update([&](TGVar& v) { v.BillListData = p; });
}
void SessionStore::SetStockInListData(const QByteArray& p) {
    Update([&](TGVar& v) { v.StockInListData = p; });
}

// Reads the row under the cursor of the shared project dataset, not the row of ProjID, so code
// that moves this cursor has to put it back as ProjectOf does. Without a backend, rows or such a
// field the result is a null QVariant.
QVariant SessionStore::GetProjField(const QString& field) const {
    if (!backend_) return {};
    dataset::ClientDataSet& proj = backend_->SysProjName();
    if (!proj.active() || proj.isEmpty()) return {};
    dataset::Field* f = proj.findField(field);
    return f ? f->value() : QVariant();
}

QString SessionStore::GetDekName() const { return GetProjField(QStringLiteral("DekName")).toString(); }

QString TGVar::GetProjPrefix() const { return ProjectPrefix(ProjID); }

QString SessionStore::GetParamValue(const QString& name) const {
    if (!backend_) return {};
    dataset::ClientDataSet& ds = backend_->SysParams();
    // Moves the cursor of the parameter dataset, although the method is const. A missing name
    // gives an empty string, which the "1" tests below take as off.
    if (!ds.active() || !ds.locate(QStringLiteral("sName"), name)) return {};
    return ds.fieldByName(QStringLiteral("sVale")).asString();
}

bool SessionStore::ChkSubProj() const { return GetParamValue(QStringLiteral("chkSubProj")) == QLatin1String("1"); }

bool IsQTControlOn(const SessionStore& store) { return store.GetParamValue(QStringLiteral("QTControl")) == QLatin1String("1"); }

// Reads one time straight from the dataset, without the session record. Kinds 1 to 4 choose the
// default, so 3 gives 17:00, and other kinds give midnight. The defaults and accepted formats
// repeat those in ReadParameters and have to be changed together with them.
QTime GetParamTime(const SessionStore& store, const QString& name, int kind) {
    static const QTime defaults[] = {QTime(3, 0), QTime(9, 0), QTime(17, 0), QTime(23, 0)};
    QTime t = kind >= 1 && kind <= 4 ? defaults[kind - 1] : QTime(0, 0);
    SessionBackend* b = store.Backend();
    if (!b) return t;
    dataset::ClientDataSet& ds = b->SysParams();
    if (!ds.active() || !ds.locate(QStringLiteral("sName"), name)) return t;
    const QString v = ds.fieldByName(QStringLiteral("sVale")).asString().trimmed();
    QTime p = QTime::fromString(v, QStringLiteral("H:mm"));
    if (!p.isValid()) p = QTime::fromString(v, QStringLiteral("H:mm:ss"));
    if (!p.isValid()) throw Error(QStringLiteral("'%1' is not a valid time").arg(v));
    return p;
}

// "admin" in any case counts, while the other id must be exactly "001".
bool TGVar::IsAdmin() const { return UserID.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0 || UserID == QLatin1String("001"); }

QString TGVar::GetComFilter() const {
    // The outer brackets hold the or-parts together, so that DataProjFilterText can append its "
    // and ProjID = ".
    return QStringLiteral("(ComID like ") + QuotedStr(UserComID + QLatin1Char('%')) + QStringLiteral(" or ComID like ") +
           QuotedStr(ComID + QLatin1Char('%')) + QStringLiteral("  or  comid in (select OtherCompID from sys001 where userid=") +
           QuotedStr(UserID) + QStringLiteral("))");
}

QString TGVar::ComFilterText() const { return QStringLiteral(" ComID = ") + QuotedStr(ComID) + QStringLiteral(" "); }

QString TGVar::ProjFilterText() const {
    // Matches by beginning, so project "12G1" also brings in "12G10"; ComProjFilterText compares
    // the whole id.
    return QStringLiteral("  ProjID like ") + QuotedStr(ProjID + QLatin1Char('%')) + QStringLiteral("  ");
}

QString TGVar::ComProjFilterText() const {
    return QStringLiteral(" ComID = ") + QuotedStr(ComID) + QStringLiteral(" and ProjID = ") + QuotedStr(ProjID) + QStringLiteral("  ");
}

QString TGVar::DataProjFilterText() const {
    // A single project keeps its data under the parent's id, so DataProjID is used there, with the
    // wider company condition in place of the exact one.
    return IsSingleProj ? GetComFilter() + QStringLiteral(" and ProjID = ") + QuotedStr(DataProjID) + QStringLiteral("  ")
                        : ComProjFilterText();
}

// From level 10 upwards the text is empty and nothing is narrowed down.
QString TGVar::OwnRecordsFilterText() const { return UserDataLevel < 10 ? MakeOwnRecordsFilter(UserName) : QString(); }

}  // namespace veltrane::core
