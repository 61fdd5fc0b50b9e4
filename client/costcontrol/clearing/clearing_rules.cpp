/*
 * Describes three kinds of monthly clearing form as constant tables and builds their SQL texts;
 * nothing is executed here. A ClearingQuery carries the box values and points to its variant,
 * whose flags decide the table, the project match and the shape of each statement. BaseWhere opens
 * the condition, and the sums and row statements append tab, month and history parts to it, so
 * those fragments begin with "and" and cannot stand first. An empty result means that the variant
 * has no such statement.
 */
#include "clearing/clearing_rules.h"

#include "veltrane/core/helpers/sqltext.h"

#include <QDate>

#include <cmath>

namespace veltrane::costcontrol {

using core::QuotedLike;
using core::QuotedStr;

namespace {

std::vector<ClearingTab> sheetTabs() {
    // The unnamed first entry keeps the named tabs at indexes 1 to 5, the positions by which
    // TabTemplate looks them up.
    return {{"", "", ""},
            {"分部分项清单", "", ""},
            {"措施费用(基本费用、固定费用)清单", "", ""},
            {"变更签证清单", "", ""},
            {"其他项目、规费、税金表", "CB规费税金表", ""},
            {"费用总计（产值封面）", "SG产值月报封面", ""}};
}

// The way of generating rows, not a name, tells the enterprise-quota form apart. The variant
// pointer is followed unchecked, so a query must have one before it reaches a builder.
bool isQyde(const ClearingQuery& q) { return q.variant->generate == ClearingGenerate::InsertFromBase033; }
QString table(const ClearingQuery& q) { return QString::fromLatin1(q.variant->table); }
QString prevCondition(const ClearingQuery& q) {
    // A missing or unreadable year and month count as 0 and give the bound -1, which no real month
    // meets, so the sums come back empty. There is no lower bound: every earlier month is
    // included.
    const int year = WholeNumber(q.year).value_or(0), month = WholeNumber(q.month).value_or(0);
    return QStringLiteral(" and JSYear*100+JSMonth<= ") + QString::number(PreviousMonthBound(year, month));
}

// The enterprise-quota filters after the project: name, measures, material, unit, dates.
QString qydeFilters(const ClearingQuery& q, bool withName) {
    QString w;
    const QString f = q.name.trimmed();
    if (withName && !f.isEmpty())
        w += QStringLiteral(" and (sName Like ") + QuotedStr(f + QLatin1Char('%')) + QStringLiteral(" or subprojid like ") + QuotedLike(f) +
             QLatin1Char(')');
    if (withName && q.measures) w += QStringLiteral(" and isnull(iscs,0)<>0");
    // The material and unit filters apply even when withName is false; that switch drops just the
    // name and measures conditions.
    if (!q.materialName.trimmed().isEmpty())
        w += QStringLiteral(" and M_sName Like ") + QuotedStr(q.materialName.trimmed() + QLatin1Char('%'));
    if (!q.unit.trimmed().isEmpty()) w += QStringLiteral(" and M_TheUnit Like ") + QuotedStr(q.unit.trimmed() + QLatin1Char('%'));
    if (q.dateRange) {
        // the range holds both its days: from the first day on, before the day after the last
        if (!q.begin.trimmed().isEmpty()) w += QStringLiteral(" and JSDate>=") + QuotedStr(q.begin.trimmed()) + QStringLiteral("  ");
        if (!q.end.trimmed().isEmpty()) {
            const QDate end = QDate::fromString(q.end.trimmed(), QStringLiteral("yyyy-MM-dd"));
            // An end of 2024-03-31 becomes JSDate<'2024-04-01', so rows with a time on the last
            // day still count. Text that is no valid date goes in unchanged.
            const QString next = end.isValid() ? end.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) : q.end.trimmed();
            w += QStringLiteral(" and JSDate<") + QuotedStr(next) + QLatin1Char(' ');
        }
    } else {
        // Even without a date range the fixed bounds remain, and as a comparison with null is not
        // true in SQL, rows without a JSDate drop out.
        w += QStringLiteral(" and JSDate>'1900-01-01'  ") + QStringLiteral(" and JSDate<'2099-01-01'  ");
    }
    return w;
}

QString qydeProject(const ClearingQuery& q) {
    // The project is matched exactly here, whereas the other variants start from a prefix match in
    // BaseWhere.
    return QStringLiteral(" where Comid = ") + QuotedStr(q.com) + QStringLiteral(" and Projid=") + QuotedStr(q.proj) + QLatin1Char(' ');
}

QString yearMonth(const ClearingQuery& q) {
    QString w;
    // An empty box leaves its condition out, so with both empty the rows of every month are read.
    if (!q.year.trimmed().isEmpty()) w += QStringLiteral(" and JSYear= ") + q.year.trimmed();
    if (!q.month.trimmed().isEmpty()) w += QStringLiteral(" and JSMonth=") + q.month.trimmed();
    return w;
}

QString tabCondition(const ClearingQuery& q) {
    // The tab number is compared as quoted text, for example JSType='3'.
    return BaseWhere(q) + QStringLiteral(" and JSType='") + QString::number(q.tab) + QLatin1Char('\'');
}

}  // namespace

