/*
 * Describes the contract windows' sheets as data: the header cells, line columns, hidden cells and
 * footer that go with a template file. Small builders make single cells and columns, shared lists
 * group them, and contract() joins the lists into a FormSpec that some variants then adjust.
 * ContractFormSpecs collects the results, ContractFormSpec finds one by file name, and
 * ContractsForms adds the settlement, finance and expense specs and hands them all to BuildForms.
 * The contract specs are built anew on each call, so a caller may change or move what it gets.
 */
#include "contract_forms.h"

#include <algorithm>
#include <map>

namespace veltrane::contracts::forms {

using namespace veltrane::sheet;

namespace {

// The third value is the cell's kind: 0 text, 1 number, 2 date, 3 pick. Names are ASCII and pass
// through fromLatin1; captions are Chinese and must go through fromUtf8, or each byte would become
// a character of its own.
MasterCell text(const char* name, const char* caption) { return {QString::fromLatin1(name), QString::fromUtf8(caption), 0, {}, {}}; }
MasterCell number(const char* name, const char* caption) { return {QString::fromLatin1(name), QString::fromUtf8(caption), 1, {}, {}}; }
MasterCell date(const char* name, const char* caption) { return {QString::fromLatin1(name), QString::fromUtf8(caption), 2, {}, {}}; }
MasterCell pick(const char* name, const char* caption, const char* note) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), 3, QString::fromUtf8(note), {}};
}

// Line columns use kinds 0 to 3 as header cells do, and also 4 and 5. The two flags after the note
// are hidden and readOnly, both off here, and the last value is the formula.
LineColumn col(const char* name, const char* caption, int kind = 0, const char* note = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, QString::fromUtf8(note), false, false, {}};
}
LineColumn hiddenCol(const char* name) { return {QString::fromLatin1(name), QString::fromLatin1(name).mid(2), 0, {}, true, false, {}}; }

// The contract's own cells: number, name, counterparty, project, amount, date, person in charge.
std::vector<MasterCell> contractCells(const char* counterparty = "往来单位") {
    // Only the caption of the counterparty varies between contracts (建设单位, 分包单位 and so on); the
    // cell stays M_CGComName, so it can be addressed by one name.
    return {text("M_ContractNO", "合同编号"), text("M_ContractName", "合同名称"),   pick("M_CGComName", counterparty, "单位"),
            text("M_ProjName", "项目名称"),   number("M_TotalMoney", "合同总金额"), date("M_SignDate", "签订日期"),
            text("M_principal", "负责人"),    text("M_ProjType", "合同类别")};
}

std::vector<MasterCell> footerCells() { return {text("M_SMemo", "备注"), text("M_OperaterID", "录入人")}; }

// Default for forms made by contract(). A form that shows M_ContractType in its header has to
// replace this list, or the name would be both visible and hidden; the record windows and 合同执行情况表
// do so.
const std::vector<QString> kHidden = {QStringLiteral("M_CGComID"), QStringLiteral("M_ProjID"),   QStringLiteral("M_ComID"),
                                      QStringLiteral("M_IsAudi"),  QStringLiteral("M_WBUserID"), QStringLiteral("M_ContractType")};

// A line's amount: its quantity at its unit price, reckoned as they are typed.
LineColumn amountCol() {
    LineColumn l = col("N_TotalMoney", "金额", 1);
    // The braces name columns of the same line, so a list using this column needs N_Total and
    // N_Price too. A quantity of 2.5 at 3.333 is 8.3325 and shows 8.33.
    l.formula = QStringLiteral("ROUND({N_Total}*{N_Price},2)");
    return l;
}

// The order is the column order on the sheet, and the elevator subcontract inserts a column by
// position, so a change among the first two entries moves it.
std::vector<LineColumn> plainLines() {
    return {col("N_pxno", "序号", 4),
            col("N_sName", "名称"),
            col("N_TheType", "规格型号"),
            col("N_TheUnit", "单位"),
            col("N_Total", "数量", 1),
            col("N_Price", "单价", 1),
            amountCol(),
            col("N_SMemo", "备注"),
            hiddenCol("N_IsAudi")};
}

// The installation contracts: the payment-term cells and the executors.
std::vector<MasterCell> installCells() {
    std::vector<MasterCell> c = contractCells();
    c.push_back(number("M_YFK", "预付款"));
    c.push_back(number("M_TotalMoney2", "进度款金额"));
    c.push_back(date("M_BeginTime", "付款条件日期"));
    c.push_back(text("M_JSType", "收支方向"));
    c.push_back(text("M_CostName", "费用名称"));
    c.push_back(text("M_ProjMgr", "执行人员"));
    return c;
}

