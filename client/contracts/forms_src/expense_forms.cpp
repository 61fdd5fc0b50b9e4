// The templates of the other expense, invoice and cheque bills: the bill header, the expense lines
// (cost account picked in "费用名称", quantity, price, tax rate and amount, amount, the digit
// columns a..k of the amount in sheet columns 11 to 21) and the footer. The cheque template names
// its tables in its sys_ cells.
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

using framework::formgen::kButton;
using framework::formgen::kDate;
using framework::formgen::kNumber;
using framework::formgen::kText;
using framework::formgen::kWhole;

MasterCell cell(const char* name, const char* label, int kind = kText, const char* note = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, QString::fromUtf8(note), {}};
}

LineColumn line(const char* name, const char* caption, int kind = kText, const char* note = "", const char* field = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, QString::fromUtf8(note), false, false, QString::fromLatin1(field)};
}

FormSpec expenseBill(const char* file, const char* title, std::vector<MasterCell> extra) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = {cell("M_BillNo", "单据编号"), cell("M_JSDate", "核算日期", kDate), cell("M_JSYear", "核算年", kWhole),
                cell("M_JSMonth", "核算月", kWhole), cell("M_CGComName", "往来单位", kButton, "单位"),
                cell("M_ContractNO", "合同编号", kButton, "合同"), cell("M_UseAddr", "使用部位"), cell("M_ProjMgr", "项目负责人")};
    for (MasterCell& c : extra) s.master.push_back(std::move(c));
    s.master.push_back(cell("M_TotalMoney", "合计金额", kNumber));
    s.master.push_back(cell("M_sMemo", "备注"));
    for (const char* h : {"M_CGComID", "M_ProjID", "M_ComID", "M_IsAudi", "M_MachID", "M_IsHZ", "M_ContractID", "M_TheType"})
        s.hiddenCells.push_back(QString::fromLatin1(h));
    s.lines = {line("N_CostID", "科目编号"),
               line("N_CostName", "费用名称", kButton, "科目", "SName"),
               line("N_Quote", "摘要"),
               line("N_Total", "数量", kNumber),
               line("N_Price", "单价", kNumber),
               line("N_tax", "税率(%)", kNumber),
               line("N_taxje", "税额", kNumber),
               line("N_TotalMoney", "金额", kNumber)};
    AmountDigitColumns(s.lines, 'a');
    s.lines.push_back(line("N_sMemo", "备注"));
    LineColumn audit = line("N_IsAudi", "审核");
    audit.hidden = true;
    s.lines.push_back(audit);
    s.recordRows = 6;
    s.footer = {cell("M_FinaMgr", "财务"), cell("M_OperaterID", "制单人")};
    return s;
}

}  // namespace

std::vector<FormSpec> ExpenseFormSpecs() {
    FormSpec cheque = expenseBill("ZJ支票信息.cll", "支票信息", {cell("M_BankName", "开户银行"), cell("M_ZPNO", "支票号")});
    cheque.settings = {{QStringLiteral("sys_MasterTableName"), QStringLiteral("ZP001")},
                       {QStringLiteral("sys_DetailTableName"), QStringLiteral("ZP0011")}};
    return {expenseBill("CB其它费用.cll", "其它费用", {}), expenseBill("ZJ发票信息.cll", "发票信息", {cell("M_FPNO", "发票号")}),
            std::move(cheque)};
}

}  // namespace veltrane::contracts::forms