const ClearingVariant& QuotaClearingVariant() {
    // The values are matched to the struct's members by position alone. Neighbouring flags and
    // numbers share a type, so a swapped pair would still compile; keep the order of the
    // declaration. Being static, the table can be pointed to by queries for as long as the program
    // runs.
    static const ClearingVariant v{"TFrmProjClearingWork",
                                   "月定额工程量",
                                   "Cost001",
                                   "DSP_CostFactEx",
                                   sheetTabs(),
                                   true,
                                   ClearingTree::Query1012,
                                   "MachID",
                                   true,
                                   false,
                                   false,
                                   ClearingGenerate::MonthClearingWork,
                                   {2, 3},
                                   ClearingAfterSave::MonthJZSGCZ,
                                   false,
                                   false,
                                   -2,
                                   -1,
                                   1,
                                   3,
                                   8,
                                   9};
    return v;
}

const ClearingVariant& QydeClearingVariant() {
    static const ClearingVariant v{"TFrmProjClearingWorkQYDE",
                                   "企业定额收方",
                                   "Cost020",
                                   "DSP_Cost020",
                                   {{"全部", "", "CB企业定额收方.cll"},
                                    {"人工", "", "CB企业定额收方RG.cll"},
                                    {"辅材", "", "CB企业定额收方FC.cll"},
                                    {"机械", "", "CB企业定额收方JX.cll"}},
                                   false,
                                   ClearingTree::SysProjName,
                                   "SubProjID",
                                   false,
                                   true,
                                   false,
                                   ClearingGenerate::InsertFromBase033,
                                   {0, 0},
                                   ClearingAfterSave::UpdateCWYJQYDE,
                                   true,
                                   false,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    return v;
}

const ClearingVariant& BillClearingVariant() {
    static const ClearingVariant v{"TFrmProjClearingWorkEx",
                                   "甲方清单收方",
                                   "Cost010",
                                   "DSP_Cost010",
                                   sheetTabs(),
                                   true,
                                   ClearingTree::Query1011,
                                   "projid,MachID",
                                   false,
                                   false,
                                   true,
                                   ClearingGenerate::MonthClearingWork,
                                   {0, 1},
                                   ClearingAfterSave::Nothing,
                                   false,
                                   true,
                                   -1,
                                   0,
                                   1,
                                   2,
                                   7,
                                   8};
    return v;
}

// Months are compared as year x 100 + month. March 2024 gives 202402; for January, 202400 - 88
// gives 202312, December of the year before, where plain subtraction would give 202400.
int PreviousMonthBound(int year, int month) { return month == 1 ? year * 100 - 88 : year * 100 + month - 1; }

QString MonthNodeKey(const QString& projId, int year, int month) {
    // The number is padded to six digits, so keys of one project have equal length and sort by
    // month: project P01 in March 2024 gives P01202403.
    return projId + QStringLiteral("%1").arg(year * 100 + month, 6, 10, QLatin1Char('0'));
}

// Both ends are exclusive: 1899 to 2999 pass.
bool YearInRange(int year) { return year > 1898 && year < 3000; }
bool MonthInRange(int month) { return month > 0 && month < 13; }

QDateTime RecordDate(const QDateTime& date, const QDateTime& serverTime) {
    // An invalid date or one before 1949-10-01 counts as not entered and is replaced by the
    // server's time; that day itself is kept.
    if (!date.isValid() || date.date() < QDate(1949, 10, 1)) return serverTime;
    return date;
}

bool AccumulatedWithinTotal(double accuTotal, double allTotal) {
    // Both sides are rounded to five decimals first, so a sum such as 0.1 + 0.2 is not taken to
    // exceed 0.3 through binary rounding. Equal amounts are within the total.
    return std::llround(accuTotal * 100000.0) <= std::llround(allTotal * 100000.0);
}

std::optional<int> WholeNumber(const QString& text) {
    const QString t = text.trimmed();
    // Nine digits at most always fit an int, so the conversion at the end cannot overflow. Signs,
    // decimal points and inner blanks are refused, while leading zeros are accepted: "03" gives 3.
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return t.toInt();
}

QString BaseWhere(const ClearingQuery& q) {
    if (isQyde(q)) return qydeProject(q) + qydeFilters(q, true);
    // The prefix match takes in subprojects: P1 finds P1 and P101, but also P10.
    QString w = QStringLiteral(" where comid=") + QuotedStr(q.com) + QStringLiteral(" and Projid like ") +
                QuotedStr(q.proj + QLatin1Char('%')) + QLatin1Char(' ');
    if (q.variant->tab5Scope) {
        // For such a variant tab 5 keeps the prefix match, while the other tabs are narrowed to
        // the project itself; both conditions are joined by "and", so the exact one wins.
        if (q.tab == 5) w += QStringLiteral(" and Projid like ") + QuotedStr(q.proj + QLatin1Char('%')) + QLatin1Char(' ');
        else w += QStringLiteral(" and Projid = ") + QuotedStr(q.proj) + QLatin1Char(' ');
    }
    const QString f = q.name.trimmed();
    if (!f.isEmpty())
        w += QStringLiteral(" and (sName Like ") + QuotedLike(f) + QStringLiteral(" or subprojid like ") + QuotedLike(f) + QLatin1Char(')');
    return w;
}

QString SumsSql(const ClearingQuery& q) {
    const QString t = table(q);
    if (isQyde(q)) {
        // The mode chooses which quantity is summed as SumTotal: Total for "0", CurTotal for the
        // rest. SumCurTotal is the sum of CurTotal either way.
        const QString total = q.mode == QLatin1String("0") ? QStringLiteral("sum(Total)") : QStringLiteral("sum(CurTotal)");
        return QStringLiteral("select SubProjID,") + total + QStringLiteral(" as SumTotal,sum(CurTotal) as SumCurTotal from ") + t +
               QStringLiteral(" as a ") + BaseWhere(q) + prevCondition(q) + QStringLiteral(" group by SubProjID");
    }
    if (q.variant->tab5Scope)
        return QStringLiteral("select   machid,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from ") + t + QLatin1Char(' ') +
               tabCondition(q) + prevCondition(q) + QStringLiteral(" group by projid,MachID");
    if (q.mode == QLatin1String("0"))
        return QStringLiteral("select   MachID,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from ") + t + QStringLiteral(" as a ") +
               tabCondition(q) + prevCondition(q) + QStringLiteral(" group by MachID");
    // CurTotal is summed under both names, so the reader of the result finds the same columns in
    // every mode.
    return QStringLiteral("select  MachID,sum(CurTotal) as SumTotal,sum(CurTotal) as SumCurTotal from ") + t + QStringLiteral(" as a ") +
           tabCondition(q) + prevCondition(q) + QStringLiteral(" group by MachID");
}

QString RowsSql(const ClearingQuery& q) {
    const QString t = table(q);
    if (isQyde(q)) {
        QString w = BaseWhere(q) + yearMonth(q);
        // In history view, modes "0" and "1" drop the rows without a quantity of their kind;
        // another mode leaves the rows unfiltered.
        if (q.history && q.mode == QLatin1String("0")) w += QStringLiteral(" and Total>0");
        if (q.history && q.mode == QLatin1String("1")) w += QStringLiteral(" and CurTotal>0");
        return QStringLiteral("select * from ") + t + QStringLiteral(" as a ") + w +
               QStringLiteral(" order by ComID,ProjID,SubProjID,jsDate");
    }
    QString w = tabCondition(q) + yearMonth(q);
    if (q.history) {
        const QString owner = QuotedStr(q.com), proj = QuotedStr(q.proj);
        // A row is kept for its own quantity or for one in an earlier month. An item with Total 5
        // in February and 0 in March therefore still shows in March, because the inner select
        // finds its subprojid.
        if (q.mode == QLatin1String("0"))
            w += QStringLiteral(" and (Total>0 or subprojid in (select subprojid from ") + t +
                 QStringLiteral(" where Total>0 and  comid=") + owner + QStringLiteral(" and Projid = ") + proj + prevCondition(q) +
                 QStringLiteral("))");
        else if (q.mode == QLatin1String("1"))
            w += QStringLiteral(" and (CurTotal>0 or  subprojid in (select subprojid from ") + t +
                 QStringLiteral(" where CurTotal>0 and comid=") + owner + QStringLiteral(" and Projid = ") + proj + prevCondition(q) +
                 QStringLiteral("))");
        else w += QStringLiteral(" and (CurTotal>0 or Total>0 or havefinish>0 or accutotal>0) ");
    }
    if (q.variant->tab5Scope)
        return QStringLiteral("select   * from ") + t + QLatin1Char(' ') + w + QStringLiteral(" order by ComID,ProjID,AID");
    return QStringLiteral("select  * from ") + t + QStringLiteral(" as a ") + w + QStringLiteral(" order by ComID,ProjID,AID");
}

QString BillQuantitySql(const ClearingQuery& q) {
    // Callers have to test for the empty text before they run the statement.
    if (!q.variant->billQuantities) return {};
    // The joined key is named subprojid like the real column. The conditions of BaseWhere still
    // test the column, since SQL does not see select aliases in a where clause.
    return QStringLiteral("select ProjID+SubProjID+standardNO as subprojid,theunit,ysl from base130 ") + BaseWhere(q);
}

QString GenerateSql(const ClearingQuery& q, int kind) {
    // The stored procedure does the work for the other variants, and kind matters only on this
    // path. Year and month are written as plain numbers, so both boxes must be filled and checked
    // beforehand; an empty one would break the argument list.
    if (!isQyde(q))
        return QStringLiteral("Exec MonthClearingWork ") + QuotedStr(q.com) + QLatin1Char(',') + QuotedStr(q.proj) + QLatin1Char(',') +
               q.year.trimmed() + QLatin1Char(',') + q.month.trimmed() + QStringLiteral(",'',") + QString::number(kind);
    // the budget's items are named SubProjName, the month's rows sName
    QString wq = qydeProject(q);
    const QString f = q.name.trimmed();
    if (!f.isEmpty()) wq += QStringLiteral(" and SubProjName Like ") + QuotedStr(f + QLatin1Char('%'));
    QString wm = qydeProject(q);
    if (!f.isEmpty()) wm += QStringLiteral(" and sName Like ") + QuotedStr(f + QLatin1Char('%'));
    wm += qydeFilters(q, false) + QStringLiteral(" and JSYear= ") + q.year.trimmed() + QStringLiteral(" and JSMonth=") + q.month.trimmed();
    // The closing "not in" leaves out budget items whose SubProjID the inner select already finds
    // for this month, so generating again adds the ones still absent instead of doubling the rest.
    // Price and AllTotal are taken from ysj and ysl, and the new rows are dated with the database
    // server's clock.
    return QStringLiteral(
               "insert into Cost020(comid,projid,machid,JSYear,JSMonth,JSDate,SubProjID,SName,TheUnit,StandardNO,Price,AllTotal,"
               "rgdj,cldj,jxdj,zhdj,ParentID,EasyID,iscs) select ComID,ProjID,machid,") +
           q.year.trimmed() + QLatin1Char(',') + q.month.trimmed() +
           QStringLiteral(",getdate(),SubProjID,SubProjName,theUnit,StandardNO,ysj,ysl,") +
           QStringLiteral("rgdj,cldj,jxdj,zhdj,ParentID,EasyID,iscs from base033 ") + wq +
           QStringLiteral(" and subProjID not in (select SubProjID from Cost020 ") + wm + QLatin1Char(')');
}

QString AlignCodesSql(const ClearingQuery& q, int kind) {
    return QStringLiteral("Exec MonthClearingWorkJZ ") + QuotedStr(q.com) + QLatin1Char(',') + QuotedStr(q.proj) + QLatin1Char(',') +
           q.year.trimmed() + QLatin1Char(',') + q.month.trimmed() + QStringLiteral(",'',") + QString::number(kind);
}

QString DeleteMonthSql(const ClearingQuery& q) {
    // Neither the tab nor the name filter takes part: the delete covers the month's rows of
    // exactly this project on all tabs. Rows whose isaudi is set to something other than 0 stay,
    // while a null counts as 0. Year and month must be filled.
    return QStringLiteral("delete  from ") + table(q) + QStringLiteral(" where  JSYear=") + q.year.trimmed() +
           QStringLiteral(" and JSMonth=") + q.month.trimmed() + QStringLiteral(" and isnull(isaudi,0)=0 and comid=") + QuotedStr(q.com) +
           QStringLiteral(" and Projid=") + QuotedStr(q.proj);
}

QString AfterSaveSql(const ClearingVariant& v, const QString& com, const QString& proj, int year, int month) {
    // Year and month arrive as numbers here, unlike the box texts of the builders above, so they
    // need no trimming or check.
    const QString args = QuotedStr(com) + QLatin1Char(',') + QuotedStr(proj) + QLatin1Char(',') + QString::number(year) + QLatin1Char(',') +
                         QString::number(month);
    switch (v.afterSave) {
        case ClearingAfterSave::MonthJZSGCZ:
            return QStringLiteral("Exec MonthJZSGCZ ") + args + QStringLiteral(",0");
        case ClearingAfterSave::UpdateCWYJQYDE:
            return QStringLiteral("exec UpdateCWYJQYDE ") + args + QLatin1Char(' ');
        case ClearingAfterSave::Nothing:
            break;
    }
    return {};
}

QString ProjectTreeSql(const ClearingVariant& v, const QString& com, const QString& prefix) {
    // A variant with this tree has no statement for it, and the caller gets an empty text.
    if (v.tree == ClearingTree::SysProjName) return {};
    return QStringLiteral(" Exec GetQryData ") + QuotedStr(com) + QLatin1Char(',') + QuotedStr(prefix) +
           QStringLiteral(",'','','','','','','','','','','',") +
           (v.tree == ClearingTree::Query1012 ? QStringLiteral("1012") : QStringLiteral("1011"));
}

QString TabTemplate(const ClearingVariant& v, int tab, const QString& mode, const QString& runTemplate) {
    if (tab < 0 || tab >= static_cast<int>(v.tabs.size())) return runTemplate;
    const ClearingTab& t = v.tabs[static_cast<std::size_t>(tab)];
    // The fixed file wins over the prefix, and the prefix over the run's template. With the shared
    // tabs, tab 4 in mode "1" gives CB规费税金表1.cll, while tab 1 has neither and falls back to
    // runTemplate. The first character is tested, so an unused entry must be "" and not a null
    // pointer.
    if (*t.templateFile) return QString::fromUtf8(t.templateFile);
    if (*t.templatePrefix) return QString::fromUtf8(t.templatePrefix) + mode + QStringLiteral(".cll");
    return runTemplate;
}

}  // namespace veltrane::costcontrol