// Callers that pass no lines get the plain goods lines; a form without lines has to pass an empty
// list explicitly. Both lists are taken by value and moved in, and members not set here keep the
// FormSpec defaults.
FormSpec contract(const char* file, const char* title, std::vector<MasterCell> master, std::vector<LineColumn> lines = plainLines()) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = std::move(master);
    s.hiddenCells = kHidden;
    s.lines = std::move(lines);
    s.footer = footerCells();
    return s;
}

FormSpec single(const char* file, const char* title, const char* counterparty) {
    FormSpec s = contract(file, title, contractCells(counterparty), {});
    for (const char* n : {"M_JLDW", "M_SJDW", "M_SGDW", "M_JSDW"}) {
        // Built once and shared by later calls. at() throws for a name the map lacks, so a new
        // cell must be added both to the loop's list and here.
        static const std::map<QString, QString> labels = {{QStringLiteral("M_JLDW"), QStringLiteral("监理单位")},
                                                          {QStringLiteral("M_SJDW"), QStringLiteral("设计单位")},
                                                          {QStringLiteral("M_SGDW"), QStringLiteral("施工单位")},
                                                          {QStringLiteral("M_JSDW"), QStringLiteral("建设单位")}};
        s.master.push_back({QString::fromLatin1(n), labels.at(QString::fromLatin1(n)), 0, {}, {}});
    }
    return s;
}

// The hidden N_sID sits left of the material name it belongs to. The amount formula covers N_Total
// only: the added quantity N_OtherExp and its N_OtherMoney are separate cells and do not enter
// N_TotalMoney.
std::vector<LineColumn> purchaseLines() {
    return {hiddenCol("N_sID"),
            col("N_sName", "材料名称", 3, "材料"),
            col("N_TheType", "规格型号"),
            col("N_TheUnit", "单位"),
            col("N_Price", "单价", 1),
            col("N_Total", "数量", 1),
            amountCol(),
            col("N_OtherExp", "追加数量", 1),
            col("N_OtherMoney", "追加金额", 1),
            col("N_IsAudi1", "追加审批", 4),
            col("N_KZL", "控制量", 1),
            col("N_SYKZL", "可用控制量", 1),
            col("N_kzj", "控制价", 1),
            col("N_SMemo", "备注"),
            hiddenCol("N_IsAudi")};
}

// The contract a record window shows above its record rows.
std::vector<MasterCell> recordHead() {
    return {text("M_ContractNO", "合同编号"),   text("M_ContractName", "合同名称"),   text("M_CGComName", "往来单位"),
            text("M_ContractType", "合同类型"), number("M_TotalMoney", "合同总金额"), date("M_SignDate", "签订日期")};
}

LineColumn readOnlyCol(const char* name, const char* caption, int kind = 0) {
    LineColumn l = col(name, caption, kind);
    l.readOnly = true;
    return l;
}

// A record window's sheet: the contract above, five record rows, no footer.
FormSpec recordForm(const char* file, const char* title, std::vector<LineColumn> lines) {
    // The overrides have to follow contract(), which sets kHidden and the shared footer itself.
    FormSpec s = contract(file, title, recordHead(), std::move(lines));
    s.hiddenCells = {QStringLiteral("M_ContractID"), QStringLiteral("M_CGComID")};
    s.recordRows = 5;
    s.footer.clear();
    return s;
}

// Receipts and payments: the audit tick, the ordinal in column 4, the locked columns 5-6 and 9-11.
FormSpec payForm() {
    std::vector<LineColumn> lines = {
        col("N_IsAudi", "审核", 5),          readOnlyCol("N_RecNO", "序号", 4),     col("N_JSDate", "日期", 2),
        col("N_CredenceNO", "凭证号"),       col("N_CredenceType", "凭证类别"),     col("N_Quote", "摘要"),
        col("N_ReceiptMoney", "收入", 1),    col("N_PayMoney", "支出", 1),          col("N_Direction", "借或贷"),
        readOnlyCol("N_CostID", "成本编号"), readOnlyCol("N_CostName", "科目名称"), readOnlyCol("N_CGComName", "单位名称")};
    return recordForm("ZJ公司合同收款表.cll", "合同收付款", std::move(lines));
}

