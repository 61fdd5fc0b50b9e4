/*
 * Builds the sheet templates of the administration module from short descriptions. A form function
 * fills a RecordForm (title, head cells, columns of a record table) or a SingleForm (labelled
 * cells below each other); BuildRecordForm or BuildSingleForm turns it into a SheetModel with
 * widths, styles, input kinds and defined names. WageSheetForm and WageDetailForm still change the
 * built model, so they rely on its layout. AdminForms pairs the models with their file names.
 * Nothing is kept between calls.
 */
#include "admin_forms.h"
#include <algorithm>

namespace veltrane::admin::forms {

using namespace veltrane::sheet;

namespace {

// Both corners are included, column before row. Only the borders are set, so the fill and
// alignment given to the cells earlier stay as they are.
void box(SheetModel& m, int c1, int r1, int c2, int r2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            m.changeStyle(c, r, 0, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });
}

}  // namespace

// Lays out, from the top, the title, one row per head cell, the captions, two record rows and the
// end row. The columns must not be empty, or last would lie left of first.
SheetModel BuildRecordForm(const RecordForm& f) {
    const int first = 3;  // columns 1 and 2 hold the row key and state
    const int last = first + static_cast<int>(f.columns.size()) - 1;
    const int masterRows = static_cast<int>(f.masterCells.size());
    // flowForm, with 2 head cells and 8 columns, uses columns 3 to 10: heads in rows 2 and 3,
    // captions in row 4, records in rows 5 and 6, the record end in row 7.
    const int captionRow = 2 + masterRows, fieldRow = captionRow + 1, endRow = fieldRow + 2;
    SheetModel m(endRow + 1, last);
    m.setSheetLabel(0, f.sheetLabel);
    m.setColWidth(1, 0, 24);
    m.setColWidth(2, 0, 24);
    m.setColsHidden(1, 2, 0, true);
    for (int i = 0; i < static_cast<int>(f.columns.size()); ++i) m.setColWidth(first + i, 0, f.columns[static_cast<size_t>(i)].width);

    m.setRowHeight(1, 0, 40);
    // flowForm gives no title text and names the cell M_Title instead, so the title can be put in
    // by name.
    if (!f.titleName.isEmpty()) m.defineName(f.titleName, first, 1, 0);
    m.setCellText(first, 1, 0, f.title);
    m.setInputKind(first, 1, 0, kInputReadOnly);
    m.changeStyle(first, 1, 0, [](CellStyle& s) {
        s.fontSize = 16;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
        s.textColor = 0xFF1F3864;
    });
    m.merge(first, 1, last, 1, 0);

    // A head label spans as many of the first columns as its text needs (a narrow first column
    // such as "序号" would cut "核算年：" to "算年："); its value cell takes the rest of the row.
    int labelSpan = 1;
    // In wageForm "劳务班组：" needs 10 + 5 * 14 = 80. The first column is 40 wide, the second brings
    // it to 110, so the label spans 2 columns and the values start in column 5. Changing the
    // widths of the first columns can therefore move the value cells.
    for (const auto& mc : f.masterCells) {
        int need = 10;
        // Characters from 0x2E80 up, which takes in the Chinese ones and the full-width colon,
        // count as 14 wide, the others as 8.
        for (QChar ch : mc.first) need += ch.unicode() >= 0x2E80 ? 14 : 8;
        int span = 0, width = 0;
        while (width < need && first + span < last) width += f.columns[static_cast<size_t>(span++)].width;
        // The widest need decides for all rows, so that the value cells stand in one line below
        // each other.
        labelSpan = std::max(labelSpan, std::max(span, 1));
    }
    const int valueCol = first + labelSpan;
    for (int i = 0; i < masterRows; ++i) {
        const int row = 2 + i;
        const auto& [label, name] = f.masterCells[static_cast<size_t>(i)];
        m.setRowHeight(row, 0, 24);
        m.setCellText(first, row, 0, label);
        m.setInputKind(first, row, 0, kInputReadOnly);
        m.changeStyle(first, row, 0, [](CellStyle& s) { s.align = kAlignRight | kAlignMiddle; });
        // The merge stops one column before the value cell; a label of one column needs none.
        if (labelSpan > 1) m.merge(first, row, valueCol - 1, row, 0);
        m.defineName(name, valueCol, row, 0);
        m.changeStyle(valueCol, row, 0, [](CellStyle& s) {
            s.border[kBorderBottom] = kBorderThin;
            s.align = kAlignLeft | kAlignMiddle;
        });
        // a date shows as a date, not as its day number
        if (name.contains(QLatin1String("date"), Qt::CaseInsensitive)) m.setCellType(valueCol, row, 0, kTypeDate);
        if (last > valueCol) m.merge(valueCol, row, last, row, 0);
    }

    m.setRowHeight(captionRow, 0, 26);
    for (int i = 0; i < static_cast<int>(f.columns.size()); ++i) {
        const Column& c = f.columns[static_cast<size_t>(i)];
        const int col = first + i;
        m.setCellText(col, captionRow, 0, c.caption);
        m.setInputKind(col, captionRow, 0, kInputReadOnly);
        m.changeStyle(col, captionRow, 0, [](CellStyle& s) {
            s.styleBits = kStyleBold;
            s.align = kAlignCenter | kAlignMiddle;
            s.backColor = 0xFFDDEBF7;
        });
        // a column without a field (a formula column) has no name
        if (!c.field.isEmpty()) {
            // The first record row carries the field names as its text, and each such cell also
            // gets a name, as StepID gets N_StepID. A field may thus occur only once in a form.
            // The prefix keeps columns apart from head cells: wageDetailForm has both M_ProjName
            // and N_ProjName.
            m.setCellText(col, fieldRow, 0, c.field);
            m.defineName(QStringLiteral("N_") + c.field, col, fieldRow, 0);
        }
        // Runs over both record rows and stops before endRow, so the two rows get the same
        // buttons, date types and check cells.
        for (int r = fieldRow; r < endRow; ++r) {
            m.setRowHeight(r, 0, 22);
            if (c.button) m.setButton(col, r, 0, c.buttonText);
            if (c.date) m.setCellType(col, r, 0, kTypeDate);
            // The check cell is read-only: it shows the flag but is not ticked by typing or
            // clicking in the sheet.
            if (c.mark) {
                m.setCheckCell(col, r, 0, true);
                m.setInputKind(col, r, 0, kInputReadOnly);
            }
        }
    }
    // Takes in the captions and the two record rows; the end row stays without a border.
    box(m, first, captionRow, last, endRow - 1);
    // These names mark the ends of the field row and the row just below the records, as the row
    // numbers shift with the number of head cells: _RecordEnd_ is in row 7 for flowForm but in row
    // 5 for attachmentForm, which has none. The end marker sits on the last column even if that
    // column has no field.
    m.defineName(QStringLiteral("_FieldName_Begin_"), first, fieldRow, 0);
    m.defineName(QStringLiteral("_FieldName_End_"), last, fieldRow, 0);
    m.defineName(QStringLiteral("_RecordEnd_"), first, endRow, 0);
    m.defineName(QStringLiteral("sys_PrintTop_Begin"), first, captionRow, 0);
    return m;
}

