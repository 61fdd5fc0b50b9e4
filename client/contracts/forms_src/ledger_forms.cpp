// The templates of the fund ledgers, the account ledger and the statements:
// - "ZJ支付单.cll": the voucher lines with the deposit (dze) and accrual (jte) columns and the
//   confirmation tick right of "Notes";
// - "ZJ支付统计.cll": the summary, the summary text (Quote) in column 11 where the total rows are
//   marked;
// - "FY其它费用台帐.cll": the expense lines;
// - "CW财务总账.cll" / "CW财务明细账.cll": the general ledger (a row per account) and the detail
//   ledger, whose debit stands in column L, credit in AI and the running balance N_YE in AV;
// - "CW科目汇总表.cll", "cw资产负债表.cll", "cw损益表.cll": the account summary and the two
//   statements with a cell per account and figure (M_KMQC/M_KMQM/M_KMQMBNLJ + account code).
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

using framework::formgen::kCheck;
using framework::formgen::kDate;
using framework::formgen::kNumber;
using framework::formgen::kText;
using framework::formgen::kWhole;

LineColumn col(const char* name, const char* caption, int kind = kText, bool hidden = false) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, hidden, true, {}};
}

MasterCell cell(const char* name, const char* label, int kind = kText) {
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, {}, {}};
}

// The confirmation tick right of "Notes", hidden until "校核数据".
LineColumn tick() {
    LineColumn t = col("N_IsCheck", "校核", kCheck, true);
    t.readOnly = false;
    return t;
}

FormSpec report(const char* file, const char* title, std::vector<MasterCell> master, std::vector<LineColumn> lines) {
    return ReportForm(file, title, std::move(master), std::move(lines));
}

FormSpec fundLedger() {
    FormSpec s = report(
        "ZJ支付单.cll", "收付统计台帐", {cell("M_ProjName", "项目名称")},
        {col("N_RecNO", "序号", kWhole), col("N_JSDate", "日期", kDate), col("N_CredenceType", "凭证类别"), col("N_CredenceNO", "凭证号"),
         col("N_CGComID", "往来单位", kText, true), col("N_CGComName", "单位名称"), col("N_CostName", "科目名称"), col("N_Quote", "摘要"),
         col("N_ReceiptMoney", "收入", kNumber), col("N_PayMoney", "支出", kNumber), col("N_dze", "保证金", kNumber),
         col("N_jte", "计提", kNumber), col("N_zjJSType", "类别"), col("N_Direction", "借或贷"), col("N_ContractNO", "合同编号"),
         col("N_Notes", "备注"), tick()});
    s.captionNames = {{QStringLiteral("Notes"), QStringLiteral("N_Notes")}};
    return s;
}

// Quote is the ninth record column: sheet column 11.
FormSpec fundSummary() {
    return report(
        "ZJ支付统计.cll", "收付统计汇总", {cell("M_ProjName", "项目名称")},
        {col("N_RecNo", "序号", kWhole), col("N_JSYear", "年", kWhole), col("N_JSMonth", "月", kWhole), col("N_JSDate", "日期", kDate),
         col("N_CredenceType", "凭证类别"), col("N_CredenceNO", "凭证号"), col("N_CGComName", "往来单位"), col("N_CostName", "科目名称"),
         col("N_Quote", "摘要"), col("N_ReceiptMoney", "收入", kNumber), col("N_PayMoney", "支出", kNumber),
         col("N_dze", "保证金", kNumber), col("N_jte", "计提", kNumber), col("N_JSType", "类别")});
}

FormSpec expenseLedger() {
    return report("FY其它费用台帐.cll", "其它费用台帐", {cell("M_ProjName", "项目名称")},
                  {col("N_RecNO", "序号", kWhole), col("N_jsdate", "日期", kDate), col("N_billNO", "单据号"),
                   col("N_ContractNO", "合同编号"), col("N_CGComName", "往来单位"), col("N_CostID", "费用科目"), col("N_sName", "费用名称"),
                   col("N_Total", "数量", kNumber), col("N_Price", "单价", kNumber), col("N_TotalMoney", "金额", kNumber),
                   col("N_jstype", "类别"), col("N_Notes", "备注"), col("N_machid", "单据", kText, true)});
}

// The detail ledger's second header column falls among its hidden columns: there each header
// cell takes a row of its own (an unnamed cell fills the row).
std::vector<MasterCell> bookHeader(bool rowEach = false) {
    std::vector<MasterCell> out;
    for (const MasterCell& c : {cell("M_JSTYPE", "科目"), cell("M_JSYear", "年度", kWhole), cell("M_ProjName", "项目名称")}) {
        if (rowEach && !out.empty()) out.push_back({QString(), QString(), kText, {}, {}});
        out.push_back(c);
    }
    return out;
}

