// The window classes of the cost-control module.
#include "veltrane/costcontrol/register.h"

#include "accounts/tree_window.h"
#include "actual/actual_windows.h"
#include "actual/factcost.h"
#include "analysis/analysis_window.h"
#include "clearing/clearing_window.h"
#include "common/windows.h"
#include "links/link_window.h"
#include "output/output_value.h"
#include "output/output_windows.h"
#include "reports/report_windows.h"
#include "targets/ctltarget.h"
#include "targets/target_window.h"
#include "variations/bgdlist.h"
#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/framework/client/window_factory.h"

namespace veltrane::costcontrol {

// Returns the same 22 class names that RegisterCostControlWindows registers, though the last few
// stand in another order there. The two lists are kept in step by hand and nothing here compares
// them, so a new window needs an entry in both. Copy the spelling exactly, including the
// lower-case f of "TfrmFinanceLogic", because the action rows name their windows by the same
// strings.
QStringList CostControlWindowClasses() {
    return {QStringLiteral("TfrmFinanceLogic"),
            QStringLiteral("TFrmJDInfo"),
            QStringLiteral("TFrmMaterialCtlTarget"),
            QStringLiteral("TFrmFBCtlTarget"),
            QStringLiteral("TFrmPlanCtlTarget"),
            QStringLiteral("TFrmTotalCtlTarget"),
            QStringLiteral("TFrmMaterialCtlTargetEx"),
            QStringLiteral("TFrmProjClearingWork"),
            QStringLiteral("TFrmProjClearingWorkQYDE"),
            QStringLiteral("TFrmProjClearingWorkEx"),
            QStringLiteral("TFrmlctlLinkSet"),
            QStringLiteral("TFrmlctlLinkSet2"),
            QStringLiteral("TFrmFactCost"),
            QStringLiteral("TFrmFactCostSingle"),
            QStringLiteral("TFrmBGDList"),
            QStringLiteral("TFrmRepFinanceCost"),
            QStringLiteral("TFrmRepTotalCost"),
            QStringLiteral("TFrmMonthSGCZ"),
            QStringLiteral("TFrmRepPaymentTotal"),
            QStringLiteral("TFrmProjCostingAnalyseCell"),
            QStringLiteral("TFrmProjSGCZ"),
            QStringLiteral("TFrmRepProjSGCZ")};
}

// Puts the module's actions and window factories in place. The flag is set before the work starts,
// so a repeated call, even one made while the first is still running, returns at once and
// registers nothing twice. It is a plain bool tested and then set without a lock, so the calls
// belong on one thread.
void RegisterCostControlWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    // The action rows carry window classes as text and refer to no factory, so they can be set up
    // ahead of the classes below. The price is that the compiler does not tie the two together: a
    // class name in a row has to equal a name registered below, letter for letter. Three classes
    // have no row in this module's table: TFrmlctlLinkSet, TFrmlctlLinkSet2 and
    // TFrmFactCostSingle.
    RegisterCostControlActions();
    framework::RegisterWindowClass("TfrmFinanceLogic", NewFinanceLogicWindow);
    framework::RegisterWindowClass("TFrmJDInfo", NewJDInfoWindow);
    // One class serves many cost groups, and the action row, not the factory, tells them apart.
    // Where a row passes V1 and also has a CostID condition, both carry the same code: V1("003")
    // goes with CostID like '003%', V1("002002") with CostID = '002002'. Change them together.
    // Where a row also tests JSType, the tested text equals the one given to TT. Mind two texts
    // that differ by a single zero: "Ctl0011" stands in the target rows and "Ctl011" in the change
    // rows (变更), so a row copied from one group to the other needs this edited too.
    framework::RegisterWindowClass("TFrmMaterialCtlTarget", NewTargetWindow<TFrmMaterialCtlTarget>);
    // Opened by two actions, and by both only in their AzOrSubProj branch. They share "base331"
    // and split its records by itype: ActWorkCtlTarget takes itype = 0 and ActSubCBCtlTarget takes
    // itype > 0. A record with itype 2 thus appears under the second only. Keep the two conditions
    // free of overlap, or a record would show under both.
    framework::RegisterWindowClass("TFrmFBCtlTarget", NewTargetWindow<TFrmFBCtlTarget>);
    // The stage plan rows (JDPlan) that open this class all pass "ctl911jd" and select by prefix:
    // CostID like '002%' takes 002 itself and also longer codes such as 002002. With CostID =
    // '002', as some of the material target rows have it, the longer codes would drop out.
    framework::RegisterWindowClass("TFrmPlanCtlTarget", NewTargetWindow<TFrmPlanCtlTarget>);
    framework::RegisterWindowClass("TFrmTotalCtlTarget", NewTotalTargetWindow);
    // Rows reach this class only in their InstallMode branch; the NotInstallMode branch of the
    // same action opens TFrmMaterialCtlTarget instead. Three of them open it as a child, while
    // actXJFCZB uses plainTabbed with its own list of tabs, so a change to this window has to hold
    // for both ways of opening.
    framework::RegisterWindowClass("TFrmMaterialCtlTargetEx", NewClassTargetWindow);
    // In this and the other template registrations the string and the template argument are not
    // checked against each other. A wrong type still compiles and then opens another window's
    // rules under this name, so edit both halves of the line together.
    framework::RegisterWindowClass("TFrmProjClearingWork", NewClearingWindow<TFrmProjClearingWork>);
    framework::RegisterWindowClass("TFrmProjClearingWorkQYDE", NewClearingWindow<TFrmProjClearingWorkQYDE>);
    // Four actions open this class, and the number in TT is not unique among them: ActiYQDLDB and
    // ActBZGCLQD both pass "2" and differ in their .cll file. Code that has to tell these two
    // apart cannot go by that number alone.
    framework::RegisterWindowClass("TFrmProjClearingWorkEx", NewClearingWindow<TFrmProjClearingWorkEx>);
    // NewRulesWindow takes the window type first and the rules type second. Both link sets share
    // LinkSetWindow and differ only in the rules, so a change to that window reaches the two of
    // them.
    framework::RegisterWindowClass("TFrmlctlLinkSet", framework::NewRulesWindow<LinkSetWindow, TFrmlctlLinkSet>);
    framework::RegisterWindowClass("TFrmlctlLinkSet2", framework::NewRulesWindow<LinkSetWindow, TFrmlctlLinkSet2>);
    framework::RegisterWindowClass("TFrmFactCost", NewListWindow<TFrmFactCost>);
    framework::RegisterWindowClass("TFrmFactCostSingle", NewListWindow<TFrmFactCostSingle>);
    // Two actions share this class and differ in their opertype condition. ActBGList takes 1 and
    // anything above 10, actBGDList takes 2 and 3. A record with opertype 12 is therefore listed
    // by the first, and one with 4 to 10 by neither. Both rows ask for reopen, unlike the report
    // rows, which switch the tab of an open window.
    framework::RegisterWindowClass("TFrmBGDList", NewListWindow<TFrmBGDList>);
    framework::RegisterWindowClass("TFrmRepFinanceCost", NewFinanceCostWindow);
    framework::RegisterWindowClass("TFrmRepTotalCost", NewTotalCostWindow);
    framework::RegisterWindowClass("TFrmMonthSGCZ", NewCostReportWindow<TFrmMonthSGCZ>);
    // In the rows that open this class the number in TT equals the one in tabIfOpen: 0, 1, 2 and
    // 4. No row asks for 3, since actCostAnalyseEmquept has no handler, so the numbers are
    // positions to keep and not a count to close up. The .cll file differs by row too, except that
    // 0 and 4 name the same one.
    framework::RegisterWindowClass("TFrmProjCostingAnalyseCell", NewAnalysisWindow);
    // Six actions open this class, one for each report, again with the same number in TT and
    // tabIfOpen. These numbers run from 1 to 6 because the window's tab 0 is the disabled spacer:
    // actxmczyb asks for 2 and lands on the second report. Reordering OutputTabs, or dropping the
    // spacer, shifts the meaning of all six, so the rows have to be changed with it. The row for
    // tab 1, Actdwgcczyb, stands last of them in the table.
    framework::RegisterWindowClass("TFrmRepProjSGCZ", NewOutputReportWindow);
    // Opened modally by four actions, with 1, 4, 5 and 6 in TT. TFrmProjSGCZ has no branch on
    // TheType: its constructor sets one template and btnQryExClick builds one statement, so the
    // four differ in caption and group but not in how the records are selected. It has no tab bar
    // of its own, which is why NewRulesWindow with a plain SheetFormWindow is enough here, while
    // TFrmRepProjSGCZ needs its own factory.
    framework::RegisterWindowClass("TFrmProjSGCZ", framework::NewRulesWindow<framework::SheetFormWindow, TFrmProjSGCZ>);
    framework::RegisterWindowClass("TFrmRepPaymentTotal", NewCostReportWindow<TFrmRepPaymentTotal>);
}