// The columns are fixed: the label in column 3, the value merged over columns 4 to 8, which is 5 *
// 120 = 600 wide. Each cell takes one sheet row, starting at row 2.
SheetModel BuildSingleForm(const SingleForm& f) {
    const int first = 3, last = 8;
    SheetModel m(static_cast<int>(f.cells.size()) + 2, last);
    m.setSheetLabel(0, f.sheetLabel);
    m.setColWidth(1, 0, 24);
    m.setColWidth(2, 0, 24);
    m.setColsHidden(1, 2, 0, true);
    m.setColWidth(first, 0, 110);
    for (int c = first + 1; c <= last; ++c) m.setColWidth(c, 0, 120);
    m.setRowHeight(1, 0, 44);
    m.setCellText(first, 1, 0, f.title);
    m.setInputKind(first, 1, 0, kInputReadOnly);
    m.changeStyle(first, 1, 0, [](CellStyle& s) {
        s.fontSize = 18;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
    });
    m.merge(first, 1, last, 1, 0);
    int row = 2;
    for (const SingleForm::Cell& c : f.cells) {
        // rows makes the one row taller and does not use up more sheet rows: the diary's M_sMemo
        // with 6 gets a height of 156. It must be at least 1 for the row to be seen.
        m.setRowHeight(row, 0, 26 * c.rows);
        m.setCellText(first, row, 0, c.label);
        m.setInputKind(first, row, 0, kInputReadOnly);
        m.changeStyle(first, row, 0, [](CellStyle& s) {
            s.align = kAlignCenter | kAlignMiddle;
            s.backColor = 0xFFDDEBF7;
        });
        m.defineName(c.name, first + 1, row, 0);
        // This test looks at the end of the name and minds the case: M_JSDate becomes a date,
        // M_jsdate would not. BuildRecordForm accepts "date" in any case and place.
        if (c.name.endsWith(QLatin1String("Date"))) m.setCellType(first + 1, row, 0, kTypeDate);
        m.changeStyle(first + 1, row, 0, [](CellStyle& s) { s.align = kAlignLeft | kAlignTop; });
        m.merge(first + 1, row, last, row, 0);
        ++row;
    }
    // After the loop row is one past the last cell, hence row - 1. The diary's 9 cells are framed
    // from row 2 to row 10.
    box(m, first, 2, last, row - 1);
    return m;
}

