// The templates of the labour-team and subcontract settlement bills and of their reports.
// Bills: the bill's header cells (number, project, team or subcontractor, period, kind of works),
// hidden cells the windows read, and the lines; the sub-item name column "N_SubProjName" also
// binds the line's SName (it also carries the name N_SName) and has the sub-item id (N_SubProjID) to
// its right. Reports: the header
// cells the report windows write and the columns of their query's rows.
#include "contract_forms.h"

namespace veltrane::contracts::forms {

namespace {

using framework::formgen::kButton;
using framework::formgen::kDate;
using framework::formgen::kNumber;
using framework::formgen::kText;
using framework::formgen::kWhole;

// The name is decoded as Latin-1 and the label and note as UTF-8, so only captions and pick names
// may be Chinese. For a kButton cell the note names the pick its button runs; the other cells
// leave it empty.
MasterCell cell(const char* name, const char* label, int kind = kText, const char* note = "") {
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, QString::fromUtf8(note), {}};
}
// Columns are editable unless readOnly is passed, so a report has to lock its columns itself, as
// the loops over c.readOnly below do. The name goes through fromLatin1, so a field name in Chinese
// would come out garbled here. The note and the bound field stay empty; a caller that needs one
// sets it afterwards, as subItem() does.
LineColumn column(const char* name, const char* caption, int kind = kText, bool hidden = false, bool readOnly = false) {
    return {QString::fromLatin1(name), QString::fromUtf8(caption), kind, {}, hidden, readOnly, {}};
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) out << QString::fromLatin1(n);
    return out;
}

// The header of a labour-team bill: the team is picked in M_ProjGroupName.
std::vector<MasterCell> teamHead() {
    // Cells fill the sheet two to a row, so these ten give five rows and their order here is their
    // order on screen. The labour company is plain text, unlike in subcontractHead(), because only
    // the team has a pick button.
    return {cell("M_BillNo", "单据编号"),        cell("M_ProjName", "项目名称"),
            cell("M_CGComName", "劳务单位"),     cell("M_ProjGroupName", "班组", kButton, "班组"),
            cell("M_JSYear", "核算年", kWhole),  cell("M_JSMonth", "核算月", kWhole),
            cell("M_JSDate", "核算日期", kDate), cell("M_JSTYPE", "结算类别"),
            cell("M_ContractNO", "合同编号"),    cell("M_GroupMgr", "班组长")};
}

// The header of a subcontract bill: the subcontractor is picked in M_CGComName.
std::vector<MasterCell> subcontractHead() {
    // Both parties are picked here, and the team's pick is noted "分包班组" rather than the "班组" of
    // teamHead(), which keeps the two picks apart. Nine cells at two to a row leave the contract
    // number alone on the fifth row.
    return {cell("M_BillNo", "单据编号"),
            cell("M_ProjName", "项目名称"),
            cell("M_CGComName", "分包单位", kButton, "单位"),
            cell("M_ProjGroupName", "班组", kButton, "分包班组"),
            cell("M_JSYear", "核算年", kWhole),
            cell("M_JSMonth", "核算月", kWhole),
            cell("M_JSDate", "核算日期", kDate),
            cell("M_JSTYPE", "结算类别"),
            cell("M_ContractNO", "合同编号")};
}

// The ids behind the visible names, such as M_ProjGroupID for M_ProjGroupName, plus the bill's
// state cells. Both kinds of bill get the same set through bill().
std::vector<QString> billHidden() {
    std::vector<QString> out;
    for (const QString& n : names({"M_CGComID", "M_ProjGroupID", "M_ProjID", "M_ComID", "M_IsAudi", "M_ContractID", "M_MachID"}))
        out.push_back(n);
    return out;
}

// Returns the opening pair of a bill's lines. The hidden id has to stay directly right of the
// name, so callers append their columns after the pair and put nothing between.
std::vector<LineColumn> subItem(const char* caption = "分部分项") {
    LineColumn name = column("N_SubProjName", caption, kButton);
    name.field = QStringLiteral("SName");  // the column also carries the name N_SName
    return {name, column("N_SubProjID", "编号", kText, true)};
}

