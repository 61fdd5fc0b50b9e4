#pragma once
// The rules of the control target sheets that need no window: the query texts, the class number
// of a cost class, the generated codes, the link price, the quota amounts, the price ladder and
// the per-tab post rules of the class window, the unique-code check and the subtotal formulas of
// the total cost sheets.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace veltrane::costcontrol {

// ---------------------------------------------------------------- query texts
enum class TargetQueryKind {
    Target,  // the control target sheet (Ctl0011 / Ctl011)
    Quota,   // the labour and subcontract quota lines (base331)
    Stage,   // the stage targets (ctl911jd): the window's project and the chosen node
};

struct TargetQuery {
    TargetQueryKind kind = TargetQueryKind::Target;
    QString comRangeFilter;  // the session's company range (GetComFilter())
    QString theType;         // the descriptor's TheType
    QString sqlVar;          // the descriptor's SqlVar
    QString project;         // the project edit (Target, Quota) or the window's project (Stage)
    QString stage;           // the chosen stage (Stage)
    QString text;            // name or code
    QString spec;            // model (规格)
    bool nameSort = false;   // "名称排序"
    bool codeSort = false;   // "编号排序"
};

// The where clause and order of the sheet's OpenTableWhere (text typed goes through QuotedStr).
QString TargetWhere(const TargetQuery& q);

// The class number of a cost class ("001" 1, "002002" 2002, "" 0).
int ClassNumber(const QString& costClass);

// The price of a link sum: amount / quantity (in double precision, not single), 0 when the
// quantity is not positive.
double LinkPrice(double quantity, double amount);

// Generated codes. Each skips the codes already in use.
// The import of the target sheet: TheType + (seed + 1), the seed counting up ("材料1501").
QString NextSeedId(const QString& theType, int& seed, const QSet<QString>& used);
// The import of the stage sheet: the record count + 1001 as text.
QString NextCountId(int count, const QSet<QString>& used);
// The quota lines: Val2 + the last three characters of the project id + "-qd-" / "-de-" + (count + 1001).
QString QuotaCode(const QString& val2, const QString& projId, const QString& kind, int count, const QSet<QString>& used);

// The quota amounts of a line: quantity x unit price, rounded to cents.
double QuotaAmount(double quantity, double unitPrice);

// ---------------------------------------------------------------- the class window (tabs)
struct ClassTab {
    QString caption, templateFile, condition, cllb;  // cllb "" = unchanged
    QString level1, level2, level3;                  // audit fields ("" = the last shown class tab's)
};
// The eight tabs of the material class window.
const std::vector<ClassTab>& ClassTabs();

// The audit fields of the three levels on a tab; on tabs 0 and 1 levels 2 and 3 are always
// IsAudi1 and IsAudi2.
struct AuditFields {
    QString level1, level2, level3;
};
AuditFields AuditFieldsOf(int tab);

// A target as the post rules of the class window see it.
struct ClassTarget {
    QString sName, theType, cllb, mlmc, jdxz, useAddr, reqAudi;
    QString qyxj, cgxj, kzj, yzrj;                        // as typed ("" = empty)
    bool level1 = false, level2 = false, level3 = false;  // the tab's audit fields
    bool isAudi = false, isAudi2 = false, isJK = false;
    int dataLevel = 0;
};

// The post rules of a tab (step 3 and 4 of the class window's before-post): they change the
// target (class, moved place of use, lowered data level, audit flags, request state) and answer
// the refusal: a required field's label (empty field) or a message; both empty when it passes.
struct PostRefusal {
    QString requiredLabel;  // "系统提示：[<label>] 不能为空，请检查并且输入！"
    QString message;
    bool refused() const { return !requiredLabel.isEmpty() || !message.isEmpty(); }
};
PostRefusal ApplyClassPostRules(int tab, ClassTarget& t, bool chkkzj, int userDataLevel);

// The price ladder: control price >= enterprise or tender price >= purchase price. Empty when the
// prices pass; prices that are not numbers are refused.
QString PriceLadderError(int tab, const QString& sName, const QString& theType, const QString& kzj, const QString& qyxj,
                         const QString& cgxj, bool chkkzj);

// The first code that repeats among the loaded targets, compared trimmed and upper-cased: its index,
// -1 when every code is unique.
int FirstRepeatedCode(const QStringList& codes);

// ---------------------------------------------------------------- subtotals of the total sheets

struct SubtotalGroup {
    int levelRow = 0;               // the row that sums
    int firstRow = 0, lastRow = 0;  // the rows it sums (an outline group under levelRow)
    QString formula;                // "sum(第1页!H6:H8)"
};
// Level rows (the rows whose level cell equals the level) between the first record row and the
// last; each sums the rows up to the next level row, the last one up to the last record row.
// Adjacent level rows get nothing; a level row that is the last record row sums nothing.
std::vector<SubtotalGroup> SubtotalGroups(const std::vector<int>& levelRows, int lastRecordRow, int moneyColumn,
                                          const QString& sheetLabel = QStringLiteral("第1页"));

// An account line that holds the sum of its group: another line's code is one of its child accounts
// (a longer code that begins with its code). A total over the lines counts only the others, so that
// no group is counted twice.
bool HoldsGroupOf(const QString& code, const QStringList& codes);
// The parent line of an account line: the index of the line whose code is the longest one that begins
// the line's code and is shorter (its nearest ancestor account on the sheet); -1 for a first-level line.
int ParentLineOf(const QString& code, const QStringList& codes);

}  // namespace veltrane::costcontrol
