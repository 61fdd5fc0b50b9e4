/*
 * Describes five variation sheets by data and has the form builder turn them into named forms.
 * Every sheet shares the same head cells and line columns; a flag decides whether the price and
 * control columns join them. The small helpers fill the builder's structs by position, so a change
 * in the member order of those structs must be followed here. Field names go in as Latin-1 and
 * captions as UTF-8, which is why the Chinese texts use a different conversion.
 */
#include "variation_forms.h"

namespace veltrane::boq::forms {

using framework::formgen::LineColumn;
using framework::formgen::MasterCell;

namespace {

LineColumn c(const char* name, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, false, false, {}};
}
// The amount of a line: the change in quantity at the unit price.
LineColumn amount() {
    LineColumn a = c("N_TotalMoney", "金额", 1);
    // The names in braces are line columns of the same sheet, so renaming one there means renaming
    // it here. A reduction gives a negative amount: N_SycTotal -2 at N_Price 12.50 yields -25.00,
    // whatever N_Total holds.
    a.formula = QStringLiteral("ROUND({N_SycTotal}*{N_Price},2)");
    return a;
}
LineColumn hidden(const char* name) { return {QString::fromLatin1(name), QString(), 0, {}, true, false, {}}; }
MasterCell head(const char* name, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, {}};
}

std::vector<MasterCell> sheetHead() {
    return {head("M_BillNo", "变更单号"), head("M_JSTYPE", "变更类型"), head("M_ProjName", "工程项目"), head("M_JSDate", "日期", 2),
            head("M_JSYear", "年", 4),    head("M_JSMonth", "月", 4),   head("M_sMemo", "变更说明"),    head("M_IsRun", "执行", 5)};
}

// The line columns; `priced` adds the enterprise-quota prices and the control quantities.
std::vector<LineColumn> sheetLines(bool priced) {
    std::vector<LineColumn> l = {hidden("N_OldMachID"),
                                 c("N_SubProjID", "编号"),
                                 c("N_SubProjName", "分部分项/材料名称", 3),
                                 c("N_MaterialID", "材料编号"),
                                 c("N_sName", "项目内容"),
                                 c("N_TheType", "规格型号"),
                                 c("N_TheUnit", "单位"),
                                 c("N_Total", "原工程量", 1),
                                 c("N_SycTotal", "增减量", 1),
                                 c("N_Price", "单价", 1),
                                 amount(),
                                 c("N_TencDate", "投标单价", 1)};
    // These go in before the audit column, which stays last in both variants: a priced sheet has
    // 20 line columns, a plain one 13.
    if (priced)
        for (const auto& [n, t] : std::vector<std::pair<const char*, const char*>>{{"N_rgdj", "人工价"},
                                                                                   {"N_cldj", "材料价"},
                                                                                   {"N_declj", "辅材价"},
                                                                                   {"N_jxdj", "机械价"},
                                                                                   {"N_gcl", "工程量"},
                                                                                   {"N_kzl", "控制量"},
                                                                                   {"N_ljwcl", "累计完成量"}})
            l.push_back(c(n, t, 1));
    // the audit of a line is set by the window's audit, shown as a tick
    LineColumn audit = c("N_IsAudi", "审核", 5);
    audit.readOnly = true;
    l.push_back(audit);
    return l;
}

FormSpec sheet(const char* file, const char* title, bool priced) {
    // Filled by position: file name, title, head cells, three further master fields that carry no
    // caption, then the line columns.
    return {QString::fromUtf8(file),
            QString::fromUtf8(title),
            sheetHead(),
            {QStringLiteral("M_ProjID"), QStringLiteral("M_MachID"), QStringLiteral("M_IsAudi")},
            sheetLines(priced),
            5,
            {},
            {}};
}

}  // namespace

std::vector<FormSpec> VariationFormSpecs() {
    // The file name picks the template, so it must match the name under which the sheet is opened;
    // only the first and the last sheet are priced.
    return {sheet("BG变更签证单.cll", "工程变更签证单", true), sheet("BG变更签证单ZB.cll", "总包工程量变更签证单", false),
            sheet("BG变更签证单derg.cll", "人工费变更签证单", false), sheet("BG变更签证单tjcl.cll", "材料变更签证单", false),
            sheet("BG变更签证单QT.cll", "其他变更签证单", true)};
}

std::vector<framework::formgen::NamedForm> BoqForms() { return framework::formgen::BuildForms(VariationFormSpecs()); }

}  // namespace veltrane::boq::forms
