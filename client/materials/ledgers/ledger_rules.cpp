// The pure parts of the material ledger and stock balance reports: the ledger's query text, the
// running balance formulas, the routing of a line to its bill, the GetClTotal mode numbers and the
// statements of the reports' menu commands.
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/sheet/types.h"

#include <QDate>
#include <QHash>

namespace veltrane::materials {

using core::QuotedLike;
using core::QuotedStr;

namespace {

// Ends the current action: the text goes to the callback if one was given, and core::Abort is
// called either way. As it never returns, code after a failed check runs only with accepted
// values.
[[noreturn]] void refuse(const std::function<void(const QString&)>& warn, const QString& text) {
    if (warn) warn(text);
    core::Abort();
}

// A typed number, checked; its shortest decimal form.
QString number(const QString& text, const QString& what, const std::function<void(const QString&)>& warn) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) refuse(warn, what + QStringLiteral("必须是数字！"));
    // Typed 012.50 comes back as 12.5. The result holds nothing but a numeral, which is why the
    // conditions can insert it without quotes.
    return QString::number(v, 'g', 15);
}

// A date of the "日期从" range: a valid date not before 1949-10-01.
QString checkedDate(const QString& text, const std::function<void(const QString&)>& warn) {
    // Rejects days that don't exist, such as 2024-02-30, as well as text in another layout.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || d < QDate(1949, 10, 1)) refuse(warn, QStringLiteral("日期[") + text + QStringLiteral("]不正确！"));
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
}  // namespace

// Returns normally only for a year from 1949 to 9999 and a month that is blank or 1 to 12. A blank
// year is refused, so LedgerCondition passes 2000 in its place when just the month box is filled.
void CheckYearMonth(const QString& year, const QString& month, const std::function<void(const QString&)>& warn) {
    bool ok = false;
    const int y = year.trimmed().toInt(&ok);
    if (!ok || y < 1949 || y > 9999) refuse(warn, QStringLiteral("请输入正确的年份！"));
    if (!month.trimmed().isEmpty()) {
        const int m = month.trimmed().toInt(&ok);
        if (!ok || m < 1 || m > 12) refuse(warn, QStringLiteral("请输入正确的月份！"));
    }
}

// Pairs each tab's caption with its sheet template. The position is the tab number that
// LedgerCondition and LedgerSql test (2 is the issue tab, 8 the analysis tab), so reordering or
// inserting entries means changing those tests too. The list is built once and the returned
// reference stays valid.
const std::vector<LedgerTab>& LedgerTabs() {
    static const std::vector<LedgerTab> tabs = {{QStringLiteral("全部单据"), QStringLiteral("CL材料收发明细表.cll")},
                                                {QStringLiteral("入库单"), QStringLiteral("CL材料收发明细表.cll")},
                                                {QStringLiteral("出库单"), QStringLiteral("CL材料收发明细表.cll")},
                                                {QStringLiteral("直进直出"), QStringLiteral("CL材料收发明细表.cll")},
                                                {QStringLiteral("调拨单"), QStringLiteral("CL材料调拨明细表.cll")},
                                                {QStringLiteral("租赁单"), QStringLiteral("CL周材租赁明细表.cll")},
                                                {QStringLiteral("还租单"), QStringLiteral("CL周材租赁明细表.cll")},
                                                {QStringLiteral("月结单"), QStringLiteral("CL周材租赁明细表.cll")},
                                                {QStringLiteral("租赁分析表"), QStringLiteral("CL周材租赁分析表.cll")}};
    return tabs;
}

