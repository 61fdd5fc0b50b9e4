// The templates of the material ledger and the stock balance reports. The ledger's record area
// carries the bill line with its running stock ("N_KCL") and balance ("N_YE"); the stock balance
// sheets keep the material id in column 5 and the row caption (material name, "小计", "合计",
// "总计") in column 8, as the reports read them.
#include "material_forms.h"

namespace veltrane::materials::forms {

namespace {

// Builds one report column. The two flags after the empty braces are hidden and read-only: here
// false and true, so the column shows but takes no typing. Names and fields go through Latin-1 and
// must stay ASCII; captions are UTF-8 because they are Chinese. The defined name and the field are
// separate, so their spelling may differ, as in N_JCTotal over jcTotal.
LineColumn c(const char* name, const char* field, const char* caption, int kind = 0) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, false, true, QString::fromLatin1(field)};
}
// The material code column: wide enough to show the catalogue's longest codes (twelve digits) whole.
LineColumn materialCode() {
    LineColumn l = c("N_MaterialID", "MaterialID", "材料编号");
    l.width = 110;
    return l;
}
// A column kept out of sight that still carries its field under a defined name. It takes a place
// in the column order like the others, which the numbered positions below count on.
LineColumn hidden(const char* name, const char* field) {
    return {QString::fromLatin1(name), QString(), 0, {}, true, true, QString::fromLatin1(field)};
}
// A labelled header cell of kind 0. The reports use no other kind in their headers, so unlike the
// plan forms' helper this one has no kind argument.
MasterCell head(const char* name, const char* caption) { return {QString::fromLatin1(name), QString::fromUtf8(caption), 0, {}, {}}; }

// The bill line columns of the ledger; `quantity` is the quantity column the stock adds up.
std::vector<LineColumn> ledgerLines(bool transfer, bool hire) {
    // Fourteen columns are common to the ledgers; the optional ones follow the running stock, so
    // the positions up to N_KCL hold in each variant. A plain ledger ends up with 18 columns, a
    // transfer ledger with 19 (balance and receiving project), a hire ledger also with 19 (no
    // balance, but start date and days).
    std::vector<LineColumn> l = {hidden("N_MachID", "MachID"),
                                 hidden("N_OperType", "OperType"),
                                 c("N_BillNO", "BillNO", "单据编号"),
                                 c("N_jsdate", "jsdate", "日期", 2),
                                 c("N_cgcomname", "cgcomname", hire ? "租赁单位" : "往来单位"),
                                 materialCode(),
                                 c("N_sName", "sName", "材料名称"),
                                 c("N_TheType", "TheType", "规格型号"),
                                 c("N_TheUnit", "TheUnit", "单位"),
                                 c("N_Price", "Price", "单价", 1),
                                 c("N_Total", "Total", "数量", 1),
                                 c("N_SycTotal", "SycTotal", "收发数量", 1),
                                 c("N_TotalMoney", "totalmoney", "金额", 1),
                                 c("N_KCL", "KCL", hire ? "在租数量" : "库存", 1)};
    // Hire ledgers have no balance, so the name N_YE is not defined in them and code that works on
    // both must not count on it.
    if (!hire) l.push_back(c("N_YE", "YE", "余额", 1));
    if (transfer) l.push_back(c("N_SubProjName", "SubProjName", "调入项目"));
    if (hire) {
        l.push_back(c("N_BeginTime", "BeginTime", "起租日期", 2));
        l.push_back(c("N_TotalTime", "TotalTime", "天数", 1));
    }
    l.push_back(c("N_ProjGroupName", "ProjGroupName", "领料班组"));
    l.push_back(c("N_jstype", "jstype", "业务类别"));
    l.push_back(c("N_StoreRoomName", "StoreRoomName", "库房"));
    return l;
}

// settlement adds a second header cell, the counterparty, and leaves the line columns as they are;
// transfer and hire only steer ledgerLines(). A call that omits settlement gets the project name
// alone in the header.
FormSpec ledgerForm(const char* file, const char* title, bool transfer, bool hire, bool settlement = false) {
    std::vector<MasterCell> band = {head("M_ProjName", "项目名称")};
    if (settlement) band.push_back(head("M_CGComName", "往来单位"));
    return {QString::fromUtf8(file), QString::fromUtf8(title), band, {}, ledgerLines(transfer, hire), 3, {}, {}};
}