namespace {

// Caption and field both go through fromUtf8, as a field name may be Chinese too (see staffForm).
// The button, date and mark flags are left for the helpers below to set.
Column col(const char* caption, const char* field, int width = 90) { return {QString::fromUtf8(caption), QString::fromUtf8(field), width}; }
Column mark(const char* caption, const char* field, int width) {
    Column c = col(caption, field, width);
    c.mark = true;
    return c;
}
Column date(const char* caption, const char* field, int width = 140) {
    Column c = col(caption, field, width);
    c.date = true;
    return c;
}
// The caption heads the column, while text is what stands on the button in each record row. The
// width is fixed at 60.
Column button(const char* caption, const char* field, const char* text) {
    Column c = col(caption, field, 60);
    c.button = true;
    c.buttonText = QString::fromUtf8(text);
    return c;
}

RecordForm flowForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("流程");
    f.titleName = QStringLiteral("M_Title");
    f.masterCells = {{QStringLiteral("单据编号："), QStringLiteral("M_BillNO")}, {QStringLiteral("流程："), QStringLiteral("M_lcdy")}};
    // isAudi and isComplete are plain columns here, so they show their value as it is and not as a
    // check cell.
    f.columns = {col("步骤", "StepID", 80),         col("步骤名称", "stepName", 110), col("是否通过", "isAudi", 70),
                 col("意见", "sMemo", 200),         col("发送人", "senduser", 90),    date("发送时间", "sendTime"),
                 col("接收人", "receiveUser", 160), col("已处理", "isComplete", 60)};
    return f;
}

RecordForm attachmentForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("附件");
    f.title = QStringLiteral("附件列表");
    // The button columns have fields as well, so their cells can be found by name as N_fileuplod
    // and N_filedownload. registerForm uses the same two names; a new spelling here would change
    // the defined names.
    f.columns = {col("文件名称", "FileName", 220),    col("类型", "sType", 60),
                 col("上传人", "UserID", 80),         date("上传时间", "opertime"),
                 button("上传", "fileuplod", "上传"), button("下载", "filedownload", "下载")};
    return f;
}

// One layout serves all the register templates in AdminForms, and only the title differs. A column
// changed here changes in every one of them.
RecordForm registerForm(const char* title) {
    RecordForm f;
    f.sheetLabel = QStringLiteral("文件");
    f.title = QString::fromUtf8(title);
    f.masterCells = {{QStringLiteral("项目名称："), QStringLiteral("M_ProjName")}};
    f.columns = {col("编号", "billno", 100),
                 col("名称", "sName", 200),
                 date("日期", "jsdate", 90),
                 col("文件", "filename", 160),
                 mark("审核", "IsAudi", 50),
                 button("上传", "fileuplod", "上传"),
                 button("下载", "filedownload", "下载"),
                 button("附件", "filelistbtn", "附件")};
    return f;
}

SingleForm diaryForm() {
    SingleForm f;
    f.sheetLabel = QStringLiteral("施工日志");
    f.title = QStringLiteral("施 工 日 志");
    // Each line holds label, cell name and height factor. The factor is text turned into a number
    // below; text that is no number would give 0 and so a row without height.
    const char* cells[][3] = {{"日期", "M_JSDate", "1"},      {"星期", "M_Week", "1"},       {"天气", "M_Weather", "1"},
                              {"气温", "M_Temperature", "1"}, {"施工内容", "M_sMemo", "6"},  {"质量情况", "M_Quality", "3"},
                              {"安全情况", "M_Safety", "3"},  {"记录人", "M_Recorder", "1"}, {"工程名称", "M_ProjName", "1"}};
    for (const auto& c : cells) f.cells.push_back({QString::fromUtf8(c[0]), QString::fromLatin1(c[1]), QString::fromLatin1(c[2]).toInt()});
    return f;
}

RecordForm staffForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("公司员工表");
    f.title = QStringLiteral("公司员工表");
    f.masterCells = {{QStringLiteral("公司："), QStringLiteral("M_ProjName")}};
    // The field of the last column but one is itself Chinese, so its defined name is N_类别.
    f.columns = {col("员工编号", "ClerkID", 90),    col("姓名", "ClerkName", 80),    col("性别", "sex", 40),
                 col("部门/班组", "DeptName", 110), col("岗位职务", "DutyName", 90), col("联系电话", "tel", 100),
                 col("身份证号", "SFID", 150),      col("住址", "addr", 180),        col("人员类别", "类别", 70),
                 mark("审核", "IsAudi", 40)};
    return f;
}

