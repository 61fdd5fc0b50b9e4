// The templates of the receivables and payables ledgers: one record row per counterparty (the
// general ledger) or per counterparty and month (the monthly report), the amounts under the
// Chinese field names the server answers.
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

using framework::formgen::kButton;
using framework::formgen::kDate;
using framework::formgen::kNumber;
using framework::formgen::kText;
using framework::formgen::kWhole;

LineColumn column(const char* name, const char* caption, int kind = kText, bool hidden = false) {
    LineColumn c{QString::fromUtf8(name), QString::fromUtf8(caption), kind, {}, hidden, true, {}};
    return c;
}

FormSpec ledger(const char* file, const char* title, bool monthly) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = {{QStringLiteral("M_ProjName"), QStringLiteral("项目名称"), kText, {}, {}}};
    s.lines = {column("N_CGComID", "单位编号"), column("N_CGComName", "往来单位")};
    if (monthly) {
        s.lines.push_back(column("N_JSYear", "年", kWhole));
        s.lines.push_back(column("N_JSMonth", "月", kWhole));
    }
    for (const auto& [name, caption] :
         {std::pair{"N_应收", "应收(元)"}, std::pair{"N_已收", "已收(元)"}, std::pair{"N_应付", "应付/费用(元)"},
          std::pair{"N_已付", "已付(元)"}, std::pair{"N_余额", "余额(元)"}})
        s.lines.push_back(column(name, caption, kNumber));
    s.recordRows = 3;
    return s;
}

MasterCell cell(const char* name, const char* label, int kind = kText, const char* note = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, QString::fromUtf8(note), {}};
}

// The eleven digit cells of an amount (whole numbers, input kind 2), from 亿 down to 分, each as
// narrow as its caption, so that a voucher's both amounts fit beside its texts on the screen.
constexpr int kDigitWidth = 26;
void digits(std::vector<LineColumn>& l, char first) {
    static const char* const places[] = {"亿", "千万", "百万", "十万", "万", "千", "百", "十", "元", "角", "分"};
    for (int i = 0; i < 11; ++i) {
        const QString name = QStringLiteral("N_") + QChar(char16_t(first + i));
        LineColumn c{name, QString::fromUtf8(places[i]), kWhole, {}, false, false, {}};
        c.width = kDigitWidth;
        l.push_back(c);
    }
}

// Receipt and payment vouchers (contract mode: with the contract number).
FormSpec voucher(const char* file, const char* title, bool contract) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = {cell("M_BillNo", "凭证编号"),       cell("M_JSDate", "日期", kDate),    cell("M_CGComName", "往来单位", kButton, "单位"),
                cell("M_CredenceType", "凭证类别"), cell("M_JSYear", "核算年", kWhole), cell("M_JSMonth", "核算月", kWhole),
                cell("M_FPBillNO", "发票号"),       cell("M_BankName", "开户银行")};
    if (contract) s.master.push_back(cell("M_ContractNO", "合同编号", kButton, "合同"));
    for (const char* h : {"M_CGComID", "M_ProjID", "M_ComID", "M_IsAudi", "M_MachID", "M_IsHZ", "M_BankID", "M_ContractID"})
        s.hiddenCells.push_back(QString::fromLatin1(h));
    s.lines = {column("N_CostID", "科目编号"), column("N_CostName", "科目名称"), column("N_Quote", "摘要"),
               column("N_ReceiptMoney", "收入", kNumber)};
    for (LineColumn& c : s.lines) c.readOnly = false;
    digits(s.lines, 'a');
    s.lines.push_back({QStringLiteral("N_PayMoney"), QStringLiteral("支出"), kNumber, {}, false, false, {}});
    digits(s.lines, 'l');
    s.lines.push_back({QStringLiteral("N_JSType"), QStringLiteral("类别"), kText, {}, false, false, {}});
    s.lines.push_back({QStringLiteral("N_Notes"), QStringLiteral("备注"), kText, {}, false, false, {}});
    s.lines.push_back({QStringLiteral("N_IsAudi"), QStringLiteral("审核"), kText, {}, true, false, {}});
    s.recordRows = 6;
    s.footer = {cell("M_Pursebearer", "财务"), cell("M_Cashier", "出纳"), cell("M_OperaterID", "制单人")};
    return s;
}

