// The templates of the other expense, invoice and cheque bills: the bill header, the expense lines
// (cost account picked in "费用名称", quantity, price, tax rate and amount, amount, the digit
// columns a..k of the amount in sheet columns 11 to 21) and the footer. The cheque template names
// its tables in its sys_ cells.
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

namespace fg = framework::formgen;

LineColumn line(const char* name, const char* caption, int kind = fg::kText, const char* note = "", const char* field = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, QString::fromUtf8(note), false, false, QString::fromLatin1(field)};
}

FormSpec expenseBill(const char* file, const char* title, std::vector<MasterCell> extra) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = {FormCell("M_BillNo", "单据编号"),
                FormCell("M_JSDate", "核算日期", fg::kDate),
                FormCell("M_JSYear", "核算年", fg::kWhole),
                FormCell("M_JSMonth", "核算月", fg::kWhole),
                FormCell("M_CGComName", "往来单位", fg::kButton, "单位"),
                FormCell("M_ContractNO", "合同编号", fg::kButton, "合同"),
                FormCell("M_UseAddr", "使用部位"),
                FormCell("M_ProjMgr", "项目负责人")};
    for (MasterCell& c : extra) s.master.push_back(std::move(c));
    s.master.push_back(FormCell("M_TotalMoney", "合计金额", fg::kNumber));
    s.master.push_back(FormCell("M_sMemo", "备注"));
    for (const char* h : {"M_CGComID", "M_ProjID", "M_ComID", "M_IsAudi", "M_MachID", "M_IsHZ", "M_ContractID", "M_TheType"})
        s.hiddenCells.push_back(QString::fromLatin1(h));
    s.lines = {line("N_CostID", "科目编号"),
               line("N_CostName", "费用名称", fg::kButton, "科目", "SName"),
               line("N_Quote", "摘要"),
               line("N_Total", "数量", fg::kNumber),
               line("N_Price", "单价", fg::kNumber),
               line("N_tax", "税率(%)", fg::kNumber),
               line("N_taxje", "税额", fg::kNumber),
               line("N_TotalMoney", "金额", fg::kNumber)};
    DigitColumns(s.lines, 'a');
    s.lines.push_back(line("N_sMemo", "备注"));
    LineColumn audit = line("N_IsAudi", "审核");
    audit.hidden = true;
    s.lines.push_back(audit);
    s.recordRows = 6;
    s.footer = {FormCell("M_FinaMgr", "财务"), FormCell("M_OperaterID", "制单人")};
    return s;
}

}  // namespace

std::vector<FormSpec> ExpenseFormSpecs() {
    FormSpec cheque = expenseBill("ZJ支票信息.cll", "支票信息", {FormCell("M_BankName", "开户银行"), FormCell("M_ZPNO", "支票号")});
    cheque.settings = {{QStringLiteral("sys_MasterTableName"), QStringLiteral("ZP001")},
                       {QStringLiteral("sys_DetailTableName"), QStringLiteral("ZP0011")}};
    return {expenseBill("CB其它费用.cll", "其它费用", {}), expenseBill("ZJ发票信息.cll", "发票信息", {FormCell("M_FPNO", "发票号")}),
            std::move(cheque)};
}

}  // namespace veltrane::contracts::forms
