// The sheet forms of the material bills, the acceptance bill and the monthly count sheets.
#include "materials_forms.h"

#include "veltrane/sheet/types.h"

#include <optional>
#include <vector>

namespace veltrane::materials {

using sheet::SheetModel;

namespace {

// Row 1 is the title, 2 to 4 the header cells, 5 the captions, 6 the field row. The formulas of
// billForm() take their row from here, but their column letters are fixed for a first column of 4
// (D), so moving kFirstCol breaks them.
constexpr int kFieldRow = 6;
constexpr int kFirstCol = 4;  // the line number; bound columns follow

// build() turns each kind into cell settings: Number and Money both take numeric input and differ
// in cell type, ReadOnly and Mark are read-only, Text and Hidden get no cell settings, and Hidden
// hides the whole column.
enum class Kind { Text, Button, Number, Money, Hidden, ReadOnly, Date, Mark };

// Caption and field are bare pointers, so they have to point at string literals or other text that
// outlives the spec. build() reads the caption as UTF-8 and the field as Latin-1.
struct Column {
    const char* caption;
    const char* field;  // the field row's text (the dataset field)
    QStringList names;  // the names of the column ("N_" + field first)
    Kind kind;
    int width;
};

Column col(const char* caption, const char* field, Kind kind, int width = 80, QStringList extra = {}) {
    // sName with the extra N_MaterialName ends up with two names on one cell, N_sName and
    // N_MaterialName, and code can use either.
    QStringList names{QStringLiteral("N_") + QString::fromLatin1(field)};
    names << extra;
    return Column{caption, field, names, kind, width};
}

// build() tests the note's first character, so a missing note has to be an empty string, never
// null. The name goes on the value cell, not on the label.
struct MasterCell {
    const char* label;
    const char* name;
    bool button;
    const char* note = "";  // the note the binder's picks go by ("分部分项": the sub-project pick)
};

struct FormSpec {
    QString title;
    std::vector<MasterCell> master;
    std::vector<Column> columns;
    QString moneyFormula;  // in the field row, columns as letters: the price or amount column
    int moneyCol = 0;
    QStringList hiddenCells;  // master cells kept in hidden rows
    // A count, not a position. build() uses it as the right limit of the header, so a hidden
    // column standing among visible ones still takes up room there, as ResID does in the
    // acceptance form.
    size_t visibleColumns() const {
        size_t n = 0;
        for (const Column& c : columns) n += c.kind != Kind::Hidden;
        return n;
    }
};

// Both corners are included. All four edges of each cell are set; the other style settings stay as
// they are.
void border(SheetModel& m, int c1, int r1, int c2, int r2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            m.changeStyle(c, r, 0, [](sheet::CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = sheet::kBorderThin; });
}

// How many master cells find no room in the rows above the captions, two to a row of the shown
// columns (a label, then its value over two columns).
int overflowingMaster(const FormSpec& f) {
    // A header cell takes three columns, so 7 visible columns hold 2 cells a row and 9 hold 3.
    // This has to agree with the wrapping in build(), since the result sizes the sheet.
    const int perRow = std::max(1, static_cast<int>(f.visibleColumns()) / 3);
    // Rows 2 to 4: 6 - 1 - 2 = 3. The hire bill for materials (kind 0) has 7 visible columns and 8
    // header cells, so 8 - 2 * 3 = 2 overflow.
    const int rows = kFieldRow - 1 - 2;
    return std::max(0, static_cast<int>(f.master.size()) - perRow * rows);
}

// Lays a sheet out from top to bottom: title, header cells, captions, field row with its record
// rows, total, signatures, hidden cells. The defined names set on the way tie the cells to fields
// and header values.
SheetModel build(const FormSpec& f) {
    const int lastCol = kFirstCol + static_cast<int>(f.columns.size());
    // 6 + 8 = 14 rows reach past _CellEnd_ in row 12; each hidden cell, given or overflowing,
    // needs a row of its own from 13 on. With 9 hidden cells and 2 overflowing that makes 25 rows,
    // the last one used being 23.
    SheetModel m(kFieldRow + 8 + f.hiddenCells.size() + overflowingMaster(f), lastCol);
    // The formulas of billForm() refer to this label by name (Sheet1!H6), so the two have to
    // change together.
    m.setSheetLabel(0, QStringLiteral("Sheet1"));
    m.setColsHidden(1, 3, 0, true);
    m.setColWidth(kFirstCol, 0, 36);
    // title
    m.setRowHeight(1, 0, 40);
    m.setCellText(kFirstCol, 1, 0, f.title);
    m.changeStyle(kFirstCol, 1, 0, [](sheet::CellStyle& s) {
        s.fontSize = 18;
        s.styleBits = sheet::kStyleBold;
        s.align = sheet::kAlignCenter | sheet::kAlignMiddle;
    });
    m.merge(kFirstCol, 1, lastCol, 1, 0);
    // master cells on rows 2-4: a label, then its value over two columns
    int row = 2, c = kFirstCol + 1;
    const int visibleEnd = kFirstCol + static_cast<int>(f.visibleColumns());
    // master cells that find no room above the captions are kept out of sight with the hidden ones
    // (as the stock bills keep the year and month): written over the captions they titled the
    // columns with their values
    QStringList hiddenCells = f.hiddenCells;
    for (const MasterCell& mc : f.master) {
        // c + 2 is the last column the cell would cover. With 9 visible columns the limit is 13:
        // cells start at 5, 8 and 11 (11 + 2 = 13 still fits), and the fourth goes to the next
        // row.
        if (c + 2 > visibleEnd) {
            ++row;
            c = kFirstCol + 1;
        }
        // Row 5 holds the captions. row never goes back, so from the first cell that doesn't fit
        // all later ones are hidden too, which makes the order of f.master a priority. The name is
        // still defined further down, so the value has a cell; its label, button and note are
        // dropped.
        if (row >= kFieldRow - 1) {
            hiddenCells << QString::fromLatin1(mc.name);
            continue;
        }
        m.setCellText(c, row, 0, QString::fromUtf8(mc.label));
        m.setInputKind(c, row, 0, sheet::kInputReadOnly);
        m.changeStyle(c, row, 0, [](sheet::CellStyle& s) { s.align = sheet::kAlignRight | sheet::kAlignMiddle; });
        m.defineName(QString::fromLatin1(mc.name), c + 1, row, 0);
        m.changeStyle(c + 1, row, 0, [](sheet::CellStyle& s) { s.border[sheet::kBorderBottom] = sheet::kBorderThin; });
        m.merge(c + 1, row, c + 2, row, 0);
        if (mc.button) m.setButton(c + 1, row, 0, QStringLiteral(">>"));
        if (*mc.note) m.setNote(c + 1, row, 0, QString::fromUtf8(mc.note));
        // Header cells have no kind, so dates are picked out by name; a new date cell has to be
        // added here to get the date type.
        if (QString::fromLatin1(mc.name) == QLatin1String("M_JSDate") || QString::fromLatin1(mc.name) == QLatin1String("M_ZYDate"))
            m.setCellType(c + 1, row, 0, sheet::kTypeDate);
        c += 3;
    }
    // captions and the field row
    const int captionRow = kFieldRow - 1;
    m.setCellText(kFirstCol, captionRow, 0, QStringLiteral("序号"));
    m.setCellText(kFirstCol, kFieldRow, 0, QStringLiteral("RecNO"));
    for (size_t i = 0; i < f.columns.size(); ++i) {
        const Column& k = f.columns[i];
        const int cc = kFirstCol + 1 + static_cast<int>(i);
        m.setColWidth(cc, 0, k.width);
        m.setCellText(cc, captionRow, 0, QString::fromUtf8(k.caption));
        m.setCellText(cc, kFieldRow, 0, QString::fromLatin1(k.field));
        for (const QString& n : k.names) m.defineName(n, cc, kFieldRow, 0);
        // A hidden column has its field and names like the others, so a line can carry codes in
        // it.
        if (k.kind == Kind::Hidden) m.setColsHidden(cc, cc, 0, true);
        // Four rows, 6 to 9, get the same settings: the field row and three below it, all above
        // the total in row 10.
        for (int r = kFieldRow; r <= kFieldRow + 3; ++r) {
            switch (k.kind) {
                case Kind::Button:
                    m.setButton(cc, r, 0, QStringLiteral(">>"));
                    break;
                case Kind::Number:
                    m.setCellType(cc, r, 0, sheet::kTypeNumber);
                    m.setInputKind(cc, r, 0, sheet::kInputNumber);
                    break;
                case Kind::Money:
                    m.setCellType(cc, r, 0, sheet::kTypeCurrency);
                    m.setInputKind(cc, r, 0, sheet::kInputNumber);
                    break;
                case Kind::ReadOnly:
                    m.setInputKind(cc, r, 0, sheet::kInputReadOnly);
                    break;
                case Kind::Mark:  // a flag the window sets (the audit): a tick, not the digit
                    m.setCheckCell(cc, r, 0, true);
                    m.setInputKind(cc, r, 0, sheet::kInputReadOnly);
                    break;
                case Kind::Date:
                    m.setCellType(cc, r, 0, sheet::kTypeDate);
                    break;
                default:
                    break;
            }
        }
    }
    for (int cc = kFirstCol; cc <= lastCol; ++cc)
        m.changeStyle(cc, captionRow, 0, [](sheet::CellStyle& s) {
            s.styleBits = sheet::kStyleBold;
            s.align = sheet::kAlignCenter | sheet::kAlignMiddle;
            s.backColor = 0xFFDDEBF7;
        });
    for (int r = kFieldRow; r <= kFieldRow + 3; ++r) m.setInputKind(kFirstCol, r, 0, sheet::kInputReadOnly);
    // Only the field row gets the formula, though the cell settings above cover four rows.
    if (!f.moneyFormula.isEmpty()) m.setFormula(f.moneyCol, kFieldRow, 0, f.moneyFormula);
    m.defineName(QStringLiteral("_FieldName_Begin_"), kFirstCol, kFieldRow, 0);
    m.defineName(QStringLiteral("_FieldName_End_"), lastCol, kFieldRow, 0);
    m.defineName(QStringLiteral("sys_PrintTop_Begin"), kFirstCol, captionRow, 0);
    border(m, kFirstCol, captionRow, lastCol, kFieldRow + 3);
    // Row 10, straight after record rows 6 to 9. The rows below are counted from it: signatures
    // 11, _CellEnd_ 12, hidden cells from 13.
    const int end = kFieldRow + 4;
    m.defineName(QStringLiteral("_RecordEnd_"), kFirstCol, end, 0);
    m.setCellText(kFirstCol, end, 0, QStringLiteral("合计"));
    border(m, kFirstCol, end, lastCol, end);
    // signatures
    m.setCellText(kFirstCol, end + 1, 0, QStringLiteral("制单："));
    m.defineName(QStringLiteral("M_OperaterID"), kFirstCol + 1, end + 1, 0);
    m.setCellText(kFirstCol + 3, end + 1, 0, QStringLiteral("审核："));
    m.defineName(QStringLiteral("M_Audi_1"), kFirstCol + 4, end + 1, 0);
    m.defineName(QStringLiteral("_CellEnd_"), kFirstCol, end + 2, 0);
    // master cells kept out of sight
    int hidden = end + 3;
    // The spec's own hidden cells come first, then those that overflowed. The loop runs over the
    // local list, not f.hiddenCells, or the overflowing names would never be defined.
    for (const QString& n : hiddenCells) {
        m.defineName(n, kFirstCol + 1, hidden, 0);
        m.setRowsHidden(hidden, hidden, 0, true);
        ++hidden;
    }
    return m;
}

// The line columns of the material bills.
std::vector<Column> billColumns(int levelling) {
    std::vector<Column> c = {
        col("材料名称", "sName", Kind::Button, 120, {QStringLiteral("N_MaterialName")}),
        col("规格型号", "TheType", Kind::Text, 90),
        col("单位", "TheUnit", Kind::Text, 44),
        col("数量", "Total", Kind::Number, 70),
        col("单价", "Price", Kind::Money, 70),
        col("金额", "TotalMoney", Kind::Money, 84),
        col("税额", "tax", Kind::Money, 84),
        // the supplier's name; the line keeps his code (a hidden column)
        col("供料单位", "CGComName", Kind::ReadOnly, 130),
    };
    // Ninth in the list, so column 4 + 9 = 13, letter M, which the levelling formulas read. The
    // note has to stay behind it.
    if (levelling) c.push_back(col("调平金额", "wxje", Kind::Button, 70));
    c.push_back(col("备注", "sMemo", Kind::Text, 90));
    // an issue charges each line to its own sub-project (the name column of the sub-project picks)
    if (levelling == 1) c.push_back(col("分部分项", "SubProjName", Kind::Button, 110));
    // Codes and flags the lines carry unseen. They come last so the visible columns stay in one
    // block, as the header layout counts them.
    for (const char* field : {"MaterialID", "sID", "ResID", "PlanID", "zlbzs", "IsAudi", "SubProjID", "CGComID"})
        c.push_back(col("", field, Kind::Hidden, 40));
    return c;
}

const std::vector<MasterCell>& billMaster() {
    // Made once at the first call; billForm() copies it. The nine cells fill the header exactly: a
    // bill has 9 to 11 visible columns, so 3 cells on each of 3 rows. A tenth would go to the
    // hidden rows.
    static const std::vector<MasterCell> m = {
        {"单据编号：", "M_BillNo", false},   {"日期：", "M_JSDate", false},         {"往来单位：", "M_CGComName", true, "CGComName"},
        {"项目名称：", "M_ProjName", false}, {"类型：", "M_JSTYPE", false},         {"合同编号：", "M_ContractNO", true, "ContractNO"},
        {"班组：", "M_ProjGroupName", true}, {"金额合计：", "M_TotalMoney", false}, {"分部分项：", "M_SubProjName", true, "分部分项"},
    };
    return m;
}

QStringList billHiddenCells() {
    return {QStringLiteral("M_CGComID"),  QStringLiteral("M_ProjID"),      QStringLiteral("M_ComID"),    QStringLiteral("M_ComName"),
            QStringLiteral("M_JSYear"),   QStringLiteral("M_JSMonth"),     QStringLiteral("M_IsAudi"),   QStringLiteral("M_ContractID"),
            QStringLiteral("M_GroupMgr"), QStringLiteral("M_ProjGroupID"), QStringLiteral("M_SubProjID")};
}

// levelling: 0 none, 1 issue (the amount less the levelling difference), 3 transfer (plus it).
FormSpec billForm(const QString& title, bool amountEntry, int levelling) {
    FormSpec f;
    f.title = title;
    f.master = billMaster();
    f.columns = billColumns(levelling);
    f.hiddenCells = billHiddenCells();
    // quantity col 8, price 9, amount 10 (H, I, J)
    const QString row = QString::number(kFieldRow);
    // Bills entered by amount work out the price: 100 for a quantity of 3 gives 33.3333. A
    // quantity of 0 gives price 0 and avoids a division by zero. One arg() call is enough because
    // it replaces each %1 in the text.
    if (amountEntry) {
        f.moneyCol = kFirstCol + 5;
        f.moneyFormula = QStringLiteral("IF(Sheet1!H%1=0,0,ROUND(Sheet1!J%1/Sheet1!H%1,4))").arg(row);
    } else {
        // Otherwise the amount is worked out: 3 at 33.33 gives 99.99.
        f.moneyCol = kFirstCol + 6;
        f.moneyFormula = QStringLiteral("ROUND(Sheet1!H%1*Sheet1!I%1,2)").arg(row);
        // a levelled line shows the amount it carries (column M: the levelling difference)
        if (levelling == 1) f.moneyFormula += QStringLiteral("-Sheet1!M%1").arg(row);
        if (levelling == 3) f.moneyFormula += QStringLiteral("+Sheet1!M%1").arg(row);
    }
    return f;
}

// There is no money column, so no formula is set. The hidden ResID stays between code and model
// because the pick writes by offset: the quantity is c+5, the plan c+9.
FormSpec acceptanceForm() {
    FormSpec f;
    f.title = QStringLiteral("材料验收单");
    f.master = {{"单据编号：", "M_BillNo", false},
                {"日期：", "M_JSDate", false},
                {"供货单位：", "M_CGComName", true, "CGComName"},
                {"项目名称：", "M_ProjName", false}};
    // c = the name column; c+1 .. c+9 as the plan pick writes them
    f.columns = {
        col("材料名称", "sName", Kind::Button, 120, {QStringLiteral("N_MaterialName")}),
        col("材料编号", "MaterialID", Kind::ReadOnly, 110),
        col("资源编号", "ResID", Kind::Hidden, 40),
        col("规格型号", "TheType", Kind::Text, 90),
        col("单位", "TheUnit", Kind::Text, 44),
        col("验收数量", "Total", Kind::Number, 70),
        col("质量等级", "zlbzs", Kind::Text, 60),
        col("备注", "sMemo", Kind::Text, 100),
        col("", "IsAudi", Kind::Hidden, 30),
        col("计划", "PlanID", Kind::Hidden, 30),
    };
    f.hiddenCells = {QStringLiteral("M_CGComID"), QStringLiteral("M_ProjID"), QStringLiteral("M_ComID"), QStringLiteral("M_ComName"),
                     QStringLiteral("M_IsAudi")};
    return f;
}

// wages chooses between two separate column sets under one header of project, year and month. In
// the stock count the material code is read-only, while the book stock kcl is a number column like
// the difference beside it.
FormSpec countForm(bool wages) {
    FormSpec f;
    f.title = wages ? QStringLiteral("项目工资表") : QStringLiteral("材料盘点表");
    f.master = {{"项目名称：", "M_ProjName", false}, {"年份：", "M_JSYear", false}, {"月份：", "M_JSMonth", false}};
    if (wages)
        f.columns = {col("编号", "ClerkID", Kind::Text, 70),       col("姓名", "ClerkName", Kind::Text, 80),
                     col("班组", "ProjGroupName", Kind::Text, 90), col("工作天数", "gzts", Kind::Number, 60),
                     col("工资额", "gze", Kind::Money, 80),        col("备注", "sMemo", Kind::Text, 120),
                     col("审核", "IsAudi", Kind::Mark, 40)};
    else
        f.columns = {col("编号", "MaterialID", Kind::ReadOnly, 110), col("名称", "sName", Kind::Text, 110),
                     col("规格型号", "TheType", Kind::Text, 90),     col("单位", "TheUnit", Kind::Text, 44),
                     col("账面库存", "kcl", Kind::Number, 70),       col("盘点盈亏", "SycTotal", Kind::Number, 70),
                     col("盈亏说明", "sMemo", Kind::Text, 140),      col("审核", "IsAudi", Kind::Mark, 40)};
    f.hiddenCells = {QStringLiteral("M_ComID"), QStringLiteral("M_ProjID")};
    return f;
}

// ---- lift maintenance and installation ----

// The plan and execution sheets: a month's rows of one table.
FormSpec liftMonthForm(const QString& title, std::vector<Column> columns) {
    FormSpec f;
    f.title = title;
    f.master = {{"项目名称：", "M_ProjName", false}, {"年份：", "M_JSYear", false}, {"月份：", "M_JSMonth", false}};
    f.columns = std::move(columns);
    f.columns.push_back(col("审核", "IsAudi", Kind::Mark, 40));
    f.hiddenCells = {QStringLiteral("M_ProjID"), QStringLiteral("M_ComID"), QStringLiteral("M_IsAudi")};
    return f;
}

FormSpec liftPlanForm() {
    // "N_endTime" is followed by the days late: 1 or more marks the row
    return liftMonthForm(
        QStringLiteral("电梯维保计划"),
        {col("计划日期", "PlanDate", Kind::Date, 80), col("电梯", "DTName", Kind::Text, 80), col("地址", "sAddr", Kind::Text, 100),
         col("维保人员", "zxUserName", Kind::Text, 100), col("单位编号", "CGComID", Kind::Text, 60),
         col("往来单位", "CGComName", Kind::Text, 130), col("合同", "ContractNO", Kind::Text, 100),
         col("维保班组", "ProjGroupName", Kind::Text, 70), col("截止日期", "endTime", Kind::Date, 80),
         col("超期天数", "overdue", Kind::Number, 50), col("执行情况", "zxState", Kind::Text, 60), col("备注", "sMemo", Kind::Text, 100)});
}

FormSpec liftExecutionForm() {
    return liftMonthForm(
        QStringLiteral("电梯维保记录"),
        {col("计划日期", "PlanDate", Kind::Date, 80), col("电梯", "DTName", Kind::Text, 80), col("维保人员", "zxUserName", Kind::Text, 100),
         col("往来单位", "CGComName", Kind::Text, 130), col("合同", "ContractNO", Kind::Text, 100),
         col("执行日期", "JSDate", Kind::Date, 80), col("执行情况", "zxState", Kind::Text, 60), col("备注", "sMemo", Kind::Text, 100)});
}

FormSpec fundPlanForm() {
    return liftMonthForm(
        QStringLiteral("资金收付计划"),
        {col("日期", "JSDate", Kind::Date, 80), col("往来单位", "CGComName", Kind::Text, 130), col("合同", "ContractNO", Kind::Text, 100),
         col("收付", "sType", Kind::Text, 50), col("计划金额", "PlanMoney", Kind::Money, 90), col("实际金额", "RealMoney", Kind::Money, 90),
         col("备注", "sMemo", Kind::Text, 120)});
}

FormSpec performanceForm() {
    return liftMonthForm(
        QStringLiteral("维保员工月度绩效"),
        {col("员工编号", "UserID", Kind::ReadOnly, 70), col("姓名", "UserName", Kind::ReadOnly, 80), col("日期", "JSDate", Kind::Date, 80),
         col("维保次数", "WBCount", Kind::Number, 60), col("绩效", "JXScore", Kind::Number, 60), col("备注", "sMemo", Kind::Text, 120)});
}

// The maintenance records: the lifts of the contract as lines, the workers in a button cell.
FormSpec liftRecordForm(const QString& title) {
    FormSpec f;
    f.title = title;
    f.master = {{"单据编号：", "M_BillNo", false},
                {"登记日期：", "M_JSDate", false},
                {"合同编号：", "M_ContractNO", true, "ContractNO"},
                {"维保单位：", "M_CGComName", true, "CGComName"},
                {"作业日期：", "M_ZYDate", false},
                {"维保员工：", "M_WBUserName", true, "维保员工"}};
    // the labels of the header stand in the first and fourth columns, the values after them
    f.columns = {col("电梯编号", "sID", Kind::Text, 80),     col("电梯名称", "sName", Kind::Text, 100),
                 col("规格型号", "TheType", Kind::Text, 80), col("作业内容", "WBContent", Kind::Text, 140),
                 col("备注", "SMemo", Kind::Text, 100),      col("数量", "Total", Kind::Number, 50),
                 col("单位", "TheUnit", Kind::Text, 44),     col("", "pxno", Kind::Hidden, 30),
                 col("", "IsAudi", Kind::Hidden, 30)};
    f.hiddenCells = {QStringLiteral("M_ContractID"), QStringLiteral("M_ContractName"), QStringLiteral("M_CGComID"),
                     QStringLiteral("M_WBUserID"),   QStringLiteral("M_ProjID"),       QStringLiteral("M_ComID"),
                     QStringLiteral("M_ComName"),    QStringLiteral("M_JSYear"),       QStringLiteral("M_JSMonth"),
                     QStringLiteral("M_IsAudi"),     QStringLiteral("M_ProjGroupID"),  QStringLiteral("M_ProjName")};
    return f;
}

// The installation settlements: the contract's price lines, the amount settled before and the
// number of earlier bills.
FormSpec liftSettlementForm(const QString& title) {
    FormSpec f;
    f.title = title;
    f.master = {{"单据编号：", "M_BillNo", false},
                {"核算日期：", "M_JSDate", false},
                {"合同编号：", "M_ContractNO", true, "ContractNO"},
                {"分包单位名称：", "M_CGComName", true, "CGComName"},
                {"类别：", "M_JSType", false},
                {"项目名称：", "M_ProjName", false},
                {"已结算金额：", "M_SYJE", false},
                {"付款次数：", "M_FKCS", false}};
    // the labels of the header stand in the first, fourth and seventh columns
    f.columns = {col("费用编号", "SubProjID", Kind::Text, 90), col("费用名称", "SName", Kind::Text, 120),
                 col("类别", "JSType", Kind::Text, 60),        col("合同金额", "TotalMoney", Kind::Money, 90),
                 col("单价", "price", Kind::Money, 80),        col("数量", "Total", Kind::Number, 60),
                 col("本次结算", "RealyPay", Kind::Money, 90), col("单位", "TheUnit", Kind::Text, 44),
                 col("备注", "sMemo", Kind::Text, 90),         col("", "pxno", Kind::Hidden, 30),
                 col("", "IsAudi", Kind::Hidden, 30)};
    f.hiddenCells = {QStringLiteral("M_ContractID"),  QStringLiteral("M_ContractName"), QStringLiteral("M_CGComID"),
                     QStringLiteral("M_ProjID"),      QStringLiteral("M_ComID"),        QStringLiteral("M_ComName"),
                     QStringLiteral("M_JSYear"),      QStringLiteral("M_JSMonth"),      QStringLiteral("M_IsAudi"),
                     QStringLiteral("M_ProjGroupID"), QStringLiteral("M_ProjGroupName")};
    return f;
}

QStringList liftFormFiles() {
    return {QStringLiteral("DT电梯维保计划.cll"), QStringLiteral("ZJ支付计划.cll"),     QStringLiteral("DT电梯维保记录.cll"),
            QStringLiteral("HR员工绩效表.cll"),   QStringLiteral("WB电梯维保作业.cll"), QStringLiteral("WB电梯急修任务.cll"),
            QStringLiteral("WB电梯维保.cll"),     QStringLiteral("FB分包暂结单HT.cll"), QStringLiteral("FB分包结算单HT.cll")};
}

// nullopt tells MaterialsForm() to try the hire forms next. Names are compared case-sensitively
// and without .cll, and each one in liftFormFiles() needs its branch here.
std::optional<SheetModel> liftForm(const QString& base) {
    if (base == QStringLiteral("DT电梯维保计划")) return build(liftPlanForm());
    if (base == QStringLiteral("DT电梯维保记录")) return build(liftExecutionForm());
    if (base == QStringLiteral("ZJ支付计划")) return build(fundPlanForm());
    if (base == QStringLiteral("HR员工绩效表")) return build(performanceForm());
    if (base == QStringLiteral("WB电梯维保作业")) return build(liftRecordForm(QStringLiteral("电梯维保报告")));
    if (base == QStringLiteral("WB电梯急修任务")) return build(liftRecordForm(QStringLiteral("电梯急修任务")));
    if (base == QStringLiteral("WB电梯维保")) return build(liftRecordForm(QStringLiteral("电梯维保记录")));
    if (base == QStringLiteral("FB分包暂结单HT")) return build(liftSettlementForm(QStringLiteral("电梯安装暂结单")));
    if (base == QStringLiteral("FB分包结算单HT")) return build(liftSettlementForm(QStringLiteral("电梯验收结算单")));
    return std::nullopt;
}

// The hire bills of turnover materials and equipment: the lessor above, the hire dates and
// quantities in the lines. kind: 0 hire, 1 return, 2 settlement, 3 month's statistics,
// 4 amortisation.
FormSpec hireForm(const QString& title, bool equipment, int kind) {
    // What the kinds add: 0 has the start date; 1 the end date too and, for materials, the lost
    // quantity; 2 and 3 both dates, days and amount; 4 a rate and an amount without dates. Kind 3
    // also has the lost quantity for materials and a category.
    FormSpec f;
    f.title = title;
    f.master = {{"单据编号：", "M_BillNo", false},
                {"日期：", "M_JSDate", false},
                {kind == 4 ? "往来单位：" : "租赁单位：", "M_CGComName", true, "CGComName"},
                {"项目名称：", "M_ProjName", false},
                {"类型：", "M_JSTYPE", false},
                {"合同编号：", "M_ContractNO", true, "ContractNO"},
                {"核算年：", "M_JSYear", false},
                {"核算月：", "M_JSMonth", false}};
    if (kind == 4 && !equipment) f.master.push_back({"班组：", "M_ProjGroupName", true});
    if (equipment) {
        f.columns = {col("设备名称", "sName", Kind::Button, 120, {QStringLiteral("N_FacilityName")}),
                     col("设备编号", "FacilityID", Kind::ReadOnly, 80), col("费用类别", "JSType", Kind::Text, 70)};
    } else {
        f.columns = {col("材料名称", "sName", Kind::Button, 120, {QStringLiteral("N_MaterialName")})};
    }
    f.columns.push_back(col("规格型号", "TheType", Kind::Text, 90));
    f.columns.push_back(col("单位", "TheUnit", Kind::Text, 44));
    f.columns.push_back(col(kind == 1 ? "还租数量" : "数量", "Total", Kind::Number, 70));
    if (!equipment && (kind == 1 || kind == 3)) f.columns.push_back(col("损失数量", "LossTotal", Kind::Number, 70));
    f.columns.push_back(col(kind == 4 ? "单价" : "日租金", "Price", Kind::Money, 70));
    if (kind != 4) f.columns.push_back(col("开始日期", "BeginTime", Kind::Date, 84));
    if (kind >= 1 && kind <= 3) f.columns.push_back(col(kind == 1 ? "还租日期" : "结算日期", "EndTime", Kind::Date, 84));
    if (kind == 2 || kind == 3) f.columns.push_back(col(equipment ? "租赁天数或月数" : "天数", "TotalTime", Kind::Number, 60));
    // The rate goes into TotalTime, the field kinds 2 and 3 use for days, so its meaning depends
    // on the kind.
    if (kind == 4) f.columns.push_back(col(equipment ? "摊销比例" : "摊销比例", "TotalTime", Kind::Number, 60));
    if (kind >= 2) f.columns.push_back(col("金额", "TotalMoney", Kind::Money, 84));
    // The equipment columns already have a JSType near the start. kHireForms has no equipment
    // entry of kind 3; one would define N_JSType twice.
    if (kind == 3) f.columns.push_back(col("类别", "JSType", Kind::ReadOnly, 70));
    f.columns.push_back(col("备注", "sMemo", Kind::Text, 90));
    for (const char* field : {"MaterialID", "CGComID", "sID", "ResID", "IsAudi", "SubProjID"}) {
        // QByteArray compares the text, where bare pointers would compare addresses. Of these
        // fields equipment lines keep only IsAudi and SubProjID.
        if (equipment && QByteArray(field) != "IsAudi" && QByteArray(field) != "SubProjID") continue;
        f.columns.push_back(col("", field, Kind::Hidden, 40));
    }
    f.hiddenCells = {QStringLiteral("M_CGComID"),   QStringLiteral("M_ProjID"),      QStringLiteral("M_ComID"),
                     QStringLiteral("M_ComName"),   QStringLiteral("M_IsAudi"),      QStringLiteral("M_ContractID"),
                     QStringLiteral("M_SubProjID"), QStringLiteral("M_StoreRoomID"), QStringLiteral("M_ProjGroupID")};
    return f;
}

struct HireFormName {
    const char* file;
    const char* title;
    bool equipment;
    int kind;
};
// Drives both the file list and the lookup in MaterialsForm(), so one entry here adds a form to
// both. File names have no extension; hireFiles() appends it.
const HireFormName kHireForms[] = {
    {"CL材料租赁单", "周转材料租赁单", false, 0},        {"CL材料还租单", "周转材料还租单", false, 1},
    {"CL周材月结单", "周转材料月结单", false, 2},        {"CL周材月结统计单", "周转材料月结统计", false, 3},
    {"CL周材费用摊销单", "周转材料摊销单", false, 4},    {"JX设备租赁单", "机械设备租赁单", true, 0},
    {"JX设备还租单", "机械设备还租单", true, 1},         {"JX设备月结单", "机械设备月结单", true, 2},
    {"JX机械费用摊销单", "机械设备采购摊销单", true, 4},
};

QStringList hireFiles() {
    QStringList out;
    for (const HireFormName& h : kHireForms) out << QString::fromUtf8(h.file) + QStringLiteral(".cll");
    return out;
}

}  // namespace

// Thirty names: 12 bills and counts, 9 lift and monthly sheets, 9 hire forms. Each has to be one
// that MaterialsForm() knows, since callers build a sheet for each name.
QStringList MaterialsFormFiles() {
    return QStringList{QStringLiteral("CL材料入库单.cll"),   QStringLiteral("CL材料入库单N.cll"), QStringLiteral("CL材料入库单2.cll"),
                       QStringLiteral("CL材料入库单2N.cll"), QStringLiteral("CL材料出库单.cll"),  QStringLiteral("CL材料出库单N.cll"),
                       QStringLiteral("CL材料调拨单.cll"),   QStringLiteral("CL直进直出单.cll"),  QStringLiteral("CL直进直出单N.cll"),
                       QStringLiteral("CL材料验收.cll"),     QStringLiteral("Cl材料盘点.cll"),    QStringLiteral("RG项目工资表.cll")} +
           liftFormFiles() + hireFiles();
}

SheetModel MaterialsForm(const QString& fileName) {
    QString base = fileName;
    if (base.endsWith(QStringLiteral(".cll"), Qt::CaseInsensitive)) base.chop(4);
    // A last N marks the bill entered by amount: CL材料入库单2N becomes stem CL材料入库单2 with amount true.
    // The first four tests below go by stem; the later ones compare base, so an N would stay part
    // of the name.
    const bool amount = base.endsWith(QLatin1Char('N'));
    const QString stem = amount ? base.left(base.size() - 1) : base;
    if (stem == QStringLiteral("CL材料入库单") || stem == QStringLiteral("CL材料入库单2"))
        return build(billForm(QStringLiteral("材料入库单"), amount, 0));
    if (stem == QStringLiteral("CL材料出库单")) return build(billForm(QStringLiteral("材料出库单"), amount, 1));
    // No amount variant: the flag is passed as false even if the name ends in N.
    if (stem == QStringLiteral("CL材料调拨单")) return build(billForm(QStringLiteral("材料调拨单"), false, 3));
    if (stem == QStringLiteral("CL直进直出单")) return build(billForm(QStringLiteral("直进直出单"), amount, 0));
    if (base == QStringLiteral("CL材料验收")) return build(acceptanceForm());
    // Listed as Cl where its neighbours are CL, so either spelling is accepted.
    if (base.compare(QStringLiteral("Cl材料盘点"), Qt::CaseInsensitive) == 0) return build(countForm(false));
    if (base == QStringLiteral("RG项目工资表")) return build(countForm(true));
    if (auto lift = liftForm(base)) return *lift;
    for (const HireFormName& h : kHireForms)
        if (base == QString::fromUtf8(h.file)) return build(hireForm(QString::fromUtf8(h.title), h.equipment, h.kind));
    // An unknown name raises no error: the caller gets a default-constructed model.
    return SheetModel();
}

}  // namespace veltrane::materials
