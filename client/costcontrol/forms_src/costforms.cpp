/*
 * Generates the cost-control sheet templates from tables: a catalogue gives each template a file
 * name, a title and a layout, and the layout picks a list of columns. The builder turns that list
 * into a sheet with title, header cells, captions, a hidden field-name row, record rows and
 * totals, and defines the cell names on it. Positions are found by counting through the list, so
 * the order of its entries matters to the formulas and the totals. The last step builds the whole
 * catalogue and hands it to the form generator for writing.
 */
#include "costforms.h"

#include <QSet>

#include <string_view>

namespace veltrane::costcontrol::forms {

using namespace veltrane::sheet;

namespace {

// The kind decides in MakeForm how a column's cells take input. Money is Number with two decimals
// and may also get a sum in the total row. ReadOnly only locks the cells: such a column gets no
// number type and no sum. Text leaves the cells as they are.
enum Kind { Text, Number, Money, Check, Button, ReadOnly };

// One data column of a template. The list order is the order on the sheet, starting at column 5. A
// width of 0 hides the column but keeps its names, so a field such as N_MachID stays bound without
// being shown.
struct Column {
    const char* name;  // "N_x" binds field x; "link_..." the link cells; "" a plain column
    const char* caption;
    int width;
    Kind kind;
    const char* alias = nullptr;  // a second name of the column ("N_SubProjName" of the name column)
};

// Field names stand in row 4 and records in rows 5 to 7, so the record end falls on 5 + 3 = 8. The
// rows below are placed relative to that one.
constexpr int kFieldRow = 4, kFirstRecord = 5, kRecordRows = 3;
// The over-budget formula addresses its cells by this label, so the sheet's label and the formula
// text have to come from one constant.
const QString kSheetLabel = QStringLiteral("第1页");

// The bill sheets' rows name their unit work (the "ProjName" look-up by "ProjID"), shown beside its hidden code.
void insertUnitWorkName(std::vector<Column>& c) {
    // The names are compared through string_view because == on two const char pointers would
    // compare addresses, not text. The insert invalidates the iterator, so the function returns
    // right after it. A list without N_ProjID stays as it is.
    for (auto it = c.begin(); it != c.end(); ++it)
        if (std::string_view(it->name) == "N_ProjID") {
            c.insert(it + 1, Column{"N_ProjName", "单位工程名称", 120, ReadOnly});
            return;
        }
}

// Gives a layout's own columns from left to right. The names are matched later with upper and
// lower case told apart: N_sName and N_SName are two different names.
std::vector<Column> columnsOf(Layout layout) {
    switch (layout) {
        case Layout::Material:
        case Layout::Stage: {
            // a resource picked into the name column writes its code and unit into the two columns right of it
            std::vector<Column> c = {{"N_SubProjName", "资源名称", 140, Button},
                                     {"N_MaterialID", "材料编号", 80, Text},
                                     {"N_TheUnit", "单位", 46, Text},
                                     {"N_TheType", "规格型号", 100, Text},
                                     {"N_ysl", "预算量", 70, Number},
                                     {"N_ysj", "预算价", 70, Money},
                                     {"N_yse", "预算额", 90, Money},
                                     {"N_kzl", "控制量", 70, Number},
                                     {"N_kzj", "控制价", 70, Money},
                                     {"N_kze", "控制额", 90, Money},
                                     {"N_cgxj", "采购确认价", 80, Money},
                                     {"N_UseAddr", "使用部位", 90, Text},
                                     {"N_IsAudi", "审核", 40, Check},
                                     {"N_sName", "名称", 0, Text},
                                     {"N_SubProjID", "资源编号", 0, Text}};
            // The node column goes in front, so all others move one to the right: the name column
            // from 5 to 6, its code and unit to 7 and 8. They stay neighbours, as the pick needs.
            if (layout == Layout::Stage) c.insert(c.begin(), Column{"N_jdid", "节点", 60, ReadOnly});
            return c;
        }
        // The unnamed columns hold prices and amounts without a field of their own. They get a
        // caption and a cell format but no defined name, and no sum either, because the sums go by
        // the name.
        case Layout::Labour:
            // the name column's pick writes the code and the unit into the two columns right of it
            return {{"N_SubProjName", "清单名称", 140, Button},
                    {"N_SubProjID", "清单编号", 90, Text},
                    {"N_TheUnit", "单位", 46, Text},
                    {"N_sName", "工种/分包", 90, Text},
                    {"N_kzl", "控制量", 70, Number},
                    {"N_kzj", "控制价", 70, Money},
                    {"N_kze", "控制额", 90, Money},
                    {"link_OperName", "实际项", 80, Button},
                    {"link_qdxc", "清单量", 70, Button},
                    {"", "清单价", 70, Money},
                    {"", "清单额", 80, Money},
                    {"link_tsxc", "图算量", 70, Button},
                    {"", "图算价", 70, Money},
                    {"", "图算额", 80, Money},
                    {"N_IsAudi", "审核", 40, Check}};
        // MakeForm finds the amounts here by position: N_kze has to stay seventh, N_TotalMoney
        // eighth and the unnamed over-budget column ninth. A column inserted before them would
        // make the formula read and fill the wrong cells.
        case Layout::Class:
            return {{"N_MaterialID", "材料编号", 80, Text},
                    {"N_sName", "材料名称", 120, Text},
                    {"N_TheType", "规格型号", 100, Text},
                    {"N_TheUnit", "单位", 46, Text},
                    {"N_kzl", "控制量", 70, Number},
                    {"N_kzj", "控制价", 70, Money},
                    {"N_kze", "控制额", 90, Money},
                    {"N_TotalMoney", "预算额", 90, Money},
                    {"", "超预算", 60, ReadOnly},
                    {"N_qyxj", "企业限定价", 80, Money},
                    {"N_cgxj", "采购确认价", 80, Money},
                    {"N_yzrj", "业主认价", 80, Money},
                    {"N_cllb", "材料属性", 80, Text},
                    {"N_mlbh", "目录编号", 60, ReadOnly},
                    {"N_mlmc", "材料类别", 90, Button},
                    {"N_jdxz", "使用部位(审)", 90, Text},
                    {"", "", 30, ReadOnly},
                    {"N_UseAddr", "使用部位", 90, ReadOnly},
                    // the bill item the material serves: its name, code, unit and quantity as picked
                    {"N_SubProjName", "分部分项名称", 140, Button},
                    {"N_SubProjID", "分部分项编号", 90, Text},
                    {"", "清单单位", 60, ReadOnly},
                    {"", "清单工程量", 80, ReadOnly},
                    {"N_ReqAudi", "申请状态", 70, Text},
                    {"N_IsAudi", "初审", 40, Check},
                    {"N_isAudi4", "甲控审", 40, Check},
                    {"N_IsAudi1", "一级", 40, Check},
                    {"N_IsAudi2", "二级", 40, Check},
                    {"N_IsAudi3", "三级", 40, Check}};
        // With data from column 5 on, the code, the level and the rate stand in columns 5, 7 and
        // 9, where the first three account totals go. The other two land in columns 11 and 13,
        // under N_tssr and N_CtlMoney.
        case Layout::Total:
            // the account totals row below the record end puts its amounts into the columns of the code,
            // the level and the rate: wide enough for ten millions with their fen
            return {{"N_CostID", "科目编号", 100, ReadOnly}, {"N_CostName", "科目名称", 160, Text},
                    {"N_sLevel", "级次", 100, ReadOnly},     {"N_OperLogic", "计算依据", 140, Text},
                    {"N_scale", "费率%", 100, Number},       {"N_SubSum", "中标金额", 100, Money},
                    {"N_tssr", "图算金额", 100, Money},      {"N_CtlDiscount", "控制比例", 70, Number},
                    {"N_CtlMoney", "控制金额", 100, Money},  {"N_sje", "其它金额", 90, Money},
                    {"N_sMemo", "备注", 100, Text},          {"N_IsAudi", "审核", 40, Check},
                    {"N_IsAudi1", "一审", 40, Check},        {"N_IsAudi2", "二审", 40, Check}};
        case Layout::Quota:
            // the name column's pick writes the code and the unit into the two columns right of it; they
            // are wide enough for a twelve-digit bill code and a unit such as "100m2"
            return {{"N_SubProjName", "清单名称", 140, Button},
                    {"N_SubProjID", "清单编号", 110, Text},
                    {"N_TheUnit", "单位", 56, Text},
                    {"N_StandardNO", "定额号", 70, Text},
                    {"N_ysl", "工程量", 70, Number},
                    {"N_rgdj", "人工单价", 70, Money},
                    {"N_cldj", "材料单价", 70, Money},
                    {"N_jxdj", "机械单价", 70, Money},
                    {"N_zhdj", "综合单价", 70, Money},
                    {"N_declj", "定额材料价", 70, Money},
                    {"N_rgf", "人工费", 80, ReadOnly},
                    {"N_clf", "材料费", 80, ReadOnly},
                    {"N_jxf", "机械费", 80, ReadOnly},
                    {"N_zhf", "综合费", 80, ReadOnly},
                    {"N_declf", "定额材料费", 80, ReadOnly},
                    {"N_IsAudi", "审核", 40, Check}};
        case Layout::ClearingOwner:
        case Layout::ClearingWorks:
        case Layout::BillOwner:
        case Layout::BillWorks: {
            // the month's quantity is the owner's (Total) or the works' (CurTotal); the bill sheets have
            // no standard code and no bill quantity of their own
            const bool owner = layout == Layout::ClearingOwner || layout == Layout::BillOwner;
            // Two independent choices make the four layouts: owner picks the quantity and amount
            // fields, quota decides whether the standard code and the bill quantity stay. For
            // BillWorks both are false: it binds N_CurTotal and N_CurTotalMoney and loses two
            // columns below.
            const bool quota = layout == Layout::ClearingOwner || layout == Layout::ClearingWorks;
            std::vector<Column> c = {{"N_SubProjID", "清单编号", 90, Text},
                                     {"N_StandardNO", "标准编码", 80, Text},
                                     {"N_SName", "分部分项名称", 150, Button, "N_SubProjName"},
                                     {"N_TheUnit", "单位", 46, Text},
                                     {"N_qdl", "清单量", 70, ReadOnly},
                                     {"N_AllTotal", quota ? "总工程量" : "清单量", 70, Number},
                                     {owner ? "N_Total" : "N_CurTotal", owner ? "本月甲方收方量" : "本月工程收方量", 90, Number},
                                     {"N_SumTotal", "上月累计", 70, ReadOnly},
                                     {"N_AccuTotal", "累计完成量", 80, Number},
                                     {owner ? "N_TotalMoney" : "N_CurTotalMoney", "本月金额", 90, Money},
                                     {"N_Price", "综合单价", 70, Money},
                                     {"N_dergj", "定额人工单价", 70, Money},
                                     {"N_rgdj", "人工单价", 70, Money},
                                     {"N_cldj", "材料单价", 70, Money},
                                     {"N_jxdj", "机械单价", 70, Money},
                                     {"N_ZHDJ", "其它单价", 70, Money},
                                     {"N_theType", "费用类型", 70, Text},
                                     {"N_ProjID", "单位工程", 0, Text},
                                     {"N_MachID", "", 0, Text},
                                     {"N_IsAudi", "审核", 40, Check}};
            if (!quota) {
                // The higher position goes first. Erasing index 1 first would move N_qdl to index
                // 3, and index 4 would then be N_AllTotal, which has to stay.
                c.erase(c.begin() + 4);  // N_qdl
                c.erase(c.begin() + 1);  // N_StandardNO
                insertUnitWorkName(c);
            }
            return c;
        }
        // Sets the owner's and the works' figures side by side, so it binds both pairs: N_Total
        // with N_TotalMoney and N_CurTotal with N_CurTotalMoney. The four layouts above carry one
        // pair each.
        case Layout::BillCompare: {
            std::vector<Column> c = {{"N_SubProjID", "清单编号", 90, Text},
                                     {"N_SName", "分部分项名称", 150, Text, "N_SubProjName"},
                                     {"N_TheUnit", "单位", 46, Text},
                                     {"N_AllTotal", "清单量", 70, Number},
                                     {"N_Total", "甲方收方量", 80, Number},
                                     {"N_CurTotal", "工程收方量", 80, Number},
                                     {"N_SumTotal", "甲方累计", 70, ReadOnly},
                                     {"N_SumCurTotal", "工程累计", 70, ReadOnly},
                                     {"N_AccuTotal", "累计完成量", 80, Number},
                                     {"N_HaveFinish", "已完成量", 80, Number},
                                     {"N_Price", "综合单价", 70, Money},
                                     {"N_TotalMoney", "甲方金额", 90, Money},
                                     {"N_CurTotalMoney", "工程金额", 90, Money},
                                     {"N_sMemo", "备注", 90, Text},
                                     {"N_theType", "费用类型", 70, Text},
                                     {"N_ProjID", "单位工程", 0, Text},
                                     {"N_MachID", "", 0, Text},
                                     {"N_IsAudi", "审核", 40, Check}};
            insertUnitWorkName(c);
            return c;
        }
        case Layout::QydeAll:
        case Layout::QydeRG:
        case Layout::QydeFC:
        case Layout::QydeJX: {
            std::vector<Column> c = {{"N_SubProjID", "定额编号", 80, Text},     {"N_SName", "定额名称", 150, Button, "N_SubProjName"},
                                     {"N_TheUnit", "单位", 46, Text},           {"N_AllTotal", "总工程量", 70, Number},
                                     {"N_CurTotal", "本月完成量", 80, Number},  {"N_SumTotal", "上月累计", 70, ReadOnly},
                                     {"N_AccuTotal", "累计完成量", 80, Number}, {"N_Price", "单价", 70, Money},
                                     {"N_CurTotalMoney", "本月金额", 90, Money}};
            const bool rg = layout == Layout::QydeAll || layout == Layout::QydeRG,
                       fc = layout == Layout::QydeAll || layout == Layout::QydeFC,
                       jx = layout == Layout::QydeAll || layout == Layout::QydeJX;
            // A group that is switched off keeps its columns at width 0 instead of losing them.
            // All four sheets thus have the same 20 columns in the same places; QydeFC, for
            // instance, hides N_rgdj and N_rgf but still defines their names.
            c.push_back({"N_rgdj", "人工单价", rg ? 70 : 0, Money});
            c.push_back({"N_rgf", "人工费", rg ? 80 : 0, ReadOnly});
            c.push_back({"N_cldj", "辅材单价", fc ? 70 : 0, Money});
            c.push_back({"N_clf", "辅材费", fc ? 80 : 0, ReadOnly});
            c.push_back({"N_jxdj", "机械单价", jx ? 70 : 0, Money});
            c.push_back({"N_jxf", "机械费", jx ? 80 : 0, ReadOnly});
            c.push_back({"N_ZHDJ", "其它单价", 70, Money});
            c.push_back({"N_sMemo", "备注", 90, Text});
            c.push_back({"N_ProjID", "单位工程", 0, Text});
            c.push_back({"N_MachID", "", 0, Text});
            c.push_back({"N_IsAudi", "审核", 40, Check});
            return c;
        }
        case Layout::FeesOwner:
        case Layout::FeesWorks:
        case Layout::Cover: {
            // Cover counts as not owner, so it binds the month's quantity to N_CurTotal just as
            // FeesWorks does. The two amount columns are the same in all three layouts.
            const bool owner = layout == Layout::FeesOwner;
            return {{"N_SubProjID", "编号", 70, Text},
                    {"N_SName", layout == Layout::Cover ? "费用项目" : "费用名称", 150, Text, "N_SubProjName"},
                    {"N_theType", "费用类型", 80, Text},
                    {"N_Price", "费率/单价", 70, Money},
                    {owner ? "N_Total" : "N_CurTotal", "本月数量", 70, Number},
                    {"N_AccuTotal", "累计数量", 70, Number},
                    {"N_AllTotal", "合同数量", 70, Number},
                    {"N_TotalMoney", "甲方金额", 90, Money},
                    {"N_CurTotalMoney", "工程金额", 90, Money},
                    {"N_HaveFinish", "累计完成", 80, Number},
                    {"N_CostID", "成本科目", 70, Text},
                    {"N_BillNO", "单据号", 80, Text},
                    {"N_sMemo", "备注", 120, Text},
                    {"N_OperaterID", "操作员", 70, ReadOnly},
                    {"N_ProjID", "单位工程", 70, ReadOnly},
                    {"N_MachID", "", 0, Text},
                    {"N_IsAudi", "审核", 40, Check}};
        }
        // Names such as N_a would fail the name test for amounts, so MakeForm sums the Money
        // columns of this layout without that test.
        case Layout::MonthCost:
            return {{"N_NY", "月份", 90, ReadOnly},     {"N_a", "人工费", 90, Money},    {"N_b", "材料费", 90, Money},
                    {"N_c", "机械费", 90, Money},       {"N_d", "分包费", 90, Money},    {"N_f", "周转材料费", 90, Money},
                    {"N_zjf", "其它直接费", 90, Money}, {"N_jjf", "间接费", 90, Money},  {"N_e", "其它费用", 90, Money},
                    {"N_z", "合计", 100, Money},        {"N_JSYear", "年", 0, ReadOnly}, {"N_JSMonth", "月", 0, ReadOnly},
                    {"N_MachID", "", 0, Text}};
        case Layout::Income:
            return {{"N_ProjID", "单位工程", 90, ReadOnly},   {"N_JSYear", "年", 50, ReadOnly},
                    {"N_JSMonth", "月", 40, ReadOnly},        {"N_SName", "项目", 150, ReadOnly},
                    {"N_TotalMoney", "甲方产值", 100, Money}, {"N_CurTotalMoney", "工程产值", 100, Money},
                    {"N_sMemo", "备注", 120, ReadOnly},       {"N_MachID", "", 0, Text}};
        case Layout::LabourDetail:
            return {{"N_BillNO", "单据号", 90, ReadOnly},
                    {"N_JSDate", "日期", 80, ReadOnly},
                    {"N_CGComName", "往来单位", 140, ReadOnly},
                    {"N_ProjGroupName", "班组", 90, ReadOnly},
                    {"N_SubProjID", "清单编号", 80, ReadOnly},
                    {"N_sName", "分部分项", 140, ReadOnly},
                    {"N_TheUnit", "单位", 46, ReadOnly},
                    {"N_Total", "数量", 70, Number},
                    {"N_Price", "单价", 70, Money},
                    {"N_TotalMoney", "金额", 90, Money},
                    {"N_MachID", "", 0, Text}};
        case Layout::OutputReport:
            return {{"N_ProjID", "工程编号", 90, ReadOnly}, {"N_NY", "年月", 80, ReadOnly},      {"N_ProjName", "工程名称", 160, ReadOnly},
                    {"N_bywcl", "本月完成", 100, Money},    {"N_ljwcl", "本年累计", 100, Money}, {"N_MachID", "", 0, Text}};
        case Layout::Output:
            return {{"N_JsDate", "年月(日期)", 90, Text},  {"N_JSYear", "年份", 50, ReadOnly},         {"N_JSMonth", "月份", 40, ReadOnly},
                    {"N_bywcl", "本月完成", 100, Money},   {"N_cgcomName", "甲方单位", 140, ReadOnly}, {"N_sMemo", "备注", 120, Text},
                    {"N_filelistbtn", "附件", 40, Button}, {"N_OperaterID", "录入人", 70, ReadOnly},   {"N_MachID", "", 0, Text}};
        // Data starts at column 5, so N_sType as the third entry is column 7 and N_sName as the
        // fourth is column 8. A column added before them would move both.
        case Layout::Analysis:
            // the kind in column 7 beside the name in column 8: the details of a row go by its kind
            return {{"N_MaterialID", "编号", 80, ReadOnly}, {"N_TheType", "规格型号", 90, ReadOnly}, {"N_sType", "类别", 80, ReadOnly},
                    {"N_sName", "名称", 130, ReadOnly},     {"N_TheUnit", "单位", 46, ReadOnly},     {"N_ysl", "预算数量", 70, Number},
                    {"N_ysj", "预算单价", 70, Money},       {"N_yse", "预算金额", 90, Money},        {"N_kzl", "目标数量", 70, Number},
                    {"N_kzj", "目标单价", 70, Money},       {"N_kze", "目标金额", 90, Money},        {"N_sjl", "实际数量", 70, Number},
                    {"N_sjj", "实际单价", 70, Money},       {"N_sje", "实际金额", 90, Money},        {"N_lc", "量差", 70, Number},
                    {"N_jc", "合价差", 80, Money},          {"N_jdl", "降低率", 70, Number},         {"N_MachID", "", 0, Text}};
    }
    // A value without a case gets no columns of its own. MakeForm then still lays out the required
    // names, all of them hidden.
    return {};
}

// Goes by the declared order of Layout: whatever stands between ClearingOwner and Cover gets the
// month's header, so a layout added between them takes it on as well.
bool isClearing(Layout l) { return l >= Layout::ClearingOwner && l <= Layout::Cover; }

// Names that MakeForm defines on every sheet, whatever its layout. Missing ones are appended in
// this order. The spelling has to match the column lists exactly, as in N_isAudi4 with its small
// i, or a second column would be added.
const QStringList& requiredColumnNames() {
    static const QStringList names = {QStringLiteral("N_SubProjName"), QStringLiteral("link_OperName"), QStringLiteral("link_qdxc"),
                                      QStringLiteral("link_tsxc"),     QStringLiteral("N_IsAudi"),      QStringLiteral("N_IsAudi1"),
                                      QStringLiteral("N_IsAudi2"),     QStringLiteral("N_IsAudi3"),     QStringLiteral("N_isAudi4"),
                                      QStringLiteral("N_TotalMoney"),  QStringLiteral("N_jdxz"),        QStringLiteral("N_sLevel"),
                                      QStringLiteral("N_CtlMoney")};
    return names;
}

void style(SheetModel& m, int col, int row, std::function<void(CellStyle&)> fn) { m.changeStyle(col, row, 0, std::move(fn)); }

}  // namespace

// The catalogue, built on the first call and unchanged from then on. Its order is the order in
// which CostControlForms returns the templates. The file name is the key and has to be unique: of
// two equal names FindForm would reach only the first.
const std::vector<FormDef>& Forms() {
    static const std::vector<FormDef> forms = {
        // the control target sheet
        {"CB材料指标.cll", "材料费控制指标", Layout::Material},
        {"CB材料指标1.cll", "材料用量控制指标", Layout::Material},
        {"CB人工指标.cll", "人工费控制指标", Layout::Labour},
        {"CB分包指标.cll", "分包费控制指标", Layout::Labour},
        {"CB机械指标.cll", "机械费控制指标", Layout::Material},
        {"CB机械指标AZ.cll", "机械费控制指标", Layout::Material},
        {"CB周转材指标.cll", "周转材控制指标", Layout::Material},
        {"CB其它材料指标.cll", "辅材费控制指标", Layout::Material},
        {"CB辅材指标.cll", "辅材费控制指标", Layout::Material},
        {"CB人工指标BG.cll", "人工费变更", Layout::Labour},
        {"CB材料指标BG.cll", "材料费变更", Layout::Material},
        {"CB机械指标BG.cll", "机械费变更", Layout::Material},
        {"CB其它材料指标BG.cll", "辅材费变更", Layout::Material},
        {"CB周转材指标BG.cll", "周材费变更", Layout::Material},
        {"CB分包指标BG.cll", "分包费变更", Layout::Labour},
        {"CB直接费指标BG.cll", "直接费变更", Layout::Labour},
        {"CB间接费指标BG.cll", "间接费变更", Layout::Labour},
        {"CB措施费指标BG.cll", "措施费变更", Layout::Labour},
        {"CB财务费指标BG.cll", "财务费变更", Layout::Labour},
        {"CB变更一览表.cll", "成本变更一览", Layout::Material},
        // the material class window, one template a tab
        {"CB材料指标A.cll", "材料控制指标（总计划）", Layout::Class},
        {"CB材料指标B.cll", "甲控材料", Layout::Class},
        {"CB材料指标C.cll", "甲供材料", Layout::Class},
        {"CB材料指标D.cll", "乙供招标定价材料", Layout::Class},
        {"CB材料指标E.cll", "乙供大宗控价材料", Layout::Class},
        {"CB材料指标F.cll", "乙供零星材料", Layout::Class},
        {"CB材料指标G.cll", "限价辅材", Layout::Class},
        {"CB材料指标H.cll", "分类材料", Layout::Class},
        // the total cost sheets
        {"CB总指标1.cll", "中标预算收入", Layout::Total},
        {"CB总指标2.cll", "成本预算支出", Layout::Total},
        {"CB措施费指标.cll", "措施费指标", Layout::Total},
        {"CB间接费指标.cll", "间接费指标", Layout::Total},
        {"CB财务费指标.cll", "财务费指标", Layout::Total},
        {"CB直接费指标.cll", "其它直接费指标", Layout::Total},
        {"CB工程取费.cll", "取费公式费率", Layout::Total},
        {"CB初始化.cll", "成本初始化", Layout::Total},
        {"CB汇总分析表.cll", "收支汇总分析", Layout::Total},
        // labour and subcontract quota lines
        {"CB人工指标A.cll", "人工费控制指标", Layout::Quota},
        {"CB分包指标A.cll", "分包费控制指标", Layout::Quota},
        // stage targets
        {"CB人工指标jd.cll", "阶段劳务指标", Layout::Stage},
        {"CB材料指标jd.cll", "阶段材料指标", Layout::Stage},
        {"CB机械指标jd.cll", "阶段机械指标", Layout::Stage},
        {"CB分包指标jd.cll", "阶段分包指标", Layout::Stage},
        // measured output by quota, by the owner's bill and by enterprise quota, with their fee and cover tabs
        {"CB甲方收方.cll", "月定额工程量（甲方收方）", Layout::ClearingOwner},
        {"CB工程收方.cll", "月定额工程量（工程收方）", Layout::ClearingWorks},
        {"CB甲方清单收方.cll", "甲方清单收方", Layout::BillOwner},
        {"CB清单收方量.cll", "月工程量清单收方", Layout::BillWorks},
        {"CB清单工程量对比.cll", "月清单量对比", Layout::BillCompare},
        {"CB企业定额收方.cll", "企业定额收方", Layout::QydeAll},
        {"CB企业定额收方RG.cll", "企业定额收方（人工）", Layout::QydeRG},
        {"CB企业定额收方FC.cll", "企业定额收方（辅材）", Layout::QydeFC},
        {"CB企业定额收方JX.cll", "企业定额收方（机械）", Layout::QydeJX},
        {"CB规费税金表0.cll", "其他项目、规费、税金表", Layout::FeesOwner},
        {"CB规费税金表1.cll", "其他项目、规费、税金表", Layout::FeesWorks},
        {"CB规费税金表2.cll", "其他项目、规费、税金表", Layout::FeesWorks},
        {"SG产值月报封面0.cll", "产值月报（封面）", Layout::Cover},
        {"SG产值月报封面1.cll", "产值月报（封面）", Layout::Cover},
        {"SG产值月报封面2.cll", "产值月报（封面）", Layout::Cover},
        // the cost reports
        {"Rep综合月结成本.cll", "综合月结成本", Layout::MonthCost},
        {"SG产值月报.cll", "工程收入汇总表", Layout::Income},
        {"RG清包收方明细.cll", "清包收方明细", Layout::LabourDetail},
        {"CB成本分析报表.cll", "成本分析报表", Layout::Analysis},
        {"CB人工结算台帐.cll", "人工结算台帐", Layout::Analysis},
        {"CB材料结算台帐.cll", "材料结算台帐", Layout::Analysis},
        {"SG单位工程产值.cll", "单位工程产值", Layout::Output},
        {"SG单位工程月报.cll", "单位工程产值月报", Layout::OutputReport},
        {"SG项目产值月报.cll", "项目产值月报", Layout::OutputReport},
        {"SG竣工完成分析.cll", "竣工完成分析", Layout::OutputReport},
        {"SG施工完成情况.cll", "施工完成情况", Layout::OutputReport},
        {"SG施工生产快报.cll", "施工生产快报", Layout::OutputReport},
        {"SG产值计划分析.cll", "总产值计划分析", Layout::OutputReport},
    };
    return forms;
}

// Compares the whole file name, ending and case included. The pointer leads into the static
// catalogue, so the caller must not delete it. An unknown name gives nullptr, which has to be
// tested before the result goes to MakeForm.
const FormDef* FindForm(const QString& file) {
    for (const FormDef& f : Forms())
        if (QString::fromUtf8(f.file) == file) return &f;
    return nullptr;
}

// Builds one template on page 0. The title is in row 1, header cells in 2, captions in 3, hidden
// field names in 4, records in 5 to 7, column sums in 8, account totals in 9 and the end mark in
// 10. Columns 1 to 3 are hidden, column 4 holds the record number and data starts at 5. The model
// is created with its size, so the missing names are collected first.
SheetModel MakeForm(const FormDef& def) {
    std::vector<Column> cols = columnsOf(def.layout);
    // the names every template carries, in hidden columns where the layout has none
    QSet<QString> have;
    for (const Column& c : cols) {
        have.insert(QString::fromLatin1(c.name));
        // An alias counts as present too. Otherwise a sheet whose N_SName column also answers to
        // N_SubProjName would get a hidden column defining that name a second time.
        if (c.alias) have.insert(QString::fromLatin1(c.alias));
    }
    // BillWorks, for example, has N_CurTotalMoney but no N_TotalMoney, so a hidden column of that
    // name is among those added.
    std::vector<QString> extra;
    for (const QString& n : requiredColumnNames())
        if (!have.contains(n)) extra.push_back(n);
    const int first = 5;
    // Labour, for example, has 15 columns of its own and lacks 8 of the 13 required names, so its
    // last column is 5 + 23 - 1 = 27.
    const int last = first + static_cast<int>(cols.size() + extra.size()) - 1;
    const int endRow = kFirstRecord + kRecordRows;
    SheetModel m(endRow + 4, last);
    m.setSheetLabel(0, kSheetLabel);
    m.setColWidth(1, 0, 24);
    m.setColWidth(2, 0, 24);
    m.setColWidth(3, 0, 8);
    // the total sheets' account totals row starts with its caption "控制合计" in this column
    m.setColWidth(4, 0, def.layout == Layout::Total ? 64 : 40);
    m.setColsHidden(1, 3, 0, true);

    // title and master cells
    m.setRowHeight(1, 0, 40);
    m.setCellText(4, 1, 0, QString::fromUtf8(def.title));
    style(m, 4, 1, [](CellStyle& s) {
        s.fontSize = 18;
        s.styleBits = kStyleBold;
        s.align = kAlignCenter | kAlignMiddle;
    });
    m.merge(4, 1, std::min(last, first + 10), 1, 0);
    m.setCellText(4, 2, 0, QStringLiteral("项目："));
    m.setInputKind(4, 2, 0, kInputReadOnly);
    m.defineName(QStringLiteral("M_ProjName"), 5, 2, 0);
    // The merge ends at column 8 because the other header cells of row 2 start at column 9.
    m.merge(5, 2, std::min(last, 8), 2, 0);
    m.setInputKind(5, 2, 0, kInputReadOnly);
    // the report header: the title, the date and the operator
    if (def.layout == Layout::OutputReport) {
        // Columns 13 to 16 follow the date and operator cells that the next block puts into 9 to
        // 12. The Output layout also starts at 13, but a sheet has one layout, so the two never
        // meet.
        m.setCellText(13, 2, 0, QStringLiteral("单位"));
        m.defineName(QStringLiteral("M_ComName"), 14, 2, 0);
        m.defineName(QStringLiteral("M_JSYear"), 15, 2, 0);
        m.defineName(QStringLiteral("M_JSMonth"), 16, 2, 0);
    }
    // Goes by the declared order of Layout, from MonthCost on. These cells and the month's header
    // below both use row 2 from column 9 on, so no layout may pass both tests.
    if (def.layout >= Layout::MonthCost) {
        m.defineName(QStringLiteral("M_Title"), 4, 1, 0);
        m.setCellText(9, 2, 0, QStringLiteral("日期"));
        m.defineName(QStringLiteral("M_JSDate"), 10, 2, 0);
        m.setCellText(11, 2, 0, QStringLiteral("制表"));
        m.defineName(QStringLiteral("M_OperaterID"), 12, 2, 0);
    }
    // the owner of the output value sheet
    if (def.layout == Layout::Output) {
        m.setCellText(13, 2, 0, QStringLiteral("甲方"));
        m.defineName(QStringLiteral("M_cgcomid"), 14, 2, 0);
        m.defineName(QStringLiteral("M_cgcomName"), 15, 2, 0);
    }
    // the month's header of the measured-output sheets
    if (isClearing(def.layout)) {
        const char* labels[] = {"年份", "月份", "日期", "项目部", "预算部", "项目经理"};
        const char* names[] = {"M_JSYear", "M_JSMonth", "M_JsDate", "M_ProjDept", "M_BudgetDept", "M_ProjMgr"};
        for (int i = 0; i < 6; ++i) {
            // Caption and value alternate: year in columns 9 and 10, month in 11 and 12, up to the
            // project manager in 19 and 20. Only the caption cell is locked.
            const int c = 9 + 2 * i;
            m.setCellText(c, 2, 0, QString::fromUtf8(labels[i]));
            m.setInputKind(c, 2, 0, kInputReadOnly);
            m.defineName(QString::fromLatin1(names[i]), c + 1, 2, 0);
            if (i < 2) m.setCellType(c + 1, 2, 0, kTypeNumber);
            if (i == 2) m.setCellType(c + 1, 2, 0, kTypeDate);
        }
    }

    // captions, field-name row (hidden), record rows
    m.setCellText(4, 3, 0, QStringLiteral("序号"));
    // The record number is in no layout's list, so its field name is set here by hand. The
    // field-name range begins at this column.
    m.setCellText(4, kFieldRow, 0, QStringLiteral("RecNO"));
    m.defineName(QStringLiteral("N_RecNO"), 4, kFieldRow, 0);
    int col = first;
    // Lays out one column at the current position and moves on by one. It captures col by
    // reference, so the order of the calls is the order on the sheet, and together they have to
    // end at the last column computed above.
    auto put = [&](const QString& name, const QString& caption, int width, Kind kind, const char* alias = nullptr) {
        m.setCellText(col, 3, 0, caption);
        m.setInputKind(col, 3, 0, kInputReadOnly);
        style(m, col, 3, [](CellStyle& s) {
            s.styleBits = kStyleBold;
            s.align = kAlignCenter | kAlignMiddle;
            s.backColor = 0xFFDDEBF7;
        });
        // A plain column has an empty name and skips this part, so it ends up with caption and
        // format only.
        if (!name.isEmpty()) {
            // The cell holds the field without its prefix: N_kzl becomes kzl, while link_qdxc has
            // no N_ and stays whole. The defined name keeps the prefix, and an alias is just a
            // second name on the same cell.
            m.setCellText(col, kFieldRow, 0, name.startsWith(QLatin1String("N_")) ? name.mid(2) : name);
            m.defineName(name, col, kFieldRow, 0);
            if (alias) m.defineName(QString::fromLatin1(alias), col, kFieldRow, 0);
        }
        if (width > 0) m.setColWidth(col, 0, width);
        else m.setColsHidden(col, col, 0, true);
        // Starts at the field-name row so that the hidden row has the same cell kinds as the
        // record rows. It stops before the record end, which is formatted on its own below.
        for (int r = kFieldRow; r < endRow; ++r) {
            switch (kind) {
                case Number:
                    m.setCellType(col, r, 0, kTypeNumber);
                    m.setInputKind(col, r, 0, kInputNumber);
                    break;
                case Money:
                    m.setCellType(col, r, 0, kTypeNumber);
                    m.setInputKind(col, r, 0, kInputNumber);
                    style(m, col, r, [](CellStyle& s) { s.decimals = 2; });
                    break;
                case Check:
                    m.setCheckCell(col, r, 0, true);
                    break;
                case Button:
                    m.setButton(col, r, 0, QStringLiteral(">>"));
                    break;
                case ReadOnly:
                    m.setInputKind(col, r, 0, kInputReadOnly);
                    break;
                case Text:
                    break;
            }
            // Goes by the first name only: a column with N_SubProjName as its alias gets no note,
            // whereas a hidden column added under that name does.
            if (name == QLatin1String("N_SubProjName")) m.setNote(col, r, 0, QString());
        }
        ++col;
    };
    // The layout's own columns come first and the added names after them. The class formula and
    // the sums count from column 5 through the layout's list and would miss their cells if an
    // added column stood in between.
    for (const Column& c : cols) put(QString::fromLatin1(c.name), QString::fromUtf8(c.caption), c.width, c.kind, c.alias);
    for (const QString& n : extra) put(n, n, 0, Text);
    // the class window's over-budget column: what the control amount exceeds the budget amount by
    if (def.layout == Layout::Class) {
        // N_TotalMoney is the eighth class column and so stands in 5 + 7 = 12, with the control
        // amount N_kze on its left in 11 and the over-budget column on its right in 13.
        const int total = first + 7;
        const QString row = QString::number(kFieldRow);
        // A control amount of 1200 against a budget of 1000 gives 200. With 800 against 1000 the
        // difference is -200 and MAX turns it into 0. The formula is set in the field-name row
        // only.
        m.setFormula(total + 1, kFieldRow, 0,
                     QStringLiteral("MAX(") + kSheetLabel + QLatin1Char('!') + columnLetters(total - 1) + row + QLatin1Char('-') +
                         kSheetLabel + QLatin1Char('!') + columnLetters(total) + row + QStringLiteral(",0)"));
    }
    for (int r = kFieldRow; r < endRow; ++r) m.setInputKind(4, r, 0, kInputReadOnly);
    m.setRowsHidden(kFieldRow, kFieldRow, 0, true);
    m.defineName(QStringLiteral("_FieldName_Begin_"), 4, kFieldRow, 0);
    // The field range runs to the last column and so takes in the hidden added columns as well.
    m.defineName(QStringLiteral("_FieldName_End_"), last, kFieldRow, 0);
    for (int r = 3; r <= endRow; ++r)
        for (int c = 4; c <= last; ++c)
            style(m, c, r, [](CellStyle& s) { s.border[0] = s.border[1] = s.border[2] = s.border[3] = kBorderThin; });

    // record end with the totals cells
    m.defineName(QStringLiteral("_RecordEnd_"), 4, endRow, 0);
    m.setCellText(4, endRow, 0, QStringLiteral("合计"));
    for (int c = 4; c <= last; ++c) m.setInputKind(c, endRow, 0, kInputReadOnly);
    // sums of the amounts (the range starts at the field-name row, so that it follows the rows shown);
    // the total sheets' level rows already hold their groups' sums; a unit price is no amount: the
    // total row leaves it empty
    if (def.layout != Layout::Total && def.layout != Layout::Analysis && def.layout != Layout::OutputReport) {
        // Runs in step with the layout's columns, so it has to move on for every entry, summed or
        // not. The added columns need no visit: they are Text.
        int c = first;
        for (const Column& column : cols) {
            const QString name = QString::fromLatin1(column.name);
            // N_Price ends in e just like the amounts N_yse and N_kze, so it has to be ruled out
            // before the test on the last letter. N_ysj and N_cgxj end in j and drop out by
            // themselves.
            const bool unitPrice = name.endsWith(QLatin1String("Price"));
            if (column.kind == Money && !unitPrice &&
                (def.layout == Layout::MonthCost || name.endsWith(QLatin1String("e")) || name.endsWith(QLatin1String("f")) ||
                 name.endsWith(QLatin1String("Money")))) {
                const QString letters = columnLetters(c);
                // N_yse of the Material layout is in column 11, so the cell in row 8 of that
                // column sums its rows 4 to 7. The first arg fills both places of %1.
                m.setFormula(c, endRow, 0, QStringLiteral("SUM(%1%2:%1%3)").arg(letters).arg(kFieldRow).arg(endRow - 1));
                m.setCellType(c, endRow, 0, kTypeNumber);
                style(m, c, endRow, [](CellStyle& st) { st.decimals = 2; });
            }
            ++c;
        }
    }
    // Names and captions are paired by index. The first and the fourth share a caption, so only
    // the defined name tells them apart.
    const char* totals[] = {"zjgcfy", "zjgcfy1", "zjgcfy2", "zjgcfy3", "zjgcfy4"};
    const char* totalCaptions[] = {"控制合计", "中标合计", "图算合计", "控制合计", "其它合计"};
    for (int i = 0; i < 5; ++i) {
        // Caption and amount alternate from column 4 on: captions in 4, 6, 8, 10 and 12, amounts
        // in 5, 7, 9, 11 and 13.
        m.setCellText(4 + 2 * i, endRow + 1, 0, QString::fromUtf8(totalCaptions[i]));
        m.defineName(QString::fromLatin1(totals[i]), 5 + 2 * i, endRow + 1, 0);
        m.setCellType(5 + 2 * i, endRow + 1, 0, kTypeNumber);
        // amounts in yuan and fen ("#0.00"), as the windows round them
        style(m, 5 + 2 * i, endRow + 1, [](CellStyle& st) { st.decimals = 2; });
        m.setInputKind(5 + 2 * i, endRow + 1, 0, kInputReadOnly);
    }
    // The five names are defined on every template, but only the total sheets show their row.
    if (def.layout != Layout::Total) m.setRowsHidden(endRow + 1, endRow + 1, 0, true);
    m.defineName(QStringLiteral("_CellEnd_"), 4, endRow + 2, 0);
    return m;
}

// Builds all templates anew on each call, in catalogue order, and pairs each with its file name as
// the generator takes them.
std::vector<framework::formgen::NamedForm> CostControlForms() {
    std::vector<framework::formgen::NamedForm> out;
    for (const FormDef& f : Forms()) out.emplace_back(QString::fromUtf8(f.file), MakeForm(f));
    return out;
}

// The qualified name picks the generator's function, not this one of the same name. The result and
// the error pointer pass through unchanged, so what a failure reports is decided there.
bool WriteForms(const QString& folder, QString* error) { return framework::formgen::WriteForms(folder, CostControlForms(), error); }

}  // namespace veltrane::costcontrol::forms