// Column 3 the directory, 5 the material id, 8 the row caption, 21 the note.
std::vector<LineColumn> stockLines(bool perSupplier) {
    // The order is the contract: with parentid as column 3, the code is 5 (3 + 2), the name 8 (3 +
    // 5) and the note 21 (3 + 18). Inserting or dropping a column before the note shifts what the
    // reports read by number. CGComID is hidden yet still fills column 20.
    return {hidden("N_parentid", "parentid"),
            c("N_CGComName", "CGComName", perSupplier ? "供应单位" : "往来单位"),
            materialCode(),
            c("N_BillNO", "BillNO", "单据编号"),
            c("N_JSDate", "JSDate", "日期"),
            c("N_sName", "sName", "材料名称"),
            c("N_TheType", "TheType", "规格型号"),
            c("N_TheUnit", "TheUnit", "单位"),
            c("N_qcTotal", "qcTotal", "期初数量", 1),
            c("N_qcTotalMoney", "qcTotalMoney", "期初金额", 1),
            c("N_rkTotal", "rkTotal", "收入数量", 1),
            c("N_rkTotalMoney", "rkTotalMoney", "收入金额", 1),
            c("N_ckTotal", "ckTotal", "发出数量", 1),
            c("N_ckTotalMoney", "ckTotalMoney", "发出金额", 1),
            c("N_JCTotal", "jcTotal", "结存数量", 1),
            c("N_JCTotalMoney", "jcTotalMoney", "结存金额", 1),
            c("N_jcPrice", "jcPrice", "结存单价", 1),
            hidden("N_CGComID", "CGComID"),
            c("N_sMemo", "sMemo", "备注")};
}

// perSupplier changes one caption, that of N_CGComName. The positions stay the same, so both kinds
// of report can be read by the same column numbers.
FormSpec stockForm(const char* file, const char* title, bool perSupplier) {
    return {QString::fromUtf8(file),
            QString::fromUtf8(title),
            {head("M_ProjName", "项目名称"), head("M_JSDate", "统计期间")},
            {},
            stockLines(perSupplier),
            3,
            {},
            {}};
}

}  // namespace

