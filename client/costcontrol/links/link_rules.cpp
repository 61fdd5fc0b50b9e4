/*
 * Builds the select texts for a target's saved links and for the items it can be linked to, and
 * works out the tick states of the candidate tree. The variant record decides the table and the
 * branch: actual items come from the Oper tables without those tied to another target, bill items
 * come from the base tables with quantity, price and amount. The project filter is inserted as a
 * finished condition, while typed filter texts are trimmed, skipped when blank and quoted. An
 * empty result means that the kind has no candidate query.
 */
#include "links/link_rules.h"

#include "veltrane/core/helpers/sqltext.h"

namespace veltrane::costcontrol {

using core::QuotedLike;
using core::QuotedStr;

const LinkVariant& ActualLinkVariant() {
    static const LinkVariant v{"TFrmlctlLinkSet", "计划-实际发生项次关联设置", "Link001", false};
    return v;
}

const LinkVariant& BillLinkVariant() {
    static const LinkVariant v{"TFrmlctlLinkSet2", "计划-清单分部分项关联设置", "Link002", true};
    return v;
}

int NextTickState(int state) { return state == 1 ? 0 : 1; }

// The states {1, 0, 1} count 2 of 3, so the root gets 2. The test for zero has to come first: with
// no children, 0 equals the size 0 and the root would read as fully ticked.
int RootTickState(const std::vector<int>& childStates) {
    int ticked = 0;
    for (int s : childStates)
        if (s == 1) ++ticked;
    if (ticked == 0) return 0;
    return ticked == static_cast<int>(childStates.size()) ? 1 : 2;
}

QString LinksSql(const LinkVariant& v, const QString& projFilter, const QString& ctlId, int kind) {
    QString sql = QStringLiteral("select * from ") + QString::fromLatin1(v.table) + QStringLiteral(" where ") + projFilter +
                  QStringLiteral("    and ctlID=") + QuotedStr(ctlId);
    if (v.bill) return sql + QStringLiteral(" and itype=") + QString::number(kind) + QLatin1Char(' ');
    return sql + QStringLiteral("  and itype=") + QString::number(kind);
}

namespace {

// The display name: the name followed by its unit in square brackets.
QString displayName(const char* nameColumn) { return QString::fromLatin1(nameColumn) + QStringLiteral("+'['+isnull(theUnit,'')+']'"); }

QString actualCandidates(const QString& f, const QString& ctlId, int kind, const LinkFilter& filter) {
    // Only kinds 1, 2 and 5 have a source table. Any other kind returns an empty text, and
    // LoadCandidateTree then opens nothing.
    const char* table = kind == 1 ? "Oper0011" : kind == 2 ? "Oper0021" : kind == 5 ? "Oper0081" : nullptr;
    if (!table) return {};
    const QString id = kind == 2 ? QStringLiteral("MaterialID") : QStringLiteral("SubProjID");
    const QString name = displayName("sName");
    QString n;
    if (!filter.name.trimmed().isEmpty()) n = QStringLiteral(" and sname like ") + QuotedLike(filter.name.trimmed());
    QString sql = QStringLiteral("select distinct ") + id + QStringLiteral(" as sID,") + name + QStringLiteral(" as sname,2 as xx from ") +
                  QString::fromLatin1(table) + QStringLiteral(" where  ") + f + n;
    if (kind == 2) sql += QStringLiteral(" and (opertype=1 or opertype=2)");
    // items of another target of the same kind are not offered again; this target's are
    sql += QStringLiteral(" and ") + id + QStringLiteral(" not in (select sID from link001 where  ") + f + QStringLiteral(" and itype=") +
           QString::number(kind) + QStringLiteral(" and ctlID<>") + QuotedStr(ctlId) + QStringLiteral(" )");
    return sql + QStringLiteral(" order by ") + name;
}

QString billCandidates(const QString& f, int kind, const LinkFilter& filter) {
    // Kinds above 9 use the same columns as the kind ten lower, but from base230. Kind 12 gives
    // base 2 and reads cldj and clf there; kind 2 reads them from base130.
    const int base = kind > 9 ? kind - 10 : kind;
    // Each case renames its price and amount columns to dj and je, so LoadCandidateTree reads
    // every kind by the same names.
    const char* prices = base == 1   ? " as sname,ysl,rgdj as dj,rgf as je,2 as xx from "
                         : base == 2 ? " as sName,ysl,cldj as dj,clf as je,2 as xx from "
                         : base == 5 ? " as sname,ysl,ysj as dj,yse as je,2 as xx from "
                                     : nullptr;
    if (!prices) return {};
    const QString table = kind > 9 ? QStringLiteral("base230") : QStringLiteral("base130");
    QString n;
    if (!filter.name.trimmed().isEmpty()) n += QStringLiteral(" and SubProjName like ") + QuotedLike(filter.name.trimmed());
    if (!filter.project.trimmed().isEmpty()) n += QStringLiteral(" and projid like ") + QuotedStr(filter.project.trimmed());
    if (!filter.unit.trimmed().isEmpty()) n += QStringLiteral(" and theUnit = ") + QuotedStr(filter.unit.trimmed());
    const QString name = displayName("SubProjName");
    return QStringLiteral("select  SubProjID as sID,") + name + QString::fromLatin1(prices) + table + QStringLiteral(" where  ") + f + n +
           QStringLiteral("  order by ") + name;
}

}  // namespace

QString CandidatesSql(const LinkVariant& v, const QString& projFilter, const QString& ctlId, int kind, const LinkFilter& filter) {
    return v.bill ? billCandidates(projFilter, kind, filter) : actualCandidates(projFilter, ctlId, kind, filter);
}

}  // namespace veltrane::costcontrol