// Measurement and provisional bills (kinds 1, 6, 7, 8, 9): quantity, price, amount.
std::vector<LineColumn> measuredLines() {
    // Record columns start at sheet column 3, so the pair from subItem() takes 3 and 4, quantity
    // and price stand in 7 and 8, and the amount in 9. Quantity and price are typed while the
    // amount is read-only. The audit mark is hidden and comes last, so it shifts no visible
    // column.
    std::vector<LineColumn> l = subItem();
    for (LineColumn c :
         {column("N_TheUnit", "单位"), column("N_JSType", "类别"), column("N_Total", "数量", kNumber), column("N_Price", "单价", kNumber),
          column("N_TotalMoney", "金额", kNumber, false, true), column("N_sMemo", "备注"), column("N_IsAudi", "审核", kText, true)})
        l.push_back(c);
    return l;
}

// Provisional settlements (labour kind 2, subcontract kind 1): with the payment ratio and the
// control quantity.
std::vector<LineColumn> provisionalLines() {
    // Keeps the order of measuredLines() up to the amount in sheet column 9. The typed ratio and
    // the read-only control quantity follow in 10 and 11, which moves the memo from column 10 to
    // 12.
    std::vector<LineColumn> l = subItem();
    for (LineColumn c :
         {column("N_TheUnit", "单位"), column("N_JSType", "类别"), column("N_Total", "数量", kNumber), column("N_Price", "单价", kNumber),
          column("N_TotalMoney", "金额", kNumber, false, true), column("N_DisCount", "付款比例", kNumber),
          column("N_kzl", "控制量", kNumber, false, true), column("N_sMemo", "备注"), column("N_IsAudi", "审核", kText, true)})
        l.push_back(c);
    return l;
}

// Supplementary settlements (kind 5): the completed quantities picked, the settled quantity typed.
std::vector<LineColumn> supplementLines() {
    // Here the price comes before the quantities, and there is neither N_Total nor a memo column.
    // Price, settled quantity, deduction and ratio can be typed; the provisional, paid, control
    // and settlement figures are read-only.
    std::vector<LineColumn> l = subItem();
    for (LineColumn c : {column("N_TheUnit", "单位"), column("N_JSType", "类别"), column("N_Price", "单价", kNumber),
                         column("N_zjl", "暂结量", kNumber, false, true), column("N_sjl", "结算量", kNumber),
                         column("N_yjje", "暂结金额", kNumber, false, true), column("N_kkje", "扣款金额", kNumber),
                         column("N_havepay", "已付金额", kNumber, false, true), column("N_kzl", "控制量", kNumber, false, true),
                         column("N_TotalMoney", "结算金额", kNumber, false, true), column("N_DisCount", "付款比例", kNumber),
                         column("N_IsAudi", "审核", kText, true)})
        l.push_back(c);
    return l;
}

// The labour cost bill (kind 0): lines by labour code, typed.
std::vector<LineColumn> labourCostLines() {
    // These lines do not start with subItem(): N_SName is a column of its own, with no pick button
    // and no hidden id beside it. Only the amount and the hidden audit mark are not for typing.
    return {column("N_MaterialID", "编号"),
            column("N_SName", "名称"),
            column("N_TheUnit", "单位"),
            column("N_JSType", "类别"),
            column("N_Total", "数量", kNumber),
            column("N_Price", "单价", kNumber),
            column("N_TotalMoney", "金额", kNumber, false, true),
            column("N_DisCount", "付款比例", kNumber),
            column("N_sMemo", "备注"),
            column("N_IsAudi", "审核", kText, true)};
}

// Puts the parts of a bill together. Head and lines are taken by value and moved into the spec, so
// callers can pass freshly built vectors without a further copy.
FormSpec bill(const char* file, const char* title, std::vector<MasterCell> head, std::vector<LineColumn> lines, bool memo) {
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = std::move(head);
    s.hiddenCells = billHidden();
    s.lines = std::move(lines);
    s.recordRows = 5;
    s.footer = {cell("M_OperaterID", "制单人"), cell("M_AssessorID", "审核人")};
    // Inserted at the front, so the footer reads memo, maker, assessor; without it only the last
    // two remain. This is one cell for the whole bill, apart from the N_sMemo column of the lines.
    if (memo) s.footer.insert(s.footer.begin(), cell("M_sMemo", "收方说明"));
    return s;
}