RecordForm rightsQueryForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("权限查询");
    f.title = QStringLiteral("用户权限一览表");
    f.columns = {col("公司编号", "comid", 80), col("公司名称", "comname", 180), col("登陆名", "UserID", 90),
                 col("用户名称", "UserName", 100), col("用户组", "RoleName", 140)};
    return f;
}

// The monthly attendance sheet: the person, one column per day, the count of "√" (a formula
// the window writes), the present days saved and the audit flag.
RecordForm attendanceForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("考勤表");
    f.title = QStringLiteral("项目考勤表");
    f.masterCells = {{QStringLiteral("年份："), QStringLiteral("M_JSYear")},
                     {QStringLiteral("月份："), QStringLiteral("M_JSMonth")},
                     {QStringLiteral("项目名称："), QStringLiteral("M_ProjName")},
                     {QStringLiteral("劳务班组："), QStringLiteral("M_ProjGroupName")}};
    // Four leading columns put 类别 to 姓名 in columns 3 to 6, so day d stands in column d + 6: day 1
    // in 7, day 31 in 37. A column added before the days shifts them all.
    f.columns = {col("类别", "jsType", 50), col("序号", "RecNO", 40), col("编号", "ClerkID", 70), col("姓名", "ClerkName", 70)};
    // All 31 days are made whatever the month, since the template does not know it; the fields are
    // D1 to D31.
    for (int d = 1; d <= 31; ++d) f.columns.push_back({QString::number(d), QStringLiteral("D") + QString::number(d), 26});
    // The empty field leaves this column without text and without a name in the field row, so it
    // can only be found by its place, column 38, between D31 and cqDate.
    f.columns.push_back(col("出勤", "", 44));
    f.columns.push_back(col("出勤天数", "cqDate", 60));
    f.columns.push_back(mark("审核", "IsAudi", 40));
    return f;
}

// The wage sheet of a labour team and month: the head's cells and one line per worker.
RecordForm wageForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("劳务工资表");
    f.title = QStringLiteral("劳务工资表");
    // M_jsdate becomes a date cell because its name contains "date"; the year and month cells
    // beside it stay plain.
    f.masterCells = {
        {QStringLiteral("单据编号："), QStringLiteral("M_BillNo")},      {QStringLiteral("核算年："), QStringLiteral("M_jsyear")},
        {QStringLiteral("核算月："), QStringLiteral("M_jsmonth")},       {QStringLiteral("往来单位："), QStringLiteral("M_cgcomid")},
        {QStringLiteral("劳务班组："), QStringLiteral("M_projgroupid")}, {QStringLiteral("核算日期："), QStringLiteral("M_jsdate")},
        {QStringLiteral("项目名称："), QStringLiteral("M_ProjName")}};
    // The first two widths, 40 and 70, also decide how far the head labels reach, as worked out in
    // BuildRecordForm.
    f.columns = {col("序号", "xh", 40),           col("员工编号", "ClerkID", 70), col("姓名", "ClerkName", 70),
                 col("身份证号", "sfID", 140),    col("性别", "sex", 40),         col("电话", "tel", 90),
                 col("银行名称", "yhmc", 100),    col("银行卡号", "yhkh", 140),   col("结算时段", "jssd", 70),
                 col("日薪", "Price", 60),        col("出勤天数", "Total", 60),   col("应领工资", "je11", 80),
                 col("缺勤", "jbf", 60),          col("罚款", "jj", 60),          col("扣款小计", "kk", 70),
                 col("保险", "bxf", 60),          col("税费", "sj", 60),          col("本期应发", "TotalMoney", 80),
                 col("实领工资", "RealyPay", 80), col("是否考勤", "iskq", 60),    col("是否入场教育", "isjy", 80),
                 col("是否专户", "iszh", 60),     col("特殊说明", "smemo1", 100), col("备注", "smemo", 100)};
    return f;
}

