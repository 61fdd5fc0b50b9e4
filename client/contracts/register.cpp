/*
 * Makes the module's windows and menu actions known to the client, once per run.
 * RegisterContractWindows first adds the action rows through RegisterContractActions and then ties
 * each window class name to a factory that builds the window on demand. Rows and factories meet
 * only through the class name as text, so a row can open a window only if its name is spelled
 * exactly as registered. Each of the two functions guards itself with its own static flag, which
 * makes repeated calls harmless in either order. ContractWindowClasses gives the same names as a
 * plain list, kept by hand.
 */
#include "veltrane/contracts/register.h"

#include "billlists/bill_lists.h"
#include "accountledger/account_books.h"
#include "change/contract_change.h"
#include "expense/fina_expense.h"
#include "exec/contract_exec.h"
#include "fundledgers/fund_ledgers.h"
#include "fundplans/fund_plans.h"
#include "ledger/arap_ledgers.h"
#include "opening/financing_init.h"
#include "voucher/vouchers.h"
#include "writeoff/writeoff_bill.h"
#include "list/contract_list.h"
#include "person/contract_person.h"
#include "records/contract_records.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "sheet/contract_sheet.h"
#include "single/contract_single.h"
#include "stock/contract_stock.h"
#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/client/window_factory.h"