// Reports: the named header cells, one empty record row the rows fill.
FormSpec report(const char* file, const char* title, std::vector<MasterCell> head, std::vector<LineColumn> lines) {
    // Sets three record rows, against five in bill(), and no hidden cells or footer. The columns'
    // readOnly flags are left as they come, because the ledgers pass a tick column that must stay
    // editable.
    FormSpec s;
    s.file = QString::fromUtf8(file);
    s.title = QString::fromUtf8(title);
    s.master = std::move(head);
    s.lines = std::move(lines);
    s.recordRows = 3;
    return s;
}

std::vector<LineColumn> summaryColumns(bool perParty) {
    std::vector<LineColumn> l;
    // The two party columns come first and push the rest right: the sub-item code stands in sheet
    // column 3 without them and in column 5 with them.
    if (perParty) {
        l.push_back(column("N_CGComName", "单位名称"));
        l.push_back(column("N_ProjGroupName", "班组"));
    }
    for (LineColumn c : {column("N_SubProjID", "编号"), column("N_SName", "分部分项"), column("N_TheUnit", "单位"),
                         column("N_Total", "数量", kNumber), column("N_Price", "单价", kNumber), column("N_TotalMoney", "金额", kNumber)})
        l.push_back(c);
    for (LineColumn& c : l) c.readOnly = true;
    return l;
}

// The sub-item detail: column 8 of the sheet (the sixth column) names the subtotal rows.
std::vector<LineColumn> detailColumns() {
    // The order matters: N_SName is the sixth entry, and with the first record column at sheet
    // column 3 it lands in column 8. A column added before it would move the subtotal names away
    // from there. The two hidden fields stand at the end for the same reason.
    std::vector<LineColumn> l = {column("N_ProjName", "项目名称"),
                                 column("N_CGComName", "劳务单位"),
                                 column("N_BillNO", "单据编号"),
                                 column("N_JSDate", "日期"),
                                 column("N_SubProjID", "编号"),
                                 column("N_SName", "分部分项"),
                                 column("N_TheUnit", "单位"),
                                 column("N_Total", "数量", kNumber),
                                 column("N_Price", "单价", kNumber),
                                 column("N_TotalMoney", "金额", kNumber),
                                 column("N_MachID", "单据", kText, true),
                                 column("N_OperType", "类型", kWhole, true)};
    for (LineColumn& c : l) c.readOnly = true;
    return l;
}

}  // namespace

// Makes the file-local report() available to the other template files; ledger_forms.cpp builds its
// ledgers through it.
FormSpec ReportForm(const char* file, const char* title, std::vector<MasterCell> head, std::vector<LineColumn> lines) {
    return report(file, title, std::move(head), std::move(lines));
}

