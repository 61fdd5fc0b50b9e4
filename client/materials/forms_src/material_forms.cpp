#include "material_forms.h"

#include <algorithm>

namespace veltrane::materials::forms {

using namespace veltrane::sheet;

namespace {

constexpr int kFirst = 3;  // columns 1 and 2 hold the row key and state

Column c(const char* name, const char* field, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromLatin1(field), QString::fromUtf8(caption), kind, false};
}
Column hidden(const char* name, const char* field) { return {QString::fromLatin1(name), QString::fromLatin1(field), QString(), 0, true}; }

void formatCell(SheetModel& m, int col, int row, int kind) {
    if (kind == 1 || kind == 4) {
        m.setCellType(col, row, 0, kTypeNumber);
        m.setInputKind(col, row, 0, kInputNumber);
        m.changeStyle(col, row, 0, [kind](CellStyle& s) { s.decimals = kind == 4 ? 0 : 2; });
    } else if (kind == 2) {
        m.setCellType(col, row, 0, kTypeDate);
    } else if (kind == 3) {
        m.setButton(col, row, 0, QStringLiteral(">>"));
    }
}

// The plan line columns shared by the plan window and the category requests.
std::vector<Column> planLines(bool withPurchaseLimit) {
    std::vector<Column> l = {hidden("N_cllb", "cllb"),
                             c("N_RecNO", "RecNO", "序号", 4),
                             c("N_MaterialName", "SName", "材料名称", 3),
                             c("N_MaterialID", "MaterialID", "材料编号"),
                             hidden("N_ResID", "ResID"),
                             c("N_theType", "theType", "规格型号"),
                             c("N_theUnit", "theUnit", "单位"),
                             c("N_zldj", "ZLDJ", "品牌质量"),
                             c("N_kzl", "kzl", "控制量", 1),
                             c("N_sjl", "sjl", "实际量", 1),
                             c("N_xyl", "xyl", "合计需用量", 1),
                             c("N_jhj", "jhj", "计划价", 1),
                             c("N_zjxyl", "zjxyl", "本次需用量", 1),
                             c("N_UseAddr", "UseAddr", "使用部位"),
                             c("N_HaveTotal", "HaveTotal", "已采购量", 1)};
    if (withPurchaseLimit) l.push_back(c("N_cgxj", "cgxj", "采购限价", 1));
    l.push_back(c("N_ReqAudi", "ReqAudi", "审核状态"));
    l.push_back(c("N_sMemo", "sMemo", "备注"));
    l.push_back(c("N_IsAudi", "IsAudi", "审核", 4));
    l.push_back(hidden("N_PlanID", "PlanID"));
    return l;
}

std::vector<Column> planHead() {
    return {c("M_ProjName", "ProjName", "项目名称"), c("M_BillNo", "BillNO", "计划编号"), c("M_JSYear", "JSYear", "计划年", 4),
            c("M_JSMonth", "JSMonth", "计划月", 4),   c("M_JSDate", "JSDate", "计划日期", 2), c("M_RequestMan", "RequestMan", "申请人")};
}

const std::vector<QString> kPlanHidden = {QStringLiteral("M_ProjID"), QStringLiteral("M_IsAudi"), QStringLiteral("M_MachID"),
                                          QStringLiteral("M_ComID")};

FormSpec planForm(const char* file, const char* title, bool withPurchaseLimit = true) {
    return {QString::fromUtf8(file), QString::fromUtf8(title), planHead(), kPlanHidden, planLines(withPurchaseLimit), 3};
}

}  // namespace

