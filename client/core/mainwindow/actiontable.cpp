// The action list of the client as data. Each row is one action: its name, category and caption,
// and what its handler does (the writes into the run descriptor and the session record in their
// order, and the window it opens). The values are the system's own and are used exactly as they
// stand, spaces included.
#include "veltrane/core/mainwindow/actiontable.h"

#include <QHash>

#include <initializer_list>
#include <utility>

namespace veltrane::core {
namespace {

RunSet Run(RunField f, const char* v) { return RunSet{f, QString::fromUtf8(v), false}; }
RunSet TT(const char* v) { return Run(RunField::TheType, v); }
RunSet CF(const char* v) { return Run(RunField::CellFileName, v); }
RunSet MT(const char* v) { return Run(RunField::MasterTableName, v); }
RunSet DT(const char* v) { return Run(RunField::DetailTableName, v); }
RunSet SQ(const char* v) { return Run(RunField::SqlVar, v); }
RunSet V1(const char* v) { return Run(RunField::Val1, v); }
RunSet V2(const char* v) { return Run(RunField::Val2, v); }
RunSet V3(const char* v) { return Run(RunField::Val3, v); }
RunSet TN(const char* v) { return Run(RunField::TitleName, v); }
// ModuleName := the caption of the action that runs the handler.
const RunSet MN{RunField::ModuleName, QString(), true};

SessionSet Ses(SessionField f, const char* v) { return SessionSet{f, QString::fromUtf8(v)}; }
SessionSet CK(const char* v) { return Ses(SessionField::CostKind, v); }
SessionSet TC(const char* v) { return Ses(SessionField::TypeCode, v); }
SessionSet ACType(const char* v) { return Ses(SessionField::ACType, v); }
SessionSet ContractTypeFilter(const char* v) { return Ses(SessionField::ContractTypeFilter, v); }
SessionSet ClearMaterialCaches() { return SessionSet{SessionField::MaterialCaches, QString()}; }

// Builds one branch of a handler.
class B {
public:
    B& when(BranchWhen w) {
        b_.when = w;
        return *this;
    }
    B& resetFirst() {
        b_.resetFirst = true;
        return *this;
    }
    B& run(std::initializer_list<RunSet> sets) {
        b_.run.assign(sets);
        return *this;
    }
    B& session(std::initializer_list<SessionSet> sets) {
        b_.session.assign(sets);
        return *this;
    }
    B& modal(const char* cls) { return open(OpenMode::Modal, cls); }
    B& child(const char* cls) { return open(OpenMode::Child, cls); }
    B& plainTabbed(const char* cls, std::initializer_list<int> hidden, int tab) {
        b_.hiddenTabs.assign(hidden);
        b_.tabWhen = TabWhen::Always;
        b_.tab = tab;
        return open(OpenMode::PlainTabbed, cls);
    }
    B& endProgress() {
        b_.endProgress = true;
        return *this;
    }
    B& tab(int n) {
        b_.tabWhen = TabWhen::Always;
        b_.tab = n;
        return *this;
    }
    B& tabIfOpen(int n) {
        b_.tabWhen = TabWhen::IfAlreadyOpen;
        b_.tab = n;
        return *this;
    }
    B& click(const char* button) {
        b_.clickButton = QString::fromUtf8(button);
        return *this;
    }
    B& clearTheTypeAfterClose() {
        b_.clearTheTypeAfter = true;
        return *this;
    }
    HandlerBranch take() { return std::move(b_); }

private:
    B& open(OpenMode m, const char* cls) {
        b_.open = m;
        b_.windowClass = QString::fromUtf8(cls);
        return *this;
    }
    HandlerBranch b_;
};

// Builds one action row. A row without a handler call gets its own handler name.
class A {
public:
    A(const char* name, const char* category, const char* caption) {
        d_.name = QString::fromUtf8(name);
        d_.category = QString::fromUtf8(category);
        d_.caption = QString::fromUtf8(caption);
        d_.kind = HandlerKind::Table;
        d_.handler = d_.name + QStringLiteral("Execute");
    }
    A& hidden() {
        d_.visible = false;
        return *this;
    }
    A& disabled() {
        d_.enabled = false;
        return *this;
    }
    A& noHandler() {
        d_.kind = HandlerKind::None;
        d_.handler.clear();
        return *this;
    }
    A& emptyHandler() {
        d_.kind = HandlerKind::Empty;
        return *this;
    }
    A& handler(const char* h) {
        d_.handler = QString::fromUtf8(h);
        return *this;
    }
    A& branch(B& b) {
        d_.branches.push_back(b.take());
        return *this;
    }
    A& branch(B&& b) { return branch(b); }
    A& own(OwnLogic o) {
        d_.kind = HandlerKind::Own;
        d_.own = o;
        return *this;
    }
    A& directory(const char* dirClass, const char* theType) {
        own(OwnLogic::Directory);
        d_.dirClass = QString::fromUtf8(dirClass);
        d_.dirType = QString::fromUtf8(theType);
        return *this;
    }
    ActionDef take() { return std::move(d_); }

private:
    ActionDef d_;
};

std::vector<ActionDef> BuildTable() {
    std::vector<ActionDef> rows;
    rows.reserve(322);
    // The rows in the order of the list.
    A all[] = {
        A("act_aqDir", "File", "安全目录").directory("805", "99"),
        A("act_zlDir", "File", "质量目录").directory("803", "99"),
        A("act_jddir", "File", "进度目录").directory("801", "99"),
        A("actFile", "File", "签证索赔")
            .branch(B().run({MN, CF("BG对外变更签证单.cll"), TT("签证"), MT("qz001"), V1("001"), SQ("  and CostID like '001%'   ")})
                        .modal("TFrmFileCtl")),
        A("actf2gczl", "File", "工程资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("工程资料"), MT("qz001"), V1("999"), V2("678"), SQ("  and CostID like '999%'   ")})
                    .modal("TFrmadvFileCtl")),
        A("actgcjd", "File", "工程进度")
            .branch(B().run({MN, CF("A03工程进度.cll"), TT("工程进度"), MT("qz001"), V1("005"), SQ("  and CostID like '005%'  ")})
                        .modal("TFrmFileCtl")),
        A("actjylr", "File", "竣工结算")
            .branch(B().run({MN, CF("A02经营利润.cll"), TT("经营利润"), MT("qz001"), V1("008"), SQ("  and CostID like '008%'   ")})
                        .modal("TFrmFileCtl")),
        A("acttbyl", "File", "投标情况")
            .branch(B().run({MN, CF("A08投标情况.cll"), TT("投标情况"), MT("qz001"), V1("777"), SQ("  and CostID like '777%'   ")})
                        .modal("TFrmFileCtl")),
        A("actjhzb", "File", "资金计划总表")
            .branch(B().run({MN, CF("A02资金计划总表.cll"), TT("资金计划总表"), MT("jh001"), V1("1003"), SQ("  and 1=1   ")})
                        .modal("TFrmFileCtl")),
        A("actzlml", "File", "资料目录").directory("678", "99"),
        A("actczbb", "File", "产值报表")
            .branch(B().run({MN, CF("A06产值报表.cll"), TT("产值报表"), MT("qz001"), V1("A06"), SQ("  and CostID like 'A06%'  ")})
                        .modal("TFrmFileCtl")),
        A("act_jdgl", "File", "进度管理")
            .branch(B().run({MN, CF("A01工程资料jd.cll"), TT("进度资料"), MT("qz001"), V1("801"), V2("801"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_zlgl", "File", "质量管理")
            .branch(B().run({MN, CF("A01工程资料zl.cll"), TT("质量资料"), MT("qz001"), V1("803"), V2("803"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_aqgl", "File", "安全管理")
            .branch(B().run({MN, CF("A01工程资料aq.cll"), TT("安全资料"), MT("qz001"), V1("805"), V2("805"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_jsgl", "File", "技术管理")
            .branch(B().run({MN, CF("A01工程资料js.cll"), TT("技术资料"), MT("qz001"), V1("807"), V2("807"), SQ("     ")})
                        .modal("TFrmadvFileCtl")),
        A("act_jsDir", "File", "技术目录").directory("807", "99"),
        A("actaqjd", "File", "安全交底").branch(B().run({TT("")}).modal("TFrmClerkAQPXJD")),
        A("actwzjl", "File", "违章记录").branch(B().run({TT("")}).modal("TFrmClerkWZinfo")),
        A("actKQinfo", "File", "日常考勤").branch(B().run({TT("")}).modal("TFrmClerkKQinfo")),
        A("actProjPayMentInfoList", "RGGL", "暂结单据列表")
            .branch(B().run({TT("0"), MT("VIEW_Oper001List"), DT("oper0011"), SQ("")}).child("TFrmProjPayMentList").endProgress().tab(2)),
        A("actManWorkPay", "RGGL", "劳务费用单")
            .handler("ActQBSFExecute")
            .branch(B().run({CF("RG清包收方.cll"), TT("1"), MT("oper009"), DT("oper0091")})
                        .session({CK("人工"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("ActworkTotalrg", "RGGL", "清包收方明细").branch(B().child("TFrmRepPaymentTotal").endProgress()),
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
        A("actFBDetail", "FBMgr", "分包暂结明细").branch(B().child("TFrmRepPayMentDetail").endProgress()),
        A("actFBJSD", "FBMgr", "分包暂结算单")
            .branch(B().run({CF("FB分包暂结单.cll"), TT("1")}).session({CK("分包"), TC("1")}).modal("TFrmProjGCFB")),
        A("ActFBDList", "FBMgr", "分包单据列表").branch(B().run({TT("1")}).child("TFrmFBDList")),
        A("ActFBTJ", "FBMgr", "分包汇总统计")
            .branch(B().run({CF("FB分包汇总.cll"), MT("oper008"), DT("oper0081"), SQ(" "), TT("5")}).child("TFrmRepGCFBTJ")),
        A("Actfbjs", "FBMgr", "分包补结算单")
            .branch(B().run({CF("FB分包结算单1.cll"), TT("5")}).session({CK("分包"), TC("1")}).modal("TFrmProjGCFB")),
        A("ACreatefrmSysempwr", "Sys", "系统用户组").branch(B().run({TT("99")}).modal("TFrmSysEmpwr")),
        A("ACreatefrmsysobject", "Sys", "系统对象").branch(B().child("TfrmSysObject")),
        A("ACreateFrmSysUser", "Sys", "系统用户").branch(B().run({TT("99")}).modal("TfrmSysUserRole")),
        A("ACreateFrmQryEmpower", "Sys", "用户权限查询").noHandler(),
        A("SysEmpowerChangePwd", "Sys", "修改密码").own(OwnLogic::ChangePassword),
        A("actSysParams", "Sys", "系统参数").branch(B().modal("TFrmSysParams").endProgress()),
        A("actSysEmpowerEx", "Sys", "权限查看").branch(B().run({TT("99")}).modal("TFrmSysEmpwrEx")),
        A("actQXCX", "Sys", "权限查询").branch(B().child("TFrmQXCX")),
        A("actQCTemp", "Sys", "清空暂存").own(OwnLogic::ClearTempFiles),
        A("actzbqdjj", "Sys", "中标清单计价").noHandler(),
        A("acttsqdjj", "Sys", "图算清单计价").noHandler(),
        A("actygybdw", "Sys", "验工月报对外").noHandler(),
        A("actygybdn", "Sys", "验工月报对内").noHandler(),
        A("ACreateFormfrmComClerkInfo", "Base", "项目员工").branch(B().run({TT("99")}).modal("TfrmComClerkInfo").endProgress()),
        A("ACreateFormProjGroupID", "Base", "项目班组信息").branch(B().run({TT("99")}).modal("TfrmProjGroupName").endProgress()),
        A("ACreateFormCGComName", "Base", "往来单位信息").branch(B().run({TT("99")}).modal("TfrmCGComName").endProgress()),
        A("actSysBaseInfo", "Base", "数据字典").branch(B().modal("TFrmSysBaseInfo")),
        A("actStoreRoomInfo", "Base", "库房信息").branch(B().run({TT("99")}).modal("TFrmStoreRoomInfo").endProgress()),
        A("actProjUnitInfo", "Base", "建设项目").branch(B().run({TT("99")}).modal("TFrmProjUnitInfo").endProgress()),
        A("actComClerk", "Base", "公司职员").branch(B().run({TT("99")}).modal("TfrmComClerk").endProgress()),
        A("actComRation", "Base", "企业定额").disabled().noHandler(),
        A("ActJDInfo", "Base", "阶段节点").branch(B().run({TT("99")}).modal("TFrmJDInfo")),
        A("AcSubProjQD", "Base", "分部分项清单").branch(B().run({TT("99")}).modal("TFrmSubProjQD")),
        A("ActTSDEL", "Base", "图算单价分析").emptyHandler(),
        A("ActQYDE", "Base", "分部分项清单").branch(B().run({TT("99")}).modal("TFrmSubProjQYDE")),
        A("ActSubProjJYB", "Base", "清单定额校验").emptyHandler(),
        A("Actitsdejyb", "Base", "图算定额校验").noHandler(),
        A("Actdrhyqdjj", "Base", "中标预算清单").branch(B().run({TT("0")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("Actdrhyts", "Base", "图算预算清单").branch(B().run({TT("1")}).modal("TFrmDRHYQDJJ")),
        A("Actzbtsdb", "Base", "中标图算对比").emptyHandler(),
        A("ActDRQYDE", "Base", "成本预算清单").branch(B().run({TT("2")}).modal("TFrmDRHYQDJJ")),
        A("actDWGCXX", "Base", "单位工程信息").branch(B().run({TT("98")}).modal("TFrmProjUnitInfo").endProgress()),
        A("actXMBGZ", "Base", "每月工资报送")
            .branch(B().run({CF("RG项目工资表.cll"), TT("1"), MT("Base0061")}).modal("TFrmRepStoreDetail")),
        A("actqfgs", "Base", "取费公式费率")
            .branch(B().run({MN, CF("CB工程取费.cll"), TT("9"), SQ(" and  (costid like '0060%' or costid like '090%' or costid='100') ")})
                        .modal("TFrmTotalCtlTarget")),
        A("actFlowSet", "Base", "流程设置").branch(B().child("TfrmSysObject")),
        A("actxmkq", "Base", "考勤月报")
            .branch(B().run({MN, CF("HR考勤表.cll"), MT("base0066"), TT("6"), SQ(" ")}).session({TC("2")}).modal("TFrmClerkKQGZ")),
        A("actGroupClerk", "Base", "班组劳务工人").branch(B().run({TT("99")}).modal("TfrmComClerkGroup").endProgress()),
        A("actKQ", "Base", "考勤明细").hidden().branch(B().child("TFrmComClerkKQ").endProgress()),
        A("actKQTJ", "Base", "考勤统计").branch(B().child("TFrmComClerkKQTJ").endProgress()),
        A("actFace", "Base", "人脸考勤").own(OwnLogic::FaceAttendance),
        A("actGZLB", "Base", "工种类别").directory("777", "777"),
        A("actlwgz", "Base", "劳务工资").branch(B().modal("TFrmlwgz").endProgress()),
        A("actlwgzdetail", "Base", "劳务工资明细")
            .branch(B().run({MN, CF("hr劳务工资明细.cll"), MT("gz001"), DT("gz0011"), SQ("")}).child("TFrmRepgzb")),
        A("actsgjh", "Base", "施工计划")
            .branch(B().run({MN, CF("jh施工计划.cll"), TT("签证"), MT("qz001"), V1("sgjh"), SQ("  and CostID = 'sgjh'   ")})
                        .modal("TFrmFileCtl")),
        A("actxmczyb", "Product", "项目产值月报").branch(B().run({TT("2")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(2)),
        A("actProjProdVal", "Product", "单位工程产值").branch(B().run({TT("1")}).modal("TFrmProjSGCZ").endProgress()),
        A("actComProdVal", "Product", "每月计划产值").branch(B().run({TT("4")}).modal("TFrmProjSGCZ").endProgress()),
        A("actjgwcfx", "Product", "竣工完成分析").branch(B().run({TT("3")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(3)),
        A("actsgwcqk", "Product", "施工完成情况").branch(B().run({TT("4")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(4)),
        A("actsgsckb", "Product", "施工生产快报").branch(B().run({TT("5")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(5)),
        A("actczjhfx", "Product", "产值计划分析").branch(B().run({TT("6")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(6)),
        A("ActYSRHZ", "Product", "月结预算总表").emptyHandler(),
        A("Actdwgcczyb", "Product", "单位工程月报").branch(B().run({TT("1")}).child("TFrmRepProjSGCZ").endProgress().tabIfOpen(1)),
        A("CostringPaymentInfo", "CostAna", "其它发生费用")
            .branch(B().run({MN, CF("CB其它费用.cll"), TT("费用"), MT("oper004"), DT("oper0041")})
                        .session({CK(""), TC("5")})
                        .modal("TFrmFinaExpense")
                        .endProgress()),
        A("CostringProjCostingBudget", "CostAna", "分项控制明细").emptyHandler(),
        A("CostringProjCostingPeriod", "CostAna", "进度计划报表").noHandler(),
        A("CostringProjCostingAnalyse", "CostAna", "综合成本分析")
            .branch(B().run({MN, CF("CB成本分析报表.cll"), TT("0")}).child("TFrmProjCostingAnalyseCell").endProgress()),
        A("CostingUserLogQry", "CostAna", "用户日志").emptyHandler(),
        A("CostringFinanceLogic", "CostAna", "成本科目")
            .branch(B().run({TT("99")}).session({CK(""), ACType("")}).modal("TfrmFinanceLogic").endProgress()),
        A("CostringPCostingReally", "CostAna", "实际成本明细").branch(B().child("TFrmFactCost").endProgress()),
        A("ActTotalCtl2", "CostAna", "成本预算支出")
            .branch(B().run({MN, CF("CB总指标2.cll"), TT("2"),
                             SQ(" and ACType=0 and (SUBSTRING(RepSet,2,1)>='1' or sLevel='一级') order by costid")})
                        .modal("TFrmTotalCtlTarget")),
        A("actRepExpenseDetail", "CostAna", "其它费用台帐").branch(B().child("TFrmRepExpenseDetail").endProgress()),
        A("ActSFDB", "CostAna", "月定额量对比").noHandler(),
        A("actszhzb", "CostAna", "收支汇总分析")
            .branch(B().run({MN, CF("CB汇总分析表.cll"), TT("99"),
                             SQ(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)")})
                        .modal("TFrmTotalCtlTarget")),
        A("FacilityManagerFacilityInfo", "JXMgr", "机械工具登记")
            .branch(B().run({TT("99")}).session({CK("机械"), TC("3")}).modal("TfrmFacilityInfo").clearTheTypeAfterClose()),
        A("FacilityManagerProjFacilityTotal", "JXMgr", "机设租赁台帐").branch(B().child("TFrmRepFacilityTenancyDetail").endProgress()),
        A("actFacilityTenancy", "JXMgr", "机械临设租赁")
            .branch(B().run({CF("JX设备租赁单.cll"), TT("0")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityTenancy").endProgress()),
        A("actFacilityReturnTenancy", "JXMgr", "机械临设还租")
            .branch(
                B().run({CF("JX设备还租单.cll"), TT("1")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityReturnTenancy").endProgress()),
        A("actFacilityTenancyList", "JXMgr", "租赁单据列表").branch(B().child("TFrmFacilityTenancyList").endProgress()),
        A("actFacilityStock", "JXMgr", "机械临设摊销").branch(B().session({CK("机械"), TC("3")}).modal("TFrmFacilityStock").endProgress()),
        A("actFacilityRepair", "JXMgr", "设备维修").hidden().noHandler(),
        A("Actijxyj", "JXMgr", "机械临设月结")
            .branch(
                B().run({CF("JX设备月结单.cll"), TT("3")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityReturnTenancy").endProgress()),
        A("actJXclfy", "JXMgr", "机械耗料费用")
            .branch(B().run({TT("3")}).session({CK("机械"), TC("2")}).modal("TFrmStockInOut").endProgress()),
        A("actjxzydj", "JXMgr", "机械作业登记").noHandler(),
        A("actJXdjcbfx", "JXMgr", "单机成本分析").branch(B().session({CK("")}).child("TFrmRepFacilitySingle")),
        A("actCbjhbg", "Plan", "成本计划变更")
            .branch(B().run({CF("HT成本计划变更.cll"), TT("成本计划变更"), V3("CBJHBG")}).modal("TFrmContractInfoSingle")),
        A("actCostPlanList", "Plan", "进度计划").emptyHandler(),
        A("actPersonPlan", "Plan", "人工计划").emptyHandler(),
        A("actMaterialPlan", "Plan", "材料需用计划")
            .branch(B().when(BranchWhen::InstallMode).child("TFrmMaterialPlan"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .session({TC("2")})
                        .run({TT("1"), CF("CG采购申请单.cll"), MT("st001"), DT("st0011"), SQ("")})
                        .modal("TFrmStockRequest")
                        .endProgress()),
        A("Actijihjg", "Plan", "甲供材料计划")
            .hidden()
            .branch(B().run({TT("甲供材料"), CF("Cl甲供材料计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '甲供材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Acthtcljh", "Plan", "合同材料计划")
            .hidden()
            .branch(B().run({TT("合同材料"), CF("Cl合同材料计划A.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '合同材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actfhtcljh", "Plan", "非合同材料计划")
            .hidden()
            .branch(B().run({TT("非合同材料"), CF("Cl非合同材料计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '非合同材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actifcjh", "Plan", "非合同辅材计划")
            .hidden()
            .branch(B().run({TT("非合同辅材"), CF("Cl非合同辅材计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '非合同辅材'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actjhlb", "Plan", "需用计划列表")
            .branch(B().when(BranchWhen::InstallMode).session({TC("2")}).child("TFrmPlanList"))
            .branch(B().when(BranchWhen::NotInstallMode).child("TFrmStockRequestList").endProgress()),
        A("ActCLZBTS", "Rep", "材料总表").emptyHandler(),
        A("actRepSubProjCost", "Rep", "季度计划产值").branch(B().run({TT("5")}).modal("TFrmProjSGCZ").endProgress()),
        A("actRepFinanceCost", "Rep", "财务统计成本").branch(B().child("TFrmRepFinanceCost").endProgress()),
        A("actRepMaterialDetail", "Rep", "收发料明细表").hidden().emptyHandler(),
        A("actCGComAPARDetail", "Rep", "应收应付明细").branch(B().child("TFrmCGComARAPDetail").endProgress().click("btnQryEx")),
        A("actRepTotalCost", "Rep", "综合月结成本").branch(B().child("TFrmRepTotalCost").endProgress()),
        A("actRepSubProjCostFact", "Rep", "分部分项统计").emptyHandler(),
        A("actCGComARAPMonthTotal", "Rep", "应收应付月报").branch(B().child("TFrmCGComARAPMonthTotal")),
        A("actRepSubProjTotal", "Rep", "分项月度统计").hidden().emptyHandler(),
        A("actCostFact", "Rep", "工程收方明细").hidden().emptyHandler(),
        A("actCostFactMonth", "Rep", "每月收方统计").hidden().emptyHandler(),
        A("actCostAnalyseWork", "Rep", "人工成本分析")
            .branch(B().run({MN, CF("CB人工结算台帐.cll"), TT("1")}).child("TFrmProjCostingAnalyseCell")),
        A("actCostAnalyseEmquept", "Rep", "机械成本分析").noHandler(),
        A("actCostAnalyseMaterial", "Rep", "材料成本分析")
            .branch(B().run({MN, CF("CB材料结算台帐.cll"), TT("2")}).child("TFrmProjCostingAnalyseCell")),
        A("actCostAnalyseOther", "Rep", "其它费用分析")
            .hidden()
            .branch(B().run({MN, CF("CB成本分析报表.cll"), TT("4")}).child("TFrmProjCostingAnalyseCell")),
        A("actgcdeEx", "Rep", "月定额工程量").branch(B().run({MN, CF("CB甲方收方.cll"), TT("0")}).modal("TFrmProjClearingWork")),
        A("actCompClearingWork", "Rep", "每月收方对比").hidden().noHandler(),
        A("ActiRepCost", "Rep", "实际成本月报").noHandler(),
        A("ActiRepCostMng", "Rep", "实际管理成本").hidden().noHandler(),
        A("ActRepMaterialMonthEx", "Rep", "材料分析报表").hidden().branch(B().child("TFrmRepMaterialMonthEx")),
        A("ActRepSubProjStd", "Rep", "企业定额").hidden().noHandler(),
        A("ActMonthSGCZ", "Rep", "工程收入报表")
            .branch(B().run({MN, CF("SG产值月报.cll"), TT("0"), TN("工程收入汇总表")}).child("TFrmMonthSGCZ")),
        A("ActCLZB", "Rep", "材料总表").emptyHandler(),
        A("actYGCDEDN", "SGSF", "月定额工程量").branch(B().run({MN, CF("CB工程收方.cll"), TT("1")}).modal("TFrmProjClearingWork")),
        A("actndczjh", "SGSF", "产值月报").branch(B().run({TT("6")}).modal("TFrmProjSGCZ").endProgress()),
        A("ActiRepMonthcl", "SGSF", "月材料分析表")
            .branch(B().run({MN, CF("CB材料收方.cll"), TT("0"), V1("Cost001"), V2("cost133")}).child("TFrmRepMonthclb")),
        A("Actjfqdsf", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB甲方清单收方.cll"), TT("0")}).modal("TFrmProjClearingWorkEx")),
        A("Actqdsf", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB清单收方量.cll"), TT("1")}).modal("TFrmProjClearingWorkEx")),
        A("Actjfygfsj", "SGSF", "措施规费税金").emptyHandler(),
        A("ActYGFSJ", "SGSF", "措施规费税金").emptyHandler(),
        A("Actdwczzb", "SGSF", "月产值封面表").emptyHandler(),
        A("Actycbzb", "SGSF", "月产值封面表").emptyHandler(),
        A("Actyclzb", "SGSF", "月材料总表").branch(B().run({MN, TT("0"), V1("cost133"), V2("Ctl0011")}).child("TFrmRepMonthclbEx")),
        A("ActiYQDLDB", "SGSF", "月清单量对比").branch(B().run({MN, CF("CB清单工程量对比.cll"), TT("2")}).modal("TFrmProjClearingWorkEx")),
        A("ActBZGCLQD", "SGSF", "月工程量清单").branch(B().run({MN, CF("CB清单收方量.cll"), TT("2")}).modal("TFrmProjClearingWorkEx")),
        A("ActYCLB", "SGSF", "月材料总表").branch(B().run({MN, TT("1"), V1("Cost233"), V2("Ctl0011")}).child("TFrmRepMonthclbEx")),
        A("ActYCLFXB", "SGSF", "月材料分析表").noHandler(),
        A("ActQYDESF", "SGSF", "月定额工程量").branch(B().run({MN, CF("CB企业定额收方.cll"), TT("1")}).modal("TFrmProjClearingWorkQYDE")),
        A("ActYCLFX", "SGSF", "月材料分析表")
            .branch(B().run({MN, CF("CB企业定额材料收方.cll"), TT("1"), V1("Cost020"), V2("cost233")}).child("TFrmRepMonthclb")),
        A("Actidrqdj", "SGSF", "对外预算清单").branch(B().run({TT("5")}).session({CK("")}).modal("TFrmDRHYQDJJMonthEx")),
        A("Actdrqdnb", "SGSF", "月度计划").branch(B().run({TT("6")}).session({CK("")}).modal("TFrmDRHYQDJJMonthEx")),
        A("Actisfzjdjlb", "SGSF", "暂结单据列表")
            .branch(B().run({TT("0"), MT("VIEW_Oper009List"), DT("oper0091"), SQ("")}).child("TFrmProjPayMentList").endProgress()),
        A("Action1", "SGSF", "Action1").emptyHandler(),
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
        A("OtherProjBaseInfo", "Other", "项目信息").own(OwnLogic::ProjectSelect),
        A("OtherLoginOut", "Other", "切换用户").own(OwnLogic::SwitchUserAsk),
        A("actOtherUpdate", "Other", "上传数据").own(OwnLogic::DataTransfer),
        A("actUpCell", "Other", "表单控制").own(OwnLogic::TemplateControl),
        A("actContractExec", "Contract", "合同执行").branch(B().modal("TFrmContractExec").endProgress()),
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
        A("actMaterialIn", "Material", "材料入库")
            .branch(B().run({TT("大宗"), CF("CL材料入库单")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("actMaterialInfo", "Material", "人材机资源")
            .branch(B().resetFirst().run({TT("99")}).session({TC(""), ClearMaterialCaches()}).modal("TFrmMaterialInfo").endProgress()),
        A("actMaterialList", "Material", "收发单据列表").branch(B().child("TFrmMaterialList").endProgress()),
        A("actMaterialOut", "Material", "材料出库").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialOut").endProgress()),
        A("actStockInout", "Material", "直进直出").branch(B().session({CK(""), TC("2")}).modal("TFrmStockInOut").endProgress()),
        A("actMaterialMove", "Material", "材料调拨").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialMove").endProgress()),
        A("actMaterialten", "Material", "周材租赁").branch(B().session({CK("周转材"), TC("4")}).modal("TFrmMaterialTenancy").endProgress()),
        A("actRepMaterialInOutDetail", "Material", "材料收发台帐")
            .branch(B().run({TN("材料收发台帐")}).session({CK(""), TC("2")}).child("TFrmRepMaterialInOutDetail").endProgress()),
        A("actRepMaterialSFC", "Material", "收发存月报").branch(B().session({TC("2")}).child("TFrmRepMaterialSFC").endProgress()),
        A("actMaterialReturnTenancy", "Material", "周材还租")
            .branch(B().run({CF("CL材料还租单.cll"), TT("5")})
                        .session({CK("周转材"), TC("4")})
                        .modal("TFrmMaterialReturnTenancy")
                        .endProgress()),
        A("actStorageDetail", "Material", "材料盘点")
            .branch(B().run({CF("Cl材料盘点.cll"), TT("0"), MT("KC001")}).modal("TFrmRepStoreDetail")),
        A("actRepMaterialMonth", "Material", "材料耗用月报").branch(B().child("TFrmRepMaterialMonth")),
        A("ActiZCYJ", "Material", "周材月结")
            .branch(B().run({CF("CL周材月结单.cll"), TT("6")})
                        .session({CK("周转材"), TC("4")})
                        .modal("TFrmMaterialReturnTenancy")
                        .endProgress()),
        A("Action7", "Material", "材料验收").branch(B().session({TC("2")}).modal("TFrmMaterialCheck")),
        A("ActZZCZJ", "Material", "周材费暂结单")
            .branch(B().run({CF("RG周材费暂结单.cll"), TT("9"), MT("oper009"), DT("oper0091")})
                        .session({CK("材料"), TC("1")})
                        .modal("TFrmProjPayMentInfoEx")
                        .endProgress()),
        A("ActZZCTX", "Material", "周材摊销").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialTX").endProgress()),
        A("actcljhmx", "Material", "材料计划明细").branch(B().child("TFrmQryMaterialDetail")),
        A("actMonthYJHZ", "Material", "周材月结统计")
            .branch(B().run({CF("CL周材月结统计单.cll"), TT("6")})
                        .session({CK("周转材"), TC("4")})
                        .child("TFrmMaterialMonthTenancy")
                        .endProgress()),
        A("actRepMaterialSFCEx", "Material", "收发存月报2").branch(B().session({TC("2")}).child("TFrmRepMaterialSFCEx").endProgress()),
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
        A("actlxcg", "Material", "零星采购")
            .branch(B().run({TT("零星"), CF("CL材料入库单")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("act1clsfjesb", "Material", "材料验收结算")
            .branch(B().run({TN("材料验收结算")}).session({CK(""), TC("2")}).child("TFrmRepMaterialInOutDetail").endProgress()),
        A("actStockIn2", "Material", "材料入库")
            .hidden()
            .branch(B().run({TT("大宗"), CF("CL材料入库单2")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("actCBJHS", "Ctl", "成本计划书")
            .branch(B().run({CF("HT成本计划书.cll"), TT("成本计划书"), V3("CBJHS")}).modal("TFrmContractInfoSingle")),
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
        A("ActionCLZBAZ", "Ctl", "材料总表").branch(B().session({TC("2")}).modal("TFrmMaterialTotal")),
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
        A("actStockRequest", "Stock", "材料需用计划")
            .branch(B().run({TT("1"), CF("CG采购申请单.cll"), MT("st001"), DT("st0011"), SQ("")})
                        .session({TC("")})
                        .modal("TFrmStockRequest")
                        .endProgress()),
        A("actStockRequestList", "Stock", "需用计划列表").branch(B().child("TFrmStockRequestList").endProgress()),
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
        A("actARAPPlan", "ARAP", "资金收付计划")
            .branch(B().run({CF("ZJ支付计划.cll"), MT("plan004")}).modal("TFrmARAPPlanEx").endProgress()),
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
        A("actDTFYZJD", "HTSB", "电梯安装暂结")
            .branch(B().run({CF("FB分包暂结单HT.cll"), TT("1"), MT("oper108"), DT("oper1081")})
                        .session({CK("分包"), TC("1")})
                        .modal("TFrmProjGCFBHT")),
        A("actDTYSJS", "HTSB", "电梯验收结算")
            .branch(B().run({CF("FB分包结算单HT.cll"), TT("5"), MT("oper108"), DT("oper1081")})
                        .session({CK("分包"), TC("1")})
                        .modal("TFrmProjGCFBHT")),
        A("actDTWBJH", "HTSB", "电梯维保计划").branch(B().run({CF("DT电梯维保计划.cll"), MT("plan005")}).modal("TFrmARAPPlan")),
        A("actDTWBtj", "HTSB", "电梯维保统计").branch(B().run({CF("DT电梯维保记录.cll"), MT("plan005")}).modal("TFrmARAPPlanEx")),
        A("actDTWBTZ", "HTSB", "电梯维保台账").noHandler(),
        A("actDTAZTZ", "HTSB", "电梯安装台账").noHandler(),
        A("actHTKHXX", "HTSB", "合同客户跟踪").noHandler(),
        A("actGsZY", "HTSB", "员工报表")
            .hidden()
            .branch(B().run({MN, CF("HR公司员工表.cll"), MT("base006"), SQ(" ")}).session({TC("2")}).modal("TFrmComClerkExt")),
        A("actWBHRJX", "HTSB", "维保月度绩效")
            .branch(B().run({MN, CF("HR员工绩效表.cll"), TT("1"), MT("HR001"), SQ(" ")}).session({TC("2")}).modal("TFrmARAPPlanEx")),
        A("actHTExePerson", "HTSB", "合同执行人员").branch(B().modal("TFrmContractPersonSet")),
        A("actAZFB", "HTSB", "安装分包合同")
            .branch(B().run({CF("HT电梯安装分包合同表.cll"), TT("安装分包合同"), V3("AZFB")})
                        .session({TC("3")})
                        .modal("TFrmContractInfoInstall")
                        .endProgress()),
        A("actDTWBZY", "HTSB", "电梯维保报告")
            .branch(B().run({CF("WB电梯维保作业.cll"), MT("WB002"), DT("WB0021"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
        A("actWBJXRW", "HTSB", "电梯急修任务")
            .branch(B().run({CF("WB电梯急修任务.cll"), MT("WB001"), DT("WB0011"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
        A("actDTFBDJLB", "HTSB", "安装单据列表").emptyHandler(),
        A("actDTYDWB", "HTSB", "电梯维保记录")
            .branch(B().run({CF("WB电梯维保.cll"), MT("WB003"), DT("WB0031"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
        A("actSGHTSR", "HTSB", "施工合同收入")
            .branch(B().run({CF("HT施工合同收入表.cll"), TT("施工合同收入"), V3("HTSR")}).modal("TFrmContractInfoMD").endProgress()),
        A("ActQDDE", "Qdde", "标准定额库").branch(B().modal("TFrmQDDE")),
        A("ActiDEMaterialInfo", "Qdde", "定额材料表").emptyHandler(),
        A("ActiQDDEFL", "Qdde", "定额费用费率").emptyHandler(),
        A("ActDEPSF", "Qdde", "定额派生费").emptyHandler(),
        A("ActGclqd", "Qdde", "工程量清单").branch(B().modal("TFrmGCLQD")),
        A("ActBGQZ", "BGQZ", "工程变更签证").noHandler(),
        A("ActBGList", "BGQZ", "变更单据列表").branch(B().run({TT("1"), SQ(" and (opertype=1 or opertype>10)")}).child("TFrmBGDList")),
        A("ActQDTS", "BGQZ", "分部分项清单").emptyHandler(),
        A("ActBGQZeX", "BGQZ", "工程变更签证").emptyHandler(),
        A("ActNBBGQZ", "BGQZ", "变更工程量")
            .branch(
                B().when(BranchWhen::InstallMode).run({CF("BG变更签证单.cll"), TT("2"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .run({CF("BG变更签证单.cll"), TT("1"), MT("BG002"), DT("BG0021")})
                        .modal("TFrmProjBGQZ")),
        A("ActiBGQZQY", "BGQZ", "增加变更项目").branch(B().run({TT("3")}).modal("TFrmProjBGQZQYDE")),
        A("actBGDList", "BGQZ", "变更单据列表").branch(B().run({TT("2"), SQ(" and (opertype=2 or opertype=3)")}).child("TFrmBGDList")),
        A("ActBGCL", "BGQZ", "材料变更")
            .branch(B().when(BranchWhen::InstallMode).session({TC("2")}).modal("TFrmProjBGQZCL"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .session({TC("2")})
                        .run({CF("BG变更签证单tjcl.cll"), TT("13"), MT("BG002"), DT("BG0021")})
                        .modal("TFrmProjBGQZ")),
        A("actZBBGQZ", "BGQZ", "增加变更项").branch(B().run({TT("10")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actTSBGQZ", "BGQZ", "变更签证清单").branch(B().run({TT("11")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actCBBGQA", "BGQZ", "变更签证清单").branch(B().run({TT("12")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actBGZBGCL", "BGQZ", "变更工程量")
            .branch(B().run({CF("BG变更签证单ZB.cll"), TT("1"), MT("BG001"), DT("BG0011")}).modal("TFrmProjBGQZ")),
        A("actTSBGQQZZJX", "BGQZ", "增加变更项").branch(B().run({TT("11")}).session({CK("")}).modal("TFrmDRHYQDJJ")),
        A("actZBBG_DERGF", "BGQZ", "变更人工费")
            .branch(B().run({CF("BG变更签证单derg.cll"), TT("12"), MT("BG001"), DT("BG0012")}).modal("TFrmProjBGQZ")),
        A("actZBBG_cl", "BGQZ", "变更材料")
            .branch(B().run({CF("BG变更签证单tjcl.cll"), TT("13"), MT("BG002"), DT("BG0021")}).session({TC("2")}).modal("TFrmProjBGQZ")),
        A("actZBBG_QT", "BGQZ", "其他变更")
            .branch(B().run({CF("BG变更签证单QT.cll"), TT("15"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ")),
        A("actbggcl", "BGQZ", "变更工程量")
            .branch(B().run({CF("BG变更签证单.cll"), TT("1"), MT("BG002"), DT("BG0021")}).modal("TFrmProjBGQZ")),
        A("ActSGLog", "Log", "施工日志").branch(B().modal("TFrmSGLog")),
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
        A("actzlml1", "Zlgl", "资料目录").directory("779", "99"),
        A("actzlnr", "Zlgl", "工程资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("结算资料"), MT("qz001"), V1("779"), V2("779"), SQ("  and CostID like '779%'   ")})
                    .modal("TFrmadvFileCtl")),
        A("actzlml2", "Zlgl", "资料目录").directory("879", "99"),
        A("actzlnr2", "Zlgl", "其它资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("风险资料"), MT("qz001"), V1("879"), V2("879"), SQ("  and CostID like '879%'   ")})
                    .modal("TFrmadvFileCtl")),
    };
    for (A& a : all) rows.push_back(a.take());

    // Hints that differ from the caption.
    static const std::pair<const char*, const char*> hints[] = {
        {"actProjPayMentInfoList", "项目人工"},
        {"actManWorkPay", "人工费用"},
        {"ACreatefrmSysempwr", "用户组授权"},
        {"ACreateFormfrmComClerkInfo", "项目员工信息"},
        {"ACreateFormProjGroupID", "项目班组"},
        {"CostringPaymentInfo", "其它费用详单"},
        {"ACreateFormCGComName", "往来单位"},
        {"FacilityManagerFacilityInfo", "进场设备"},
        {"CostringProjCostingBudget", "控制指标"},
        {"CostringProjCostingAnalyse", "成本分析"},
        {"CostringPCostingReally", "实际成本"},
        {"actSysParams", "系统参数设置"},
        {"actSysEmpowerEx", "用户权限查看"},
        {"actSysBaseInfo", "基础信息录入维护"},
        {"actStockRequestList", "采购申请列表"},
        {"ActSFDB", "收方对比"},
        {"actFile", "变更签证"},
    };
    static const std::pair<const char*, int> tags[] = {
        {"actProjPayMentInfoList", 110},
        {"actManWorkPay", 110},
        {"actFBDetail", 110},
        {"actxmczyb", 110},
        {"ACreateFormProjGroupID", 110},
        {"ActworkTotalrg", 110},
        {"FacilityManagerFacilityInfo", 130},
        {"FacilityManagerProjFacilityTotal", 130},
        {"actFacilityTenancy", 130},
        {"CostringPaymentInfo", 150},
        {"actCbjhbg", 150},
        {"CostringProjCostingBudget", 150},
        {"CostringProjCostingPeriod", 150},
        {"CostringProjCostingAnalyse", 150},
        {"CostringFinanceLogic", 150},
        {"CostringPCostingReally", 150},
        {"SysEmpowerChangePwd", 160},
        {"ACreatefrmSysempwr", 300},
        {"ACreatefrmsysobject", 300},
        {"ACreateFrmSysUser", 300},
        {"ACreateFrmQryEmpower", 300},
        {"actSysEmpowerEx", 300},
        {"ACreateFormCGComName", 333},
        {"actContractExec", 500},
    };
    static const std::pair<const char*, int> images[] = {
        {"ACreateFrmQryEmpower", 58},    {"CostringProjCostingPeriod", 170}, {"CostringProjCostingAnalyse", 168},
        {"CostringPCostingReally", 129}, {"SysEmpowerChangePwd", 10},        {"actContractExec", 33},
    };
    auto find = [&](const char* name) -> ActionDef& {
        for (ActionDef& d : rows)
            if (d.name == QLatin1String(name)) return d;
        Q_UNREACHABLE();
    };
    for (const auto& [n, h] : hints) find(n).hint = QString::fromUtf8(h);
    for (const auto& [n, t] : tags) find(n).tag = t;
    for (const auto& [n, i] : images) find(n).imageIndex = i;
    return rows;
}

ActionDef BuildManWorkPayHandler() {
    ActionDef d = A("actManWorkPay", "RGGL", "劳务费用单")
                      .branch(B().session({CK(""), TC("1")})
                                  .run({TT("0"), CF("人工方单表.cll"), MT("oper001"), DT("oper0011")})
                                  .modal("TFrmProjPayMentInfoEx")
                                  .endProgress())
                      .take();
    d.handler = QStringLiteral("actManWorkPayExecute");
    return d;
}

std::vector<ActionDef> BuildMainToolTable() {
    auto tool = [](const char* name, const char* caption) { return A(name, "(MainTool)", caption); };
    A all[] = {
        tool("Ac_Quit", "退出系统").own(OwnLogic::Quit),
        tool("actRep", "合同实施报告").own(OwnLogic::SelfDisabling).branch(B().modal("TFrmReportInfo")),
        tool("actpay", "合同收付款").own(OwnLogic::SelfDisabling).branch(B().modal("TFrmPayInfo")),
        tool("actSelC", "工程合同列表").branch(B().child("TFrmContractInfoList")),
        tool("actComInfo", "组织机构").branch(B().run({TT("99")}).modal("TFrmSysComName")),
        tool("actConList", "查看连接").branch(B().modal("TFrmConntList")),
        tool("actSerial", "系统编号").branch(B().modal("TFrmSysSerial")),
        tool("actAbout", "关于").branch(B().modal("TFrmAboutX")),
        tool("actUpdateEx", "升级控制").own(OwnLogic::UpdateControl).branch(B().modal("TFrmUpdateEx")),
        tool("actContractInfo", "服务合同信息").hidden().emptyHandler(),
        tool("actstamps", "合同进度审核").emptyHandler(),
        tool("actChildCont", "子合同").emptyHandler(),
        tool("actHTTJCX", "合同统计报表").emptyHandler(),
        tool("actComInfoEx", "组织机构").hidden().noHandler(),
        tool("actMXTZ", "明细台帐").noHandler(),
        tool("actEquipmentCheck", "设备校检").noHandler(),
        tool("actsrfx", "收入分析").noHandler(),
        tool("actsrtb", "收入图表").noHandler(),
    };
    std::vector<ActionDef> rows;
    for (A& a : all) rows.push_back(a.take());
    return rows;
}

}  // namespace

const std::vector<ActionDef>& MainToolActionTable() {
    static const std::vector<ActionDef> table = BuildMainToolTable();
    return table;
}

QString RunFieldName(RunField field) {
    switch (field) {
        case RunField::TheType:
            return QStringLiteral("TheType");
        case RunField::CellFileName:
            return QStringLiteral("CellFileName");
        case RunField::MasterTableName:
            return QStringLiteral("MasterTableName");
        case RunField::DetailTableName:
            return QStringLiteral("DetailTableName");
        case RunField::SqlVar:
            return QStringLiteral("SqlVar");
        case RunField::Val1:
            return QStringLiteral("Val1");
        case RunField::Val2:
            return QStringLiteral("Val2");
        case RunField::Val3:
            return QStringLiteral("Val3");
        case RunField::ModuleName:
            return QStringLiteral("ModuleName");
        case RunField::CaptionName:
            return QStringLiteral("CaptionName");
        case RunField::TitleName:
            return QStringLiteral("TitleName");
    }
    return {};
}

QString SessionFieldName(SessionField field) {
    switch (field) {
        case SessionField::CostKind:
            return QStringLiteral("CostKind");
        case SessionField::TypeCode:
            return QStringLiteral("TypeCode");
        case SessionField::ACType:
            return QStringLiteral("ACType");
        case SessionField::ContractTypeFilter:
            return QStringLiteral("ContractTypeFilter");
        case SessionField::MaterialCaches:
            return QStringLiteral("MaterialCaches");
    }
    return {};
}

const std::vector<ActionDef>& ActionTable() {
    static const std::vector<ActionDef> table = BuildTable();
    return table;
}

const ActionDef& ManWorkPayHandler() {
    static const ActionDef def = BuildManWorkPayHandler();
    return def;
}

const ActionDef* FindActionDef(const QString& name) {
    static const QHash<QString, const ActionDef*> index = [] {
        QHash<QString, const ActionDef*> h;
        for (const ActionDef& d : ActionTable()) h.insert(d.name, &d);
        return h;
    }();
    return index.value(name, nullptr);
}

const ActionDef* FindHandlerDef(const QString& handler) {
    if (handler == ManWorkPayHandler().handler) return &ManWorkPayHandler();
    if (!handler.endsWith(QLatin1String("Execute"))) return nullptr;
    const ActionDef* d = FindActionDef(handler.chopped(7));
    return d && d->handler == handler ? d : nullptr;
}

std::vector<CategoryCount> ActionCategories() {
    std::vector<CategoryCount> out;
    for (const ActionDef& d : ActionTable()) {
        if (out.empty() || out.back().category != d.category) out.push_back({d.category, 0});
        ++out.back().count;
    }
    return out;
}

const HandlerBranch* SelectBranch(const ActionDef& def, bool installMode, bool chkSubProj) {
    const bool a = installMode || chkSubProj;
    for (const HandlerBranch& b : def.branches) {
        switch (b.when) {
            case BranchWhen::Always:
                return &b;
            case BranchWhen::InstallMode:
                if (installMode) return &b;
                break;
            case BranchWhen::NotInstallMode:
                if (!installMode) return &b;
                break;
            case BranchWhen::AzOrSubProj:
                if (a) return &b;
                break;
            case BranchWhen::NotAzOrSubProj:
                if (!a) return &b;
                break;
        }
    }
    return nullptr;
}

}  // namespace veltrane::core
