// The templates of the receivables and payables ledgers: one record row per counterparty (the
// general ledger) or per counterparty and month (the monthly report), the amounts under the
// Chinese field names the server answers.
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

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
    for (const auto& [name, caption] : {std::pair{"N_应收", "应收(元)"}, std::pair{"N_已收", "已收(元)"}, std::pair{"N_应付", "应付/费用(元)"},
                                        std::pair{"N_已付", "已付(元)"}, std::pair{"N_余额", "余额(元)"}})
        s.lines.push_back(column(name, caption, kNumber));
    s.recordRows = 3;
    return s;
}

}  // namespace

std::vector<FormSpec> FinanceFormSpecs() {
    return {ledger("ZJ应收应付总帐.cll", "应收应付总帐", false), ledger("ZJ应收应付帐款.cll", "应收应付月报", true)};
}

}  // namespace veltrane::contracts::forms