// The module's rows of the action list, once: the windows they open are the module's.
void RegisterCostControlActions() {
    // This flag is separate from the one in RegisterCostControlWindows, so the actions can also be
    // registered on their own; the later call from there then finds the flag set and adds no
    // second set of rows.
    static bool registered = false;
    if (registered) return;
    // In the table below a row is identified by its first text, not by its caption, since captions
    // repeat: "月定额工程量" belongs to actgcdeEx, actYGCDEDN and ActQYDESF, which open different
    // sheets. Rows marked emptyHandler or noHandler have no branch and so name no window. A hidden
    // row is another matter: actCostAnalyseOther and actzjfbg, for example, are hidden yet have a
    // complete branch, so their windows and conditions need the same upkeep as those of visible
    // rows.
    registered = true;
    using namespace core::actionrows;
    using core::BranchWhen;
    // Rows with two branches pair opposite conditions, InstallMode with NotInstallMode or
    // AzOrSubProj with NotAzOrSubProj; keep both halves when editing one, or the action loses its
    // window for the other case. The SQL texts start with "and", so they can only continue an
    // existing where clause. Alternatives joined by "or" stay in brackets because "and" binds
    // tighter: without them, "ACType=0 and a or b" would let through b lines of any ACType. Texts
    // that end in "order by" must come last in the statement, as no further condition can follow
    // them.
    core::RegisterActions(Rows({
        A("ActworkTotalrg", "RGGL", "清包收方明细").tag(110).branch(B().child("TFrmRepPaymentTotal").endProgress()),
        A("ActJDInfo", "Base", "阶段节点").branch(B().run({TT("99")}).modal("TFrmJDInfo")),
        A("actqfgs", "Base", "取费公式费率")
            .branch(B().run({MN, CF("CB工程取费.cll"), TT("9"), SQ(" and  (costid like '0060%' or costid like '090%' or costid='100') ")})
                        .modal("TFrmTotalCtlTarget")),
        A("actxmczyb", "Product", "项目产值月报").tag(110).branch(B().run({TT("2")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(2)),
        A("actProjProdVal", "Product", "单位工程产值").branch(B().run({TT("1")}).modal("TFrmProjSGCZ").endProgress()),
        A("actComProdVal", "Product", "每月计划产值").branch(B().run({TT("4")}).modal("TFrmProjSGCZ").endProgress()),
        A("actjgwcfx", "Product", "竣工完成分析").branch(B().run({TT("3")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(3)),
        A("actsgwcqk", "Product", "施工完成情况").branch(B().run({TT("4")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(4)),
        A("actsgsckb", "Product", "施工生产快报").branch(B().run({TT("5")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(5)),
        A("actczjhfx", "Product", "产值计划分析").branch(B().run({TT("6")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(6)),
        A("ActYSRHZ", "Product", "月结预算总表").emptyHandler(),
        A("Actdwgcczyb", "Product", "单位工程月报").branch(B().run({TT("1")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(1)),
        A("CostringProjCostingBudget", "CostAna", "分项控制明细").hint("控制指标").tag(150).emptyHandler(),
        A("CostringProjCostingPeriod", "CostAna", "进度计划报表").tag(150).image(170).noHandler(),
        A("CostringProjCostingAnalyse", "CostAna", "综合成本分析")
            .hint("成本分析")
            .tag(150)
            .image(168)
            .branch(B().run({MN, CF("CB成本分析报表.cll"), TT("0")}).child("TFrmProjCostingAnalyseCell").endProgress().tabIfOpen(0)),
        A("CostingUserLogQry", "CostAna", "用户日志").emptyHandler(),
        A("CostringFinanceLogic", "CostAna", "成本科目")
            .tag(150)
            .branch(B().run({TT("99")}).session({CK(""), ACType("")}).modal("TfrmFinanceLogic").endProgress()),
        A("CostringPCostingReally", "CostAna", "实际成本明细")
            .hint("实际成本")
            .tag(150)
            .image(129)
            .branch(B().child("TFrmFactCost").endProgress()),
        A("ActTotalCtl2", "CostAna", "成本预算支出")
            .branch(B().run({MN, CF("CB总指标2.cll"), TT("2"),
                             SQ(" and ACType=0 and (SUBSTRING(RepSet,2,1)>='1' or sLevel='一级') order by costid")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActSFDB", "CostAna", "月定额量对比").hint("收方对比").noHandler(),
        A("actszhzb", "CostAna", "收支汇总分析")
            .branch(B().run({MN, CF("CB汇总分析表.cll"), TT("99"),
                             SQ(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActCLZBTS", "Rep", "材料总表").emptyHandler(),
        A("actRepSubProjCost", "Rep", "季度计划产值").branch(B().run({TT("5")}).modal("TFrmProjSGCZ").endProgress()),
        A("actRepFinanceCost", "Rep", "财务统计成本").branch(B().child("TFrmRepFinanceCost").endProgress()),
        A("actRepMaterialDetail", "Rep", "收发料明细表").hidden().emptyHandler(),
        A("actRepTotalCost", "Rep", "综合月结成本").branch(B().child("TFrmRepTotalCost").endProgress()),
        A("actRepSubProjCostFact", "Rep", "分部分项统计").emptyHandler(),
        A("actRepSubProjTotal", "Rep", "分项月度统计").hidden().emptyHandler(),
        A("actCostFact", "Rep", "工程收方明细").hidden().emptyHandler(),
        A("actCostFactMonth", "Rep", "每月收方统计").hidden().emptyHandler(),
        A("actCostAnalyseWork", "Rep", "人工成本分析")
            .branch(B().run({MN, CF("CB人工结算台帐.cll"), TT("1")}).child("TFrmProjCostingAnalyseCell").tabIfOpen(1)),
        A("actCostAnalyseEmquept", "Rep", "机械成本分析").noHandler(),
        A("actCostAnalyseMaterial", "Rep", "材料成本分析")
            .branch(B().run({MN, CF("CB材料结算台帐.cll"), TT("2")}).child("TFrmProjCostingAnalyseCell").tabIfOpen(2)),
        A("actCostAnalyseOther", "Rep", "其它费用分析")
            .hidden()
            .branch(B().run({MN, CF("CB成本分析报表.cll"), TT("4")}).child("TFrmProjCostingAnalyseCell").tabIfOpen(4)),
        A("actgcdeEx", "Rep", "月定额工程量").branch(B().run({MN, CF("CB甲方收方.cll"), TT("0")}).modal("TFrmProjClearingWork")),
        A("actCompClearingWork", "Rep", "每月收方对比").hidden().noHandler(),
        A("ActiRepCost", "Rep", "实际成本月报").noHandler(),
        A("ActiRepCostMng", "Rep", "实际管理成本").hidden().noHandler(),
        A("ActRepSubProjStd", "Rep", "企业定额").hidden().noHandler(),
        A("ActMonthSGCZ", "Rep", "工程收入报表")
            .branch(B().run({MN, CF("SG产值月报.cll"), TT("0"), TN("工程收入汇总表")}).child("TFrmMonthSGCZ")),
        A("ActCLZB", "Rep", "材料总表").emptyHandler(),
        A("actYGCDEDN", "SGSF", "月定额工程量").branch(B().run({MN, CF("CB工程收方.cll"), TT("1")}).modal("TFrmProjClearingWork")),
        A("actndczjh", "SGSF", "产值月报").branch(B().run({TT("6")}).modal("TFrmProjSGCZ").endProgress()),
        A("Actjfqdsf", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB甲方清单收方.cll"), TT("0")}).modal("TFrmProjClearingWorkEx")),
        A("Actqdsf", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB清单收方量.cll"), TT("1")}).modal("TFrmProjClearingWorkEx")),
        A("Actjfygfsj", "SGSF", "措施规费税金").emptyHandler(),
        A("ActYGFSJ", "SGSF", "措施规费税金").emptyHandler(),
        A("Actdwczzb", "SGSF", "月产值封面表").emptyHandler(),
        A("Actycbzb", "SGSF", "月产值封面表").emptyHandler(),
        A("ActiYQDLDB", "SGSF", "月清单量对比").branch(B().run({MN, CF("CB清单工程量对比.cll"), TT("2")}).modal("TFrmProjClearingWorkEx")),
        A("ActBZGCLQD", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB清单收方量.cll"), TT("2")}).modal("TFrmProjClearingWorkEx")),
        A("ActYCLFXB", "SGSF", "月材料分析表").noHandler(),
        A("ActQYDESF", "SGSF", "月定额工程量").branch(B().run({MN, CF("CB企业定额收方.cll"), TT("1")}).modal("TFrmProjClearingWorkQYDE")),
        A("Action1", "SGSF", "Action1").emptyHandler(),
        A("actXJFCZB", "Material", "限价辅材指标")
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({MN, TT("材料"), CF("CB其它材料指标.cll"), MT("Ctl0011"), V1("002002"), SQ("  and CostID = '002002'     ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget"))
            .branch(B().when(BranchWhen::InstallMode)
                        .run({MN, TT("材料"), CF("CB材料指标G.cll"), V1("002"),
                              SQ("  and CostID = '002' and JSType='材料' and (cllb = '辅材' or cllb = '分类材料')")})
                        .session({TC("2")})
                        .plainTabbed("TFrmMaterialCtlTargetEx", {0, 1, 2, 3, 4, 5}, 6)),
        A("actFinanceCtl", "Ctl", "成本控制明细").hidden().emptyHandler(),
        A("ActSubProjCtlTargetEx", "Ctl", "分项控制指标").emptyHandler(),
        A("ActMaterialCtlTarget", "Ctl", "材料费指标")
            .branch(B().when(BranchWhen::InstallMode)
                        .run({MN, TT("材料"), V1("002"), SQ("  and CostID = '002' and JSType='材料' "), CF("CB材料指标A.cll")})
                        .session({TC("2")})
                        .child("TFrmMaterialCtlTargetEx"))
            .branch(
                B().when(BranchWhen::NotInstallMode)
                    .run({MN, TT("材料"), V1("002"), SQ("  and CostID = '002' and JSType='材料' "), CF("CB材料指标.cll"), MT("Ctl0011")})
                    .session({TC("2")})
                    .modal("TFrmMaterialCtlTarget")),
        A("ActWorkCtlTarget", "Ctl", "人工费指标")
            .branch(B().when(BranchWhen::AzOrSubProj)
                        .run({MN, CF("CB人工指标A.cll"), TT("人工"), MT("base331"), V1("001"), V2("0"), SQ("   and itype = 0  ")})
                        .modal("TFrmFBCtlTarget"))
            .branch(B().when(BranchWhen::NotAzOrSubProj)
                        .run({MN, CF("CB人工指标.cll"), TT("人工"), MT("Ctl0011"), V1("001"), V2("0"), SQ("   and CostID = '001'  ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActSubCBCtlTarget", "Ctl", "分包费指标")
            .branch(B().when(BranchWhen::AzOrSubProj)
                        .run({MN, CF("CB分包指标A.cll"), TT("分包"), MT("base331"), V1("005"), V2("1"), SQ("   and itype > 0  ")})
                        .modal("TFrmFBCtlTarget"))
            .branch(B().when(BranchWhen::NotAzOrSubProj)
                        .run({MN, CF("CB分包指标.cll"), TT("分包"), MT("Ctl0011"), V1("005"), V2("1"), SQ("  and CostID like '005%' ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActFacilityCtlTarget", "Ctl", "机械费指标")
            .branch(B().run({MN, CF("CB机械指标.cll"), TT("机械"), MT("Ctl0011"), V1("003"), SQ("  and CostID like '003%'  ")})
                        .session({TC("3")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActZZCCtlTarget", "Ctl", "周转材指标")
            .branch(B().run({MN, CF("CB周转材指标.cll"), TT("周转材"), MT("Ctl0011"), V1("004"), SQ("  and CostID like '004%'   ")})
                        .session({TC("4")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActTotalCtlTarget", "Ctl", "中标预算收入")
            .branch(B().run({MN, CF("CB总指标1.cll"), TT("1"),
                             SQ(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActiCSFCtl", "Ctl", "措施费指标")
            .branch(
                B().run({MN, CF("CB措施费指标.cll"), TT("3"),
                         SQ(" and ACType=0  and (costid like '006%'   or  costid like '70%' or  costid like '0030%') order by  costid ")})
                    .modal("TFrmTotalCtlTarget")),
        A("ActJJFCtl", "Ctl", "间接费指标")
            .branch(B().run({MN, CF("CB间接费指标.cll"), TT("4"),
                             SQ(" and ACType=0 and  costid<>'012' and costid like '012%' order by CostID")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActMaterialCtlEx", "Ctl", "材料用量指标")
            .branch(B().when(BranchWhen::InstallMode)
                        .run({MN, TT("材料"), V1("002"), SQ("  and CostID = '002' and JSType='材料' "), CF("CB材料指标A.cll")})
                        .session({TC("2")})
                        .child("TFrmMaterialCtlTargetEx"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({MN, CF("CB材料指标1.cll"), TT("材料"), MT("Ctl0011"), V1("002"),
                              SQ("  and CostID like '002%' and JSType='材料'   ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActQTCL", "Ctl", "辅材费指标")
            .branch(B().run({MN, CF("CB其它材料指标.cll"), TT("辅材"), MT("Ctl0011"), V1("002002"), SQ("  and CostID = '002002'    ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget")),
        A("Accwfzb", "Ctl", "财务费指标")
            .branch(B().run({MN, CF("CB财务费指标.cll"), TT("6"),
                             SQ(" and ACType=0 and (CostID like '300%'  or  CostID like '100%' or costid like '007%' or  costid like "
                                "'70%')  order by CostID ")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActiAZCLZB", "Ctl", "材料费指标")
            .branch(B().when(BranchWhen::InstallMode)
                        .run({MN, TT("材料"), V1("002"), SQ("  and CostID = '002' and JSType='材料' "), CF("CB材料指标A.cll")})
                        .session({TC("2")})
                        .child("TFrmMaterialCtlTargetEx"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({MN, CF("CB材料指标1.cll"), TT("材料"), MT("Ctl0011"), V1("002"),
                              SQ("  and CostID like '002%' and JSType='材料'   ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget")),
        A("Actifczbaz", "Ctl", "辅材费指标")
            .branch(B().run({MN, CF("CB辅材指标.cll"), TT("材料"), MT("Ctl0011"), V1("002002"), SQ("  and CostID = '002002'    ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget")),
        A("Actfjxzb", "Ctl", "机械费指标")
            .branch(
                B().run({MN, CF("CB机械指标AZ.cll"), TT("机械"), MT("Ctl0011"), V1("003"), SQ("  and CostID = '003' and JSType='机械'  ")})
                    .session({TC("3")})
                    .modal("TFrmMaterialCtlTarget")),
        A("Actizjfzb", "Ctl", "其它直接费")
            .branch(B().run({MN, CF("CB直接费指标.cll"), TT("7"),
                             SQ(" and ACType=0 and CostID like '011%'  and costid<>'011' order by CostID")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActiRGBG", "Ctl", "人工费变更")
            .branch(B().run({MN, CF("CB人工指标BG.cll"), TT("人工"), MT("Ctl011"), V1("001"),
                             SQ("  and CostID like '001%' and JSType='人工'  ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActCLBG", "Ctl", "材料费变更")
            .branch(
                B().run({MN, CF("CB材料指标BG.cll"), TT("材料"), MT("Ctl011"), V1("002"), SQ("  and CostID = '002' and JSType='材料'   ")})
                    .session({TC("2")})
                    .modal("TFrmMaterialCtlTarget")),
        A("ActiJXBG", "Ctl", "机械费变更")
            .branch(
                B().run({MN, CF("CB机械指标BG.cll"), TT("机械"), MT("Ctl011"), V1("003"), SQ("  and CostID = '003' and JSType='机械'   ")})
                    .session({TC("3")})
                    .modal("TFrmMaterialCtlTarget")),
        A("ActFCBG", "Ctl", "辅材费变更")
            .branch(B().run({MN, CF("CB其它材料指标BG.cll"), TT("材料"), MT("Ctl011"), V1("002002"), SQ("  and CostID = '002002'    ")})
                        .session({TC("2")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActZZCBG", "Ctl", "周材费变更")
            .branch(B().run({MN, CF("CB周转材指标BG.cll"), TT("周转材"), MT("Ctl011"), V1("004"),
                             SQ("  and CostID like '004%' and JSType='周转材' ")})
                        .session({TC("4")})
                        .modal("TFrmMaterialCtlTarget")),
        A("ActiFBBG", "Ctl", "分包费变更")
            .branch(B().when(BranchWhen::InstallMode)
                        .run({MN, CF("CB分包指标A.cll"), TT("分包"), MT("Ctl011"), V1("005"), SQ("  and CostID like '005%'   ")})
                        .modal("TFrmMaterialCtlTarget"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({MN, CF("CB分包指标BG.cll"), TT("分包"), MT("Ctl011"), V1("005"), SQ("  and CostID like '005%'   ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("actzjfbg", "Ctl", "直接费变更")
            .hidden()
            .branch(B().run({MN, CF("CB直接费指标BG.cll"), TT("直接费"), MT("Ctl011"), V1("011"),
                             SQ("  and CostID like '011%' and JSType='直接费' ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("actjjfbg", "Ctl", "间接费变更")
            .hidden()
            .branch(B().run({MN, CF("CB间接费指标BG.cll"), TT("间接费"), MT("Ctl011"), V1("012"),
                             SQ("  and CostID like '012%' and JSType='间接费' ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("actcsfbg", "Ctl", "措施费变更")
            .hidden()
            .branch(B().run({MN, CF("CB措施费指标BG.cll"), TT("措施费"), MT("Ctl011"), V1("015"),
                             SQ("  and CostID like '015%' and JSType='措施费' ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("actcwfbg", "Ctl", "财务费变更")
            .hidden()
            .branch(B().run({MN, CF("CB财务费指标BG.cll"), TT("财务费"), MT("Ctl011"), V1("016"),
                             SQ("  and CostID like '016%' and JSType='财务费' ")})
                        .modal("TFrmMaterialCtlTarget")),
        A("Action6", "Ctl", "成本变更一览")
            .branch(
                B().run({MN, CF("CB变更一览表.cll"), MT("Ctl011"), SQ(" and isaudi=1  "), TT(""), V1("")}).modal("TFrmMaterialCtlTarget")),
        A("actCBCSH", "Ctl", "成本初始化")
            .branch(B().run({MN, CF("CB初始化.cll"), TT("2"), SQ(" and ACType=0 and (sLevel='一级') order by costid")})
                        .modal("TFrmTotalCtlTarget")),
        A("ActBGList", "BGQZ", "变更单据列表")
            .branch(B().run({TT("1"), SQ(" and (opertype=1 or opertype>10)")}).child("TFrmBGDList").reopen()),
        A("actBGDList", "BGQZ", "变更单据列表")
            .branch(B().run({TT("2"), SQ(" and (opertype=2 or opertype=3)")}).child("TFrmBGDList").reopen()),
        A("act1rg", "JDPlan", "阶段劳务")
            .branch(B().run({MN, CF("CB人工指标jd.cll"), TT("人工"), MT("ctl911jd"), V1("001"), V2("1"), SQ("  and CostID like '001%' ")})
                        .session({TC("1")})
                        .modal("TFrmPlanCtlTarget")),
        A("act2cl", "JDPlan", "阶段材料")
            .branch(B().run({MN, CF("CB材料指标jd.cll"), TT("材料"), MT("ctl911jd"), V1("002"), V2("2"), SQ("  and CostID like '002%' ")})
                        .session({TC("2")})
                        .modal("TFrmPlanCtlTarget")),
        A("act3jx", "JDPlan", "阶段机械")
            .branch(B().run({MN, CF("CB机械指标jd.cll"), TT("机械"), MT("ctl911jd"), V1("003"), V2("3"), SQ("  and CostID like '003%' ")})
                        .session({TC("3")})
                        .modal("TFrmPlanCtlTarget")),
        A("act4fc", "JDPlan", "阶段辅材").noHandler(),
        A("act5fb", "JDPlan", "阶段分包")
            .branch(B().run({MN, CF("CB分包指标jd.cll"), TT("分包"), MT("ctl911jd"), V1("005"), V2("5"), SQ("  and CostID like '005%' ")})
                        .session({TC("1")})
                        .modal("TFrmPlanCtlTarget")),
        A("act1fy", "JDPlan", "阶段费用").noHandler(),
    }));
}

}  // namespace veltrane::costcontrol