namespace veltrane::contracts {

namespace {
// Ties a class name to the factory for one pair of types: Window is the widget that is shown,
// Rules the form logic behind it. Only the factory is handed over, so no window is built at
// registration. The compiler checks the two types but not the name, and a typing slip in it shows
// up only when something asks for the window. Rules with other constructor needs are registered
// with a lambda of their own instead.
template <typename Window, typename Rules>
void add(const char* name) {
    framework::RegisterWindowClass(name, framework::NewRulesWindow<Window, Rules>);
}
}  // namespace

// Returns the names without looking at the registry, so the answer is the same before and after
// RegisterContractWindows. The list and the registrations below hold the same 36 names in the same
// order; a window added, renamed or removed has to be changed in both places, and in the action
// rows that open it.
QStringList ContractWindowClasses() {
    return {QStringLiteral("TFrmContractInfoMD"),     QStringLiteral("TFrmContractInfoInstall"),
            QStringLiteral("TFrmContractInfoList"),   QStringLiteral("TFrmContractInfoSingle"),
            QStringLiteral("TFrmContractStockInfo"),  QStringLiteral("TFrmContractExec"),
            QStringLiteral("TFrmContractPersonSet"),  QStringLiteral("TFrmPayInfo"),
            QStringLiteral("TFrmReportInfo"),         QStringLiteral("TFrmFinaChgTotal"),
            QStringLiteral("TFrmProjPayMentInfoEx"),  QStringLiteral("TFrmProjGCFB"),
            QStringLiteral("TFrmProjPayMentList"),    QStringLiteral("TFrmFBDList"),
            QStringLiteral("TFrmRepPayMentDetail"),   QStringLiteral("TFrmRepPaymentTotalSub"),
            QStringLiteral("TFrmRepPayMentDetailEx"), QStringLiteral("TFrmRepGCFBTJ"),
            QStringLiteral("TFrmRepGCFBTJrgfx"),      QStringLiteral("TFrmCGComARAPDetail"),
            QStringLiteral("TFrmCGComARAPTotal"),     QStringLiteral("TFrmCGComARAPMonthTotal"),
            QStringLiteral("TFrmFinancingInit"),      QStringLiteral("TFrmARAPInvoice"),
            QStringLiteral("TFrmFinaInvoice"),        QStringLiteral("TFrmWriteOffBill"),
            QStringLiteral("TFrmFinaExpense"),        QStringLiteral("TFrmCWList"),
            QStringLiteral("TFrmFinaExpenseList"),    QStringLiteral("TFrmARAPDetail"),
            QStringLiteral("TFrmARAPTotal"),          QStringLiteral("TFrmRepExpenseDetail"),
            QStringLiteral("TFrmFinaDetail"),         QStringLiteral("TFrmRepCWDetail"),
            QStringLiteral("TFrmAPListList"),         QStringLiteral("TFrmDRzjjh")};
}

// Entry point for the whole module: one call sets up both the action rows and the window
// factories. To add a window, register it here, put its name into ContractWindowClasses and, if a
// menu entry is to open it, add a row in RegisterContractActions.
void RegisterContractWindows() {
    static bool registered = false;  // once: a window class has one registration
    // A second call ends here, before it could hand the registry a name it already has.
    if (registered) return;
    // Set before the work starts, so a call that comes in while the registrations are still
    // running returns at once. It also means that a run cut short by an exception isn't repeated
    // by a later call. The flag is a plain bool without a lock, so calls must not overlap on
    // different threads.
    registered = true;
    // The rows go in while none of the classes below is registered yet. That works because they
    // carry window names as text, to be looked up when an action is used. RegisterContractActions
    // keeps a flag of its own, so the rows aren't doubled if it was already called separately.
    RegisterContractActions();
    // One class serves many menu entries: the rows for construction, leasing, subcontract and
    // purchase contracts, the fund plan and others all name TFrmContractInfoMD and differ in the
    // .cll file, title and short code they pass, such as GCHT or ZCHT. A change made for one kind
    // of contract therefore reaches all of them.
    add<ContractSheetWindow, TFrmContractInfoMD>("TFrmContractInfoMD");
    add<ContractSheetWindow, TFrmContractInfoInstall>("TFrmContractInfoInstall");
    // Registered by name like the rest, although no action row below opens it; code that wants
    // this window has to ask for it by its class name.
    add<ContractListWindow, TFrmContractInfoList>("TFrmContractInfoList");
    // Shared in the same way as TFrmContractInfoMD: the rows for the cost plan, its change, the
    // construction scheme and the project management contract all open this class with different
    // .cll files.
    add<framework::SheetFormWindow, TFrmContractInfoSingle>("TFrmContractInfoSingle");
    add<framework::SheetFormWindow, TFrmContractStockInfo>("TFrmContractStockInfo");
    add<framework::SheetFormWindow, TFrmContractExec>("TFrmContractExec");
    // Written out because these rules take a QString besides the environment. The unique_ptr
    // passes the ownership of the rules to the window, while the window itself is returned as a
    // raw pointer with its parent already given. The return type is spelled out, as the lambda
    // would otherwise return ContractPersonWindow* rather than QWidget*.
    framework::RegisterWindowClass("TFrmContractPersonSet", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new ContractPersonWindow(std::make_unique<TFrmContractPersonSet>(env, QString()), parent);
    });
    // The two record windows have no action row below either. The registered name starts with a T,
    // while the FormName their constructors set, FrmPayInfo or FrmReportInfo, does not; only the
    // former finds the factory here.
    add<framework::SheetFormWindow, TFrmPayInfo>("TFrmPayInfo");
    add<framework::SheetFormWindow, TFrmReportInfo>("TFrmReportInfo");
    add<framework::SheetFormWindow, TFrmFinaChgTotal>("TFrmFinaChgTotal");
    // The settlement bills for labour, auxiliary material, machinery and turnover material share
    // this class, told apart by the values in their rows: 人工费暂结单 appears once with "2" and oper001
    // and once with "6" and oper009. Checks added to the class have to hold for each of these
    // bills.
    add<SettlementBillWindow, TFrmProjPayMentInfoEx>("TFrmProjPayMentInfoEx");
    add<SettlementBillWindow, TFrmProjGCFB>("TFrmProjGCFB");
    // The rows that open this list pass conditions such as " and opertype=8", which fit only
    // behind an existing condition. The one for types 7 and 9 needs its brackets: "and" binds
    // tighter than "or", so without them every bill of type 9 would come through, whatever the
    // conditions in front say.
    add<SettlementListWindow, TFrmProjPayMentList>("TFrmProjPayMentList");
    add<SettlementListWindow, TFrmFBDList>("TFrmFBDList");
    add<SettlementReportWindow, TFrmRepPayMentDetail>("TFrmRepPayMentDetail");
    add<SettlementReportWindow, TFrmRepPaymentTotalSub>("TFrmRepPaymentTotalSub");
    add<SettlementReportWindow, TFrmRepPayMentDetailEx>("TFrmRepPayMentDetailEx");
    // The rows for this report write " and a.opertype=1", with the prefix a. The condition works
    // only in a query that gives the table with opertype the alias a, so the alias and these rows
    // must change together.
    add<SettlementReportWindow, TFrmRepGCFBTJ>("TFrmRepGCFBTJ");
    add<SettlementReportWindow, TFrmRepGCFBTJrgfx>("TFrmRepGCFBTJrgfx");
    // This detail report gets the general AncestorWindow, while the two total reports after it use
    // SettlementReportWindow. The widget type is chosen per registration and doesn't follow from
    // the name of the rules class.
    add<framework::AncestorWindow, TFrmCGComARAPDetail>("TFrmCGComARAPDetail");
    add<SettlementReportWindow, TFrmCGComARAPTotal>("TFrmCGComARAPTotal");
    add<SettlementReportWindow, TFrmCGComARAPMonthTotal>("TFrmCGComARAPMonthTotal");
    add<framework::AncestorWindow, TFrmFinancingInit>("TFrmFinancingInit");
    // Two rows open this class, 财务收付凭证 with "1" and 合同收支记账 with "2", both on Fina001 and Fina0011.
    // The second table is also the one TFrmPayInfo reads, so a change to how its lines are written
    // concerns both places.
    add<framework::SheetFormWindow, TFrmARAPInvoice>("TFrmARAPInvoice");
    add<framework::SheetFormWindow, TFrmFinaInvoice>("TFrmFinaInvoice");
    add<framework::SheetFormWindow, TFrmWriteOffBill>("TFrmWriteOffBill");
    // Opened for other expenses, invoices and cheques alike; the rows differ in their .cll file
    // and title, and the first two also name different tables, oper004 and FP001.
    add<framework::SheetFormWindow, TFrmFinaExpense>("TFrmFinaExpense");
    add<FinanceBillListWindow, TFrmCWList>("TFrmCWList");
    add<FinanceBillListWindow, TFrmFinaExpenseList>("TFrmFinaExpenseList");
    // The ledgers and finance reports from here to TFrmRepCWDetail reuse the widget of the
    // settlement reports, so a change to SettlementReportWindow shows in them as well.
    add<SettlementReportWindow, TFrmARAPDetail>("TFrmARAPDetail");
    add<SettlementReportWindow, TFrmARAPTotal>("TFrmARAPTotal");
    add<SettlementReportWindow, TFrmRepExpenseDetail>("TFrmRepExpenseDetail");
    add<SettlementReportWindow, TFrmFinaDetail>("TFrmFinaDetail");
    add<SettlementReportWindow, TFrmRepCWDetail>("TFrmRepCWDetail");
    add<FundPlanListWindow, TFrmAPListList>("TFrmAPListList");
    // made at start-up over the running client's context; each import hands it the context of the window it imports into
    framework::RegisterWindowClass("TFrmDRzjjh", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        // There is no separate rules object: the class is itself the widget, and of the
        // environment it receives just the context.
        return new TFrmDRzjjh(env.context, parent);
    });
}

