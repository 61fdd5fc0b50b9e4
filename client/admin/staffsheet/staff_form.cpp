/*
 * Builds the staff sheet's template in code: title, company line, captions, a bordered record area
 * and a hidden settings row. One table of columns drives widths, captions and cell names, and the
 * other positions are counted from its length and from the field row. The sheet form finds its
 * cells by the names defined here, so a renamed cell loses its data.
 */
#include "staff_form.h"

namespace veltrane::admin {

namespace {

using sheet::SheetModel;

void caption(SheetModel& m, int col, int row, const QString& text) {
    m.setCellText(col, row, 0, text);
    m.setInputKind(col, row, 0, sheet::kInputReadOnly);
    m.changeStyle(col, row, 0, [](sheet::CellStyle& s) {
        s.styleBits = sheet::kStyleBold;
        s.align = sheet::kAlignCenter | sheet::kAlignMiddle;
        s.backColor = 0xFFDDEBF7;
    });
}

void boxed(SheetModel& m, int c1, int r1, int c2, int r2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            m.changeStyle(c, r, 0, [](sheet::CellStyle& s) {
                s.border[0] = s.border[1] = s.border[2] = s.border[3] = sheet::kBorderThin;
            });
}

}  // namespace

// Ten columns from 3 on give last = 12, and with fieldRow = 5 the sheet ends in row 10. The model
// is therefore made with 11 rows and 13 columns, as index 0 is counted too. A new entry in the
// table moves all of this along.
SheetModel StaffSheetForm() {
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"ClerkID", "员工编号", 90},  {"ClerkName", "姓名", 80},   {"sex", "性别", 40},     {"DeptName", "部门/班组", 110},
                   {"DutyName", "岗位职务", 90}, {"tel", "联系电话", 100},    {"SFID", "身份证号", 150}, {"addr", "住址", 180},
                   {"类别", "人员类别", 70},     {"IsAudi", "审核", 40}};
    const int count = static_cast<int>(sizeof columns / sizeof columns[0]);
    const int first = 3, last = first + count - 1, fieldRow = 5;
    SheetModel m(fieldRow + 6, last + 1);
    m.setSheetLabel(0, QStringLiteral("公司员工表"));
    m.setColWidth(1, 0, 24);
    m.setColWidth(2, 0, 24);
    m.setColsHidden(1, 2, 0, true);
    m.setRowHeight(1, 0, 40);
    m.setCellText(first, 1, 0, QStringLiteral("公司员工表"));
    m.changeStyle(first, 1, 0, [](sheet::CellStyle& s) {
        s.fontSize = 18;
        s.styleBits = sheet::kStyleBold;
        s.align = sheet::kAlignCenter | sheet::kAlignMiddle;
    });
    m.merge(first, 1, last, 1, 0);
    m.setCellText(first, 2, 0, QStringLiteral("公司："));
    m.setInputKind(first, 2, 0, sheet::kInputReadOnly);
    // btnQryExClick of the staff form writes the company's name into this cell; it is the first of
    // the four merged cells.
    m.defineName(QStringLiteral("M_ProjName"), first + 1, 2, 0);
    m.setInputKind(first + 1, 2, 0, sheet::kInputReadOnly);
    m.merge(first + 1, 2, first + 4, 2, 0);
    m.defineName(QStringLiteral("M_IsAudi"), last, 2, 0);
    for (int i = 0; i < count; ++i) {
        const int col = first + i;
        m.setColWidth(col, 0, columns[i].width);
        caption(m, col, 4, QString::fromUtf8(columns[i].caption));
        m.setCellText(col, fieldRow, 0, QString::fromUtf8(columns[i].field));
        // The cell name is "N_" plus the field of base006, such as N_ClerkID in column 3, so the
        // table must spell the fields as the database does.
        m.defineName(QStringLiteral("N_") + QString::fromUtf8(columns[i].field), col, fieldRow, 0);
    }
    m.defineName(QStringLiteral("sys_PrintTop_Begin"), first, 4, 0);
    m.defineName(QStringLiteral("_FieldName_Begin_"), first, fieldRow, 0);
    m.defineName(QStringLiteral("_FieldName_End_"), last, fieldRow, 0);
    for (int r = fieldRow; r <= fieldRow + 3; ++r) m.setRowHeight(r, 0, 22);
    // Frames the caption row 4 and the record rows 5 to 8; _RecordEnd_ follows directly below in
    // row 9.
    boxed(m, first, 4, last, fieldRow + 3);
    const int end = fieldRow + 4;
    m.defineName(QStringLiteral("_RecordEnd_"), first, end, 0);
    m.setCellText(first, end, 0, QStringLiteral("制表："));
    m.setInputKind(first, end, 0, sheet::kInputReadOnly);
    // settings below the sheet, hidden
    const int settings = end + 1;
    m.setCellText(first, settings, 0, QStringLiteral("base006"));
    m.defineName(QStringLiteral("sys_MasterTableName"), first, settings, 0);
    m.setRowsHidden(settings, settings, 0, true);
    return m;
}

}  // namespace veltrane::admin