// Builds the text from " where" onwards; each filled box adds its own " and ..." part. LedgerSql
// relies on this by appending its join conditions with a further "and".
QString LedgerCondition(const LedgerFilter& f, const std::function<void(const QString&)>& warn) {
    // checks first: nothing is sent before every box is sound
    const QString price = f.price.trimmed(), quantity = f.quantity.trimmed();
    // The returned text is dropped here; the call matters just for its refusal. The same
    // conversion is repeated below, where the condition is written.
    if (!price.isEmpty()) number(price, QStringLiteral("单价"), warn);
    if (!quantity.isEmpty()) number(quantity, QStringLiteral("数量"), warn);
    const QString year = f.year.trimmed(), month = f.month.trimmed();
    // "年月" ticked: each box that holds a text is checked and adds its condition; empty boxes add none
    if (f.byMonth && !year.isEmpty()) CheckYearMonth(year, month, warn);
    else if (f.byMonth && !month.isEmpty()) CheckYearMonth(QStringLiteral("2000"), month, warn);
    // Both stay empty when the date range is off or a box is blank, and the last two conditions
    // are added by testing just that.
    QString begin, end;
    if (f.byDate) {
        if (!f.begin.trimmed().isEmpty()) begin = checkedDate(f.begin.trimmed(), warn);
        if (!f.end.trimmed().isEmpty()) end = checkedDate(f.end.trimmed(), warn);
    }

    // The company code matches as a prefix: 01 also takes in 0102. The closing blank is needed,
    // since the operation conditions that follow start directly with "and".
    QString c = QStringLiteral(" where a.comID like ") + QuotedStr(f.company + QLatin1Char('%')) + QLatin1Char(' ');
    // Tabs 1 to 5 stand for opertype 0 to 4, so tab 4 selects 3. Tab 0 adds no condition and shows
    // all types, while tab 8 joins three types with "or", in brackets so that the other conditions
    // still apply to each.
    if (f.tab >= 1 && f.tab <= 5) c += QStringLiteral("and a.opertype=") + QString::number(f.tab - 1);
    else if (f.tab == 6) c += QStringLiteral("and (a.opertype=5) ");
    else if (f.tab == 7) c += QStringLiteral("and (a.opertype=6) ");
    else if (f.tab == 8) c += QStringLiteral("and (a.opertype=4 or a.opertype=5 or a.opertype=6) ");
    // The name only decides whether there is a condition; the comparison itself uses the project
    // id as a prefix.
    if (!f.projName.trimmed().isEmpty() || !f.projId.trimmed().isEmpty())
        c += QStringLiteral(" and a.projid like ") + QuotedStr(f.projId.trimmed() + QLatin1Char('%'));
    if (f.byMonth) {
        if (!year.isEmpty()) c += QStringLiteral(" and a.JSYear = ") + QString::number(year.toInt());
        if (!month.isEmpty()) c += QStringLiteral(" and a.JSMonth = ") + QString::number(month.toInt());
    }
    const QString party = f.counterparty.trimmed();
    // the counterparty or labour team on every tab but the issue tab, which takes the issuing code
    if (f.tab != 2 && !party.isEmpty())
        c += QStringLiteral(" and (a.CGComName like ") + QuotedLike(party) + QStringLiteral("  or a.ProjGroupName like ") +
             QuotedLike(party) + QLatin1Char(')');
    const QString kind = f.businessType.trimmed();
    if (!kind.isEmpty())
        c += QStringLiteral(" and ( b.jstype like ") + QuotedLike(kind) + QStringLiteral(" or a.jstype like ") + QuotedLike(kind) +
             QLatin1Char(')');
    if (!price.isEmpty()) {
        const QString p = number(price, QStringLiteral("单价"), warn);
        // Matches within a margin instead of exactly, with a wider one for price than for ntprice.
        // Typing 12.5 finds a price from 12.4 to 12.6 or an ntprice from 12.4999 to 12.5001. One
        // arg call fills every %1.
        c += QStringLiteral(" and ((b.price+0.1 >=%1 and  b.price-0.1 <=%1) or (b.ntprice+0.0001 >=%1 and  b.ntprice-0.0001 <=%1))").arg(p);
    }
    if (!quantity.isEmpty())
        c += QStringLiteral(" and b.total+0.1 >=%1 and  b.total-0.1 <=%1").arg(number(quantity, QStringLiteral("数量"), warn));
    const QString material = f.material.trimmed();
    // A leading "=" asks for an exact match: "=A01" finds lines whose id or name equals A01, while
    // "A01" goes through like. Up to 150 characters after the sign are used; the specification box
    // works the same way with 120.
    if (material.startsWith(QLatin1Char('='))) {
        const QString rest = material.mid(1, 150);
        c += QStringLiteral(" and (b.MaterialID = ") + QuotedStr(rest) + QStringLiteral(" or b.sName = ") + QuotedStr(rest) +
             QLatin1Char(')');
    } else if (!material.isEmpty()) {
        c += QStringLiteral(" and (b.MaterialID like ") + QuotedLike(material) + QStringLiteral(" or b.sName like ") +
             QuotedLike(material) + QLatin1Char(')');
    }
    const QString spec = f.spec.trimmed();
    if (spec.startsWith(QLatin1Char('='))) c += QStringLiteral(" and b.TheType=") + QuotedStr(spec.mid(1, 120));
    else if (!spec.isEmpty()) c += QStringLiteral(" and b.TheType like ") + QuotedLike(spec);
    if (f.tab == 2 && !f.issuerCode.trimmed().isEmpty()) c += QStringLiteral(" and b.cgcomid =") + QuotedStr(f.issuerCode.trimmed());
    if (!begin.isEmpty()) c += QStringLiteral(" and a.JSdate >= ") + QuotedStr(begin);
    if (!end.isEmpty()) c += QStringLiteral(" and a.JSdate <= ") + QuotedStr(end);
    return c;
}

