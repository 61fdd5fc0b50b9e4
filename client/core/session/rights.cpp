/*
 * Answers what a user may do, from a cached dataset that joins the sys004 grants with the Sys005
 * objects. RightsCache opens the dataset through the given opener when it is first asked and then
 * walks the rows for each question, put either as a menu caption or as a text key. ApplyMenuRights
 * asks the caption question for a list of menu entries and writes the outcome into them and their
 * actions. The free functions that ask these questions pass them on to the cache set with
 * SetRightsCache, and throw until one is set.
 */
#include "veltrane/core/session/rights.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"

namespace veltrane::core {

namespace {

RightsCache* g_cache = nullptr;

RightsCache& cache() {
    if (!g_cache) throw Error(QString::fromUtf8("权限数据没有准备好"));
    return *g_cache;
}

// Column positions of the cache, looked up once per walk.
struct Columns {
    int objectName = -1, actName = -1, sysFlag = -1, isClose = -1, mulAudi = -1;
    // The order must match flags in GetUserObjectRights, and slot 0 is the cansee that
    // GetRowRights tests. A column the dataset lacks stays -1, reads as empty text and so grants
    // nothing.
    int rights[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    explicit Columns(const dataset::ClientDataSet& ds) {
        auto at = [&](const char* name) {
            dataset::Field* f = ds.findField(QString::fromLatin1(name));
            return f ? f->index() : -1;
        };
        objectName = at("ObjectName");
        actName = at("ActName");
        sysFlag = at("SysFlag");
        isClose = at("isclose");
        mulAudi = at("mulAudi");
        static const char* const names[10] = {"cansee",  "canadd",   "candel",     "canedit",   "canquery",
                                              "cancopy", "canaudit", "canreaudit", "canexport", "canprint"};
        for (int i = 0; i < 10; ++i) rights[i] = at(names[i]);
    }
};

QString text(const dataset::ClientDataSet& ds, int row, int col) { return col < 0 ? QString() : ds.textAt(row, col); }

// Exactly "1" grants; "True" or " 1" does not.
bool granted(const dataset::ClientDataSet& ds, int row, int col) { return text(ds, row, col) == QLatin1String("1"); }

// Looser than granted: text other than blank, "0" or "false" in any case counts as true, so "2"
// does.
bool isTrue(const dataset::ClientDataSet& ds, int row, int col) {
    if (col < 0) return false;
    const QVariant v = ds.valueAt(row, col);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    return !t.isEmpty() && t != QLatin1String("0") && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

}  // namespace

QString UserEmpowerSql(const TGVar& s) {
    return QStringLiteral(
               "select a.* ,b.ClassName,b.ObjectName,b.ActName,b.mulAudi,b.isclose,b.SysFlag  from sys004 a,"
               "Sys005 b where a.ObjectID=b.ObjectID and a.UserID=") +
           QuotedStr(HexOfUpperText(s.UserID)) + QStringLiteral(" and a.ComID=") + QuotedStr(s.UserComID) + QStringLiteral("   ");
}

RightsCache::RightsCache(dataset::ClientDataSet& cache, Opener open, const TGVar& session)
    : cache_(cache), open_(std::move(open)), session_(session) {}

void RightsCache::Ensure() {
    // An open dataset is used as it is; the rights are fetched again only after it has been
    // closed.
    if (!cache_.active()) open_(cache_, UserEmpowerSql(session_));
}

bool RightsCache::GetRowRights(const QString& caption, QString& actCaption, bool& visible) {
    Ensure();
    visible = true;
    const Columns c(cache_);
    for (int row = 0; row < cache_.rowsShown(); ++row) {
        // A row without cansee is passed over, so of two rows with the same caption, the first "0"
        // and the second "1", the second supplies actCaption. With no match actCaption is left
        // untouched and visible stays true.
        if (text(cache_, row, c.objectName) == caption && granted(cache_, row, c.rights[0])) {
            actCaption = text(cache_, row, c.actName);
            visible = !isTrue(cache_, row, c.isClose);
            return true;
        }
    }
    return false;
}

TUserRights RightsCache::GetUserObjectRights(const QString& key) {
    Ensure();
    TUserRights r;
    bool* flags[10] = {&r.CanSee,  &r.CanAdd,   &r.CanDel,     &r.CanEdit,   &r.CanQuery,
                       &r.CanCopy, &r.CanAudit, &r.CanReAudit, &r.CanExport, &r.CanPrint};
    const Columns c(cache_);
    for (int row = 0; row < cache_.rowsShown(); ++row) {
        // SysFlag "1", ObjectName "Bill" and ActName "Add" give "1Bill/Add"; the keys "Bill/Add"
        // and "Bill" both match it, as any part of the text will do.
        const QString composed = text(cache_, row, c.sysFlag) + text(cache_, row, c.objectName) + QLatin1Char('/') +
                                 text(cache_, row, c.actName);
        if (!composed.contains(key)) continue;
        // Rights add up over the matching rows, while MulAudi is overwritten by each, so the last
        // match decides it.
        for (int i = 0; i < 10; ++i)
            if (!*flags[i]) *flags[i] = granted(cache_, row, c.rights[i]);
        r.MulAudi = text(cache_, row, c.mulAudi).trimmed().toInt();
    }
    return r;
}

void RightsCache::ApplyMenuRights(std::vector<MenuRightsEntry>& entries) {
    if (session_.IsAdmin()) return;
    for (MenuRightsEntry& e : entries) {
        if (e.tag == 999 || e.caption == QLatin1String("-")) continue;
        QString actCaption;
        bool visible = true;
        const bool found = GetRowRights(e.caption, actCaption, visible);
        e.enabled = found;
        if (e.action) {
            e.action->enabled = e.enabled;
            if (found) e.action->caption = actCaption;
            // Visibility can only be taken away here: an action hidden earlier stays hidden even
            // if its row is not closed.
            if (e.action->visible) e.action->visible = visible;
        }
    }
}

bool GetRowRights(const QString& caption, QString& actCaption, bool& visible) { return cache().GetRowRights(caption, actCaption, visible); }
TUserRights GetUserObjectRights(const QString& key) { return cache().GetUserObjectRights(key); }
void ApplyMenuRights(std::vector<MenuRightsEntry>& entries) { cache().ApplyMenuRights(entries); }
// The pointer is kept without ownership, so the cache must outlive its use here or be replaced
// with null first.
void SetRightsCache(RightsCache* c) { g_cache = c; }
RightsCache* CurrentRightsCache() { return g_cache; }

}  // namespace veltrane::core
