#pragma once
// Query conditions of the grids: one condition set per window and grid, one entry per column with
// its condition lines, held in memory while the program runs (GridConditionSets). Applying a set
// rewrites the WHERE part of the grid dataset's SELECT text and reopens the dataset.

#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/query/selectsql.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace veltrane::dataset {
class ClientDataSet;
class Field;
}  // namespace veltrane::dataset

namespace veltrane::framework {

// The text as a field of that many bytes holds it: GBK, cut at a character boundary (a Chinese
// character takes two bytes).
QString CutToBytes(const QString& text, int bytes);

// One condition line.
struct Ttj_Record {
    QString LineYesNo;     // 2 bytes: "是" holds, "否" negated
    QString LineOperator;  // 10 bytes: operator caption, e.g. "等于"
    QString LineValue;     // 60 bytes: the value as typed (dates as year-month-day)
    QString LineConj;      // 4 bytes: "并且" or "或者"
    QString LineFldName;   // 60 bytes
    QString LineFldLabel;  // 60 bytes
    QString LineSql;       // the line's condition text, beginning with its conjunction
};

// The conditions of one column.
struct TCLSField_STAT {
    QString FldName;   // 60 bytes
    QString FldLabel;  // 60 bytes
    QString FldKind;   // "C" text, "N" number, "D" date, "X"/"Y" look-up
    std::vector<Ttj_Record> FldLines;
    QString FldWhere;  // the column's combined condition; empty: the column takes no part
};

// The conditions of one grid of one window.
struct TCLS_STAT {
    QString CondName;  // window name + grid name
    std::vector<std::unique_ptr<TCLSField_STAT>> FieldConds;
    QString BaseWhere;  // the dataset's own WHERE part when the set was made (or renewed)
    // The WHERE part of the last SELECT text the set gave its dataset. When the dataset comes with
    // another WHERE part (the window was opened again, or ran its own query), that is the new base.
    QString AppliedWhere;
    bool applied = false;
};

// Every condition set of the program (the global list GridConditionSets).
class ConditionSets {
public:
    // The first set whose name equals the name exactly (case counts), or nullptr.
    TCLS_STAT* find(const QString& name) const;
    TCLS_STAT& add(std::unique_ptr<TCLS_STAT> set);
    void remove(TCLS_STAT* set);  // destroys it
    void clear();
    int count() const { return static_cast<int>(sets_.size()); }

private:
    std::vector<std::unique_ptr<TCLS_STAT>> sets_;
};
ConditionSets& GridConditionSets();

// The first entry of the set for the field (exact name), or nullptr.
TCLSField_STAT* FindFieldConds(const TCLS_STAT& set, const QString& fieldName);

// The condition kind of a column by its field's type: "C" texts, "D" dates and times, "N" numbers
// and any other type; look-up fields "Y" when their look-up dataset holds 50 rows or more, else "X".
QString FieldKindOf(const dataset::Field& field);
// The kind for the condition window's field choice: "C" texts, "D" dates and times, "N" otherwise.
QString DataKindOf(const dataset::Field& field);

// Every column with a condition as "(" + FldWhere + ")", joined by " AND ".
QString CombineConditions(const TCLS_STAT& set);
// The column's condition from its lines: their LineSql joined, the first four characters dropped
// (the first line's conjunction keeps only its last blank).
QString JoinLineConditions(const TCLSField_STAT& entry);

// The new SELECT text from the parts of the current one, the base WHERE part and the combined
// condition.
QString ConditionSelectText(const SelectParts& parts, const QString& baseWhere, const QString& combined);
// The SELECT text when every condition is withdrawn.
QString WithdrawAllSelectText(const SelectParts& parts, const QString& baseWhere);

// Raised with "条件错误！" when the dataset cannot be reopened with a condition.
class SysErr : public core::Error {
public:
    using core::Error::Error;
};

// Actions of the grid menu on conditions.
enum ConditionTag { ConditionDefine = 3, ConditionWithdrawColumn = 4, ConditionWithdrawAll = 5, ConditionDictionary = 11 };

// Shows the condition window for the column's entry; false when it was left with Cancel.
using ConditionEditor = std::function<bool(TCLSField_STAT& entry, dataset::ClientDataSet& ds)>;

// Tags 3 (define, through the editor), 4 (withdraw the column's conditions) and 5 (withdraw all)
// on the set called `setName` (made on Tag 3 when missing). Tag 3 raises SysErr when the dataset
// refuses the new text.
void ApplyGridCondition(dataset::ClientDataSet& ds, const QString& setName, int tag, const QString& fieldName,
                        const ConditionEditor& editor);
// Tag 11: the column's condition becomes field = value (a value of the data dictionary).
void ApplyDictionaryValue(dataset::ClientDataSet& ds, const QString& setName, const dataset::Field& field, const QString& value);
// Tags 0, 1, 2: sorts the dataset by the field (or removes the sort) by rewriting its ORDER BY and
// reopening it; nothing for calculated fields or when the sort is already so.
void SortDataSet(dataset::ClientDataSet& ds, const dataset::Field& field, int tag);

// Closes the dataset, gives it the SELECT text and opens it again.
void ReopenWithSql(dataset::ClientDataSet& ds, const QString& sql);

}  // namespace veltrane::framework