QString LedgerSql(const LedgerFilter& f, const std::function<void(const QString&)>& warn) {
    QString order;
    // Tab 8 keeps its order by counterparty and material even when dateOrder is set.
    if (f.tab == 8) order = QStringLiteral(" order by a.cgcomname,b.materialid,a.jsdate,b.opertype ");
    else if (f.dateOrder) order = QStringLiteral(" order by a.jsdate,b.opertype,a.billno ");
    else order = QStringLiteral(" order by b.opertype,b.machid,a.comid,a.projID,a.jsyear,a.jsmonth,b.opertype,a.billno");
    return QStringLiteral(
               "select cast(b.totalmoney as decimal(18,2)) as totalmoney,b.*,a.BillNO,a.ContractNO,a.jsyear,a.JSMonth,a.jstype,"
               "a.jsdate, a.StoreRoomID,a.StoreRoomName,a.SubProjName,  a.cgcomname,a.ProjGroupName,a.itype  from Oper002 a,Oper0021 b ") +
           LedgerCondition(f, warn) + QStringLiteral(" and a.machid=b.machid and a.opertype=b.opertype  ") + order;
}

// Returns formulas, not values, each row building on an earlier balance cell. With stock in K and
// quantity in T, row 6 gets T6+K5. A column number of 0 or less means the column is absent:
// without stock or quantity the result is empty, without balance or money just the stock formulas
// are made.
std::vector<CellFormula> RunningFormulas(int tab, int stockCol, int balanceCol, int moneyCol, int quantityCol, int first, int last,
                                         const QStringList& materials) {
    std::vector<CellFormula> out;
    if (stockCol <= 0 || quantityCol <= 0) return out;
    const QString K = sheet::columnLetters(stockCol), T = sheet::columnLetters(quantityCol);
    const bool perMaterial = !materials.isEmpty();
    QHash<QString, int> lastOf;  // a material's last row so far
    for (int r = first; r <= last; ++r) {
        // Without a material list even the first row adds the row above it: first = 5 gives T5+K4.
        // With first = 1 there is no such row and the formula is T1 alone.
        int prev = r - 1;
        if (perMaterial) {
            // With a list, entry 0 belongs to row first, and each material has its own chain. For
            // A, B, A from row 5 the formulas are T5, T6 and T7+K5. Rows past the end of the list
            // share the empty name.
            const QString m = materials.value(r - first);
            prev = lastOf.value(m, 0);
            lastOf.insert(m, r);
        }
        const QString p = QString::number(prev);
        if (tab == 8) {
            out.push_back({stockCol, r, prev > 0 ? QStringLiteral("%1%2+%3%4").arg(K, p, T).arg(r) : QStringLiteral("%1%2").arg(T).arg(r)});
            continue;
        }
        out.push_back({stockCol, r, prev > 0 ? QStringLiteral("%1%2+%3%4").arg(T).arg(r).arg(K, p) : QStringLiteral("%1%2").arg(T).arg(r)});
        if (balanceCol > 0 && moneyCol > 0) {
            const QString Y = sheet::columnLetters(balanceCol), M = sheet::columnLetters(moneyCol);
            // Gives the money the sign of the quantity: quantity -3 with money 120 counts as -120.
            // The abs test keeps a zero quantity from dividing by zero and makes it add 0.
            const QString signedAmount = QStringLiteral("if(abs(%1%2)>0,%1%2/abs(%1%2)*%3%2,0)").arg(T, QString::number(r), M);
            out.push_back({balanceCol, r, prev > 0 ? Y + p + QLatin1Char('+') + signedAmount : signedAmount});
        }
    }
    return out;
}