// Implementation reports: the report number in column 5; locked columns 5-7, 10 and 12-13.
FormSpec reportForm() {
    std::vector<LineColumn> lines = {col("N_IsAudi", "审核", 5),
                                     readOnlyCol("N_XH", "序号", 4),
                                     col("N_ReportNo", "报告编号"),
                                     col("N_ReportName", "报告名称"),
                                     col("N_Reporter", "报告编写执笔人"),
                                     col("N_actor", "参与人"),
                                     col("N_sanctifier", "审批人"),
                                     col("N_ReportDate", "报告日期", 2),
                                     readOnlyCol("N_IsStamper", "已印章", 4),
                                     col("N_EquipmentName", "设备名称"),
                                     col("N_sMemo", "备注"),
                                     readOnlyCol("N_Stamper", "印章人")};
    return recordForm("报告表.cll", "合同实施报告", std::move(lines));
}

// The change summary: counterparty and contract pairs (ids to their left), the hidden check column
// right of "Notes".
FormSpec changeSummaryForm() {
    // Each hidden id stands directly left of its pick column; inserting a column between them
    // would part the pair.
    std::vector<LineColumn> lines = {col("N_JSDate", "日期", 2),
                                     readOnlyCol("N_RecNO", "序号", 4),
                                     hiddenCol("N_CGComID"),
                                     col("N_CGComName", "单位名称", 3),
                                     hiddenCol("N_ContractID"),
                                     col("N_ContractNO", "合同编号", 3),
                                     col("N_Quote", "摘要"),
                                     col("N_FeeTitle", "费用名称"),
                                     col("N_OrBudget", "原预算", 1),
                                     col("N_ChgBudget", "变更预算", 1),
                                     col("N_PlanBudget", "调整后预算", 1),
                                     col("N_OrConSum", "原合同额", 1),
                                     col("N_ChgSum", "变更金额", 1),
                                     col("N_ChgConSum", "变更后合同额", 1),
                                     col("N_FactPay", "实际支付", 1),
                                     col("N_FactRev", "实际收款", 1),
                                     col("N_BillNO", "单据编号"),
                                     col("N_Notes", "备注"),
                                     col("N_isLock", "校核", 5),
                                     hiddenCol("N_IsAudi")};
    // Found by position: with 20 columns this is index 18, N_isLock. A column added after it would
    // move the target, so add new ones before it. Making it with hiddenCol would lose its caption
    // 校核 and its kind 5.
    lines[lines.size() - 2].hidden = true;  // the check column, shown by "校核数据"
    // Built directly and not through contract(), since the summary has none of a contract's header
    // cells, hidden cells or footer.
    FormSpec s;
    s.captionNames = {{QStringLiteral("CGComName"), QStringLiteral("N_CGComName")}, {QStringLiteral("Notes"), QStringLiteral("N_Notes")}};
    s.file = QStringLiteral("Brenmark变更汇总.cll");
    s.title = QStringLiteral("变更汇总");
    s.lines = std::move(lines);
    s.recordRows = 5;
    return s;
}

}  // namespace