SheetModel BuildForm(const FormSpec& spec) {
    const int count = static_cast<int>(spec.lines.size());
    const int last = kFirst + std::max(count, 10) - 1;
    SheetModel m(40, last);
    m.setSheetLabel(0, spec.title.left(20));
    for (int col = 1; col <= last; ++col) m.setColWidth(col, 0, col <= 2 ? 24 : 88);
    m.setColsHidden(1, 2, 0, true);
    m.setRowHeight(1, 0, 40);
    m.setCellText(kFirst, 1, 0, spec.title);
    m.changeStyle(kFirst, 1, 0, [](CellStyle& s) {
        s.fontSize = 16;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
    });
    m.merge(kFirst, 1, last, 1, 0);
    // the head: label and value side by side, three pairs to a row
    int row = 2;
    for (size_t i = 0; i < spec.master.size(); ++i) {
        // label and value in columns the record area never hides (its first and fifth are)
        static const int kBandCols[] = {kFirst + 1, kFirst + 5, kFirst + 8};
        const int col = kBandCols[i % 3];
        const Column& h = spec.master[i];
        m.setCellText(col, row, 0, h.caption + QStringLiteral("："));
        m.setInputKind(col, row, 0, kInputReadOnly);
        m.changeStyle(col, row, 0, [](CellStyle& s) { s.align = kAlignRight | kAlignMiddle; });
        m.defineName(h.name, col + 1, row, 0);
        formatCell(m, col + 1, row, h.kind);
        m.changeStyle(col + 1, row, 0, [](CellStyle& s) { s.border[kBorderBottom] = kBorderThin; });
        if (i % 3 == 2 || i + 1 == spec.master.size()) ++row;
    }
    // the captions, the hidden field row, the record rows and the record end
    const int captionRow = row, fieldRow = row + 1;
    for (int i = 0; i < count; ++i) {
        const Column& l = spec.lines[static_cast<size_t>(i)];
        const int col = kFirst + i;
        m.setCellText(col, captionRow, 0, l.caption);
        m.setInputKind(col, captionRow, 0, kInputReadOnly);
        m.changeStyle(col, captionRow, 0, [](CellStyle& s) {
            s.styleBits = kStyleBold;
            s.align = kAlignCenter | kAlignMiddle;
            s.backColor = 0xFFE2EFDA;
            s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin;
        });
        m.setCellText(col, fieldRow, 0, l.field);
        m.defineName(l.name, col, fieldRow, 0);
        // a column named apart from its field ("N_MaterialName" over SName) carries both names
        if (l.name.compare(QStringLiteral("N_") + l.field, Qt::CaseInsensitive) != 0) m.defineName(QStringLiteral("N_") + l.field, col, fieldRow, 0);
        for (int r = fieldRow; r <= fieldRow + spec.recordRows; ++r) {
            formatCell(m, col, r, l.kind);
            if (r > fieldRow)
                m.changeStyle(col, r, 0, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });
        }
        if (l.name == QLatin1String("N_RecNO"))
            for (int r = fieldRow + 1; r <= fieldRow + spec.recordRows; ++r) m.setInputKind(col, r, 0, kInputReadOnly);
        if (l.hidden) m.setColsHidden(col, col, 0, true);
    }
    m.defineName(QStringLiteral("_FieldName_Begin_"), kFirst, fieldRow, 0);
    m.defineName(QStringLiteral("_FieldName_End_"), kFirst + count - 1, fieldRow, 0);
    m.setRowsHidden(fieldRow, fieldRow, 0, true);
    const int end = fieldRow + spec.recordRows + 1;
    m.defineName(QStringLiteral("_RecordEnd_"), kFirst, end, 0);
    m.setCellText(kFirst + 1, end, 0, QStringLiteral("合计"));
    for (int col = kFirst; col <= last; ++col) m.setInputKind(col, end, 0, kInputReadOnly);
    m.defineName(QStringLiteral("_CellEnd_"), kFirst, end + 1, 0);
    const int first = end + 2;
    const int hiddenCount = static_cast<int>(spec.hiddenCells.size());
    m.setRowCount(0, first + std::max(hiddenCount, 1));
    for (int i = 0; i < hiddenCount; ++i) m.defineName(spec.hiddenCells[static_cast<size_t>(i)], kFirst + 1, first + i, 0);
    m.setRowsHidden(first, first + std::max(hiddenCount, 1), 0, true);
    return m;
}

std::vector<FormSpec> MaterialFormSpecs() {
    std::vector<FormSpec> out;
    out.push_back(planForm("Cl甲供材料计划.cll", "甲控/甲供材料计划", false));
    out.push_back(planForm("Cl合同材料计划.cll", "招标及大宗控价材料计划"));
    out.push_back(planForm("Cl合同材料计划A.cll", "合同材料采购申请"));
    out.push_back(planForm("Cl非合同材料计划.cll", "零星控价材料计划"));
    out.push_back(planForm("Cl非合同辅材计划.cll", "辅材计划"));
    out.push_back(planForm("Cl分类材料计划.cll", "分类材料计划"));
    out.push_back({QStringLiteral("CG采购申请单.cll"),
                   QStringLiteral("采购申请单"),
                   planHead(),
                   kPlanHidden,
                   {c("N_RecNO", "RecNO", "序号", 4), c("N_MaterialName", "sName", "名称", 3), c("N_MaterialID", "MaterialID", "材料编号"),
                    hidden("N_ResID", "ResID"), c("N_TheType", "TheType", "规格型号"), c("N_TheUnit", "TheUnit", "单位"),
                    c("N_zldj", "zldj", "品牌质量"), c("N_kzl", "kzl", "控制量", 1), c("N_Total", "Total", "数量", 1),
                    c("N_price", "price", "单价", 1), c("N_TotalMoney", "TotalMoney", "金额", 1), c("N_UseAddr", "UseAddr", "使用部位"),
                    c("N_sMemo", "sMemo", "备注")},
                   3});
    FormSpec detail{QStringLiteral("cl材料计划明细表.cll"),
                    QStringLiteral("材料计划明细表"),
                    {c("M_ProjName", "ProjName", "项目名称")},
                    {},
                    {hidden("N_MachID", "MachID"), c("N_BillNO", "BillNO", "计划编号"), c("N_JSYear", "JSYear", "年", 4),
                     c("N_JSMonth", "JSMonth", "月", 4), c("N_JSDate", "JSDate", "日期", 2), c("N_RequestMan", "RequestMan", "申请人"),
                     c("N_MaterialID", "MaterialID", "材料编号"), c("N_sName", "sName", "名称"), c("N_TheType", "TheType", "规格型号"),
                     c("N_TheUnit", "TheUnit", "单位"), c("N_price", "price", "单价", 1), c("N_Total", "Total", "数量", 1),
                     c("N_TotalMoney", "TotalMoney", "金额", 1)},
                    3};
    out.push_back(detail);
    return out;
}

}  // namespace veltrane::materials::forms
