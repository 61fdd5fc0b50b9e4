#pragma once
// Sheet templates of the bill windows, authored as data: a title, a band of master cells (label and
// value, two to a row), hidden master cells the windows read or write, and, for sheets with lines,
// a record area whose N_ columns name the line fields, closed by the total row and an optional
// band of footer cells. The modules describe their templates with these specs and their generators
// write them in the stored template form into the module's forms/ folder.

#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <utility>
#include <vector>

namespace veltrane::framework::formgen {

// What a cell takes: 0 text, 1 number (two decimals), 2 date, 3 pick button, 4 whole number,
// 5 tick box.
enum CellKind { kText = 0, kNumber = 1, kDate = 2, kButton = 3, kWhole = 4, kCheck = 5 };

struct MasterCell {
    QString name;  // "M_" + field
    QString label;
    int kind = 0;  // CellKind
    QString note;  // the pick the cell's button runs ("单位" ...)
    QString text;  // initial text
};

struct LineColumn {
    QString name;  // the column's defined name ("N_" + field, or a name of its own)
    QString caption;
    int kind = 0;  // CellKind
    QString note;
    bool hidden = false;
    bool readOnly = false;
    // The field the column binds; empty: the name without "N_". A column named apart from its
    // field also carries the name "N_" + field.
    QString field;
    // The formula of every record row, the other columns named in braces:
    // "ROUND({N_SycTotal}*{N_Price},2)". A typed value replaces it in that row only.
    QString formula = {};
    // The column's width in pixels; 0: the builder's usual width.
    int width = 0;
};

struct FormSpec {
    QString file;  // "HT分包合同表.cll"
    QString title;
    std::vector<MasterCell> master;
    std::vector<QString> hiddenCells;  // further M_ cells in hidden rows below the sheet
    std::vector<LineColumn> lines;     // empty: a single-record sheet
    int recordRows = 3;
    std::vector<MasterCell> footer;
    // Further names on the caption cell of a record column: (name, the column's name).
    std::vector<std::pair<QString, QString>> captionNames;
    // Hidden named cells with a text, after the hidden M_ cells: the template's "sys_" settings
    // (name, text), e.g. ("sys_MasterTableName", "ZP001").
    std::vector<std::pair<QString, QString>> settings;
};

sheet::SheetModel BuildForm(const FormSpec& spec);

}  // namespace veltrane::framework::formgen