std::vector<FormSpec> ContractFormSpecs() {
    std::vector<FormSpec> out;
    out.push_back(contract("HT建设施工合同表.cll", "建设施工合同", contractCells("建设单位")));
    out.push_back(contract("HT分包合同表.cll", "工程分包合同", contractCells("分包单位")));
    out.push_back(contract("HT周转材料租赁合同表.cll", "周转材料租赁合同", contractCells("出租单位")));
    out.push_back(contract("HT设备租赁合同表.cll", "设备租赁合同", contractCells("出租单位")));
    out.push_back(contract("HT劳务分包合同表.cll", "劳务分包合同", contractCells("劳务单位")));
    out.push_back(contract("HT设备安装合同.cll", "设备安装合同", contractCells()));
    out.push_back(contract("HT施工合同收入表.cll", "施工合同收入", contractCells("建设单位")));
    out.push_back(contract("HT设备采购合同表.cll", "设备采购合同", contractCells("供应单位")));
    out.push_back(contract("HT电梯安装合同表.cll", "电梯安装合同", installCells()));
    {
        FormSpec s = contract("HT电梯维保合同表.cll", "电梯维保合同", installCells());
        // Written out member by member because pick() takes a name and leaves the fifth value
        // empty; this cell has no name and sets both texts.
        s.master.push_back({QString(), QStringLiteral("维保人员"), 3, QStringLiteral("维保员工"), QStringLiteral("维保员工")});
        out.push_back(s);
    }
    out.push_back(contract("HT电梯改造合同表.cll", "电梯改造合同", installCells()));
    {
        std::vector<LineColumn> lines = plainLines();
        // Index 2 is after the ordinal and the name, so the installation part lands before the
        // specification column.
        lines.insert(lines.begin() + 2, col("N_SubProjName", "安装部位", 3));
        FormSpec s = contract("HT电梯安装分包合同表.cll", "电梯安装分包合同", installCells(), lines);
        s.recordRows = 8;  // the record rows are fixed: lines fill them as they stand
        out.push_back(s);
    }
    {
        // The plan reuses the contract's cell names under captions of its own: M_ContractNO shows
        // as 计划编号 and M_TotalMoney as 计划总额.
        std::vector<MasterCell> plan = {text("M_ContractNO", "计划编号"),   text("M_ContractName", "计划名称"),
                                        text("M_ProjName", "项目名称"),     date("M_SignDate", "编制日期"),
                                        number("M_TotalMoney", "计划总额"), text("M_principal", "编制人")};
        // Here the hidden company id follows its pick column, unlike the change summary, where it
        // comes first.
        std::vector<LineColumn> lines = {col("N_pxno", "序号", 4),       col("N_CGComName", "往来单位", 3), hiddenCol("N_CGComID"),
                                         col("N_sName", "名称"),         col("N_zjxz", "资金性质"),         col("N_htje", "合同金额", 1),
                                         col("N_ljjzje", "累计结算", 1), col("N_ljzfje", "累计支付", 1),    col("N_ljqkje", "累计欠款", 1),
                                         col("N_sjfkbl", "付款比例", 1), col("N_qkje", "欠款金额", 1),      col("N_jhzfje", "计划支付", 1),
                                         col("N_zfdate", "支付日期", 2), col("N_audije", "审批金额", 1),    col("N_SMemo", "备注"),
                                         hiddenCol("N_IsAudi")};
        out.push_back(contract("A02资金计划.cll", "资金计划", plan, lines));
    }
    out.push_back(single("HT项目管理合同表.cll", "项目管理合同", "项目部"));
    out.push_back(single("HT成本计划书.cll", "成本计划书", "编制单位"));
    out.push_back(single("HT成本计划变更.cll", "成本计划变更", "编制单位"));
    out.push_back(single("HT施工组织方案.cll", "施工组织方案", "编制单位"));
    out.push_back(contract("HT材料采购合同表.cll", "材料采购合同", contractCells("供应单位"), purchaseLines()));
    out.push_back(contract("HT材料采购合同表A.cll", "材料采购合同（控制）", contractCells("供应单位"), purchaseLines()));
    {
        std::vector<MasterCell> head = {text("M_ContractNO", "合同编号"),     text("M_ContractName", "合同名称"),
                                        text("M_CGComName", "往来单位"),      text("M_ContractType", "合同类型"),
                                        number("M_TotalMoney", "合同总金额"), date("M_SignDate", "签订日期")};
        std::vector<LineColumn> lines = {
            col("N_BillNo", "单据编号", 0, ""), col("N_JSDate", "日期", 2), col("N_sType", "类别"),    col("N_SName", "材料名称"),
            col("N_GGXHDW", "规格型号(单位)"),  col("N_Price", "单价", 1),  col("N_Total", "数量", 1), col("N_TotalMoney", "成本金额", 1),
            col("N_CGComName", "往来单位"),     col("N_IsAudi", "审核", 4)};
        // Locks the whole row but the audit column, whatever is added to the list above.
        for (LineColumn& l : lines) l.readOnly = l.name != QLatin1String("N_IsAudi");
        FormSpec s = contract("HT合同执行情况表.cll", "合同执行情况表", head, lines);
        s.hiddenCells = {QStringLiteral("M_ContractID")};
        out.push_back(s);
    }
    out.push_back(payForm());
    out.push_back(reportForm());
    out.push_back(changeSummaryForm());
    return out;
}

// The groups are searched in turn, and a later one is built only when the earlier ones had no
// match. The comparison is case-sensitive and includes the .cll ending.
FormSpec ContractFormSpec(const QString& file) {
    for (FormSpec& s : ContractFormSpecs())
        if (s.file == file) return s;
    for (FormSpec& s : SettlementFormSpecs())
        if (s.file == file) return s;
    for (FormSpec& s : FinanceFormSpecs())
        if (s.file == file) return s;
    for (FormSpec& s : ExpenseFormSpecs())
        if (s.file == file) return s;
    // An unknown file gives a default spec and no error, so the caller has to check what it got.
    return {};
}

std::vector<framework::formgen::NamedForm> ContractsForms() {
    std::vector<FormSpec> specs = ContractFormSpecs();
    // The three functions need the same signature to share one list. The vector each returns lives
    // through the inner loop, so its specs can be moved out instead of copied.
    for (auto more : {SettlementFormSpecs, FinanceFormSpecs, ExpenseFormSpecs})
        for (FormSpec& spec : more()) specs.push_back(std::move(spec));
    return framework::formgen::BuildForms(specs);
}

}  // namespace veltrane::contracts::forms
