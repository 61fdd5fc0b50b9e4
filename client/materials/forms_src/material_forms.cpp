/*
 * Describes the material plan and request templates as specs and gathers the module's forms into
 * one list. planForm() joins a common header, common hidden cells and planLines(), so a change to
 * one of these reaches all the plan sheets. MaterialsForms() puts the ledger specs after the plan
 * specs, builds them together, and then adds the sheets that MaterialsForm() makes by file name
 * without a spec. Columns made by c() here are open to typing, where the ledger's helper of the
 * same name makes them read-only.
 */
#include "material_forms.h"
#include "materials_forms.h"

namespace veltrane::materials::forms {

using namespace veltrane::sheet;

namespace {

// A line column binding `field` under the name `name` (kinds as the builder's: 0 text, 1 number,
// 2 date, 3 pick button, 4 whole number).
LineColumn c(const char* name, const char* field, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, false, false, QString::fromLatin1(field)};
}
// The material code column: wide enough to show the catalogue's longest codes (twelve digits) whole.
LineColumn materialCode() {
    LineColumn l = c("N_MaterialID", "MaterialID", "材料编号");
    l.width = 110;
    return l;
}
LineColumn hidden(const char* name, const char* field) {
    return {QString::fromLatin1(name), QString(), 0, {}, true, false, QString::fromLatin1(field)};
}
// The row number: read-only.
LineColumn number(const char* name, const char* field, const char* caption) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), 4, {}, false, true, QString::fromLatin1(field)};
}
// A line's amount: its quantity at its unit price, reckoned as they are typed.
LineColumn amount(const char* name, const char* field, const char* caption, const char* formula) {
    // The formula names its operands in braces by defined name, so renaming N_Total or N_price
    // means changing the formula too. A quantity of 3 at 2.456 gives 7.368, rounded to 7.37.
    LineColumn l = c(name, field, caption, 1);
    l.formula = QString::fromLatin1(formula);
    return l;
}
MasterCell head(const char* name, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, {}};
}

// The plan line columns shared by the plan window and the category requests.
std::vector<LineColumn> planLines(bool withPurchaseLimit) {
    // Counted from N_MaterialName as 0, the code is 1, the quota code 2, and so on up to the place
    // of use at 11. The hidden ResID holds place 2, so it can't move to the end beside PlanID.
    std::vector<LineColumn> l = {hidden("N_cllb", "cllb"),
                                 number("N_RecNO", "RecNO", "序号"),
                                 c("N_MaterialName", "SName", "材料名称", 3),
                                 materialCode(),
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
    // N_HaveTotal is at offset 12, so the price limit lands at 13 and the pick's offsets 0 to 11
    // are the same with or without it.
    if (withPurchaseLimit) l.push_back(c("N_cgxj", "cgxj", "采购限价", 1));
    l.push_back(c("N_ReqAudi", "ReqAudi", "审核状态"));
    l.push_back(c("N_sMemo", "sMemo", "备注"));
    // the audit of a line is set by the window's audit, shown as a tick
    LineColumn audit = c("N_IsAudi", "IsAudi", "审核", framework::formgen::kCheck);
    // c() leaves a column writable, so the flag is set by hand.
    audit.readOnly = true;
    l.push_back(audit);
    l.push_back(hidden("N_PlanID", "PlanID"));
    return l;
}

std::vector<MasterCell> planHead() {
    return {head("M_ProjName", "项目名称"), head("M_BillNo", "计划编号"),    head("M_JSYear", "计划年", 4),
            head("M_JSMonth", "计划月", 4), head("M_JSDate", "计划日期", 2), head("M_RequestMan", "申请人")};
}

// Built when the program loads, so MaterialFormSpecs() must not be called from another source
// file's static initialiser, where this list may still be empty.
const std::vector<QString> kPlanHidden = {QStringLiteral("M_ProjID"), QStringLiteral("M_IsAudi"), QStringLiteral("M_MachID"),
                                          QStringLiteral("M_ComID")};

FormSpec planForm(const char* file, const char* title, bool withPurchaseLimit = true) {
    return {QString::fromUtf8(file), QString::fromUtf8(title), planHead(), kPlanHidden, planLines(withPurchaseLimit), 3, {}, {}};
}

}  // namespace

std::vector<FormSpec> MaterialFormSpecs() {
    std::vector<FormSpec> out;
    // Alone among the six plan sheets it has no purchase price limit column.
    out.push_back(planForm("Cl甲供材料计划.cll", "甲控/甲供材料计划", false));
    out.push_back(planForm("Cl合同材料计划.cll", "招标及大宗控价材料计划"));
    out.push_back(planForm("Cl合同材料计划A.cll", "合同材料采购申请"));
    out.push_back(planForm("Cl非合同材料计划.cll", "零星控价材料计划"));
    out.push_back(planForm("Cl非合同辅材计划.cll", "辅材计划"));
    out.push_back(planForm("Cl分类材料计划.cll", "分类材料计划"));
    // The first seven columns from the name on match planLines(), up to the control quantity;
    // quantity and price then stand where the plan has the actual quantity and the total
    // requirement.
    out.push_back({QStringLiteral("CG采购申请单.cll"),
                   QStringLiteral("采购申请单"),
                   planHead(),
                   kPlanHidden,
                   {number("N_RecNO", "RecNO", "序号"), c("N_MaterialName", "sName", "名称", 3), materialCode(), hidden("N_ResID", "ResID"),
                    c("N_TheType", "TheType", "规格型号"), c("N_TheUnit", "TheUnit", "单位"), c("N_zldj", "zldj", "品牌质量"),
                    c("N_kzl", "kzl", "控制量", 1), c("N_Total", "Total", "数量", 1), c("N_price", "price", "单价", 1),
                    amount("N_TotalMoney", "TotalMoney", "金额", "ROUND({N_Total}*{N_price},2)"), c("N_UseAddr", "UseAddr", "使用部位"),
                    c("N_sMemo", "sMemo", "备注")},
                   3,
                   {},
                   {}});
    FormSpec detail{
        QStringLiteral("cl材料计划明细表.cll"),
        QStringLiteral("材料计划明细表"),
        {head("M_ProjName", "项目名称")},
        {},
        {hidden("N_MachID", "MachID"), c("N_BillNO", "BillNO", "计划编号"), c("N_JSYear", "JSYear", "年", 4),
         c("N_JSMonth", "JSMonth", "月", 4), c("N_JSDate", "JSDate", "日期", 2), c("N_RequestMan", "RequestMan", "申请人"), materialCode(),
         c("N_sName", "sName", "名称"), c("N_TheType", "TheType", "规格型号"), c("N_TheUnit", "TheUnit", "单位"),
         c("N_price", "price", "单价", 1), c("N_Total", "Total", "数量", 1), c("N_TotalMoney", "TotalMoney", "金额", 1)},
        3,
        {},
        {}};
    out.push_back(detail);
    return out;
}

std::vector<framework::formgen::NamedForm> MaterialsForms() {
    std::vector<FormSpec> specs = MaterialFormSpecs();
    // The temporary list lives until the loop ends and belongs to no one else, so its specs can be
    // moved out.
    for (FormSpec& spec : LedgerFormSpecs()) specs.push_back(std::move(spec));
    std::vector<framework::formgen::NamedForm> forms = framework::formgen::BuildForms(specs);
    // MaterialsForm() has to know each listed name; an unknown one would be added as a
    // default-constructed model.
    for (const QString& name : MaterialsFormFiles()) forms.emplace_back(name, MaterialsForm(name));
    return forms;
}

}  // namespace veltrane::materials::forms