// Bills come first, then reports. A template is looked up by its file name, so that name must be
// unique, while titles may repeat.
std::vector<FormSpec> SettlementFormSpecs() {
    std::vector<FormSpec> out;
    // The first three bills pass true for memo and so carry the M_sMemo footer cell; the
    // settlement bills after them do not.
    out.push_back(bill("RG班组收方.cll", "班组工程收方单", teamHead(), measuredLines(), true));
    out.push_back(bill("RG清包收方.cll", "清包收方单", teamHead(), measuredLines(), true));
    out.push_back(bill("RG零星工程收方.cll", "零星工程收方单", teamHead(), measuredLines(), true));
    out.push_back(bill("RG人工收方暂结单.cll", "人工费暂结单", teamHead(), provisionalLines(), false));
    out.push_back(bill("RG人工收方结算单.cll", "人工费补结单", teamHead(), supplementLines(), false));
    // Has the same title as "RG人工收方暂结单.cll" above but different lines: measuredLines() has no
    // payment ratio or control quantity.
    out.push_back(bill("RG人工费暂结单.cll", "人工费暂结单", teamHead(), measuredLines(), false));
    out.push_back(bill("RG辅材费暂结单.cll", "辅材费暂结单", teamHead(), measuredLines(), false));
    out.push_back(bill("RG机械费暂结单.cll", "机械费暂结单", teamHead(), measuredLines(), false));
    out.push_back(bill("RG周材费暂结单.cll", "周材费暂结单", teamHead(), measuredLines(), false));
    out.push_back(bill("人工方单表.cll", "劳务费用单", teamHead(), labourCostLines(), false));
    // The subcontract bills reuse the labour bills' line sets and differ in the header, where the
    // subcontractor is picked.
    out.push_back(bill("FB分包暂结单.cll", "分包暂结算单", subcontractHead(), provisionalLines(), false));
    out.push_back(bill("FB分包结算单1.cll", "分包补结算单", subcontractHead(), supplementLines(), false));

    // M_JSDate is a text cell here, not kDate as in the bills, since it holds a period rather than
    // a single day.
    const std::vector<MasterCell> period = {cell("M_ProjName", "项目名称"), cell("M_JSDate", "期间")};
    {
        // N_Total carries the provisional quantity here, next to the settled one in N_sjl. Two
        // columns share the caption "类型": N_sMark is shown and N_OperType is hidden, so they can
        // be told apart only by name.
        std::vector<LineColumn> l = {column("N_BillNO", "单据编号"),
                                     column("N_JSDate", "日期"),
                                     column("N_CGComName", "分包单位"),
                                     column("N_SubProjID", "编号"),
                                     column("N_SName", "分部分项"),
                                     column("N_TheUnit", "单位"),
                                     column("N_Total", "暂结量", kNumber),
                                     column("N_sjl", "结算量", kNumber),
                                     column("N_Price", "单价", kNumber),
                                     column("N_TotalMoney", "金额", kNumber),
                                     column("N_DisCount", "付款比例", kNumber),
                                     column("N_RealyPay", "应付金额", kNumber),
                                     column("N_sMark", "类型"),
                                     column("N_MachID", "单据", kText, true),
                                     column("N_OperType", "类型", kWhole, true)};
        for (LineColumn& c : l) c.readOnly = true;
        out.push_back(report("RG劳务费用台帐.cll", "工程分包明细台帐", {cell("M_ProjName", "项目名称")}, l));
    }
    out.push_back(report("RG分部分项汇总.cll", "分部分项汇总", period, summaryColumns(false)));
    out.push_back(
        report("RG分部分项明细.cll", "分部分项明细", {cell("M_ProjName", "项目名称"), cell("M_RepName", "报表")}, detailColumns()));
    // Same columns as the report before it, so the subtotal names stay in sheet column 8; only the
    // header cells differ.
    out.push_back(report("RG单位工程汇总.cll", "单位工程汇总",
                         {cell("M_ProjName", "项目名称"), cell("M_CGComName", "劳务单位"), cell("M_ProjGroupName", "班组")},
                         detailColumns()));
    // Shared by the three summaries below. report() takes its head by value, so each call moves
    // from its own copy and this one stays intact.
    const std::vector<MasterCell> teamPeriod = {cell("M_ProjName", "项目名称"), cell("M_JSDate", "期间"), cell("M_ProjGroupName", "班组"),
                                                cell("M_CGRS", "出勤人数", kNumber)};
    out.push_back(report("FB分包汇总.cll", "工程分包汇总", teamPeriod, summaryColumns(true)));
    out.push_back(report("SG班组收方汇总.cll", "班组收方汇总", teamPeriod, summaryColumns(true)));
    out.push_back(report("SG清包收方汇总.cll", "清包收方汇总", teamPeriod, summaryColumns(true)));
    {
        // One row per person of a team, with no sub-item columns, so the list is built here
        // instead of by summaryColumns().
        std::vector<LineColumn> l = {column("N_ProjGroupName", "班组"), column("N_ClerkName", "姓名"),
                                     column("N_cqDate", "出勤天数", kNumber), column("N_TotalMoney", "完成产值", kNumber),
                                     column("N_rjcz", "人均产值", kNumber)};
        for (LineColumn& c : l) c.readOnly = true;
        out.push_back(report("rg班组完工量分析.cll", "班组完成量人工分析", {cell("M_ProjName", "项目名称"), cell("M_JSDate", "期间")}, l));
    }
    return out;
}

}  // namespace veltrane::contracts::forms
