#pragma once
// The templates of the administration windows that show their records in a sheet, in the stored
// template form: a title, the master cells, one caption row, the field-name row with its record
// area and the record end. make_admin_forms writes them into forms/ (copied to FormList).

#include "veltrane/sheet/sheet_model.h"

#include <QString>

#include <utility>
#include <vector>

namespace veltrane::admin::forms {

struct Column {
    QString caption;
    QString field;  // the field shown; its cell is named "N_" + field
    int width = 90;
    bool button = false;  // a button cell ("上传", "下载", "附件" ...)
    QString buttonText;
    bool date = false;  // a date and time
    bool mark = false;  // a flag the window sets (the audit): a tick, not the digit
};

struct RecordForm {
    QString sheetLabel;
    QString title;                                         // the title text, or empty when titleName names a cell
    QString titleName;                                     // a named title cell (e.g. "M_Title")
    std::vector<std::pair<QString, QString>> masterCells;  // label, cell name (one per row, full width)
    std::vector<Column> columns;
};

sheet::SheetModel BuildRecordForm(const RecordForm& form);

// A single-record sheet: a title and one labelled cell per row (label, cell name, rows high).
struct SingleForm {
    QString sheetLabel, title;
    struct Cell {
        QString label, name;
        int rows = 1;
    };
    std::vector<Cell> cells;
};
sheet::SheetModel BuildSingleForm(const SingleForm& form);

// The staff sheet "HR公司员工表.cll": the company (M_ProjName) and one row per staff record.
sheet::SheetModel StaffSheetForm();
// The monthly attendance sheet "HR考勤表.cll": year, month, project and team cells, one row per
// person and month with N_D1..N_D31, a formula column right of N_D31, N_cqDate and N_IsAudi; the
// sequence number in column 4.
sheet::SheetModel AttendanceSheetForm();
// The wage sheet "HR劳务工资表.cll" (bill: M_BillNo, M_jsyear, M_jsmonth, M_cgcomid, M_projgroupid,
// M_jsdate, M_ProjName, a line per worker) and the wage detail report "hr劳务工资明细.cll".
sheet::SheetModel WageSheetForm();
sheet::SheetModel WageDetailForm();

// Every template of the module by file name.
std::vector<std::pair<QString, sheet::SheetModel>> AdminForms();

}  // namespace veltrane::admin::forms
