#pragma once
// A small bill template: a master row, the field-name row 3 with a row formula for the amount,
// three record rows 4..6, the record-end row 7 with totals and a footer row.
//
//        1 key  2 state  3            4 material        5 qty      6 price    7 amount
//  1     (title, merged over 3..7)
//  2                     "单位"       M_CGComName (note 单位, button)
//  3     N_AID           _FieldName_Begin_ N_MaterialName N_Total  N_Price    N_Money  _FieldName_End_
//  4..6  record rows
//  7                     _RecordEnd_ "合计"             SUM(E3:E6)            SUM(G3:G6)
//  8                     "制单"

#include "veltrane/sheet/sheet_model.h"

namespace veltrane::sheet::testing {

inline SheetModel makeBillTemplate(int rows = 10) {
    SheetModel m(rows, 8);
    m.setSheetLabel(0, QStringLiteral("入库单"));
    m.setCellText(3, 1, 0, QStringLiteral("材料入库单"));
    m.merge(3, 1, 7, 1, 0);
    m.setCellText(3, 2, 0, QStringLiteral("单位"));
    m.defineName(QStringLiteral("M_CGComName"), 4, 2, 0);
    m.setNote(4, 2, 0, QStringLiteral("单位"));
    m.setButton(4, 2, 0, QStringLiteral(">>"));
    m.defineName(QStringLiteral("_FieldName_Begin_"), 3, 3, 0);
    const char* fields[] = {"MaterialName", "Total", "Price", "Money"};
    for (int i = 0; i < 4; ++i) {
        m.setCellText(4 + i, 3, 0, QString::fromLatin1(fields[i]));
        m.defineName(QStringLiteral("N_") + QString::fromLatin1(fields[i]), 4 + i, 3, 0);
    }
    m.defineName(QStringLiteral("_FieldName_End_"), 7, 3, 0);
    m.setFormula(7, 3, 0, QStringLiteral("入库单!E3*入库单!F3"));
    m.setInputKind(7, 3, 0, kInputReadOnly);
    for (int r = 3; r <= 6; ++r) {
        for (int c = 4; c <= 7; ++c)
            m.changeStyle(c, r, 0, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });
        m.setCellType(5, r, 0, kTypeNumber);
        m.setInputKind(5, r, 0, kInputNumber);
        m.setCellType(6, r, 0, kTypeCurrency);
        m.setInputKind(6, r, 0, kInputNumber);
        m.setCellType(7, r, 0, kTypeCurrency);
    }
    m.defineName(QStringLiteral("_RecordEnd_"), 3, 7, 0);
    m.setCellText(3, 7, 0, QStringLiteral("合计"));
    m.setFormula(5, 7, 0, QStringLiteral("SUM(E3:E6)"));
    m.setFormula(7, 7, 0, QStringLiteral("SUM(G3:G6)"));
    m.setCellType(7, 7, 0, kTypeCurrency);
    m.setCellText(3, 8, 0, QStringLiteral("制单"));
    return m;
}

}  // namespace veltrane::sheet::testing