FormSpec generalLedger() {
    FormSpec s = report("CW财务总账.cll", "财务总账", bookHeader(),
                        {col("N_CostID", "科目编号"), col("N_CostName", "科目名称"), col("N_qcje", "期初余额", kNumber),
                         col("N_ReceiptMoney", "本期借方", kNumber), col("N_PayMoney", "本期贷方", kNumber), col("N_Direction", "方向"),
                         col("N_qmye", "期末余额", kNumber), col("N_Notes", "备注"), tick()});
    s.captionNames = {{QStringLiteral("Notes"), QStringLiteral("N_Notes")}};
    return s;
}

// Columns C..K the row, L the debit and its digits, the credit's digits, AI the credit, AJ the
// side, further fields of the row hidden up to AT, the tick in AU, AV the running balance.
FormSpec detailLedger() {
    std::vector<LineColumn> l = {col("N_RecNO", "序号", kWhole),
                                 col("N_JSMonth", "月", kWhole),
                                 col("N_JSDay", "日", kWhole),
                                 col("N_JSDate", "日期", kDate, true),
                                 col("N_CredenceNO", "凭证号"),
                                 col("N_CostName", "科目名称"),
                                 col("N_Quote", "摘要"),
                                 col("N_CostID", "科目编号", kText, true),
                                 col("N_JSYear", "年", kWhole, true),
                                 col("N_ReceiptMoney", "借方", kNumber)};
    DigitColumns(l, 'a');
    DigitColumns(l, 'l');
    for (std::size_t i = 10; i < l.size(); ++i) {
        l[i].hidden = true;
        l[i].readOnly = true;
    }
    l.push_back(col("N_PayMoney", "贷方", kNumber));
    l.push_back(col("N_Direction", "借或贷"));
    for (const char* hidden : {"N_MachID", "N_kind", "N_lineNo", "N_ord", "N_sortDate", "N_AID", "N_ComID", "N_ProjID", "N_BillNO"})
        l.push_back(col(hidden, "", kText, true));
    l.push_back(col("N_Notes", "备注", kText, true));
    l.push_back(tick());
    l.push_back(col("N_YE", "余额", kNumber));
    FormSpec s = report("CW财务明细账.cll", "财务明细账", bookHeader(true), l);
    s.captionNames = {{QStringLiteral("Notes"), QStringLiteral("N_Notes")}};
    return s;
}

std::vector<MasterCell> statementHeader() { return {cell("M_ProjName", "编制单位"), cell("M_JSDate", "期间")}; }

FormSpec accountSummary() {
    return report("CW科目汇总表.cll", "科目汇总表", statementHeader(),
                  {col("N_CostID", "科目编号"), col("N_CostName", "科目名称"), col("N_qcje", "期初余额", kNumber),
                   col("N_ReceiptMoney", "本期借方", kNumber), col("N_PayMoney", "本期贷方", kNumber), col("N_YE", "期末余额", kNumber),
                   col("N_bnljye", "本年累计", kNumber)});
}

// A statement: the header cells, then per account its opening and closing cells (and the
// year-to-date cell of the income statement), two to a row.
FormSpec statement(const char* file, const char* title, std::initializer_list<std::pair<const char*, const char*>> accounts,
                   bool yearToDate) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = statementHeader();
    for (const auto& [code, name] : accounts) {
        const QString c = QString::fromLatin1(code), n = QString::fromUtf8(name);
        s.master.push_back({QStringLiteral("M_KMQC") + c, n + QStringLiteral(" 期初数"), kNumber, {}, {}});
        s.master.push_back({QStringLiteral("M_KMQM") + c, n + QStringLiteral(" 期末数"), kNumber, {}, {}});
        if (yearToDate) s.master.push_back({QStringLiteral("M_KMQMBNLJ") + c, n + QStringLiteral(" 本年累计"), kNumber, {}, {}});
    }
    return s;
}

}  // namespace

std::vector<FormSpec> LedgerFormSpecs() {
    return {fundLedger(),
            fundSummary(),
            expenseLedger(),
            generalLedger(),
            detailLedger(),
            accountSummary(),
            statement("cw资产负债表.cll", "资产负债表", {{"1002", "银行存款"}, {"100201", "  工商银行"}, {"4103", "本年利润"}}, false),
            statement("cw损益表.cll", "损益表", {{"6001", "主营业务收入"}, {"6401", "主营业务成本"}, {"4103", "本年利润"}}, true)};
}

}  // namespace veltrane::contracts::forms
