/*
 * Turns plain values into query text, generated codes, audit decisions and subtotal formulas,
 * without opening a dataset or touching a widget. Callers hand in what is loaded (codes in use,
 * level rows, typed prices) and apply the answers themselves. The material class rules hang
 * together by tab index: the table in ClassTabs supplies the class and audit field names, and
 * ApplyClassPostRules edits a target for its tab, calling PriceLadderError once the required
 * fields are filled. The only state kept between calls is that constant table.
 */
#include "targets/target_rules.h"

#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/sheet/types.h"

#include <cmath>

namespace veltrane::costcontrol {

using core::QuotedLike;
using core::QuotedStr;

namespace {
bool labourOrSubcontract(const QString& theType) { return theType == QStringLiteral("人工") || theType == QStringLiteral("分包"); }

// Blank text is a valid 0, so a price not yet typed passes the number check and enters the
// comparisons as 0. Other text that does not parse sets ok to false.
double number(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *ok = true;
        return 0;
    }
    return t.toDouble(ok);
}
}  // namespace

QString TargetWhere(const TargetQuery& q) {
    // The company range follows "where" directly and must be a complete condition, because the
    // filters added after it begin with "and".
    QString w = QStringLiteral(" where ") + q.comRangeFilter;
    const bool quota = q.kind == TargetQueryKind::Quota;
    if (quota) w += QLatin1Char(' ') + q.sqlVar;
    // isnull keeps rows whose isdelete was never set. Without a TheType the deleted rows are not
    // filtered out.
    if (!q.theType.isEmpty()) w += QStringLiteral(" and isnull(isdelete,0)<>1");
    // A stage query matches the project exactly, even when it is empty. The other kinds match by
    // prefix: project "001" becomes like '001%' and so also finds "001002", while an empty project
    // adds no filter.
    if (q.kind == TargetQueryKind::Stage) {
        w += QStringLiteral(" and projid = ") + QuotedStr(q.project);
        if (!q.stage.isEmpty()) w += QStringLiteral(" and jdid = ") + QuotedStr(q.stage);
    } else if (!q.project.isEmpty()) {
        w += QStringLiteral(" and projid like ") + QuotedStr(q.project + QLatin1Char('%'));
    }
    const QString text = q.text.trimmed();
    if (!text.isEmpty()) {
        if (quota)
            w += QStringLiteral(" and (SubProjid like ") + QuotedLike(text) + QStringLiteral(" or  SubProjName like ") + QuotedLike(text) +
                 QStringLiteral(" )");
        else
            w += QStringLiteral(" and (SubProjid like ") + QuotedLike(text) + QStringLiteral(" or MaterialID like ") + QuotedLike(text) +
                 QStringLiteral(" or  SubProjName like ") + QuotedLike(text) + QStringLiteral(" or sName like  ") + QuotedLike(text) +
                 QLatin1Char(')');
    }
    const QString spec = q.spec.trimmed();
    // The model matches from its beginning only, unlike the name or code text above, and is
    // ignored for quota lines.
    if (!spec.isEmpty() && !quota) w += QStringLiteral(" and TheType like ") + QuotedStr(spec + QLatin1Char('%'));
    w += q.sqlVar;
    // The code sort is tested after the name sort, so it wins when both are set. On quota lines it
    // counts only for 人工 and 分包; with another type the order stays as the name sort left it, or
    // AID.
    QString order = QStringLiteral("order by AID");
    if (quota) {
        const bool lf = labourOrSubcontract(q.theType);
        if (q.nameSort) order = lf ? QStringLiteral("order by subprojname ") : QStringLiteral("order by  SubProjid ");
        if (q.codeSort && lf) order = QStringLiteral("order by subprojID");
    } else {
        const bool lf = labourOrSubcontract(q.theType);
        if (q.nameSort) order = lf ? QStringLiteral("order by subprojname,TheType") : QStringLiteral("order by  sName,TheType");
        if (q.codeSort) order = lf ? QStringLiteral("order by subprojID") : QStringLiteral("order by  MaterialID");
    }
    return w + order;
}

// Parsed in base 10, so leading zeros are dropped and "001" and "1" give the same number. Text
// that is not a whole number gives 0, just like a blank class.
int ClassNumber(const QString& costClass) { return costClass.trimmed().toInt(); }

double LinkPrice(double quantity, double amount) {
    // Written as a negated comparison so that a NaN quantity also ends in 0 instead of reaching
    // the division.
    if (!(quantity > 0)) return 0;
    return amount / quantity;
}

// The seed is raised before its first use and left at the number taken, so passing the same
// variable again continues the series without adding the result to the used set. From seed 1500
// with 材料1501 in use, the answer is 材料1502 and the seed ends at 1502.
QString NextSeedId(const QString& theType, int& seed, const QSet<QString>& used) {
    QString id;
    do id = theType + QString::number(++seed);
    while (used.contains(id));
    return id;
}

// Nothing is remembered between calls: the caller must raise the count or add the code to the used
// set, or the same code comes back. Count 3 gives 1004, or 1005 when 1004 is taken.
QString NextCountId(int count, const QSet<QString>& used) {
    int n = count + 1001;
    while (used.contains(QString::number(n))) ++n;
    return QString::number(n);
}

