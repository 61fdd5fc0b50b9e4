#pragma once
// What the fund plan tests share: a plan workbook written with libxlsxwriter (a header row, two
// counterparties and a total row without a name) and the import window driven as the user does
// (open the file, mark the first data row, map each column through the column menu, confirm).

#include "fundplans/fund_plans.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace veltrane::contracts::test {

// The workbook's columns: the column menu's entry for each.
inline const char* const kPlanColumns[] = {"pmiSubProjName", "pmiStandardNO", "pmiSubProjUnit", "pmiBudMoney", "pmiRGDJ", "pmiCLDJ",
                                           "pmiJXDJ",        "pmiZHDJ",       "pmiRG",          "pmifksj",     "pmiCL",   "pmiJX"};

inline void WritePlanWorkbook(const QString& path) {
    const char* rows[][12] = {
        {"单位名称", "性质", "内容", "合同金额", "累计已结帐金额", "累计欠款金额", "实际付款比例", "按实际收款比例欠款额", "拟付金额",
         "预计付款时间", "累计已付金额", "审批金额"},
        {"华北建材有限公司", "材料款", "主体钢材", "500000", "300000", "120000", "0.6", "120000", "80000", "2024-06-30", "180000", "75000"},
        {"东方劳务有限公司", "劳务款", "主体劳务", "800000", "500000", "200000", "0.6", "200000", "150000", "", "300000", "140000"},
        {"", "合计", "", "1300000", "800000", "320000", "", "320000", "230000", "", "480000", "215000"}};
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "资金计划");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 12; ++c)
            if (*rows[r][c]) worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c], nullptr);
    // the second payment date is a date cell, as a spreadsheet program writes one
    lxw_format* day = workbook_add_format(wb);
    format_set_num_format(day, "yyyy-mm-dd");
    lxw_datetime when = {2024, 7, 15, 0, 0, 0};
    worksheet_write_datetime(ws, 2, 9, &when, day);
    workbook_close(wb);
}

// The column menu's entry of that name.
inline QAction* PlanMenuEntry(TFrmDRzjjh& w, const QString& item) {
    for (QAction* a : w.PMFieldMapping->actions())
        if (a->objectName() == item) return a;
    return nullptr;
}

// Maps the workbook's columns and marks row 2 as the first data row, then confirms.
inline void DrivePlanImport(TFrmDRzjjh& w, const QString& path) {
    w.openFile(path);
    int col = 0;
    for (const char* item : kPlanColumns) {
        ++col;
        w.wizard().CellWebFieldMapping().moveToCell(col, 1);
        QAction* a = PlanMenuEntry(w, QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isVisible()) << item;
        a->trigger();
    }
    w.wizard().CellWebFieldMapping().moveToCell(1, 2);
    w.btnBeginRow->click();
    ASSERT_EQ(w.wizard().BeginRow, 2);
    w.BtnFinish->click();
    QApplication::processEvents();
}

}  // namespace veltrane::contracts::test