// The module's rows of the action list, once: the windows they open are the module's.
void RegisterContractActions() {
    // Separate from the flag in RegisterContractWindows, because this function can also be called
    // by itself; the rows are added once whichever call comes first.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using namespace core::actionrows;
    // Each row starts with the action's name, a group and a caption. Captions repeat, 暂结单据列表 for
    // instance stands in four rows, so the action name is what tells rows apart. The name given to
    // child or modal must be one registered above. Rows with emptyHandler or noHandler name no
    // window. actManWorkPay and ActQBSF carry the same values for the same window, so an edit to
    // one usually belongs in the other too.
    core::RegisterActions(Rows({
        A("actProjPayMentInfoList", "RGGL", "暂结单据列表")
            .hint("项目人工")
            .tag(110)
            .branch(B().run({TT("0"), MT("VIEW_Oper001List"), DT("oper0011"), SQ("")}).child("TFrmProjPayMentList").endProgress().tab(2)),
        A("actManWorkPay", "RGGL", "劳务费用单")
            .hint("人工费用")
            .tag(110)
            .handler("ActQBSFExecute")
            .branch(B().run({CF("RG清包收方.cll"), TT("1"), MT("oper009"), DT("oper0091")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("actManWorkPayEx", "RGGL", "班组工程收方")
            .branch(B().run({CF("RG班组收方.cll"), TT("1"), MT("oper009"), DT("oper0091")})
                        .session({CK(""), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("actRepPaymentTotalSub", "RGGL", "分项暂结汇总")
            .branch(B().run({CF("RG分部分项汇总.cll"), V1("oper0011"), V2("oper001")}).child("TFrmRepPaymentTotalSub")),
        A("actRepPayMentDetailEx", "RGGL", "分项暂结明细")
            .branch(B().run({MN, CF("RG分部分项明细.cll"), MT("oper001"), DT("oper0011"), SQ("")}).child("TFrmRepPayMentDetailEx")),
        A("ActZJDlist", "RGGL", "收方单列表")
            .branch(B().run({TT("1"), MT("VIEW_Oper009List"), DT("oper0091"), SQ(" and opertype=1")})
                        .child("TFrmProjPayMentList")
                        .endProgress()
                        .tab(1)),
        A("ActRGFD", "RGGL", "人工费暂结单")
            .branch(B().run({CF("RG人工收方暂结单.cll"), TT("2"), MT("oper001"), DT("oper0011")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("ActGCJSD", "RGGL", "人工费补结单")
            .branch(B().run({CF("RG人工收方结算单.cll"), TT("5"), MT("oper001"), DT("oper0011")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")),
        A("Actirgfzjd", "RGGL", "人工费暂结单")
            .branch(B().run({CF("RG人工费暂结单.cll"), TT("6"), MT("oper009"), DT("oper0091")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("Actifcfzjd", "RGGL", "辅材费暂结单")
            .branch(B().run({CF("RG辅材费暂结单.cll"), TT("7"), MT("oper009"), DT("oper0091")})
                        .session({CK("材料"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("Actijxfzjd", "RGGL", "机械费暂结单")
            .branch(B().run({CF("RG机械费暂结单.cll"), TT("8"), MT("oper009"), DT("oper0091")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("ActQBSF", "RGGL", "清包收方暂结")
            .branch(B().run({CF("RG清包收方.cll"), TT("1"), MT("oper009"), DT("oper0091")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("ActiQBSFHZ", "RGGL", "清包收方汇总")
            .branch(B().run({CF("SG清包收方汇总.cll"), MT("oper009"), DT("oper0091"), SQ(" and a.opertype=1"), TT("6")})
                        .child("TFrmRepGCFBTJ")),
        A("act1lxgcsf", "RGGL", "零星工程收方")
            .branch(B().run({CF("RG零星工程收方.cll"), TT("1"), MT("oper009"), DT("oper0091")})
                        .session({CK(""), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("actRepGCFBTJrgfx", "RGGL", "人均产值")
            .branch(B().run({CF("rg班组完工量分析.cll"), SQ(" "), TT("2")}).child("TFrmRepGCFBTJrgfx")),
        A("actFBDetail", "FBMgr", "分包暂结明细").tag(110).branch(B().child("TFrmRepPayMentDetail").endProgress()),
        A("actFBJSD", "FBMgr", "分包暂结算单")
            .branch(B().run({CF("FB分包暂结单.cll"), TT("1")}).session({CK("分包"), TC("1")}).modal("TFrmProjGCFB")),
        A("ActFBDList", "FBMgr", "分包单据列表").branch(B().run({TT("1")}).child("TFrmFBDList")),
        A("ActFBTJ", "FBMgr", "分包汇总统计")
            .branch(B().run({CF("FB分包汇总.cll"), MT("oper008"), DT("oper0081"), SQ(" "), TT("5")}).child("TFrmRepGCFBTJ")),
        A("Actfbjs", "FBMgr", "分包补结算单")
            .branch(B().run({CF("FB分包结算单1.cll"), TT("5")}).session({CK("分包"), TC("1")}).modal("TFrmProjGCFB")),
        A("CostringPaymentInfo", "CostAna", "其它发生费用")
            .hint("其它费用详单")
            .tag(150)
            .branch(B().run({MN, CF("CB其它费用.cll"), TT("费用"), MT("oper004"), DT("oper0041")})
                        .session({CK(""), TC("5")})
                        .modal("TFrmFinaExpense")
                        .endProgress()),
        A("actRepExpenseDetail", "CostAna", "其它费用台帐").branch(B().child("TFrmRepExpenseDetail").endProgress()),
        A("actCbjhbg", "Plan", "成本计划变更")
            .tag(150)
            .branch(B().run({CF("HT成本计划变更.cll"), TT("成本计划变更"), V3("CBJHBG")}).modal("TFrmContractInfoSingle")),
        A("actCGComAPARDetail", "Rep", "应收应付明细").branch(B().child("TFrmCGComARAPDetail").endProgress().click("btnQryEx")),
        A("actCGComARAPMonthTotal", "Rep", "应收应付月报").branch(B().child("TFrmCGComARAPMonthTotal")),
        A("Actisfzjdjlb", "SGSF", "暂结单据列表")
            .branch(B().run({TT("0"), MT("VIEW_Oper009List"), DT("oper0091"), SQ("")}).child("TFrmProjPayMentList").endProgress()),
        A("Action2", "SGSF", "暂结单据列表")
            .branch(B().run({TT("0"), MT("VIEW_Oper009List"), DT("oper0091"), SQ(" and (opertype=7 or opertype=9)")})
                        .child("TFrmProjPayMentList")
                        .endProgress()
                        .tab(3)),
        A("Action3", "SGSF", "暂结单据列表")
            .branch(B().run({TT("0"), MT("VIEW_Oper009List"), DT("oper0091"), SQ(" and opertype=8")})
                        .child("TFrmProjPayMentList")
                        .endProgress()
                        .tab(4)),
        A("Action5", "SGSF", "班组收方汇总")
            .branch(B().run({CF("SG班组收方汇总.cll"), MT("oper009"), DT("oper0091"), SQ(" and a.opertype=1"), TT("6")})
                        .child("TFrmRepGCFBTJ")),
        A("actContractExec", "Contract", "合同执行").tag(500).image(33).branch(B().modal("TFrmContractExec").endProgress()),
        A("actContractConstructInfo", "Contract", "建设施工合同")
            .branch(B().run({CF("HT建设施工合同表.cll"), TT("建设施工合同"), V3("GCHT")}).session({TC("1")}).modal("TFrmContractInfoMD")),
        A("actContractMaterialTencInfo", "Contract", "周材租赁合同")
            .branch(B().run({CF("HT周转材料租赁合同表.cll"), TT("材料租赁合同"), V3("ZCHT")})
                        .session({TC("4")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("actContractEnquipmentInfo", "Contract", "设备租赁合同")
            .branch(B().run({CF("HT设备租赁合同表.cll"), TT("设备租赁合同"), V3("SBZL")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("actContractStockInfo", "Contract", "材料采购合同").branch(B().modal("TFrmContractStockInfo").endProgress()),
        A("actcontractworkInfo", "Contract", "劳务分包合同")
            .branch(B().run({CF("HT劳务分包合同表.cll"), TT("劳务分包合同"), V3("LWFB")})
                        .session({TC("1")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("actContractsubcontractInfo", "Contract", "工程分包合同")
            .branch(B().run({CF("HT分包合同表.cll"), TT("工程分包合同"), V3("GCFB")})
                        .session({TC("1")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("actContractProjMgrInfo", "Contract", "项目管理合同")
            .branch(B().run({CF("HT项目管理合同表.cll"), TT("项目管理合同"), V3("XMHT")}).modal("TFrmContractInfoSingle").endProgress()),
        A("actSGZZFA", "Contract", "施工方案")
            .branch(B().run({CF("HT施工组织方案.cll"), TT("施工组织方案"), V3("SGZZFA")}).modal("TFrmContractInfoSingle")),
        A("actContractEnquipmentInstall", "Contract", "设备安装合同")
            .branch(B().run({CF("HT设备安装合同.cll"), TT("设备安装合同"), V3("SBAZ")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("actContractServiceList", "Contract", "服务合同列表").hidden().emptyHandler(),
        A("actActHTWWT", "Contract", "合同外委托单").emptyHandler(),
        A("actsjbgxg", "Contract", "设计变更修改").emptyHandler(),
        A("actjsbgxg", "Contract", "技术变更修改").emptyHandler(),
        A("actgcbghq", "Contract", "工程变更会签").emptyHandler(),
        A("actkcsfjl", "Contract", "坑槽收方记录").emptyHandler(),
        A("actxcsfqz", "Contract", "现场收方签证").emptyHandler(),
        A("Action8", "Contract", "设备采购合同")
            .branch(B().run({CF("HT设备采购合同表.cll"), TT("设备采购合同"), V3("sbcgHT")}).modal("TFrmContractInfoMD")),
        A("ActZZCZJ", "Material", "周材费暂结单")
            .branch(B().run({CF("RG周材费暂结单.cll"), TT("9"), MT("oper009"), DT("oper0091")})
                        .session({CK("材料"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("actCBJHS", "Ctl", "成本计划书")
            .branch(B().run({CF("HT成本计划书.cll"), TT("成本计划书"), V3("CBJHS")}).modal("TFrmContractInfoSingle")),
        A("actFinancingInit", "ZJmgr", "初始建账").hidden().branch(B().modal("TFrmFinancingInit").endProgress()),
        A("actFinaExpenseList", "ZJmgr", "费用单据列表").branch(B().session({CK("其它")}).child("TFrmFinaExpenseList").endProgress()),
        A("actARAPInvoice", "ZJmgr", "财务收付凭证")
            .branch(B().run({CF("ZJ支付凭证.cll"), TT("1"), MT("Fina001"), DT("Fina0011")})
                        .session({CK("")})
                        .modal("TFrmARAPInvoice")
                        .endProgress()),
        A("actsflbList", "ZJmgr", "收付单据列表").branch(B().child("TFrmCWList")),
        A("actCWPZ", "ZJmgr", "财务记账凭证")
            .branch(B().run({CF("cw记账凭证.cll"), TT("2"), MT("Fina006"), DT("Fina0061")})
                        .session({CK("")})
                        .modal("TFrmFinaInvoice")
                        .endProgress()),
        A("actCWZZ", "ZJmgr", "财务总账报表").branch(B().session({CK("")}).child("TFrmFinaDetail")),
        A("actcwbb", "ZJmgr", "资产负债表").branch(B().session({CK("")}).child("TFrmRepCWDetail")),
        A("actARAPDetail", "ARAP", "收付统计台帐").branch(B().child("TFrmARAPDetail").endProgress()),
        A("actARAPTotal", "ARAP", "收付统计汇总").branch(B().child("TFrmARAPTotal").endProgress()),
        A("actCGComARAPTotal", "ARAP", "应收应付总帐").branch(B().child("TFrmCGComARAPTotal").endProgress()),
        A("actWriteOffBill", "ARAP", "业务单据核销").hidden().branch(B().modal("TFrmWriteOffBill").endProgress()),
        A("actzjjh", "ARAP", "资金计划")
            .branch(B().run({CF("A02资金计划.cll"), TT("资金计划"), V3("zjjh"), MT("jh001"), DT("jh0011")})
                        .session({TC("1")})
                        .modal("TFrmContractInfoMD")
                        .endProgress()),
        A("act1zjjhlb", "ARAP", "资金计划列表").branch(B().child("TFrmAPListList").endProgress()),
        A("actHTSBHT1", "HTSB", "电梯安装合同")
            .branch(B().run({CF("HT电梯安装合同表.cll"), TT("电梯安装合同"), V3("DTAZ")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoInstall")
                        .endProgress()),
        A("actHTSBHT2", "HTSB", "电梯维保合同")
            .branch(B().run({CF("HT电梯维保合同表.cll"), TT("电梯维保合同"), V3("DTWB")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoInstall")
                        .endProgress()),
        A("actHTSBHT3", "HTSB", "电梯改造合同")
            .branch(B().run({CF("HT电梯改造合同表.cll"), TT("电梯改造合同"), V3("DTGZ")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoInstall")
                        .endProgress()),
        A("actHTSBFYTZ", "HTSB", "合同费用变更").emptyHandler(),
        A("actHTSBZFSQ", "HTSB", "合同支付申请").emptyHandler(),
        A("actFinaChg", "HTSB", "变更管理").noHandler(),
        A("actFinaChgTotal", "HTSB", "变更汇总").branch(B().modal("TFrmFinaChgTotal")),
        A("actHTSBJGDA1", "HTSB", "工程资料").emptyHandler(),
        A("actInvoiceInfo", "HTSB", "发票信息")
            .branch(B().run({MN, CF("ZJ发票信息.cll"), TT("发票"), MT("FP001"), DT("FP0011")})
                        .session({CK(""), TC("5")})
                        .modal("TFrmFinaExpense")
                        .endProgress()),
        A("actZPXX", "HTSB", "支票信息")
            .branch(B().run({MN, CF("ZJ支票信息.cll"), TT("支票")}).session({CK(""), TC("5")}).modal("TFrmFinaExpense").endProgress()),
        A("actHTSZJZ", "HTSB", "合同收支记账")
            .branch(B().run({CF("ZJ合同收付凭证.cll"), TT("2"), MT("Fina001"), DT("Fina0011")})
                        .session({CK("")})
                        .modal("TFrmARAPInvoice")
                        .endProgress()),
        A("actDTWBTZ", "HTSB", "电梯维保台账").noHandler(),
        A("actDTAZTZ", "HTSB", "电梯安装台账").noHandler(),
        A("actHTKHXX", "HTSB", "合同客户跟踪").noHandler(),
        A("actHTExePerson", "HTSB", "合同执行人员").branch(B().modal("TFrmContractPersonSet")),
        A("actAZFB", "HTSB", "安装分包合同")
            .branch(B().run({CF("HT电梯安装分包合同表.cll"), TT("安装分包合同"), V3("AZFB")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoInstall")
                        .endProgress()),
        A("actDTFBDJLB", "HTSB", "安装单据列表").emptyHandler(),
        A("actSGHTSR", "HTSB", "施工合同收入")
            .branch(B().run({CF("HT施工合同收入表.cll"), TT("施工合同收入"), V3("HTSR")}).modal("TFrmContractInfoMD").endProgress()),
    }));
}

}  // namespace veltrane::contracts