// Seventeen templates in a fixed order: five ledgers, four stock balances, then those spelled out
// in place because their columns fit neither helper. Each call builds the list afresh, so a caller
// may move the specs out.
std::vector<FormSpec> LedgerFormSpecs() {
    std::vector<FormSpec> out;
    out.push_back(ledgerForm("CL材料收发明细表.cll", "材料收发明细表", false, false));
    out.push_back(ledgerForm("CL材料调拨明细表.cll", "材料调拨明细表", true, false));
    out.push_back(ledgerForm("CL周材租赁明细表.cll", "周转材料租赁明细表", false, true));
    // The analysis sheet is the hire ledger's layout again under another file name and title.
    out.push_back(ledgerForm("CL周材租赁分析表.cll", "周转材料租赁分析表", false, true));
    out.push_back(ledgerForm("CL材料收发结算表.cll", "材料验收结算表", false, false, true));
    out.push_back(stockForm("CL材料收发存月报表.cll", "材料收发存月报表", false));
    out.push_back(stockForm("CL周材收发存月报表.cll", "周转材料收发存月报表", false));
    out.push_back(stockForm("CL单位收发存月报表.cll", "单位收发存月报表", true));
    // Same title and columns as the sheet before it; only the file name differs.
    out.push_back(stockForm("CL单位收发存月报表AZ.cll", "单位收发存月报表", true));
    // the consumption reports: the month's issues, the cumulative issues and the control quantities
    for (const bool analysis : {false, true}) {
        // Both variants come to 14 columns. The analysis sheet has the project name in third
        // place, the other the category in eighth, so the month's quantity N_fTotal is the ninth
        // column either way, while the material name moves from third to fourth in the analysis
        // sheet.
        std::vector<LineColumn> l = {c("N_RecNo", "RecNo", "序号", 4), materialCode()};
        if (analysis) l.push_back(c("N_projname", "projname", "项目名称"));
        // A braced list in the loop header lives until the loop ends, so the reference stays
        // valid; push_back copies each column.
        for (const LineColumn& col :
             {c("N_SName", "SName", "材料名称"), c("N_theType", "theType", "规格型号"), c("N_theUnit", "theUnit", "单位"),
              c("N_jsyear", "jsyear", "年", 4), c("N_jsmonth", "jsmonth", "月", 4)})
            l.push_back(col);
        if (!analysis) l.push_back(c("N_JSType", "JSType", "类别"));
        for (const LineColumn& col :
             {c("N_fTotal", "fTotal", "本月耗用", 1), c("N_fPrice", "fPrice", "平均单价", 1), c("N_fTotalMoney", "fTotalMoney", "金额", 1),
              c("N_fAcuTotal", "fAcuTotal", "累计耗用", 1), c("N_fCtlTotal", "fCtlTotal", "控制量", 1), c("N_fTsl", "fTsl", "图算量", 1)})
            l.push_back(col);
        out.push_back(
            {analysis ? QStringLiteral("CB材料月报1.cll") : QStringLiteral("CB材料月报.cll"),
             QStringLiteral("材料耗用月报"),
             {head("M_Title", "报表"), head("M_ProjName", "项目名称"), head("M_JSDate", "编制日期"), head("M_OperaterID", "编制人")},
             {},
             l,
             3,
             {},
             {}});
    }
    // the monthly material totals
    out.push_back({QStringLiteral("CB月材料总表.cll"),
                   QStringLiteral("月材料总表"),
                   {head("M_ProjName", "项目名称"), head("M_JSYear", "年"), head("M_JSMonth", "月"), head("M_UserName", "编制人")},
                   {},
                   {c("N_RecNO", "RecNO", "序号", 4), materialCode(), c("N_SName", "SName", "材料名称"),
                    c("N_TheType", "TheType", "规格型号"), c("N_TheUnit", "TheUnit", "单位"), c("N_yslsum", "yslsum", "本月消耗量", 1),
                    c("N_ysj", "ysj", "单价", 1), c("N_ysesum", "ysesum", "金额", 1), c("N_ljxh", "ljxh", "累计消耗量", 1),
                    c("N_clzl", "clzl", "控制总量", 1), c("N_ljsjl", "ljsjl", "累计实际量", 1), c("N_sjl", "sjl", "本月实际量", 1),
                    c("N_sjj", "sjj", "实际单价", 1), c("N_sje", "sje", "实际金额", 1)},
                   3,
                   {},
                   {}});
    // the monthly material analysis: the item in columns 5 to 11 (enterprise quota: its prices up
    // to column 22), its material lines after
    for (const bool enterprise : {false, true}) {
        // Counting from column 3, machid and aid are hidden in 3 and 4 and the item runs from 5 to
        // 11. The enterprise sheet puts its 11 price columns in 12 to 22. The material lines
        // therefore start at column 12 in the plain sheet and 23 in the enterprise one, so code
        // that goes by number has to know which sheet it has.
        std::vector<LineColumn> l = {hidden("N_machid", "machid"),
                                     hidden("N_aid", "aid"),
                                     c("N_subprojid", "subprojid", "单位工程"),
                                     c("N_standardno", "standardno", "定额编号"),
                                     c("N_sname", "sname", "项目名称"),
                                     c("N_TheUnit", "TheUnit", "单位"),
                                     c("N_curtotal", "curtotal", "本月完成", 1),
                                     c("N_AccuTotal", "AccuTotal", "累计完成", 1),
                                     c("N_alltotal", "alltotal", "总量", 1)};
        if (enterprise)
            for (const LineColumn& col :
                 {c("N_rgdj", "rgdj", "人工单价", 1), c("N_fcdj", "fcdj", "材料单价", 1), c("N_jxdj", "jxdj", "机械单价", 1),
                  c("N_zhdj", "zhdj", "综合单价", 1), c("N_rgf", "rgf", "人工费", 1), c("N_clf", "clf", "材料费", 1),
                  c("N_jxf", "jxf", "机械费", 1), c("N_zhf", "zhf", "综合费", 1), c("N_ysj", "ysj", "单价", 1),
                  c("N_declj", "declj", "定额材料价", 1), c("N_CurTotalMoney", "CurTotalMoney", "本月金额", 1)})
                l.push_back(col);
        // These eight go into both sheets and must come after the item's columns: the last is
        // column 19 or, with the enterprise prices, 30.
        for (const LineColumn& col : {c("N_clmc", "clmc", "材料名称"), c("N_clgg", "clgg", "规格"), c("N_cldw", "cldw", "单位"),
                                      c("N_zysl", "zysl", "定额含量", 1), c("N_ysl", "ysl", "本月耗量", 1), c("N_cldj", "cldj", "单价", 1),
                                      c("N_yse", "yse", "金额", 1), c("N_ljwcl", "ljwcl", "累计耗量", 1)})
            l.push_back(col);
        out.push_back({enterprise ? QStringLiteral("CB企业定额材料收方.cll") : QStringLiteral("CB材料收方.cll"),
                       QStringLiteral("月材料分析表"),
                       {head("M_ProjName", "项目名称"), head("M_JSYear", "年"), head("M_JSMonth", "月"), head("M_UserName", "编制人")},
                       {},
                       l,
                       3,
                       {},
                       {}});
    }
    // the equipment hire ledger and the single machine's costs
    out.push_back({QStringLiteral("JX设备租赁台帐.cll"),
                   QStringLiteral("机械设备租赁台帐"),
                   {head("M_ProjName", "项目名称")},
                   {},
                   {hidden("N_OperType", "OperType"), c("N_sKind", "sKind", "单据类型"), c("N_BillNO", "BillNO", "单据编号"),
                    c("N_JSDate", "JSDate", "日期"), c("N_CGComName", "CGComName", "租赁单位"), c("N_FacilityID", "FacilityID", "机械编号"),
                    c("N_sName", "sName", "机械名称"), c("N_TheType", "TheType", "规格型号"), c("N_TheUnit", "TheUnit", "单位"),
                    c("N_Price", "Price", "单价", 1), c("N_Total", "Total", "数量", 1), c("N_TotalTime", "TotalTime", "天数", 1),
                    c("N_TotalMoney", "TotalMoney", "金额", 1), c("N_BeginTime", "BeginTime", "起租日期"),
                    c("N_EndTime", "EndTime", "止租日期"), c("N_JSType", "JSType", "类别")},
                   3,
                   {},
                   {}});
    // The machine's number stands in the header, so unlike the hire ledger above there is no
    // FacilityID column in the lines.
    out.push_back({QStringLiteral("JX单机成本分析表.cll"),
                   QStringLiteral("单机成本分析表"),
                   {head("M_ProjName", "项目名称"), head("M_FacilityID", "机械编号"), head("M_FacilityName", "机械名称"),
                    head("M_TheType", "类别"), head("M_JSYear", "年"), head("M_JSMonth", "月"), head("M_JSdate", "编制日期")},
                   {},
                   {hidden("N_OperType", "OperType"), c("N_sType", "sType", "单据类型"), c("N_BillNO", "BillNO", "单据编号"),
                    c("N_JSDate", "JSDate", "日期"), c("N_CGComName", "CGComName", "往来单位"), c("N_sName", "sName", "机械名称"),
                    c("N_TheType", "TheType", "规格型号"), c("N_Price", "Price", "单价", 1), c("N_Total", "Total", "数量", 1),
                    c("N_TotalTime", "TotalTime", "天数", 1), c("N_TotalMoney", "TotalMoney", "金额", 1), c("N_JSType", "JSType", "类别")},
                   3,
                   {},
                   {}});
    // the cover: the project and the date only
    out.push_back({QStringLiteral("CL材料收发存月报表封面.cll"),
                   QStringLiteral("材料收发存月报表"),
                   {head("M_ProjName", "项目名称"), head("M_JSDate", "编制日期"), head("M_Maker", "编制人"), head("M_Checker", "审核人")},
                   {},
                   {},
                   3,
                   {},
                   {}});
    return out;
}

}  // namespace veltrane::materials::forms