QString QuotaCode(const QString& val2, const QString& projId, const QString& kind, int count, const QSet<QString>& used) {
    // The used set must hold whole codes, since the number is compared together with this head.
    // Val2 "A", project "001002", kind "qd" and count 0 give "A002-qd-1001"; a project id shorter
    // than three characters is taken whole.
    const QString head = val2 + projId.right(3) + QLatin1Char('-') + kind + QLatin1Char('-');
    int n = count + 1001;
    while (used.contains(head + QString::number(n))) ++n;
    return head + QString::number(n);
}

double QuotaAmount(double quantity, double unitPrice) { return std::round(quantity * unitPrice * 100) / 100; }

// ---------------------------------------------------------------- the class window

const std::vector<ClassTab>& ClassTabs() {
    // The position in this list is the tab number that the post rules, the price ladder and the
    // audit fields switch on, so inserting or moving an entry shifts those rules to another tab.
    // Conditions start with "and" because they extend an existing where clause.
    static const std::vector<ClassTab> tabs = {
        {QStringLiteral("总计划"), QStringLiteral("CB材料指标A.cll"), QStringLiteral(" and isnull(cllb,'')  <> '辅材' "), QString(),
         QStringLiteral("isAudi"), QString(), QString()},
        {QStringLiteral("甲控材料"), QStringLiteral("CB材料指标B.cll"), QStringLiteral(" and isaudi=1 and (cllb = '甲控材料' or isjk=1)"),
         QString(), QStringLiteral("isAudi4"), QString(), QString()},
        {QStringLiteral("甲供材料"), QStringLiteral("CB材料指标C.cll"), QStringLiteral("  and isaudi=1 and cllb = '甲供材料'"),
         QStringLiteral("甲供材料"), QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
        {QStringLiteral("乙供招标定价材料"), QStringLiteral("CB材料指标D.cll"), QStringLiteral("  and isaudi=1 and cllb = '招标定价'"),
         QStringLiteral("招标定价"), QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
        {QStringLiteral("乙供大宗控价材料"), QStringLiteral("CB材料指标E.cll"), QStringLiteral(" and isaudi=1 and cllb = '大宗控价'"),
         QStringLiteral("大宗控价"), QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
        {QStringLiteral("乙供零星材料"), QStringLiteral("CB材料指标F.cll"), QStringLiteral("  and isaudi=1 and cllb = '零星控价'"),
         QStringLiteral("零星控价"), QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
        {QStringLiteral("限价辅材"), QStringLiteral("CB材料指标G.cll"), QStringLiteral("  and cllb = '辅材'"), QStringLiteral("辅材"),
         QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
        {QStringLiteral("分类材料"), QStringLiteral("CB材料指标H.cll"), QStringLiteral("  and  (cllb = '分类材料' or isfl=1)"),
         QStringLiteral("分类材料"), QStringLiteral("isAudi1"), QStringLiteral("isAudi2"), QStringLiteral("isAudi3")},
    };
    return tabs;
}

AuditFields AuditFieldsOf(int tab) {
    // at() throws for a tab outside the table; a negative tab becomes a huge index and throws as
    // well.
    const ClassTab& t = ClassTabs().at(static_cast<size_t>(tab));
    if (tab <= 1) return {t.level1, QStringLiteral("IsAudi1"), QStringLiteral("IsAudi2")};
    return {t.level1, t.level2, t.level3};
}

QString PriceLadderError(int tab, const QString& sName, const QString& theType, const QString& kzj, const QString& qyxj,
                         const QString& cgxj, bool chkkzj) {
    bool ok1 = false, ok2 = false, ok3 = false;
    const double control = number(kzj, &ok1), limit = number(qyxj, &ok2), purchase = number(cgxj, &ok3);
    if (!ok1 || !ok2 || !ok3) return sName + theType + QStringLiteral("单价不是有效的数字!");
    const QString refusal = sName + theType + QStringLiteral("采购单价不能大于招标确认价!");
    // Tabs 3 to 5 check both steps unless chkkzj is set. Control 100, limit 90 and purchase 95 is
    // refused because 95 > 90; equal prices pass. A blank control price counts as 0, so a positive
    // limit is refused.
    if (tab >= 3 && tab <= 5 && !chkkzj && (limit > control || purchase > limit)) return refusal;
    // From tab 6 on the control price plays no part, and chkkzj does not switch this check off.
    if (tab >= 6 && purchase > limit) return refusal;
    return {};
}

// Edits the target in place while checking, so a refused target may already carry its new class or
// flags. The first refusal stands, as the later checks do nothing once one is recorded.
PostRefusal ApplyClassPostRules(int tab, ClassTarget& t, bool chkkzj, int userDataLevel) {
    PostRefusal r;
    auto required = [&](const QString& value, const char* label) {
        if (r.refused() || !value.trimmed().isEmpty()) return;
        r.requiredLabel = QString::fromUtf8(label);
    };
    // An empty jdxz leaves useAddr as it was, so a second post does not wipe the place moved by
    // the first.
    auto moveUse = [&] {
        if (t.jdxz.isEmpty()) return;
        t.useAddr = t.jdxz;
        t.jdxz.clear();
    };
    auto ladder = [&] {
        if (r.refused()) return;
        r.message = PriceLadderError(tab, t.sName, t.theType, t.kzj, t.qyxj, t.cgxj, chkkzj);
    };
    switch (tab) {
        case 0:
            if (t.level1) {
                required(t.cllb, "材料属性");
                required(t.mlmc, "材料类别");
            }
            // Only ever lowers the level: 5 with a user level of 3 becomes 3, while 2 stays 2.
            if (t.dataLevel > userDataLevel) t.dataLevel = userDataLevel;
            break;
        case 1:
            t.isJK = true;
            required(t.yzrj, "业主认价");
            // Once level 1 is audited, the row may no longer carry the general class 甲控材料; another
            // class must have been chosen.
            if (!r.refused() && t.level1 && t.cllb == QStringLiteral("甲控材料"))
                r.message = QStringLiteral("请选择材料") + t.sName + QStringLiteral("属性!");
            break;
        case 2:
            t.cllb = QStringLiteral("甲供材料");
            if (t.level2) moveUse();
            break;
        case 3:
        case 4:
        case 5:
            t.cllb = ClassTabs().at(static_cast<size_t>(tab)).cllb;
            if (t.level1) required(t.qyxj, tab == 3 ? "招标确认单价" : "企业限定单价");
            if (t.level2) required(t.cgxj, "采购确认单价");
            // The ladder runs after the required fields, so a missing price is reported by its
            // label first. The place of use moves only when both have passed.
            ladder();
            if (!r.refused() && t.level3) moveUse();
            break;
        case 6:
        case 7:
            t.cllb = ClassTabs().at(static_cast<size_t>(tab)).cllb;
            if (t.level1) {
                required(t.qyxj, "企业限定单价");
                if (tab == 6) t.isAudi = true;
            }
            if (t.level2) {
                required(t.cgxj, "采购确认单价");
                if (tab == 6) t.isAudi = true;
            }
            ladder();
            break;
        default:
            break;
    }
    // The request state is written only for a target that passed.
    if (r.refused()) return r;
    if (tab >= 1 && t.isAudi2) t.reqAudi = QStringLiteral("已审核");
    if (tab == 0 && t.isAudi) t.reqAudi = QStringLiteral("已初审");
    return r;
}

int FirstRepeatedCode(const QStringList& codes) {
    QSet<QString> seen;
    for (int i = 0; i < codes.size(); ++i) {
        // Blank codes are skipped, so several empty rows are no repeat. The index returned is that
        // of the later occurrence: "a1", "", "A1 " gives 2.
        const QString c = codes[i].trimmed().toUpper();
        if (c.isEmpty()) continue;
        if (seen.contains(c)) return i;
        seen.insert(c);
    }
    return -1;
}

// ---------------------------------------------------------------- subtotals

std::vector<SubtotalGroup> SubtotalGroups(const std::vector<int>& levelRows, int lastRecordRow, int moneyColumn,
                                          const QString& sheetLabel) {
    std::vector<SubtotalGroup> out;
    const QString c = sheet::columnLetters(moneyColumn);
    for (size_t i = 0; i < levelRows.size(); ++i) {
        // Level rows must come in ascending order. Rows 5 and 9 with last record row 12 give the
        // groups 6 to 8 and 10 to 12.
        const int s = levelRows[i];
        // the rows up to the next level row, or up to the last record row for the last level row
        const int end = i + 1 < levelRows.size() ? levelRows[i + 1] - 1 : lastRecordRow;
        if (end < s + 1) continue;
        SubtotalGroup g;
        g.levelRow = s;
        g.firstRow = s + 1;
        g.lastRow = end;
        g.formula = QStringLiteral("sum(") + sheetLabel + QLatin1Char('!') + c + QString::number(s + 1) + QLatin1Char(':') + c +
                    QString::number(end) + QLatin1Char(')');
        out.push_back(g);
    }
    return out;
}

int ParentLineOf(const QString& code, const QStringList& codes) {
    const QString own = code.trimmed();
    int parent = -1;
    qsizetype length = 0;
    for (int i = 0; i < codes.size(); ++i) {
        const QString other = codes[i].trimmed();
        // Demanding a longer match than the best so far finds the nearest ancestor whatever the
        // order of the lines. For "54010102" among "5401" and "540101" the second wins; the line's
        // own entry drops out by its length.
        if (other.isEmpty() || other.size() >= own.size() || other.size() <= length || !own.startsWith(other)) continue;
        parent = i;
        length = other.size();
    }
    return parent;
}

bool HoldsGroupOf(const QString& code, const QStringList& codes) {
    const QString own = code.trimmed();
    // Every text begins with an empty one, so without this a blank line would count as the parent
    // of all coded lines.
    if (own.isEmpty()) return false;
    for (const QString& c : codes) {
        const QString other = c.trimmed();
        if (other.size() > own.size() && other.startsWith(own)) return true;
    }
    return false;
}

}  // namespace veltrane::costcontrol