// The operation types are those selected by LedgerCondition, one less than the tab number for tabs
// 1 to 7. itype matters for type 0 alone; an unknown type gives an empty string.
QString LedgerBillAction(int operType, int itype) {
    switch (operType) {
        case 0:
            return itype == 9 ? QStringLiteral("零星采购") : QStringLiteral("材料入库");
        case 1:
            return QStringLiteral("材料出库");
        case 2:
            return QStringLiteral("直进直出");
        case 3:
            return QStringLiteral("材料调拨");
        case 4:
            return QStringLiteral("周材租赁");
        case 5:
            return QStringLiteral("周材还租");
        case 6:
            return QStringLiteral("周材月结");
        default:
            return {};
    }
}

// Adds up independent parts: a summary by month on tab 1 is 2 + 10 + 1 = 13, details without month
// on tab 2 are 6. The variant's first tab ignores byMonth and returns 7 or 9, numbers the sum
// never produces.
int StockModeNumber(bool details, bool byMonth, int tab, bool variant) {
    if (variant && tab == 0) return details ? 9 : 7;
    int n = (details ? 0 : 2) + (byMonth ? 10 : 0);
    if (tab == 1) n += 1;
    else if (tab == 2) n += 6;
    return n;
}

// Yields a statement only for a row whose quantity is zero but whose money is not, for example 0
// and -0.35. The 1e-9 limits absorb rounding remains of double arithmetic. Tabs other than 0 and 2
// have no correction.
std::optional<QString> BalanceCorrectionSql(int tab, const QString& comId, const QString& projId, const QString& parentId,
                                            const QString& materialId, double jcTotal, double jcTotalMoney) {
    if (std::abs(jcTotal) > 1e-9 || std::abs(jcTotalMoney) < 1e-9 || materialId.isEmpty()) return std::nullopt;
    const QString money = QString::number(jcTotalMoney, 'g', 15);
    if (tab == 0)
        return QStringLiteral("exec autoTZYE ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QLatin1Char(',') +
               QuotedStr(materialId) + QLatin1Char(',') + money;
    if (tab == 2)
        return QStringLiteral("exec autoTZYE2 ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QLatin1Char(',') +
               QuotedStr(parentId) + QLatin1Char(',') + QuotedStr(materialId) + QLatin1Char(',') + money;
    return std::nullopt;
}

// The values are passed by position, so their order must stay that of the procedure's parameters.
QString MonthAuditSql(const QString& comId, const QString& projId, const QString& begin, const QString& end, const QString& user) {
    return QStringLiteral("exec AuditMaterialBills ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QLatin1Char(',') +
           QuotedStr(begin) + QLatin1Char(',') + QuotedStr(end) + QLatin1Char(',') + QuotedStr(user);
}

QString ChangeDirectorySql(const QString& dirId, const QString& comId, const QString& projId, const QString& materialId,
                           const QString& name) {
    // The last condition leaves directory rows alone, with a null isDir counting as an ordinary
    // material.
    return QStringLiteral("Update base008 set parentid=") + QuotedStr(dirId) + QStringLiteral(" where comid=") + QuotedStr(comId) +
           QStringLiteral(" and projid=") + QuotedStr(projId) + QStringLiteral(" and Materialid=") + QuotedStr(materialId) +
           QStringLiteral(" and sName=") + QuotedStr(name) + QStringLiteral(" and Isnull(isDir,0)=0");
}

// Captions count from firstRow. With firstRow 4 and totals at indexes 2, 4 and 5, the total rows
// are 6, 8 and 9 and the one run is 7 to 7. Adjacent totals give no run, nor do rows before the
// first total or after the last.
StockRowMarks MarkStockRows(const std::vector<QString>& captions, int firstRow) {
    StockRowMarks m;
    for (size_t i = 0; i < captions.size(); ++i)
        if (captions[i] == QStringLiteral("小计") || captions[i] == QStringLiteral("总计"))
            m.totalRows.push_back(firstRow + static_cast<int>(i));
    for (size_t i = 1; i < m.totalRows.size(); ++i)
        if (m.totalRows[i] - m.totalRows[i - 1] > 1) m.runs.push_back({m.totalRows[i - 1] + 1, m.totalRows[i] - 1});
    return m;
}

}  // namespace veltrane::materials