// The accounting voucher: the account one level up and the picked account (N_CostNameEx, its code
// on its left), debit and credit with their digits, the bank picked through the cell noted
// "BankName".
FormSpec accountingVoucher() {
    FormSpec s;
    s.file = QString::fromUtf8("cw记账凭证.cll");
    s.title = QString::fromUtf8("记账凭证");
    s.master = {cell("M_BillNo", "凭证号"),
                cell("M_JSDate", "日期", kDate),
                cell("M_CGComName", "往来单位", kButton, "单位"),
                cell("M_CredenceType", "凭证类别"),
                cell("M_JSYear", "年", kWhole),
                cell("M_JSMonth", "月", kWhole),
                cell("M_BankName", "银行", kButton, "BankName"),
                cell("M_FPBillNO", "发票号")};
    for (const char* h : {"M_CGComID", "M_ProjID", "M_ComID", "M_IsAudi", "M_MachID", "M_IsHZ", "M_BankID"})
        s.hiddenCells.push_back(QString::fromLatin1(h));
    s.lines = {{QStringLiteral("N_ParentCostID"), QStringLiteral("总账科目编号"), kText, {}, true, true, {}},
               {QStringLiteral("N_ParentCostName"), QStringLiteral("总账科目"), kText, {}, false, true, {}},
               {QStringLiteral("N_CostID"), QStringLiteral("科目编号"), kText, {}, true, false, {}},
               {QStringLiteral("N_CostNameEx"), QStringLiteral("明细科目"), kButton, QStringLiteral("科目"), false, false,
                QStringLiteral("CostName")},
               {QStringLiteral("N_Quote"), QStringLiteral("摘要"), kText, {}, false, false, {}},
               {QStringLiteral("N_ReceiptMoney"), QStringLiteral("借方"), kNumber, {}, false, false, {}}};
    digits(s.lines, 'a');
    s.lines.push_back({QStringLiteral("N_PayMoney"), QStringLiteral("贷方"), kNumber, {}, false, false, {}});
    digits(s.lines, 'l');
    s.lines.push_back({QStringLiteral("N_Notes"), QStringLiteral("备注"), kText, {}, false, false, {}});
    s.lines.push_back({QStringLiteral("N_IsAudi"), QStringLiteral("审核"), kText, {}, true, false, {}});
    s.recordRows = 6;
    s.footer = {cell("M_Pursebearer", "财务"), cell("M_Cashier", "出纳"), cell("M_OperaterID", "制单人")};
    return s;
}

// The write-off bill: the tick, the line, its amount due and written off, the payment typed, the
// counterparty and contract picks (their ids on their left), "Notes" with the confirmation tick on
// its right (hidden until "校核数据"), and the line's PKID.
FormSpec writeOff() {
    FormSpec s;
    s.file = QString::fromUtf8("ZJ核销帐单.cll");
    s.title = QString::fromUtf8("核销帐单");
    s.master = {cell("M_ProjName", "项目名称")};
    auto col = [](const char* name, const char* caption, int kind = kText, bool hidden = false, bool readOnly = true) {
        return LineColumn{QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, hidden, readOnly, {}};
    };
    s.lines = {col("N_Tick", "选择", framework::formgen::kCheck, false, false),
               col("N_sType", "业务类别"),
               col("N_billNO", "单据号"),
               col("N_jsDate", "日期"),
               col("N_sName", "名称"),
               col("N_Total", "数量", kNumber),
               col("N_Price", "单价", kNumber),
               col("N_pkid", "明细编号", kText, true),
               col("N_TotalMoney", "应付金额", kNumber),
               col("N_HavePay", "已核销", kNumber),
               col("N_PayMoney", "本次核销", kNumber, false, false),
               col("N_CGComID", "单位编号", kText, true),
               col("N_CGComName", "往来单位", kButton, false, false),
               col("N_ContractID", "合同", kText, true),
               col("N_ContractNO", "合同编号", kButton, false, false),
               col("N_Notes", "备注", kText, false, false),
               col("N_IsLock", "校核", framework::formgen::kCheck, false, false)};
    s.recordRows = 6;
    s.captionNames = {{QStringLiteral("CGComName"), QStringLiteral("N_CGComName")}, {QStringLiteral("Notes"), QStringLiteral("N_Notes")}};
    return s;
}

}  // namespace

void DigitColumns(std::vector<LineColumn>& lines, char first) { digits(lines, first); }

std::vector<FormSpec> FinanceFormSpecs() {
    std::vector<FormSpec> out{ledger("ZJ应收应付总帐.cll", "应收应付总帐", false),
                              ledger("ZJ应收应付帐款.cll", "应收应付月报", true),
                              voucher("ZJ支付凭证.cll", "收付凭证", false),
                              voucher("ZJ合同收付凭证.cll", "合同收付凭证", true),
                              accountingVoucher(),
                              writeOff()};
    for (FormSpec& s : LedgerFormSpecs()) out.push_back(std::move(s));
    return out;
}

}  // namespace veltrane::contracts::forms
