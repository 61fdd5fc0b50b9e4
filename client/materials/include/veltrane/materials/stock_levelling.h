#pragma once
// The amount levelling of issue and transfer lines, without windows: when a line takes the last of
// a material's stock from one supplier, the money still booked on that stock goes onto the line
// (automatic levelling), or the user moves the difference of receipts and issues onto a stored
// line by hand (the dialog TFrmTZje). Also the stock query's text and the tally that makes the
// lines of one bill count together.

#include <QString>

#include <map>
#include <optional>

namespace veltrane::materials {

// What the server answers for a material's stock: quantity q and money m.
struct StockAnswer {
    double quantity = 0;
    double money = 0;
};

// The outcome of levelling one line.
struct LevelOutcome {
    bool refused = false;   // the quantity is above the stock
    bool levelled = false;  // the line took the whole stock and its amount changed
    double money = 0;       // the line's amount afterwards
    double wxje = 0;        // the levelling difference written into the line (when levelled)
};

// "Takes the whole stock": the quantities agree to five decimals.
bool TakesWholeStock(double total, double stockQuantity);

// Levels a line of an issue (operType 1) or transfer (3): above the stock it is refused; taking the
// whole stock with another amount it gets the stock money, wxje = amount - m on an issue and
// m - amount on a transfer; otherwise it stays as it is.
LevelOutcome LevelLine(int operType, double total, double money, const StockAnswer& stock);

// The refusal of a line above the stock.
QString StockRefusal(const QString& name, const QString& type, double stockQuantity);

// "exec GetCKJETZ '<ComID>','<ProjID>','<CGComID>','<MaterialID>',<Price>,'<PKID>',1"
QString StockQuerySql(const QString& comId, const QString& projId, const QString& supplier, const QString& materialId, double price,
                      const QString& lineKey);

// The lines of one bill already posted in one save, per material and supplier: what they take
// from the stock the server reports (their new quantity and amount less what the server already
// counts of them, their stored quantity and amount).
class StockTally {
public:
    void clear() { taken_.clear(); }
    // The stock left for a line: the server's answer less what the bill's other posted lines take.
    StockAnswer available(const QString& materialId, const QString& supplier, const StockAnswer& server) const;
    // A line posted: its new quantity and amount, and what was stored of it (0 for a new line).
    void add(const QString& materialId, const QString& supplier, double total, double money, double storedTotal, double storedMoney);

private:
    static QString key(const QString& materialId, const QString& supplier);
    std::map<QString, StockAnswer> taken_;
};

// The manual levelling dialog's arithmetic.
// The supplier filter: none for "无" or a supplier the counterparties do not know.
QString LevellingSupplierFilter(const QString& supplier, bool knownCounterparty);
QString LevellingReceiptSql(const QString& groupPrefix, const QString& materialId, const QString& filter);
QString LevellingIssueSql(const QString& groupPrefix, const QString& materialId, const QString& filter);
// The three texts of the dialog from the two sums (empty sums count as 0): receipts, issues and
// "可调金额" = issues - receipts, each in the shortest decimal form.
struct LevellingSums {
    QString receipts, issues, levelling;
    double amount = 0;
};
LevellingSums LevellingFromSums(const QString& receiptSum, const QString& issueSum);
// The value written into the row's "N_wxje": x on an issue, -x on a transfer.
double ManualLevelValue(int operType, double amount);

}  // namespace veltrane::materials