// The wage lines of many sheets, read only.
RecordForm wageDetailForm() {
    RecordForm f;
    f.sheetLabel = QStringLiteral("工资表明细");
    f.title = QStringLiteral("劳务工资明细表");
    f.masterCells = {{QStringLiteral("项目名称："), QStringLiteral("M_ProjName")},
                     {QStringLiteral("往来单位："), QStringLiteral("M_CGComName")},
                     {QStringLiteral("劳务班组："), QStringLiteral("M_ProjGroupName")}};
    // MachID must stay the last column, because WageDetailForm hides whichever column is last.
    f.columns = {col("项目", "ProjName", 140),    col("往来单位", "CGComName", 140), col("班组", "ProjGroupName", 90),
                 col("年", "JSYear", 45),         col("月", "JSMonth", 35),          col("序号", "xh", 40),
                 col("姓名", "clerkName", 70),    col("身份证号", "sfID", 140),      col("出勤天数", "Total", 60),
                 col("日薪", "Price", 60),        col("应领工资", "je11", 80),       col("本期应发", "TotalMoney", 80),
                 col("实领工资", "RealyPay", 80), col("单据编号", "BillNO", 90),     col("单据", "MachID", 60)};
    return f;
}

}  // namespace

SheetModel WageSheetForm() {
    SheetModel m = BuildRecordForm(wageForm());
    // the audit cells the bill window writes, in hidden rows below the record end
    const char* cells[] = {"M_IsAudi", "M_Audi_2", "M_Audi_3"};
    // Read before the rows are added: with n rows so far, the new ones are n + 1 to n + 3.
    // Appending at the bottom leaves the record rows and _RecordEnd_ where they were.
    const int first = m.rowCount(0) + 1;
    m.setRowCount(0, first + 2);
    m.setRowsHidden(first, first + 2, 0, true);
    // One row for each name, all in column 4. The 3 here and the first + 2 above go with the
    // length of cells and have to change with it.
    for (int i = 0; i < 3; ++i) m.defineName(QString::fromLatin1(cells[i]), 4, first + i, 0);
    return m;
}

SheetModel WageDetailForm() {
    SheetModel m = BuildRecordForm(wageDetailForm());
    // BuildRecordForm makes the model with its last column as the column count, so for these 15
    // columns this is column 17, MachID.
    const int col = m.colCount(0);  // the sheet key column stays for the report, hidden
    m.setColsHidden(col, col, 0, true);
    return m;
}

// These two make forms of the unnamed namespace available to other code. AdminForms calls them
// too, so a template file and a direct caller get the same model.
SheetModel StaffSheetForm() { return BuildRecordForm(staffForm()); }
SheetModel AttendanceSheetForm() { return BuildRecordForm(attendanceForm()); }

// The first part of each pair is the file name that make_admin_forms writes to, so the names must
// be unique or a later template would replace an earlier one. The title inside is independent of
// it: BG对外变更签证单.cll is headed 签证索赔. Every call builds all the models anew.
std::vector<std::pair<QString, SheetModel>> AdminForms() {
    return {{QStringLiteral("OA流程.cll"), BuildRecordForm(flowForm())},
            {QStringLiteral("OA附件.cll"), BuildRecordForm(attachmentForm())},
            {QStringLiteral("BG对外变更签证单.cll"), BuildRecordForm(registerForm("签证索赔"))},
            {QStringLiteral("A03工程进度.cll"), BuildRecordForm(registerForm("工程进度"))},
            {QStringLiteral("A02经营利润.cll"), BuildRecordForm(registerForm("竣工结算"))},
            {QStringLiteral("A08投标情况.cll"), BuildRecordForm(registerForm("投标情况"))},
            {QStringLiteral("A02资金计划总表.cll"), BuildRecordForm(registerForm("资金计划总表"))},
            {QStringLiteral("A06产值报表.cll"), BuildRecordForm(registerForm("产值报表"))},
            {QStringLiteral("jh施工计划.cll"), BuildRecordForm(registerForm("施工计划"))},
            {QStringLiteral("A01工程资料.cll"), BuildRecordForm(registerForm("工程资料"))},
            {QStringLiteral("A01工程资料jd.cll"), BuildRecordForm(registerForm("进度管理"))},
            {QStringLiteral("A01工程资料zl.cll"), BuildRecordForm(registerForm("质量管理"))},
            {QStringLiteral("A01工程资料aq.cll"), BuildRecordForm(registerForm("安全管理"))},
            {QStringLiteral("A01工程资料js.cll"), BuildRecordForm(registerForm("技术管理"))},
            {QStringLiteral("工程档案A-1.cll"), BuildSingleForm(diaryForm())},
            {QStringLiteral("HR公司员工表.cll"), StaffSheetForm()},
            {QStringLiteral("HR考勤表.cll"), AttendanceSheetForm()},
            {QStringLiteral("HR劳务工资表.cll"), WageSheetForm()},
            {QStringLiteral("hr劳务工资明细.cll"), WageDetailForm()},
            {QStringLiteral("Rep权限查询.cll"), BuildRecordForm(rightsQueryForm())}};
}

}  // namespace veltrane::admin::forms
