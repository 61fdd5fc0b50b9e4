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
    qsizetype g = projId.indexOf(QLatin1Char('G'));
    return g < 0 ? QString() : projId.left(g + 1);
}

void AccountingMonth(const QDate& today, int acBegin, int acEnd, int& year, int& month) {
    year = today.year();
    month = today.month();
    if (acBegin >= acEnd && today.day() > acEnd) {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}

QString MakeOwnRecordsFilter(const QString& userName) { return QStringLiteral(" and OperaterID like ") + QuotedLike(userName); }

TGVar::TGVar() = default;
TGVar::~TGVar() = default;

namespace {
std::atomic<std::uint64_t> g_globalReads{0};
}  // namespace

std::uint64_t CountedGlobalReads() { return g_globalReads.load(std::memory_order_relaxed); }
void CountGlobalRead() { g_globalReads.fetch_add(1, std::memory_order_relaxed); }

TGVar& GVar() {
    CountGlobalRead();
    static TGVar instance;
    return instance;
}

SessionProject ProjectOf(dataset::ClientDataSet& projects, const QString& comId, const QString& projId) {
    SessionProject p;
    dataset::ClientDataSet& proj = projects;
    p.ProjID = projId;
    p.ProjName = proj.fieldByName(QStringLiteral("ProjName")).asString();
    if (proj.fieldByName(QStringLiteral("IsSingleProj")).asInteger() == 1) {
        p.IsSingleProj = true;
        const QString parent = proj.fieldByName(QStringLiteral("ParentID")).asString();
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

SessionBackend& TGVar::backend() const {
    if (!backend_) throw Error(u"会话没有连接到数据模块"_s);
    return *backend_;
}

void TGVar::SetComID(const QString& id) { TakeCompany(id); }

bool TGVar::TakeCompany(const QString& id) {
    if (id == ComID) return false;
    ComID = id;
    SessionBackend& b = backend();
    dataset::ClientDataSet& com = b.SysComName();
    b.OpenDataSetRetry(com, QStringLiteral("select ComID,ComName,ComSimName,ParentID,IsAZ,IsFLow,isygyb from base001 "
                                           "where ComID like ") +
                                QuotedStr(id + QLatin1Char('%')));
    if (com.locate(QStringLiteral("ComID"), id)) {
        ComName = com.fieldByName(QStringLiteral("ComName")).asString();
        IsFlow = com.fieldByName(QStringLiteral("IsFlow")).asBoolean();
    } else {
        ComName.clear();
        IsFlow = false;
    }
    Display.statusCompany = u"单位："_s + ComName;
    Display.navCompany = u"    ——"_s + ComName;
    emit notifier_.companyChanged();
    emit notifier_.displayChanged();
    return true;
}

void TGVar::ChooseProject(const QString& comId, const QString& projId) {
    TakeCompany(comId);
    SetProjID(projId);
}

void TGVar::SetProjID(const QString& id) {
    if (id == ComID) return;
    SessionBackend& b = backend();
    if (id == ProjID && !ProjID.isEmpty()) {
        dataset::ClientDataSet& proj = b.SysProjName();
        if (!proj.active()) b.LoadCompanyData(ComID, id);
        ShowProject();
        emit notifier_.displayChanged();
        return;
    }
    CGComData.clear();
    FinanceData.clear();
    StockInListData.clear();
    BillListData.clear();

    const QString prefix = ProjectPrefix(id);
    if (!id.isEmpty() && UserProjLevel <= 77 && !b.CheckProjectRight(prefix)) throw Error(u"您无权访问该项目!请管理员给您授予访问权限!"_s);
    if (prefix != ProjectPrefix(ProjID)) b.LoadCompanyData(ComID, id);

    dataset::ClientDataSet& proj = b.SysProjName();
    if (id.isEmpty() || !proj.active() || !proj.locate(QStringLiteral("ComID;ProjID"), QVariantList{ComID, id})) {
        ProjID.clear();
        ClearProject();
        emit notifier_.projectChanged();
        emit notifier_.displayChanged();
        return;
    }

    const SessionProject next = ProjectOf(proj, ComID, id);
    ProjID = next.ProjID;
    ProjName = next.ProjName;
    IsSingleProj = next.IsSingleProj;
    SingleProjID = next.SingleProjID;
    DataProjID = next.DataProjID;
    IsLock = next.IsLock;
    ShowProject();
    try {
        ReadParameters();
    } catch (...) {
        // A parameter that cannot be read leaves the remaining ones as they were.
    }
    b.SaveLastProject();
    emit notifier_.projectChanged();
    emit notifier_.displayChanged();
}

void TGVar::ShowProject() {
    const QString suffix = IsLock ? u"(项目已结束)"_s : QString();
    ++Display.tipResets;
    Display.navCompany = ComName;
    Display.navProject = u"  -- "_s + ProjName;
    Display.statusProject = u"项目："_s + ProjName + suffix;
    Display.navCurrentProject = u"当前项目："_s + ProjName + suffix;
    Display.projectShown = true;
}

void TGVar::ClearProject() {
    ProjName.clear();
    // A company load that found no project of the company and group says so in the navigation.
    const dataset::ClientDataSet& projects = backend().SysProjName();
    Display.navProject = projects.active() && projects.isEmpty() ? u"--未选择项目"_s : u"--未选中"_s;
    Display.statusProject = u"项目：无"_s;
    Display.navCurrentProject = u"当前项目：无"_s;
}

void TGVar::ReadParameters() {
    SessionBackend& b = backend();
    const QHash<QString, QString> p = readParams(b.SysParams());
    auto present = [&](const char* n) { return p.contains(QString::fromLatin1(n)); };
    auto value = [&](const char* n) { return p.value(QString::fromLatin1(n)); };

    if (present("ResSelect")) ResSelect = value("ResSelect");
    ChkYDJQ = paramOn(p, "ChkYDJQ");
    ChkYMJQ = paramOn(p, "ChkYMJQ");
    chkBZBX = paramOn(p, "chkBZBX");
    chkBWBX = paramOn(p, "chkBWBX");
    IsMaterialPlan = paramOn(p, "IsMaterialPlan");
    ChkFLCL = paramOn(p, "ChkFLCL");
    IsFlow = paramOn(p, "Chk_isFlow");
    chk_xyjh = paramOn(p, "chk_xyjh");
    chkclglht = paramOn(p, "chkclglht");
    AutoFCD = paramOn(p, "AutoFCD");
    AutoJXD = paramOn(p, "AutoJXD");
    AutoZCD = paramOn(p, "AutoZCD");
    chkkzj = paramOn(p, "chkkzj");
    chklwglht = paramOn(p, "chklwglht");
    Chkclcgglht = paramOn(p, "Chkclcgglht");
    Chkzjglht = paramOn(p, "Chkzjglht");
    Chkjxglht = paramOn(p, "Chkjxglht");
    Chkfbglht = paramOn(p, "Chkfbglht");
    rgCellType = value("rgCellType").trimmed().toInt();
    auto timeOf = [&](const char* n, QTime def) {
        if (!present(n)) return def;
        QTime t = QTime::fromString(value(n).trimmed(), QStringLiteral("H:mm"));
        if (!t.isValid()) t = QTime::fromString(value(n).trimmed(), QStringLiteral("H:mm:ss"));
        if (!t.isValid()) throw Error(QStringLiteral("'%1' is not a valid time").arg(value(n)));
        return t;
    };
    sbksTime = timeOf("sbksTime", QTime(3, 0));
    sbjsTime = timeOf("sbjsTime", QTime(9, 0));
    xbksTime = timeOf("xbksTime", QTime(17, 0));
    xbjsTime = timeOf("xbjsTime", QTime(23, 0));

    // Installation mode: the company's switch, replaced by the group's parameter when it has one.
    dataset::ClientDataSet& com = b.SysComName();
    IsAZ = com.active() && com.locate(QStringLiteral("ComID"), ComID) && com.fieldByName(QStringLiteral("IsAZ")).asBoolean();
    if (present("chkIsAZNot")) IsAZ = value("chkIsAZNot") == QLatin1String("1");
    if (IsAZ) ResSelect = QStringLiteral("0");

    ACBegin = 26;
    ACEnd = 25;
    if (int v = value("ACBegin").trimmed().toInt(); present("ACBegin") && v != 0) ACBegin = v;
    if (int v = value("ACEnd").trimmed().toInt(); present("ACEnd") && v != 0) ACEnd = v;

    Display.hideZBQD = paramOn(p, "ChkZBQD");
    Display.hideTSQD = paramOn(p, "ChkTSQD");

    AccountingMonth(b.Today(), ACBegin, ACEnd, ACYear, ACMonth);
    GetPeriodDates(ACYear, ACMonth, PeriodEnd, PeriodBegin);
    // The product name stays in front; the parts are set apart by two blanks, not a run of them.
    QString lead = kProductCaption;
    if (!MainCaption.trimmed().isEmpty()) lead += QStringLiteral("  ") + MainCaption.trimmed();
    Display.mainCaption = lead + u"  当前记帐年月:"_s + QString::number(ACYear) + QLatin1Char('-') + QString::number(ACMonth) +
                          QLatin1Char('(') + dateText(PeriodBegin) + QLatin1Char('~') + dateText(PeriodEnd) + QLatin1Char(')');
}

void TGVar::GetPeriodDates(int year, int month, QDate& end, QDate& begin) const {
    auto text = [](int y, int m, int d) { return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d); };
    QDate b(year, month, ACBegin);
    if (!b.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(text(year, month, ACBegin)));
    for (int cut = 0; cut <= 3; ++cut) {
        QDate e(year, month, ACEnd - cut);
        if (e.isValid()) {
            end = e;
            break;
        }
    }
    if (ACEnd < ACBegin) {
        int y = month == 1 ? year - 1 : year;
        int m = month == 1 ? 12 : month - 1;
        b = QDate(y, m, ACBegin);
        if (!b.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(text(y, m, ACBegin)));
    }
    begin = b;
}

void TGVar::SetTypeCode(const QString& code) {
    if (code == TypeCode) return;
    TypeCode = code;
    MaterialDirData.clear();
    MaterialData.clear();
    emit notifier_.typeCodeChanged();
}

QVariant TGVar::GetProjField(const QString& field) const {
    if (!backend_) return {};
    dataset::ClientDataSet& proj = backend_->SysProjName();
    if (!proj.active() || proj.isEmpty()) return {};
    dataset::Field* f = proj.findField(field);
    return f ? f->value() : QVariant();
}

QString TGVar::GetDekName() const { return GetProjField(QStringLiteral("DekName")).toString(); }

QString TGVar::GetProjPrefix() const { return ProjectPrefix(ProjID); }

QString TGVar::GetParamValue(const QString& name) const {
    if (!backend_) return {};
    dataset::ClientDataSet& ds = backend_->SysParams();
    if (!ds.active() || !ds.locate(QStringLiteral("sName"), name)) return {};
    return ds.fieldByName(QStringLiteral("sVale")).asString();
}

bool TGVar::ChkSubProj() const { return GetParamValue(QStringLiteral("chkSubProj")) == QLatin1String("1"); }

bool IsQTControlOn() { return GVar().GetParamValue(QStringLiteral("QTControl")) == QLatin1String("1"); }

QTime GetParamTime(const QString& name, int kind) {
    static const QTime defaults[] = {QTime(3, 0), QTime(9, 0), QTime(17, 0), QTime(23, 0)};
    QTime t = kind >= 1 && kind <= 4 ? defaults[kind - 1] : QTime(0, 0);
    SessionBackend* b = GVar().Backend();
    if (!b) return t;
    dataset::ClientDataSet& ds = b->SysParams();
    if (!ds.active() || !ds.locate(QStringLiteral("sName"), name)) return t;
    const QString v = ds.fieldByName(QStringLiteral("sVale")).asString().trimmed();
    QTime p = QTime::fromString(v, QStringLiteral("H:mm"));
    if (!p.isValid()) p = QTime::fromString(v, QStringLiteral("H:mm:ss"));
    if (!p.isValid()) throw Error(QStringLiteral("'%1' is not a valid time").arg(v));
    return p;
}

bool TGVar::IsAdmin() const { return UserID.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0 || UserID == QLatin1String("001"); }

QString TGVar::GetComFilter() const {
    return QStringLiteral("(ComID like ") + QuotedStr(UserComID + QLatin1Char('%')) + QStringLiteral(" or ComID like ") +
           QuotedStr(ComID + QLatin1Char('%')) + QStringLiteral("  or  comid in (select OtherCompID from sys001 where userid=") +
           QuotedStr(UserID) + QStringLiteral("))");
}

QString TGVar::ComFilterText() const { return QStringLiteral(" ComID = ") + QuotedStr(ComID) + QStringLiteral(" "); }

QString TGVar::ProjFilterText() const {
    return QStringLiteral("  ProjID like ") + QuotedStr(ProjID + QLatin1Char('%')) + QStringLiteral("  ");
}

QString TGVar::ComProjFilterText() const {
    return QStringLiteral(" ComID = ") + QuotedStr(ComID) + QStringLiteral(" and ProjID = ") + QuotedStr(ProjID) + QStringLiteral("  ");
}

QString TGVar::DataProjFilterText() const {
    return IsSingleProj ? GetComFilter() + QStringLiteral(" and ProjID = ") + QuotedStr(DataProjID) + QStringLiteral("  ")
                        : ComProjFilterText();
}

QString TGVar::OwnRecordsFilterText() const { return UserDataLevel < 10 ? MakeOwnRecordsFilter(UserName) : QString(); }

void TGVar::NotifyDisplay() { emit notifier_.displayChanged(); }

}  // namespace veltrane::core
