// The amount levelling of issue and transfer lines.
#include "veltrane/materials/stock_levelling.h"

#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/sqltext.h"

#include <cmath>

namespace veltrane::materials {

using core::QuotedStr;

namespace {
double round2(double v) { return std::round(v * 100.0) / 100.0; }
// Quantities are compared at five decimals and money at two, so binary noise can't decide a
// comparison: 3.000004 and 3 count as the same quantity.
double round5(double v) { return std::round(v * 100000.0) / 100000.0; }
}  // namespace

bool TakesWholeStock(double total, double stockQuantity) { return round5(total) == round5(stockQuantity); }

// Refusal comes first and leaves the money as entered. A total equal to the stock passes, and only
// such a line can be levelled, because it must also clear the remaining money.
LevelOutcome LevelLine(int operType, double total, double money, const StockAnswer& stock) {
    LevelOutcome out;
    out.money = money;
    if (round5(total) > round5(stock.quantity)) {
        out.refused = true;
        return out;
    }
    if (!TakesWholeStock(total, stock.quantity) || round2(money) == round2(stock.money)) return out;
    out.levelled = true;
    // The sign depends on the operation type. With stock worth 100.03 and a line of 100.00, type 3
    // gets 0.03 and other types get -0.03; the line's money becomes 100.03 either way.
    out.wxje = operType == 3 ? round2(stock.money - money) : round2(money - stock.money);
    out.money = round2(stock.money);
    return out;
}

QString StockRefusal(const QString& name, const QString& type, double stockQuantity) {
    return QStringLiteral("系统提示:[") + name + QLatin1Char(' ') + type + QStringLiteral("] 库存[") +
           core::FloatToStrDefault(stockQuantity) + QStringLiteral("]小于领用数量,请检查");
}

QString StockQuerySql(const QString& comId, const QString& projId, const QString& supplier, const QString& materialId, double price,
                      const QString& lineKey) {
    return QStringLiteral("exec GetCKJETZ ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QLatin1Char(',') +
           QuotedStr(supplier) + QLatin1Char(',') + QuotedStr(materialId) + QLatin1Char(',') + core::FloatToStrDefault(price) +
           QLatin1Char(',') + QuotedStr(lineKey) + QStringLiteral(",1");
}

QString StockTally::key(const QString& materialId, const QString& supplier) {
    // Trimming and lowercasing make differently typed ids share one entry. The separator character
    // keeps "ab" with "c" apart from "a" with "bc".
    return materialId.trimmed().toLower() + QChar(1) + supplier.trimmed().toLower();
}

// Reduces the server's answer by what add has gathered for the same material and supplier. Query a
// line before adding it, or it counts against itself.
StockAnswer StockTally::available(const QString& materialId, const QString& supplier, const StockAnswer& server) const {
    StockAnswer a = server;
    auto it = taken_.find(key(materialId, supplier));
    if (it == taken_.end()) return a;
    a.quantity -= it->second.quantity;
    a.money -= it->second.money;
    return a;
}

void StockTally::add(const QString& materialId, const QString& supplier, double total, double money, double storedTotal,
                     double storedMoney) {
    StockAnswer& t = taken_[key(materialId, supplier)];
    // Only the change from the stored values counts: a line stored as 4 and now 6 adds 2, and a
    // lowered line gives stock back.
    t.quantity += total - storedTotal;
    t.money += money - storedMoney;
}

QString LevellingSupplierFilter(const QString& supplier, bool knownCounterparty) {
    // An empty filter makes the sums span all suppliers.
    if (supplier == QStringLiteral("无") || !knownCounterparty) return QString();
    return QStringLiteral("  and cgcomid=") + QuotedStr(supplier) + QLatin1Char(' ');
}

QString LevellingReceiptSql(const QString& groupPrefix, const QString& materialId, const QString& filter) {
    return QStringLiteral("select sum(totalmoney) from oper0021 where projid like ") + QuotedStr(groupPrefix + QLatin1Char('%')) +
           QStringLiteral(" and materialid=") + QuotedStr(materialId) + QStringLiteral(" and opertype=0") + filter;
}

QString LevellingIssueSql(const QString& groupPrefix, const QString& materialId, const QString& filter) {
    // The parentheses matter: AND binds tighter than OR, so without them type 3 rows would escape
    // the project and material conditions.
    return QStringLiteral("select sum(totalmoney) from oper0021 where projid like ") + QuotedStr(groupPrefix + QLatin1Char('%')) +
           QStringLiteral("   and materialid=") + QuotedStr(materialId) + QStringLiteral(" and (opertype=1 or opertype=3)") + filter;
}

LevellingSums LevellingFromSums(const QString& receiptSum, const QString& issueSum) {
    auto number = [](const QString& t) {
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        // Text that doesn't parse as a number, such as an empty sum, counts as zero.
        return ok ? v : 0.0;
    };
    const double rk = number(receiptSum), ck = number(issueSum);
    LevellingSums s;
    s.receipts = core::FloatToStrDefault(rk);
    s.issues = core::FloatToStrDefault(ck);
    // Issues minus receipts, so 100.00 issued against 100.03 received gives -0.03.
    s.amount = round2(ck - rk);
    s.levelling = core::FloatToStrDefault(s.amount);
    return s;
}

// Flips the sign for type 3, matching the convention in LevelLine: -0.03 becomes 0.03.
double ManualLevelValue(int operType, double amount) { return operType == 3 ? -amount : amount; }

}  // namespace veltrane::materials
